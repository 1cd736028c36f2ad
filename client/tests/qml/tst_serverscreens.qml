import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/connection"
import "qrc:/gui/qml/server"
import "qrc:/gui/qml/status"
import "qrc:/gui/qml/window"

// The server list, the add/edit form, the status page, the configuration
// confirmation and the bottom bar, driven through stand-ins of the server
// context, the HTTP client and the main form; the server list model is the
// real one, in the test's user data folder.
TestCase {
    id: testCase
    name: "ServerScreens"
    when: windowShown
    visible: true
    width: 800
    height: 700

    ServerContextStandIn { id: serverContext }
    HttpClientStandIn { id: httpStandIn }
    MainFormStandIn { id: mainForm }
    ServerInfoModel { id: serverInfoModel }

    Component { id: selectComponent; SelectServer { width: 350; height: 400; httpClient: httpStandIn } }
    Component { id: connectComponent; ConnectServer { width: 350; height: 400 } }
    Component { id: statusComponent; ServerStatusPage { width: 310; height: 300; httpClient: httpStandIn } }
    Component { id: confirmComponent; ConfigConfirmDlg { width: 300; height: 400; httpClient: httpStandIn } }
    Component { id: settingsComponent; MonitorModeSettings { width: 300; height: 400 } }
    // The settings panel as the main form holds it: CANCEL hides it.
    Component {
        id: panelComponent
        Item {
            id: panel
            property alias settings: panelSettings
            width: 300
            height: 400
            MonitorModeSettings { id: panelSettings; anchors.fill: parent; httpClient: httpStandIn }
            Connections {
                target: mainForm
                function onExitConfigConfirm() { panel.visible = false }
            }
        }
    }
    Component { id: barComponent; BottomBar { y: 640; width: 1600; httpClient: httpStandIn } }
    Component { id: spyComponent; SignalSpy {} }

    function findChild(item, objectName) {
        var children = item.children !== undefined ? item.children : []
        for (var i = 0; i < children.length; ++i) {
            var child = children[i]
            if (child.objectName === objectName)
                return child
            var found = findChild(child, objectName)
            if (found)
                return found
        }
        if (item.contentItem !== undefined && item.contentItem !== null && item.contentItem !== item)
            return findChild(item.contentItem, objectName)
        return null
    }

    // The arguments of a spied emission as a plain array.
    function args(spied, i) {
        return Array.prototype.slice.call(spied.signalArguments[i])
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function clearServers() {
        while (serverInfoModel.rowCount() > 0)
            serverInfoModel.removeServer(serverInfoModel.data(serverInfoModel.index(0, 0), 257))
    }

    function rowOf(list, name) {
        var view = list.view
        for (var i = 0; i < view.count; ++i) {
            var row = view.itemAtIndex(i)
            if (row && findChild(row, "serverName").text === name)
                return row
        }
        return null
    }

    function init() {
        clearServers()
        serverContext.reset()
        httpStandIn.calls = []
        httpStandIn.thisUserType = ""
        httpStandIn.secured = false
        mainForm.calls = []
        mainForm.rootVisualizer.zoneEdit = false
        testSupport.resetMessages()
    }

    function cleanupTestCase() {
        clearServers()
        testSupport.resetMessages()
    }

    // --- server list ---------------------------------------------------------

    function test_lastServerIsConnectedAtCreation() {
        serverInfoModel.addServerInfo("hall", "10.0.0.2", "17177", false)
        serverInfoModel.addServerInfo("lab", "10.0.0.1", "9000", false)
        var list = createTemporaryObject(selectComponent, testCase)
        compare(serverContext.calls, ["connectToCommandServer(10.0.0.1,9000,lab)"])
        compare(list.lastConnectedServerName, "lab")
        compare(list.implicitHeight, 3 * list.itemHeight)
    }

    function test_connectByIconAndByName_data() {
        return [
            { tag: "icon", part: "serverIcon",
              calls: ["switchToMonitorMode()", "connectToCommandServer(10.0.0.2,17177,hall)"], http: [] },
            { tag: "name", part: "serverName",
              calls: ["switchToMonitorMode()", "switchToServer(10.0.0.2,17177,hall)"],
              http: ["invalidateSecureState(false)"] }
        ]
    }

    function test_connectByIconAndByName(data) {
        serverInfoModel.addServerInfo("hall", "10.0.0.2", "17177", false)
        var list = createTemporaryObject(selectComponent, testCase)
        var connecting = spy(list, "connectToServer")
        serverContext.reset()
        tryVerify(function() { return rowOf(list, "hall") !== null })
        mouseClick(findChild(rowOf(list, "hall"), data.part))
        compare(serverContext.calls, data.calls)
        compare(httpStandIn.calls, data.http)
        compare(connecting.count, 1)
        compare(args(connecting, 0), ["hall", "10.0.0.2", "17177"])
        compare(list.currentIndex, 0)

        // A connected row takes no connect click.
        serverContext.connectedToCommands(true, "hall", "10.0.0.2", "17177")
        serverContext.reset()
        tryVerify(function() { var row = rowOf(list, "hall"); return row !== null && row.highlighted })
        mouseClick(findChild(rowOf(list, "hall"), data.part))
        compare(serverContext.calls, [])
    }

    function test_reportsKeepTheListInStep() {
        var list = createTemporaryObject(selectComponent, testCase)
        serverContext.connectedToCommands(true, "lab", "10.0.0.1", "17177")
        verify(serverInfoModel.containsServerIP("10.0.0.1"))
        compare(list.lastConnectedServerName, "lab")
        compare(list.lastSuccessfulConnectionName, "lab")
        // A failed attempt at an address others use is still remembered.
        serverContext.connectedToCommands(false, "far", "far.example", "17177")
        verify(serverInfoModel.containsServerName("far"))
        compare(list.lastSuccessfulConnectionName, "lab")
    }

    function test_deletingTheServerInUseDisconnectsForGood() {
        serverInfoModel.addServerInfo("hall", "10.0.0.2", "17177", false)
        serverInfoModel.addServerInfo("lab", "10.0.0.1", "17177", false)
        var list = createTemporaryObject(selectComponent, testCase)
        serverContext.reset()

        // Not the server in use: no disconnection.
        tryVerify(function() { return rowOf(list, "hall") !== null })
        mouseClick(findChild(rowOf(list, "hall"), "deleteButton"))
        compare(serverContext.calls, [])
        verify(!serverInfoModel.containsServerName("hall"))

        tryVerify(function() { return rowOf(list, "lab") !== null })
        mouseClick(findChild(rowOf(list, "lab"), "deleteButton"))
        compare(serverContext.calls, ["disconnectFromCommandServer(true)"])
        verify(list.userRemovedLastConnectedServer)
        verify(!serverInfoModel.containsServerName("lab"))
        serverContext.connectedToCommands(false, "lab", "10.0.0.1", "17177")
        verify(!serverInfoModel.containsServerName("lab"))
        compare(serverInfoModel.rowCount(), 0)
    }

    // --- add and edit form ---------------------------------------------------

    function fillForm(form, row) {
        form.clearServerInfo()
        form.edit_server = row.edit !== undefined
        form.old_server_name = ""
        form.orig_server_ip = ""
        if (row.edit !== undefined) {
            form.changeServerInfo(row.edit.host, row.edit.name, "17177")
        }
        findChild(form, "nameField").text = row.name
        findChild(form, "ipField").text = row.ip !== undefined ? row.ip : ""
        findChild(form, "dnsField").text = row.dns !== undefined ? row.dns : ""
    }

    function test_connectServerValidation_data() {
        return [
            { tag: "name in use", name: "lab", ip: "10.0.0.9", error: "Server name already in use" },
            { tag: "address ending in a dot", name: "new", ip: "192.168.1.", error: "IP address has wrong format" },
            { tag: "loopback v6", name: "new", ip: "::1", connect: ["::1", "new"] },
            { tag: "address in use", name: "new", ip: "10.0.0.5", error: "IP address already in use" },
            { tag: "DNS name in use", name: "new", dns: "host.example", error: "DNS name already in use" },
            { tag: "new DNS name", name: "new", dns: "other.example", connect: ["other.example", "new"] },
            { tag: "edit keeps its name", name: "lab", ip: "10.0.0.6", edit: { name: "lab", host: "10.0.0.5" },
              connect: ["10.0.0.6", "lab"], removed: "lab" },
            { tag: "edit to a name in use", name: "dns", ip: "10.0.0.6", edit: { name: "lab", host: "10.0.0.5" },
              error: "Server name already in use" },
            { tag: "edit keeps its DNS name", name: "renamed", dns: "host.example",
              edit: { name: "dns", host: "host.example" }, connect: ["host.example", "renamed"], removed: "dns" }
        ]
    }

    function test_connectServerValidation(data) {
        serverInfoModel.addServerInfo("lab", "10.0.0.5", "17177", false)
        serverInfoModel.addServerInfo("dns", "host.example", "17177", false)
        var form = createTemporaryObject(connectComponent, testCase)
        var connecting = spy(form, "connectToServer")
        var removing = spy(form, "removeOldServer")
        fillForm(form, data)
        var ok = findChild(form, "okButton")
        verify(ok.enabled)
        mouseClick(ok)
        if (data.error !== undefined) {
            compare(form.errorText, data.error)
            verify(form.errorShown)
            compare(connecting.count, 0)
            compare(removing.count, 0)
        } else {
            verify(!form.errorShown)
            compare(connecting.count, 1)
            compare(args(connecting, 0), data.connect)
            compare(removing.count, data.removed !== undefined ? 1 : 0)
            if (data.removed !== undefined)
                compare(removing.signalArguments[0][0], data.removed)
            compare(form.old_server_name, "")
        }
    }

    function test_emptyEntriesAreRefused() {
        var form = createTemporaryObject(connectComponent, testCase)
        compare(form.validateName(""), "Server name can not be empty")
        compare(form.validateIP(""), "IP address can not be empty")
        compare(form.validateIP("1.2.3"), "IP address has wrong format")
        compare(form.validateIP("fe80::1"), "")
    }

    function test_okIsEnabled_data() {
        return [
            { tag: "nothing", name: "", ip: "", enabled: false },
            { tag: "no name", name: "", ip: "10.0.0.9", enabled: false },
            { tag: "no address", name: "a", ip: "", enabled: false },
            { tag: "name and IP", name: "a", ip: "10.0.0.9", enabled: true },
            { tag: "name and DNS", name: "a", dns: "a.example", enabled: true },
            { tag: "edit unchanged", name: "lab", ip: "10.0.0.5", edit: { name: "lab", host: "10.0.0.5" },
              enabled: false },
            { tag: "edit renamed", name: "lab2", ip: "10.0.0.5", edit: { name: "lab", host: "10.0.0.5" },
              enabled: true },
            { tag: "edit readdressed", name: "lab", ip: "10.0.0.7", edit: { name: "lab", host: "10.0.0.5" },
              enabled: true }
        ]
    }

    function test_okIsEnabled(data) {
        var form = createTemporaryObject(connectComponent, testCase)
        fillForm(form, data)
        compare(findChild(form, "okButton").enabled, data.enabled)
    }

    function test_addressFieldsExcludeEachOther() {
        var form = createTemporaryObject(connectComponent, testCase)
        form.changeServerInfo("lab.example", "lab", "17177")
        compare(form.dnsText, "lab.example")
        verify(!findChild(form, "ipField").enabled)
        form.changeServerInfo("10.0.0.5", "lab", "17177")
        compare(form.ipText, "10.0.0.5")
        compare(form.dnsText, "")
        verify(!findChild(form, "dnsField").enabled)
        var canceled = spy(form, "canceled")
        mouseClick(findChild(form, "cancelButton"))
        compare(canceled.count, 1)
        compare(form.ipText, "")
        compare(form.nameText, "")
    }

    // --- status page ---------------------------------------------------------

    function test_statusPageFollowsItsServerOnly() {
        var page = createTemporaryObject(statusComponent, testCase)
        var stateText = findChild(page, "stateText")
        // The attempt's timer, a non-visual object of the page.
        var timeout = null
        for (var i = 0; i < page.resources.length; ++i) {
            if (page.resources[i].objectName === "connectTimeout")
                timeout = page.resources[i]
        }
        verify(timeout)
        compare(page.connectTimeout, 5000)
        compare(timeout.interval, page.connectTimeout)
        // The attempt's time, short here: the test waits for it to pass.
        timeout.interval = 300
        page.setConnecting("10.0.0.1", "17177", "lab")
        compare(stateText.text, "Connecting")
        compare(httpStandIn.calls, ["setServerIp(10.0.0.1)", "getSecured()"])
        verify(findChild(page, "busyIndicator").visible)

        page.setConnected(true, "other", "10.0.0.9", "1")
        compare(stateText.text, "Connecting")
        compare(page.server_ip, "10.0.0.1")

        // The attempt times out also while the page is hidden (pop-up closed).
        page.visible = false
        compare(stateText.text, "Connecting")
        tryCompare(stateText, "text", "Failed Connection")
        page.visible = true
        verify(findChild(page, "retryRow").visible)
        verify(!findChild(page, "okButton").visible)
        verify(!findChild(page, "busyIndicator").visible)

        page.setConnected(true, "lab", "10.0.0.1", "17177")
        compare(stateText.text, "Connected")
        verify(findChild(page, "okButton").visible)
        verify(!findChild(page, "retryRow").visible)
        compare(findChild(page, "resultIcon").source, "qrc:/gui/images/ServerConnected.svg")
    }

    function test_retryAsksTheSecuredStateAgain() {
        var page = createTemporaryObject(statusComponent, testCase)
        var retry = spy(page, "retryConnectToServer")
        var cancel = spy(page, "cancel")
        page.setConnecting("10.0.0.1", "9000", "lab")
        page.setConnected(false, "lab", "10.0.0.1", "9000")
        compare(findChild(page, "resultIcon").source, "qrc:/gui/images/FailedConnection.svg")
        httpStandIn.calls = []
        mouseClick(findChild(page, "retryButton"))
        compare(httpStandIn.calls, ["invalidateSecureState(false)", "setServerIp(10.0.0.1)", "getSecured()"])
        compare(retry.count, 1)
        compare(args(retry, 0), ["10.0.0.1", "9000", "lab"])
        compare(findChild(page, "stateText").text, "Connecting")

        page.setConnected(false, "lab", "10.0.0.1", "9000")
        mouseClick(findChild(page, "cancelButton"))
        compare(cancel.count, 1)
    }

    // --- configuration confirmation ------------------------------------------

    function test_configConfirm_data() {
        return [
            { tag: "viewer", user: "Viewer", secured: true, buttons: false, enabledWhenConnected: false,
              text: "You are not allowed to enter \nconfiguration mode" },
            { tag: "editor on a secured server", user: "Editor", secured: true, buttons: true,
              enabledWhenConnected: true, text: "By Clicking CONFIRM you will enter\nConfiguration Mode" },
            { tag: "nobody on a secured server", user: "", secured: true, buttons: true,
              enabledWhenConnected: false, text: "By Clicking CONFIRM you will enter\nConfiguration Mode" },
            { tag: "nobody on an open server", user: "", secured: false, buttons: true,
              enabledWhenConnected: true, text: "By Clicking CONFIRM you will enter\nConfiguration Mode" }
        ]
    }

    function test_configConfirm(data) {
        httpStandIn.thisUserType = data.user
        httpStandIn.secured = data.secured
        var dialog = createTemporaryObject(confirmComponent, testCase)
        var confirm = findChild(dialog, "confirmButton")
        compare(findChild(dialog, "confirmButtons").visible, data.buttons)
        compare(findChild(dialog, "confirmText").text, data.text)
        verify(!confirm.enabled)
        serverContext.connectedToCommands(true, "lab", "10.0.0.1", "17177")
        compare(confirm.enabled, data.enabledWhenConnected)
        serverContext.connectedToCommands(false, "lab", "10.0.0.1", "17177")
        verify(!confirm.enabled)
    }

    function test_confirmEntersConfigurationMode() {
        var dialog = createTemporaryObject(confirmComponent, testCase)
        serverContext.connectedToCommands(true, "lab", "10.0.0.1", "17177")
        mouseClick(findChild(dialog, "confirmButton"))
        compare(serverContext.calls, ["switchToConfigMode()"])
        verify(!findChild(dialog, "settingIcon").visible)
        serverContext.switchedToConfigMode(false, "refused")
        verify(findChild(dialog, "settingIcon").visible)
        mouseClick(findChild(dialog, "cancelButton"))
        compare(mainForm.calls, ["exitConfigConfirm()"])
    }

    // A refused CONFIRM is told under the buttons, with the busy sign gone,
    // also when the context refuses it at once (before CONFIRM's own
    // handler has run to its end); it stays until CONFIRM is pressed again
    // or another connection is made.
    function test_refusedConfirmIsTold_data() {
        var busy = "The server refused configuration mode: another client may be in it. One client at a time can be."
        return [
            { tag: "the server refuses", answer: [false, ""], atOnce: false, text: busy },
            { tag: "the context refuses at once", answer: [false, "log in first"], atOnce: true,
              text: "Could not enter configuration mode: log in first" },
            { tag: "the request fails", answer: [false, "the server did not answer the configuration-mode request"],
              atOnce: false,
              text: "Could not enter configuration mode: the server did not answer the configuration-mode request" }
        ]
    }

    function test_refusedConfirmIsTold(data) {
        var dialog = createTemporaryObject(confirmComponent, testCase)
        var bubble = findChild(dialog, "confirmRefusal")
        var icon = findChild(dialog, "settingIcon")
        serverContext.connectedToCommands(true, "lab", "10.0.0.1", "17177")
        // A refusal of a switch not asked for here tells nothing.
        serverContext.switchedToConfigMode(false, "")
        verify(!bubble.visible)

        waitForRendering(dialog)
        var buttonsAt = findChild(dialog, "confirmButtons").mapToItem(null, 0, 0).y
        if (data.atOnce)
            serverContext.configModeAnswer = data.answer
        mouseClick(findChild(dialog, "confirmButton"))
        if (!data.atOnce) {
            verify(!icon.visible)
            verify(!bubble.visible)
            serverContext.switchedToConfigMode(data.answer[0], data.answer[1])
        }
        verify(icon.visible)
        verify(bubble.visible)
        compare(findChild(bubble, "errorLabel").text, data.text)
        verify(findChild(dialog, "confirmButton").enabled)
        // The bubble lies under the buttons, inside the dialog's panel, and
        // the buttons stay where they were pressed.
        waitForRendering(dialog)
        var buttons = findChild(dialog, "confirmButtons")
        var panel = bubble.parent.parent
        verify(bubble.mapToItem(null, 0, 0).y >= buttons.mapToItem(null, 0, buttons.height).y)
        verify(bubble.mapToItem(null, 0, bubble.height).y <= panel.mapToItem(null, 0, panel.height).y)
        compare(buttons.mapToItem(null, 0, 0).y, buttonsAt)

        // Pressed again, the old refusal goes; a grant tells nothing.
        serverContext.configModeAnswer = null
        mouseClick(findChild(dialog, "confirmButton"))
        verify(!bubble.visible)
        serverContext.switchedToConfigMode(true, "")
        verify(!bubble.visible)

        // Another connection takes a refusal away.
        mouseClick(findChild(dialog, "confirmButton"))
        serverContext.switchedToConfigMode(false, "")
        verify(bubble.visible)
        serverContext.connectedToCommands(false, "lab", "10.0.0.1", "17177")
        verify(bubble.visible)
        serverContext.connectedToCommands(true, "lab", "10.0.0.1", "17177")
        verify(!bubble.visible)
    }

    // A refusal is told for the attempt it answers: closed, however that
    // is, and opened again, the dialog tells none, also when the answer came
    // while it was closed; a new CONFIRM is told afresh.
    function test_refusalGoesWithTheDialog_data() {
        return [
            { tag: "CANCEL", how: "cancel", answerWhileClosed: false },
            { tag: "the gear", how: "gear", answerWhileClosed: false },
            { tag: "the profile tab", how: "tab", answerWhileClosed: false },
            { tag: "CANCEL before the answer", how: "cancel", answerWhileClosed: true },
            { tag: "the profile tab before the answer", how: "tab", answerWhileClosed: true }
        ]
    }

    function test_refusalGoesWithTheDialog(data) {
        var panel = createTemporaryObject(panelComponent, testCase)
        var settings = panel.settings
        var dialog = settings.configConfirm
        var bubble = findChild(dialog, "confirmRefusal")
        var icon = findChild(dialog, "settingIcon")
        serverContext.connectedToCommands(true, "lab", "10.0.0.1", "17177")
        verify(dialog.visible)

        mouseClick(findChild(dialog, "confirmButton"))
        compare(serverContext.calls, ["switchToConfigMode()"])
        if (!data.answerWhileClosed) {
            serverContext.switchedToConfigMode(false, "")
            verify(bubble.visible)
        }
        if (data.how === "cancel")
            mouseClick(findChild(dialog, "cancelButton"))
        else if (data.how === "gear")
            panel.visible = false
        else
            settings.currentIndex = settings.profileTab
        verify(!dialog.visible)
        if (data.answerWhileClosed)
            serverContext.switchedToConfigMode(false, "")

        if (data.how === "tab")
            settings.currentIndex = settings.configTab
        else
            panel.visible = true
        verify(dialog.visible)
        verify(icon.visible)
        verify(!bubble.visible, "the refusal of the attempt before is told")

        mouseClick(findChild(dialog, "confirmButton"))
        verify(!bubble.visible)
        serverContext.switchedToConfigMode(false, "")
        verify(bubble.visible)
    }

    function test_monitorModeSettingsShowTheConfirmation() {
        var settings = createTemporaryObject(settingsComponent, testCase)
        verify(settings.configConfirm.visible)
        verify(settings.configConfirm.width > 0)
    }

    // --- bottom bar ----------------------------------------------------------

    function test_statusPopupOpensForErrorsAndForcedMessages_data() {
        return [
            { tag: "info", level: 0, forced: false, opens: false },
            { tag: "warning", level: 1, forced: false, opens: false },
            { tag: "error", level: 2, forced: false, opens: true },
            { tag: "forced info", level: 0, forced: true, opens: true }
        ]
    }

    function test_statusPopupOpensForErrorsAndForcedMessages(data) {
        var bar = createTemporaryObject(barComponent, testCase)
        var popup = bar.statusPopup
        verify(!bar.blinking)
        testSupport.post("title", "text", data.level, data.forced)
        compare(popup.opened || popup.visible, data.opens)
        verify(bar.blinking)
    }

    function test_clickStopsTheBlinking() {
        var bar = createTemporaryObject(barComponent, testCase)
        testSupport.post("title", "text", 0, false)
        verify(bar.blinking)
        mouseClick(findChild(bar, "statusButton"))
        verify(!bar.blinking)
        tryVerify(function() { return bar.statusPopup.opened })
    }

    // An unread message shows: the status button's colour goes from dark to
    // light and back again while it blinks, and is dark from the click on.
    // The blink changes colour a few times a cycle: each change draws the
    // whole window, 3-D view included, and a colour at the display's rate
    // took most of a core.
    function test_statusButtonBlinksUntilClicked() {
        var bar = createTemporaryObject(barComponent, testCase)
        var button = findChild(bar, "statusButton")
        var colours = createTemporaryObject(spyComponent, testCase,
                                            { target: button, signalName: "colorChanged" })
        var dark = Qt.rgba(button.color.r, button.color.g, button.color.b, 1)
        function brightness(colour) { return colour.r + colour.g + colour.b }
        testSupport.post("title", "text", 0, false)
        // Each colour the button takes, until it has gone light and come back
        // to dark twice.
        var lightest = brightness(dark)
        var returns = 0
        var lit = false
        var firstReturn = 0
        while (returns < 2) {
            colours.wait(5000)
            var now = brightness(button.color)
            lightest = Math.max(lightest, now)
            if (now > brightness(dark) + 0.1)
                lit = true
            if (lit && Qt.colorEqual(button.color, dark)) {
                ++returns
                lit = false
                if (returns === 1)
                    firstReturn = colours.count
            }
        }
        verify(lightest > brightness(dark) + 0.3, "the button hardly lights up")
        var cycle = colours.count - firstReturn
        verify(cycle >= 2 && cycle <= 10, "colours in one blink: " + cycle)

        mouseClick(button)
        verify(!bar.blinking)
        verify(Qt.colorEqual(button.color, dark))
    }

    // However narrow the window and whether the settings panel takes its 300
    // from the 3-D view, the floating control bar lies whole over the view:
    // no control is cut off at either end.
    function test_floatingControlsStayOverTheView_data() {
        return [
            { tag: "900, no panel", width: 900, panel: false },
            { tag: "900, panel", width: 900, panel: true },
            { tag: "1024, panel", width: 1024, panel: true },
            { tag: "850, panel", width: 850, panel: true },
            { tag: "1600, panel", width: 1600, panel: true }
        ]
    }

    function test_floatingControlsStayOverTheView(data) {
        mainForm.settings.visible = data.panel
        var bar = createTemporaryObject(barComponent, testCase, { width: data.width })
        var floating = findChild(bar, "floatingControls")
        var controls = findChild(bar, "controlButtons")
        var view = data.width - (data.panel ? 300 : 0)
        if (floating.visible) {
            var box = floating.mapToItem(bar, 0, 0, floating.width, floating.height)
            verify(box.x >= 0 && box.x + box.width <= view,
                   "bar " + box.x + "-" + (box.x + box.width) + " over a view 0-" + view)
        } else {
            // Inline, the row ends left of the status button.
            var row = controls.mapToItem(bar, 0, 0, controls.contentWidth, controls.height)
            verify(row.x + row.width <= data.width)
        }
        mainForm.settings.visible = false
    }

    function test_exitConfigurationOnlyInConfigurationMode() {
        var bar = createTemporaryObject(barComponent, testCase)
        var exit = findChild(bar, "exitConfigButton")
        verify(!exit.visible)
        serverContext.switchedToConfigMode(true, "")
        verify(exit.visible)
        mainForm.rootVisualizer.zoneEdit = true
        mouseClick(exit)
        verify(!mainForm.rootVisualizer.zoneEdit)
        compare(serverContext.calls, ["switchToMonitorMode()"])
        serverContext.switchedToMonitorMode(true, "")
        verify(!exit.visible)
    }

    function test_serverAreaShowsTheConnectedServer() {
        var bar = createTemporaryObject(barComponent, testCase)
        compare(bar.serverText, "No Server Selected")
        serverContext.connectedToCommands(true, "<b>lab</b>", "10.0.0.1", "17177")
        compare(bar.serverText, "<b>lab</b>")
        compare(findChild(bar, "serverText").textFormat, Text.PlainText)
        serverContext.connectedToCommands(false, "<b>lab</b>", "10.0.0.1", "17177")
        compare(bar.serverText, "No Server Selected")
    }

    function test_addingAServerFromTheBar() {
        var bar = createTemporaryObject(barComponent, testCase)
        compare(bar.popupTitle, "Add Server")
        mouseClick(findChild(bar, "serverArea"))
        var popup = bar.serverPopup
        tryVerify(function() { return popup.opened })
        mouseClick(findChild(popup.contentItem, "addServerButton"))
        compare(bar.currentPage, 1)
        var form = findChild(popup.contentItem, "connectServer")
        findChild(form, "nameField").text = "lab"
        findChild(form, "ipField").text = "127.0.0.1"
        mouseClick(findChild(form, "okButton"))
        compare(bar.popupTitle, "Server Status")
        compare(bar.currentPage, 2)
        compare(serverContext.calls.length, 1)
        verify(serverContext.calls[0].indexOf("connectToCommandServer(127.0.0.1,") === 0)
        var status = findChild(popup.contentItem, "statusPage")
        compare(findChild(status, "stateText").text, "Connecting")
        serverContext.connectedToCommands(true, "lab", "127.0.0.1", "17177")
        compare(findChild(status, "stateText").text, "Connected")
        compare(bar.serverText, "lab")
        verify(serverInfoModel.containsServerName("lab"))
    }

    // Whether an item of the server pop-up lies whole between the window's
    // top and the bar.
    function aboveTheBar(bar, item) {
        var box = item.mapToItem(null, 0, 0, item.width, item.height)
        return item.visible && box.y >= 0 && box.y + box.height <= bar.mapToItem(null, 0, 0).y
    }

    // After the short status page the select page takes its height again and,
    // like the add page, lies whole above the bar, also in a window too short
    // for the pages' full heights (the smallest window: 500 high): there the
    // list gives way and scrolls.
    function test_pagesFitAboveTheBar_data() {
        return [
            { tag: "full height", barY: 640, listHeight: 400 },
            // 440 less the title bar (45), the spacer (50) and "Add New Server" (50).
            { tag: "smallest window", barY: 440, listHeight: 295 }
        ]
    }

    function test_pagesFitAboveTheBar(data) {
        serverInfoModel.addServerInfo("lab", "10.0.0.1", "17177", false)
        // Created before the window gives it its place, as in the main form.
        var bar = createTemporaryObject(barComponent, testCase, { y: 0 })
        bar.y = data.barY
        var popup = bar.serverPopup
        // At the start the last server is connected: the status page, closed.
        compare(bar.currentPage, 2)
        serverContext.connectedToCommands(true, "lab", "10.0.0.1", "17177")
        mouseClick(findChild(bar, "serverArea"))
        tryVerify(function() { return popup.opened })
        var status = findChild(popup.contentItem, "statusPage")
        var ok = findChild(status, "okButton")
        tryVerify(function() { return aboveTheBar(bar, ok) }, 5000, "OK above the bar")
        mouseClick(ok)
        compare(bar.currentPage, 0)
        var list = findChild(popup.contentItem, "selectServer")
        var add = findChild(popup.contentItem, "addServerButton")
        tryVerify(function() {
            return aboveTheBar(bar, list) && aboveTheBar(bar, add) && add.mapToItem(list, 0, 0).y >= list.height
        }, 5000, "list, and Add New Server below it, above the bar")
        compare(list.height, data.listHeight)
        mouseClick(add)
        compare(bar.currentPage, 1)
        var form = findChild(popup.contentItem, "connectServer")
        tryVerify(function() { return aboveTheBar(bar, findChild(form, "cancelButton")) }, 5000,
                  "CANCEL above the bar")
    }
}
