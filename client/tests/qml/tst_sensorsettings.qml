import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/sensors"
import "qrc:/gui/qml/server"
import "SensorScreens.js" as Screens

// The "Sensor" tab: "Basic Settings" over a stand-in of its model, and the
// whole screen over the real settings model, driven through a stand-in of the
// server context.
TestCase {
    id: testCase
    name: "SensorSettings"
    when: windowShown
    visible: true
    width: 480
    height: 900

    ServerContextStandIn { id: serverContext }

    Component { id: basicModelComponent; SimplifiedSettingsModelStandIn {} }
    Component { id: signalSpyComponent; SignalSpy {} }

    Component {
        id: basicComponent
        SimplifiedSetting { width: 440 }
    }

    Component {
        id: screenComponent
        SensorConfiguration { width: 440; height: 860 }
    }

    function rangeValidator(min, max) {
        return { "min": String(min), "max": String(max), "range": { "min": min, "max": max } }
    }

    // Two basic rows, as the simplified model lists them.
    readonly property string basicRows: JSON.stringify([
        { "key": "MaxRange", "name": "Maximum range", "type": "int", "value": 50, "visible": true,
          "level": 1, "tooltip": "How far tracks are kept.", "validator": rangeValidator(1, 100) },
        { "key": "Depth", "name": "Gate depth", "type": "double", "value": 2.5, "visible": true,
          "level": 1, "tooltip": "Depth.", "validator": rangeValidator(0, 10) }
    ])

    // Rows of the full document in the model's order: 0 separator Gate
    // (block of 3), 1 Enabled, 2 separator Inner (block of 1), 3 Depth,
    // 4 MaxRange, 5 Name, then group Zeta: 6 Level.
    readonly property string settingsDocument: JSON.stringify({ "Settings": {
        "Tracker": {
            "MaxRange": { "value": "50", "type": "int", "min": "1", "max": "100", "text": "Range." },
            "Name": { "value": "abc", "type": "text", "text": "Name." },
            "Gate": {
                "Enabled": { "value": "true", "type": "bool", "text": "On." },
                "Inner": { "Depth": { "value": 2.5, "type": "double", "min": "0", "max": "10" } }
            }
        },
        "Zeta": { "Level": { "value": 1.5, "type": "double" } }
    } })

    // A site's document, 13 rows: "Clustering" (0-4), "Server" (5-7) and
    // "Tracking" (8-12), two of them with a nested block. The edit of
    // Tracking's own "enabled", the last row, refreshes from row 11.
    readonly property string siteDocument: JSON.stringify({ "Settings": {
        "Server": {
            "Name": { "value": "Demo", "type": "text" },
            "FrameRate": { "value": "10", "type": "int", "min": "1", "max": "20" },
            "Units": { "value": "metric", "type": "option" }
        },
        "Tracking": {
            "enabled": { "value": "true", "type": "bool" },
            "MaxObjects": { "value": "200", "type": "int", "min": "1", "max": "1000" },
            "Filter": {
                "enabled": { "value": "true", "type": "bool" },
                "Gain": { "value": "0.35", "type": "float", "min": "0", "max": "1" }
            }
        },
        "Clustering": {
            "Tolerance": { "value": "0.25", "type": "double", "min": "0.05", "max": "2" },
            "MinPoints": { "value": "12", "type": "int", "min": "3", "max": "500" },
            "GroundRemoval": {
                "enabled": { "value": "true", "type": "bool" },
                "Height": { "value": "0.2", "type": "double", "min": "0", "max": "1" }
            }
        }
    } })

    function child(item, name) {
        var found = Screens.findChild(item, name)
        verify(found !== null, "no " + name)
        return found
    }

    function init() {
        serverContext.reset()
        serverContext.isCapturing = true
        serverContext.isPaused = false
    }

    // --- "Basic Settings" ---

    function makeBasic() {
        var model = createTemporaryObject(basicModelComponent, testCase)
        var basic = createTemporaryObject(basicComponent, testCase, { settingsModel: model })
        return basic
    }

    function test_basic_document_only_while_capturing() {
        var basic = makeBasic()
        basic.errorsInInput = 2
        serverContext.isCapturing = false
        serverContext.getJsonSettingsCompleted(basicRows)
        compare(basic.settingsModel.count, 0)
        compare(basic.list.model, null)
        compare(basic.errorsInInput, 2)
        serverContext.isCapturing = true
        serverContext.getJsonSettingsCompleted(basicRows)
        compare(basic.settingsModel.count, 2)
        compare(basic.list.model, basic.settingsModel)
        // A new document resets the count of editors in error.
        compare(basic.errorsInInput, 0)
    }

    function test_basic_set_completed_data() {
        return [
            { tag: "success while capturing", capturing: true, success: true, expanded: false, accepts: 1 },
            { tag: "success while not capturing", capturing: false, success: true, expanded: true, accepts: 1 },
            { tag: "failure", capturing: true, success: false, expanded: true, accepts: 0 }
        ]
    }

    function test_basic_set_completed(data) {
        var basic = makeBasic()
        serverContext.getJsonSettingsCompleted(basicRows)
        basic.expanded = true
        serverContext.isCapturing = data.capturing
        serverContext.setJsonSettingsCompleted(data.success, "")
        compare(basic.expanded, data.expanded)
        compare(basic.list.visible, data.expanded)
        compare(basic.settingsModel.acceptCalls, data.accepts)
    }

    function test_basic_live_stop_detaches() {
        var basic = makeBasic()
        serverContext.getJsonSettingsCompleted(basicRows)
        basic.expanded = true
        serverContext.liveStopped(false, "busy")
        compare(basic.list.model, basic.settingsModel)
        serverContext.liveStopped(true, "")
        compare(basic.list.model, null)
        compare(basic.expanded, false)
    }

    function test_basic_collapsed_fills_and_expands() {
        var basic = makeBasic()
        compare(basic.list.visible, false)
        compare(basic.height, 30)
        serverContext.getJsonSettingsCompleted(basicRows)
        compare(basic.list.model, basic.settingsModel)
        compare(basic.height, 30)
        var button = child(basic, "basicSettingsExpand")
        compare(button.tooltip, "Expand Dialog")
        mouseClick(button)
        compare(button.tooltip, "Collapse Dialog")
        compare(basic.list.visible, true)
        basic.list.forceLayout()
        compare(basic.list.count, 2)
        compare(basic.height, 30 + basic.list.contentHeight)
        compare(basic.list.contentHeight, 2 * 71)
        var first = basic.list.itemAtIndex(0)
        compare(child(first, "caption").text, "Maximum range")
        // An emptied model detaches and clears the count.
        basic.errorsInInput = 1
        basic.settingsModel.jsonData = ""
        compare(basic.list.model, null)
        compare(basic.errorsInInput, 0)
    }

    function test_basic_reemits_edits() {
        var basic = makeBasic()
        var spy = createTemporaryObject(signalSpyComponent, testCase,
                                        { target: basic, signalName: "simplifyModelChanged" })
        basic.settingsModel.simplifiedSettingDataChanged(["Tracker", "Gate", "Depth", 3.5])
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], ["Tracker", "Gate", "Depth", 3.5])
    }

    function test_basic_tooltip_timer() {
        var basic = makeBasic()
        serverContext.getJsonSettingsCompleted(basicRows)
        basic.expanded = true
        basic.list.forceLayout()
        var row = basic.list.itemAtIndex(1)
        mouseClick(child(row, "infoIcon"))
        var popup = basic.tooltipPopup
        tryCompare(popup, "opened", true)
        compare(basic.activeTooltipNode, "Gate depth")
        compare(popup.text, "Depth.")
        compare(popup.width, 305)
        verify(popup.height >= 60 && popup.height <= 110)
        compare(popup.timer.interval, 5000)
        verify(popup.timer.running)
        popup.timer.triggered()
        tryCompare(popup, "visible", false)
    }

    // --- the whole screen ---

    function makeScreen() {
        var model = createTemporaryObject(basicModelComponent, testCase)
        var screen = createTemporaryObject(screenComponent, testCase, { simplifiedModel: model })
        return screen
    }

    function loadedScreen() {
        var screen = makeScreen()
        serverContext.getJsonSettingsCompleted(settingsDocument)
        compare(screen.settingsModel.count, 7)
        compare(screen.advancedList.model, screen.settingsModel)
        serverContext.reset()
        return screen
    }

    function settle(screen) {
        wait(0)
        screen.advancedList.forceLayout()
    }

    function expandAdvanced(screen) {
        screen.advancedExpanded = true
        tryVerify(function() { return screen.advancedList.height > 300 })
        screen.advancedList.forceLayout()
    }

    function test_reactions_data() {
        return [
            { tag: "document while capturing", signal: "getJsonSettingsCompleted", empty: true,
              args: [settingsDocument], capturing: true, calls: [], model: true },
            { tag: "document while not capturing", signal: "getJsonSettingsCompleted", empty: true,
              args: [settingsDocument], capturing: false, calls: [], model: false },
            { tag: "set succeeded while capturing", signal: "setJsonSettingsCompleted", args: [true, ""],
              capturing: true, calls: ["getJsonSettings()"], model: true, collapsed: true, accepted: true },
            { tag: "set succeeded while not capturing", signal: "setJsonSettingsCompleted", args: [true, ""],
              capturing: false, calls: [], model: true, collapsed: false, accepted: true },
            { tag: "set failed", signal: "setJsonSettingsCompleted", args: [false, "no"],
              capturing: true, calls: [], model: true, collapsed: false, accepted: false },
            { tag: "spin-up without model", signal: "sensorSpunUp", args: [], empty: true,
              capturing: true, calls: ["getJsonSettings()"], model: false },
            { tag: "spin-up with model", signal: "sensorSpunUp", args: [], capturing: true, calls: [], model: true },
            { tag: "data connected without model", signal: "dataConnected", args: [], empty: true,
              capturing: true, calls: ["getJsonSettings()"], model: false },
            { tag: "data connected with model", signal: "dataConnected", args: [], capturing: true,
              calls: [], model: true },
            { tag: "config mode refused", signal: "switchedToConfigMode", args: [false, "no"],
              capturing: true, calls: [], model: false },
            { tag: "config mode entered", signal: "switchedToConfigMode", args: [true, ""],
              capturing: true, calls: [], model: true },
            { tag: "monitor mode", signal: "switchedToMonitorMode", args: [true, ""],
              capturing: true, calls: [], model: false },
            { tag: "live stopped", signal: "liveStopped", args: [true, ""], capturing: true, calls: [],
              model: false, collapsed: true },
            { tag: "live stop failed", signal: "liveStopped", args: [false, "no"], capturing: true, calls: [],
              model: true, collapsed: false },
            { tag: "server running", signal: "serverStateRecieved", args: [true, ""], capturing: true,
              calls: ["getJsonSettings()"], model: true },
            { tag: "server not running", signal: "serverStateRecieved", args: [false, "down"], capturing: true,
              calls: [], model: false },
            { tag: "recording chosen", signal: "brecFileChanged", args: ["yard.brec"], capturing: true,
              calls: ["getJsonSettings()"], model: false },
            { tag: "recording cleared", signal: "brecFileChanged", args: [""], capturing: true,
              calls: [], model: false },
            { tag: "tracks reset", signal: "tracksReset", args: [true], capturing: true, calls: [],
              model: true, refreshDone: true },
            { tag: "tracks reset failed", signal: "tracksReset", args: [false], capturing: true, calls: [],
              model: true, refreshDone: true }
        ]
    }

    function test_reactions(data) {
        var screen = data.empty ? makeScreen() : loadedScreen()
        screen.advancedExpanded = true
        screen.errorsInInput = 1
        screen.refreshInProgress = true
        if (!data.empty)
            screen.settingsModel.onSimplifiedSettingsDataChanged(["Tracker", "MaxRange", 60])
        serverContext.isCapturing = data.capturing
        serverContext[data.signal].apply(serverContext, data.args)
        compare(serverContext.calls, data.calls)
        compare(screen.hasModel, data.model)
        if (!data.model && !data.empty)
            compare(screen.errorsInInput, 0)
        if (data.collapsed !== undefined)
            compare(screen.advancedExpanded, !data.collapsed)
        if (data.accepted !== undefined)
            compare(screen.settingsModel.changesPending, !data.accepted)
        if (data.refreshDone)
            compare(screen.refreshInProgress, false)
    }

    // A document that comes back after the list let go of its model (the
    // server restarted, monitor mode, another recording, live stopped) has
    // as many rows as before: the list takes it all the same.
    function test_document_after_drop_is_shown_data() {
        return [
            { tag: "server down", signal: "serverStateRecieved", args: [false, "down"] },
            { tag: "monitor mode", signal: "switchedToMonitorMode", args: [true, ""] },
            { tag: "recording chosen", signal: "brecFileChanged", args: ["yard.brec"] },
            { tag: "live stopped", signal: "liveStopped", args: [true, ""] }
        ]
    }

    function test_document_after_drop_is_shown(data) {
        var screen = loadedScreen()
        serverContext[data.signal].apply(serverContext, data.args)
        compare(screen.hasModel, false)
        serverContext.getJsonSettingsCompleted(settingsDocument)
        compare(screen.hasModel, true)
        expandAdvanced(screen)
        tryVerify(function() { return groupHeaderInView(screen.advancedList, "Tracker") }, 5000,
                  "the list does not show the document again")
    }

    function test_hidden_request_is_deferred() {
        var screen = makeScreen()
        screen.visible = false
        serverContext.sensorSpunUp()
        serverContext.dataConnected()
        compare(serverContext.calls, [])
        compare(screen.jsonRequestPending, true)
        screen.visible = true
        compare(serverContext.calls, ["getJsonSettings()"])
        compare(screen.jsonRequestPending, false)
        // Shown again with a model and nothing pending: no new request.
        serverContext.getJsonSettingsCompleted(settingsDocument)
        screen.visible = false
        screen.visible = true
        compare(serverContext.calls, ["getJsonSettings()"])
    }

    function test_refresh_enabling_data() {
        return [
            { tag: "capturing", inProgress: false, capturing: true, paused: false, enabled: true },
            { tag: "in progress", inProgress: true, capturing: true, paused: false, enabled: false },
            { tag: "not capturing", inProgress: false, capturing: false, paused: false, enabled: false },
            { tag: "paused", inProgress: false, capturing: true, paused: true, enabled: false }
        ]
    }

    function test_refresh_enabling(data) {
        var screen = makeScreen()
        serverContext.isCapturing = data.capturing
        serverContext.isPaused = data.paused
        screen.refreshInProgress = data.inProgress
        compare(child(screen, "refreshButton").enabled, data.enabled)
    }

    function test_refresh_until_tracks_reset() {
        var screen = makeScreen()
        var button = child(screen, "refreshButton")
        mouseClick(button)
        compare(serverContext.calls, ["requestResetTracks()"])
        compare(button.enabled, false)
        serverContext.tracksReset(true)
        compare(button.enabled, true)
    }

    function test_apply_enabling_data() {
        return [
            { tag: "nothing pending", advanced: false, basic: false, enabled: false },
            { tag: "advanced pending", advanced: true, basic: false, enabled: true },
            { tag: "basic pending", advanced: false, basic: true, enabled: true },
            { tag: "pending with an advanced error", advanced: true, basic: true, advancedErrors: 1, enabled: false },
            { tag: "pending with a basic error", advanced: true, basic: false, basicErrors: 1, enabled: false }
        ]
    }

    function test_apply_enabling(data) {
        var screen = loadedScreen()
        if (data.advanced)
            screen.settingsModel.onSimplifiedSettingsDataChanged(["Tracker", "MaxRange", 60])
        screen.simplifiedModel.changesPending = data.basic
        screen.errorsInInput = data.advancedErrors || 0
        screen.simplified.errorsInInput = data.basicErrors || 0
        var button = child(screen, "applyButton")
        compare(button.enabled, data.enabled)
        if (!data.enabled)
            return
        mouseClick(button)
        compare(serverContext.calls.length, 1)
        verify(serverContext.calls[0].indexOf("setJsonSettings(") === 0)
        if (data.advanced)
            verify(serverContext.calls[0].indexOf("\"MaxRange\": \"60\"") > 0, serverContext.calls[0])
    }

    function test_basic_edits_reach_the_full_document() {
        var screen = loadedScreen()
        screen.simplifiedModel.simplifiedSettingDataChanged(["Tracker", "Gate", "Inner", "Depth", 3.5])
        verify(screen.settingsModel.changesPending)
        var text = screen.settingsModel.stringifyChanges()
        verify(text.indexOf("\"Depth\": \"3.5\"") > 0, text)
    }

    // "enabled" of the group and "enabled" of its nested group: a basic edit
    // of the group's own reaches that row only.
    function test_doubly_named_basic_edit() {
        var screen = makeScreen()
        serverContext.getJsonSettingsCompleted(JSON.stringify({ "Settings": { "Tracking": {
            "enabled": { "value": "true", "type": "bool" },
            "Filter": { "enabled": { "value": "true", "type": "bool" } } } } }))
        screen.simplifiedModel.simplifiedSettingDataChanged(["Tracking", "enabled", "enabled", false])
        var sent = JSON.parse(screen.settingsModel.stringifyChanges())
        compare(sent.Tracking.enabled, "false")
        compare(sent.Tracking.Filter.enabled, "true")
    }

    // Whether the header of group shows whole inside the list's view.
    function groupHeaderInView(list, group) {
        var button = Screens.findChild(list, "groupExpand_" + group)
        if (button === null || !button.visible)
            return false
        var y = button.mapToItem(list, 0, 0).y
        return y >= 0 && y + button.height <= list.height
    }

    // A basic edit refreshes its rows in the full list, which scrolls to
    // them; the list, closed then or opened but not laid out yet, must still
    // open on its groups. Right after the document arrives its rows are still
    // being created: a list without height scrolled by their guessed sizes
    // went past every row and opened empty.
    function test_basic_edit_then_advanced_opened_data() {
        return [
            { tag: "refreshed while closed", openBeforeRefresh: false },
            { tag: "refreshed while opening", openBeforeRefresh: true }
        ]
    }

    function test_basic_edit_then_advanced_opened(data) {
        var screen = makeScreen()
        serverContext.getJsonSettingsCompleted(siteDocument)
        compare(screen.settingsModel.count, 13)
        var refreshed = createTemporaryObject(signalSpyComponent, testCase,
                                              { target: screen.settingsModel,
                                                signalName: "expandedIndex" })
        screen.simplifiedModel.simplifiedSettingDataChanged(["Tracking", "enabled", "enabled", false])
        if (data.openBeforeRefresh)
            screen.advancedExpanded = true
        tryCompare(refreshed, "count", 1)
        screen.advancedExpanded = true
        var list = screen.advancedList
        tryVerify(function() {
            return list.height > 300 && groupHeaderInView(list, "Clustering")
                   && groupHeaderInView(list, "Server") && groupHeaderInView(list, "Tracking")
        }, 5000, "the opened list does not show its groups")
    }

    function test_titles_open_like_their_buttons_data() {
        return [
            { tag: "Basic Settings", button: "basicSettingsExpand",
              opened: function(screen) { return screen.simplified.list.visible } },
            { tag: "Advanced Settings", button: "advancedSettingsExpand",
              opened: function(screen) { return screen.advancedList.visible } },
            { tag: "a group", button: "groupExpand_Tracker", inList: true,
              opened: function(screen) { return screen.advancedList.itemAtIndex(0).shown } },
            { tag: "a nested block", button: "separatorExpand", inList: true, groupOpen: true,
              opened: function(screen) { return screen.advancedList.itemAtIndex(1).height > 0 } }
        ]
    }

    // A click on a section's title opens and closes it as its chevron does,
    // as the titles of the "Server" tab's sections do.
    function test_titles_open_like_their_buttons(data) {
        var screen = loadedScreen()
        if (data.inList)
            expandAdvanced(screen)
        if (data.groupOpen) {
            mouseClick(child(screen.advancedList, "groupExpand_Tracker"))
            settle(screen)
        }
        var button = child(data.inList ? screen.advancedList : screen, data.button)
        // The title bar the chevron stands in, on its text.
        var title = button.parent
        verify(!button.checked)
        mouseClick(title, 30, title.height / 2)
        verify(button.checked)
        settle(screen)
        verify(data.opened(screen))
        compare(button.tooltip.indexOf("Collapse"), 0)
        mouseClick(title, 30, title.height / 2)
        verify(!button.checked)
        settle(screen)
        verify(!data.opened(screen))
    }

    function test_collapsing_a_group_resets_the_count() {
        var screen = loadedScreen()
        expandAdvanced(screen)
        mouseClick(child(screen.advancedList, "groupExpand_Tracker"))
        settle(screen)
        var row = screen.advancedList.itemAtIndex(4)
        verify(row.shown)
        var editor = child(row, "rowEditor").item
        editor.field.forceActiveFocus()
        editor.field.selectAll()
        keyClick("0")
        compare(screen.errorsInInput, 1)
        screen.settingsModel.onSimplifiedSettingsDataChanged(["Tracker", "Name", "xyz"])
        compare(child(screen, "applyButton").enabled, false)
        mouseClick(child(screen.advancedList, "groupExpand_Tracker"))
        compare(screen.errorsInInput, 0)
        settle(screen)
        compare(screen.errorsInInput, 0)
        compare(child(screen, "applyButton").enabled, true)
    }

    function test_editor_per_row_type() {
        var screen = loadedScreen()
        expandAdvanced(screen)
        compare(child(screen.advancedList, "groupExpand_Tracker").tooltip, "Expand Settings")
        mouseClick(child(screen.advancedList, "groupExpand_Tracker"))
        compare(child(screen.advancedList, "groupExpand_Tracker").tooltip, "Collapse Settings")
        settle(screen)
        var list = screen.advancedList
        // The nested block starts hidden under its separator.
        var gate = list.itemAtIndex(0)
        verify(gate.separator && gate.shown)
        compare(child(gate, "separatorText").text, "Gate")
        var gateButton = child(gate, "separatorExpand")
        compare(gateButton.tooltip, "Expand")
        compare(list.itemAtIndex(1).height, 0)
        mouseClick(gateButton)
        compare(gateButton.tooltip, "Collapse")
        settle(screen)
        var inner = list.itemAtIndex(2)
        verify(inner.separator && inner.shown)
        compare(child(inner, "separatorText").text, "  Inner")
        compare(list.itemAtIndex(3).height, 0)
        mouseClick(child(inner, "separatorExpand"))
        settle(screen)

        var bool = child(list.itemAtIndex(1), "rowEditor").item
        verify(Screens.findChild(bool, "trueButton") !== null)
        var depth = child(list.itemAtIndex(3), "rowEditor").item
        compare(depth.integer, false)
        compare(depth.rangeDefined, true)
        compare(depth.level, 3)
        var range = child(list.itemAtIndex(4), "rowEditor").item
        compare(range.integer, true)
        compare(range.rangeDefined, true)
        compare(range.showInfoIcon, true)
        var name = child(list.itemAtIndex(5), "rowEditor").item
        verify(name.integer === undefined && name.field !== undefined)
        // The other group stays collapsed: its row is a placeholder.
        compare(list.itemAtIndex(6).height, 0)
        compare(child(list.itemAtIndex(6), "rowEditor").item, null)
    }
}
