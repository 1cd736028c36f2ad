import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/lib"
import "qrc:/gui/qml/rules"
import "qrc:/gui/qml/zones"
import "SensorScreens.js" as Screens

// The rules tab, the new-rule form and the rule rows, driven through
// stand-ins of the server context, the main form and the counter-line model;
// the zones come from the real Zone over a scene root holding event zones.
TestCase {
    id: testCase
    name: "RuleScreens"
    when: windowShown
    visible: true
    width: 480
    height: 900

    ServerContextStandIn { id: serverContext }
    MainFormStandIn { id: mainForm }
    CounterLineContextStandIn { id: lines }

    Component {
        id: tabComponent
        RulesConfiguration { width: 460; height: 3000; counterLineContext: lines }
    }
    Component { id: pickerComponent; QTimePicker {} }

    readonly property string gate: "00000000-0000-4000-8000-000000000001"
    readonly property string yard: "00000000-0000-4000-8000-000000000002"
    readonly property var off: ({ "enabled": "false" })
    readonly property var noSchedule: ({ "enabled": false, "start": 0, "stop": 0, "scheduleDays": 0 })

    function child(item, name) {
        var found = Screens.findChild(item, name)
        verify(found !== null, "no " + name)
        return found
    }

    function rule(type, name, order, fields) {
        var r = { "name": name, "type": type, "order": String(order), "enabled": "true", "track_type": "0",
                  "track_start": "", "track_stop": "", "source_type": "Zone", "zone_id": gate,
                  "timeConstraint": off }
        for (var key in fields)
            r[key] = fields[key]
        return r
    }

    // A tab with rules allowed, filled with the list.
    function makeTab(rules, entries, exits) {
        var tab = createTemporaryObject(tabComponent, testCase)
        serverContext.isCapturing = true
        serverContext.rulesEnabledStateDelivered(true, true)
        deliver(rules || [], entries, exits)
        serverContext.reset()
        return tab
    }

    function deliver(rules, entries, exits) {
        var e = entries || [], x = exits || []
        while (e.length < rules.length) e.push("")
        while (x.length < rules.length) x.push("")
        serverContext.getRulesReplyReceived(rules, e, x)
    }

    function rowOf(tab, kind, i) {
        var rows = tab.repeaterOf(kind)
        verify(i < rows.count, "row " + i + " of kind " + kind)
        return rows.itemAt(i)
    }

    function ruleCalls(name) {
        var found = []
        for (var i = 0; i < serverContext.ruleCalls.length; ++i) {
            if (serverContext.ruleCalls[i][0] === name)
                found.push(serverContext.ruleCalls[i][1])
        }
        return found
    }

    function callNames() {
        return serverContext.ruleCalls.map(function(c) { return c[0] })
    }

    function choose(box, index) {
        box.currentIndex = index
        box.activated(index)
    }

    // Buttons and switches as a click reaches them, wherever the item lies
    // in the long page.
    function click(item) {
        verify(item.enabled, (item.objectName || "item") + " is enabled")
        if (item.toggle !== undefined && item.toggled !== undefined) {
            item.toggle()
            item.toggled()
        } else {
            item.clicked(null)
        }
    }

    function typeName(field, text) {
        field.text = text
        field.textEdited()
    }

    function init() {
        serverContext.reset()
        serverContext.serverMode = 0
        serverContext.isCapturing = false
        mainForm.calls = []
        mainForm.isRecording = false
        lines.requests = 0
        zoneScene.reset()
        zoneScene.addZone(Zone.EVENT, "Gate", 0.5, 3.0, true, [], gate)
        zoneScene.addZone(Zone.EVENT, "Yard", 0.5, 3.0, true, [], yard)
        Zone.eventZoneListChanged()
    }

    // --- the new-rule form ---

    function test_newRuleNamesAndDuplicates() {
        var tab = makeTab([rule("Recording", "Record_Rule_0", 0), rule("Recording", "Record_Rule_2", 1),
                           rule("Stitching", "<i>S</i>", 0)])
        var form = tab.newRule
        verify(!form.visible)
        click(child(tab, "addButton"))
        verify(form.visible)
        var name = child(form, "ruleName")
        compare(name.text, "Record_Rule_1")
        verify(child(form, "confirmButton").enabled)

        choose(child(form, "ruleType"), 1)
        compare(name.text, "PTZ_Camera_Rule_0")

        // A taken name: the popup names it, escaped, and CONFIRM is off.
        typeName(name, "<i>S</i>")
        var popup = child(form, "duplicatePopup")
        verify(popup.visible)
        compare(popup.text, "<p>A <b>Rule</b> by the name \"&lt;i&gt;S&lt;/i&gt;\" already exists. "
                + "Enter a <b>different</b> name.</p>")
        verify(!child(form, "confirmButton").enabled)
        typeName(name, "Mine")
        verify(!popup.visible)
        verify(child(form, "confirmButton").enabled)
        typeName(name, "")
        verify(!child(form, "confirmButton").enabled)

        // A new list while the form shows gives it a new default name.
        deliver([rule("PtzCamera", "PTZ_Camera_Rule_0", 0)])
        compare(name.text, "PTZ_Camera_Rule_1")

        click(child(form, "cancelButton"))
        verify(!form.visible)
        compare(name.text, "PTZ_Camera_Rule_1")
        compare(serverContext.ruleCalls.length, 0)
    }

    function test_addRuleArguments_data() {
        var schedule = { "enabled": true, "start": 510, "stop": 1020, "scheduleDays": 34 }
        return [
            { tag: "recording", kind: 0, line: false, order: 1,
              args: ["Recording", 1, "Record_Rule_0", "Zone", yard, 0, 0, 0, "", "", schedule] },
            { tag: "ptz", kind: 1, line: false, order: 2,
              args: ["PtzCamera", 2, "PTZ_Camera_Rule_0", "Zone", yard, 388, 1, 3, "", "", schedule] },
            { tag: "network on a zone", kind: 2, line: false, order: 1,
              args: ["NetworkAction", 1, "Network_Action_Rule_0", "Zone", yard, 388, 0, 0,
                     " http://a/in,\n(https://b/in) ", "ftp://x", schedule] },
            { tag: "network on a counter line", kind: 2, line: true, order: 1,
              args: ["NetworkAction", 1, "Network_Action_Rule_0", "CounterLine", "Line 2", 388, 0, 0,
                     " http://a/in,\n(https://b/in) ", "ftp://x", schedule] },
            { tag: "stitching", kind: 3, line: false, order: 0,
              args: ["Stitching", 0, "Object_Stitching_Rule_0", "Zone", yard, 0, 0, 0, "", "", schedule] }
        ]
    }

    function test_addRuleArguments(data) {
        var tab = makeTab([rule("Recording", "R", 0), rule("PtzCamera", "P1", 0), rule("PtzCamera", "P2", 1),
                           rule("NetworkAction", "N", 0, { "source_id": gate })])
        var form = tab.newRule
        click(child(tab, "addButton"))
        choose(child(form, "ruleType"), data.kind)
        child(form, "trackType").currentIndex = 2
        child(form, "zone").currentIndex = 1
        child(form, "trackStop").currentIndex = 2
        if (data.line) {
            choose(child(form, "sourceType"), 1)
            compare(lines.requests, 1) // the choice was empty
            lines.requestCounterLineData([{ "name": "Line 1" }, { "name": "Line 2" }])
            child(form, "counterLine").currentIndex = 1
            compare(child(form, "entryTitle").text, "Forward Trigger")
            compare(child(form, "exitTitle").text, "Backward Trigger")
        }
        child(form, "entryUrls").text = " http://a/in,\n(https://b/in) "
        child(form, "exitUrls").text = "ftp://x"
        form.fields.scheduleOn = true
        form.fields.setTimes(510, 1020)
        click(child(form, "day1"))
        click(child(form, "day5"))
        click(child(form, "confirmButton"))
        verify(!form.visible)
        compare(callNames(), ["addRule", "getRules"])
        compare(ruleCalls("addRule")[0], data.args)
    }

    function test_addClearsAndKeeps() {
        var tab = makeTab([])
        var form = tab.newRule
        click(child(tab, "addButton"))
        choose(child(form, "ruleType"), 2)
        child(form, "trackType").currentIndex = 3
        choose(child(form, "sourceType"), 1)
        child(form, "entryUrls").text = "http://a/"
        child(form, "exitUrls").text = "http://b/"
        form.fields.scheduleOn = true
        form.fields.scheduleDays = 127
        form.fields.setTimes(61, 62)
        click(child(tab, "addButton"))
        compare(child(form, "entryUrls").text, "")
        compare(child(form, "exitUrls").text, "")
        verify(!form.fields.scheduleOn)
        compare(form.fields.scheduleDays, 0)
        compare(form.fields.startMinutes, 0)
        compare(form.fields.stopMinutes, 0)
        verify(!child(form, "day3").checked)
        compare(form.fields.kindIndex, 2)
        compare(form.fields.trackTypeIndex, 3)
        compare(form.fields.sourceType, "CounterLine")
        compare(child(form, "ruleName").text, "Network_Action_Rule_0")
    }

    // --- rows ---

    function test_rowsFromAList() {
        var tc = { "enabled": "true", "intervalStart": "510", "intervalEnd": "1020",
                   "days": { "Sunday": "false", "Monday": "true", "Tuesday": "false", "Wednesday": "false",
                             "Thursday": "false", "Friday": "true", "Saturday": "false" } }
        var tab = makeTab([rule("Recording", "R", 0, { "zone_id": yard }),
                           rule("Counting", "C", 0),
                           rule("PtzCamera", "P", 0, { "track_type": "4484", "track_start": "Enter",
                                                       "track_stop": "TriggerByNew", "timeConstraint": tc }),
                           rule("NetworkAction", "N", 0, { "source_type": "CounterLine", "zone_id": "",
                                                           "source_id": "Line 2", "enabled": "false" }),
                           rule("Stitching", "S", 0, { "zone_id": "gone" })],
                          ["", "", "", "http://a/\n", ""], ["", "", "", "http://b/\nhttp://c/\n", ""])
        compare([tab.recordModel.count, tab.ptzModel.count, tab.networkModel.count, tab.stitchingModel.count],
                [1, 1, 1, 1])
        verify(!tab.isUniqueName("C")) // skipped, but its name is taken

        var record = rowOf(tab, 0, 0)
        compare(child(record, "ruleName").text, "R")
        compare(child(record, "zone").currentText, "Yard")
        compare(rowOf(tab, 3, 0).fields.zoneIndex, -1)

        var ptz = rowOf(tab, 1, 0)
        compare(child(ptz, "trackType").currentText, "Passenger Vehicle")
        compare(child(ptz, "trackStart").currentText, "Enter/Occupied")
        compare(child(ptz, "trackStop").currentText, "Triggered by a new object")
        verify(child(ptz, "scheduleSwitch").checked)
        compare(child(child(ptz, "startPicker"), "timeText").text, "08:30")
        compare(child(child(ptz, "stopPicker"), "timeText").text, "17:00")
        compare([0, 1, 2, 3, 4, 5, 6].map(function(d) { return child(ptz, "day" + d).checked }),
                [false, true, false, false, false, true, false])

        var network = rowOf(tab, 2, 0)
        verify(!child(network, "enableSwitch").checked)
        compare(child(network, "entryUrls").text, "http://a/\n")
        compare(child(network, "exitUrls").text, "http://b/\nhttp://c/\n")
        compare(lines.requests, 1) // asked when the row was made
        lines.requestCounterLineData([{ "name": "Line 1" }, { "name": "Line 2" }])
        compare(child(network, "counterLine").currentText, "Line 2")
        for (var kind = 0; kind < 4; ++kind)
            compare(rowOf(tab, kind, 0).editBits, 0)
        compare(tab.editCounter, 0)
        verify(!child(tab, "applyButton").enabled)
    }

    // A zone renamed on the zone screens and not applied shows the new name
    // in the scene only: a refill of the zone lists (the events hidden and
    // shown again) leaves the rule's zone choices, in a row and in the
    // new-rule form, on the names the server holds; its rename reaches them.
    function test_zoneChoicesNameTheServersZones() {
        var tab = makeTab([rule("Recording", "Record_Gate", 0)])
        var row = rowOf(tab, 0, 0)
        click(child(tab, "addButton"))
        var boxes = [child(row, "zone"), child(tab.newRule, "zone")]
        function shown() {
            return boxes.map(function(box) { return [box.currentText].concat(box.model) })
        }
        function refill() {
            zoneScene.root.zoneVisibility = zoneScene.root.zoneVisibility & ~1
            zoneScene.root.zoneVisibility = zoneScene.root.zoneVisibility | 1
        }
        compare(shown(), [["Gate", "Gate", "Yard"], ["Gate", "Gate", "Yard"]])

        Zone.previewZoneEdited(Zone.EVENT, gate, { "name": "GateX" })
        refill()
        compare(zoneScene.zoneLabel(gate), "GateX") // previewed in the scene
        compare(shown(), [["Gate", "Gate", "Yard"], ["Gate", "Gate", "Yard"]])
        compare([row.editBits, tab.editCounter], [0, 0])

        Zone.previewZoneEdited(Zone.EVENT, gate, { "name": "Gate" })
        refill()
        compare(shown(), [["Gate", "Gate", "Yard"], ["Gate", "Gate", "Yard"]])

        zoneScene.pushZone(Zone.EVENT, gate, "GateX")
        compare(shown(), [["GateX", "GateX", "Yard"], ["GateX", "GateX", "Yard"]])
        compare([row.editBits, tab.editCounter], [0, 0])
    }

    function test_rowEditBits_data() {
        return [
            { tag: "name", kind: 1, bit: 0, change: function(r) { r.nameText = "New" }, back: function(r) { r.nameText = "P" } },
            { tag: "kind", kind: 1, bit: 1, change: function(r) { r.fields.kindIndex = 0 }, back: function(r) { r.fields.kindIndex = 1 } },
            { tag: "track type", kind: 1, bit: 2, change: function(r) { r.fields.trackTypeIndex = 3 }, back: function(r) { r.fields.trackTypeIndex = 1 } },
            { tag: "start", kind: 1, bit: 3, change: function(r) { r.fields.startIndex = -1 }, back: function(r) { r.fields.startIndex = 0 } },
            { tag: "stop", kind: 1, bit: 4, change: function(r) { r.fields.stopIndex = 2 }, back: function(r) { r.fields.stopIndex = 1 } },
            { tag: "zone", kind: 1, bit: 5, change: function(r) { r.fields.zoneIndex = 1 }, back: function(r) { r.fields.zoneIndex = 0 } },
            { tag: "enabled", kind: 1, bit: 6, change: function(r) { r.ruleEnabled = false }, back: function(r) { r.ruleEnabled = true } },
            { tag: "entry URLs", kind: 2, bit: 7, change: function(r) { r.fields.entryText = "http://x/" }, back: function(r) { r.fields.entryText = "http://a/\n" } },
            { tag: "exit URLs", kind: 2, bit: 8, change: function(r) { r.fields.exitText = "" }, back: function(r) { r.fields.exitText = "http://b/\n" } },
            { tag: "schedule switch", kind: 1, bit: 9, change: function(r) { r.fields.scheduleOn = true }, back: function(r) { r.fields.scheduleOn = false } },
            { tag: "schedule days", kind: 1, bit: 12, change: function(r) { r.fields.scheduleDays = 2 }, back: function(r) { r.fields.scheduleDays = 0 } },
            { tag: "source type", kind: 2, bit: 13, change: function(r) { r.fields.sourceIndex = 0 }, back: function(r) { r.fields.sourceIndex = 1 } },
            { tag: "counter line", kind: 2, bit: 5, change: function(r) { r.fields.counterLineIndex = 0 }, back: function(r) { r.fields.counterLineIndex = 1 } }
        ]
    }

    function test_rowEditBits(data) {
        var tab = makeTab([rule("PtzCamera", "P", 0, { "track_type": "644", "track_start": "Enter", "track_stop": "Exit" }),
                           rule("NetworkAction", "N", 0, { "source_type": "CounterLine", "source_id": "Line 2" })],
                          ["", "http://a/\n"], ["", "http://b/\n"])
        lines.requestCounterLineData([{ "name": "Line 1" }, { "name": "Line 2" }])
        var row = rowOf(tab, data.kind, 0)
        compare(row.editBits, 0)
        data.change(row)
        compare(row.editBits, 1 << data.bit)
        verify(row.edited)
        compare(tab.editCounter, 1)
        verify(child(tab, "applyButton").enabled)
        data.back(row)
        compare(row.editBits, 0)
        compare(tab.editCounter, 0)
    }

    // A rule on a counter line that the lines no longer hold (renamed or
    // removed): the row shows no line and is not edited, so APPLY ALL sends
    // nothing for it (it once sent the untouched rule with its line emptied,
    // and another refill told its "edits" as lost); a line chosen edits it.
    function test_unlistedLineLeavesTheRowUntouched() {
        var tab = makeTab([rule("NetworkAction", "N", 0, { "source_type": "CounterLine", "source_id": "Entrance" })],
                          ["http://a/\n"], ["http://b/\n"])
        lines.requestCounterLineData([{ "name": "Line 1" }, { "name": "Line 2" }])
        var row = rowOf(tab, 2, 0)
        compare(row.fields.counterLineName, "")
        compare([row.editBits, tab.editCounter], [0, 0])
        verify(!child(tab, "applyButton").enabled)
        tab.applyAll()
        compare(ruleCalls("editRule").length, 0)

        choose(child(row, "counterLine"), 1)
        compare(row.editBits, 1 << 5)
        verify(child(tab, "applyButton").enabled)
        tab.applyAll()
        compare(ruleCalls("editRule").length, 1)
    }

    function test_rowEditSpecialCases() {
        var tab = makeTab([rule("NetworkAction", "N", 0, { "source_id": gate }), rule("Recording", "R", 0)],
                          ["http://a/\n", ""], ["http://b/\n", ""])
        var row = rowOf(tab, 2, 0)
        // Restoring the exit URL leaves the row edited by its entry URL.
        row.fields.entryText = "http://x/"
        row.fields.exitText = "http://y/"
        row.fields.exitText = "http://b/\n"
        compare(row.editBits, 1 << 7)
        verify(row.edited)

        // Start and stop count only for PTZ rules, the times only while the
        // schedule is on; turning it off puts the model's times back.
        var record = rowOf(tab, 0, 0)
        record.fields.stopIndex = 2
        compare(record.editBits, 0)
        record.fields.setTimes(60, 120)
        compare(record.editBits, 0)
        record.fields.scheduleOn = true
        compare(record.editBits, (1 << 9) | (1 << 10) | (1 << 11))
        record.fields.scheduleOn = false
        compare(record.fields.startMinutes, 0)
        compare(record.editBits, 0)

        // A taken or empty name keeps a changed row from counting, and shows
        // the popup while the row is expanded.
        record.nameText = "N"
        verify(!record.edited)
        verify(!child(record, "duplicatePopup").visible)
        record.expanded = true
        verify(child(record, "duplicatePopup").visible)
        record.nameText = ""
        verify(!record.edited)
        compare(tab.editCounter, 1)
    }

    // --- APPLY ALL ---

    function test_applyAll() {
        var tc = { "enabled": "true", "intervalStart": "60", "intervalEnd": "120", "days": { "Sunday": "true" } }
        var tab = makeTab([rule("Stitching", "S", 0), rule("Recording", "R", 0, { "zone_id": yard }),
                           rule("NetworkAction", "N", 4, { "source_type": "CounterLine", "source_id": "Line 1",
                                                           "track_type": "900" }),
                           rule("PtzCamera", "P", 7, { "track_type": "2436", "track_start": "Enter",
                                                       "track_stop": "Exit", "timeConstraint": tc }),
                           rule("PtzCamera", "Q", 0)],
                          ["", "", "http://a/\n", "", ""], ["", "", "", "", ""])
        lines.requestCounterLineData([{ "name": "Line 1" }])
        rowOf(tab, 3, 0).ruleEnabled = false
        rowOf(tab, 0, 0).fields.zoneIndex = 0
        rowOf(tab, 2, 0).fields.exitText = "http://b/"
        rowOf(tab, 1, 0).nameText = "P2"
        compare(tab.editCounter, 4)
        click(child(tab, "applyButton"))
        compare(callNames(), ["editRule", "editRule", "editRule", "editRule", "getRules", "getCameraTiming"])
        var edits = ruleCalls("editRule")
        compare(edits[0], ["PtzCamera", 7, "P2", "Zone", gate, 2436, 1, 1, true, "", "",
                           { "enabled": true, "start": 60, "stop": 120, "scheduleDays": 1 }])
        compare(edits[1], ["NetworkAction", 4, "N", "CounterLine", "Line 1", 900, 0, 0, true,
                           "http://a/\n", "http://b/", noSchedule])
        compare(edits[2], ["Recording", 0, "R", "Zone", gate, 0, 0, 0, true, "", "", noSchedule])
        compare(edits[3], ["Stitching", 0, "S", "Zone", gate, 0, 0, 0, false, "", "", noSchedule])
        compare(tab.editCounter, 0)
    }

    // --- edits not yet applied through a refill of the list ---

    function lineRule(fields) {
        var r = rule("NetworkAction", "N", 0, { "source_type": "CounterLine", "source_id": "Line 1" })
        for (var key in fields)
            r[key] = fields[key]
        return r
    }

    function ptzRule(fields) {
        var r = rule("PtzCamera", "P", 3, { "track_type": "644", "track_start": "Enter", "track_stop": "Exit" })
        for (var key in fields)
            r[key] = fields[key]
        return r
    }

    // A refill that the tab's own APPLY ALL did not ask for (another tab's
    // request, a rule added or deleted) keeps the rows' edits over the
    // server's values; a change of the server under them is told in the
    // row, a rule gone at its group. What APPLY ALL sent does not come back.
    function test_refillKeepsPendingEdits_data() {
        var network = function(tab) { return tab.repeaterOf(2).itemAt(0) }
        var ptz = function(tab) { return tab.repeaterOf(1).itemAt(0) }
        var rename = function(tab) { network(tab).nameText = "N2" }
        var noteOf = function(row) {
            var note = Screens.findChild(row, "ruleServerNote")
            return note !== null && note.visible ? note.text : ""
        }
        var networkView = function(tab) {
            var row = network(tab)
            return [row.nameText, row.ruleEnabled, row.fields.exitText, row.fields.counterLineName, noteOf(row)]
        }
        var ptzView = function(tab) {
            var row = ptz(tab)
            return [row.nameText, row.fields.trackTypeIndex, row.fields.zoneName, noteOf(row)]
        }
        var changed = "Changed on the server while you edited it: "
        var stays = ". Your edits stay until APPLY ALL sends them."
        return [
            { tag: "unchanged list", edit: function(tab) { rename(tab); ptz(tab).fields.trackTypeIndex = 3 },
              list: [lineRule(), ptzRule()], view: function(tab) { return networkView(tab).concat(ptzView(tab)) },
              want: ["N2", true, "", "Line 1", "", "P", 3, "Gate", ""], edits: 2 },
            { tag: "server changed other fields", edit: rename,
              list: [lineRule({ "enabled": "false" }), ptzRule()], exits: ["http://z/", ""], view: networkView,
              want: ["N2", false, "http://z/", "Line 1", changed + "disabled, triggers" + stays], edits: 1 },
            { tag: "server changed the edited field", edit: function(tab) { ptz(tab).fields.trackTypeIndex = 3 },
              list: [lineRule(), ptzRule({ "track_type": "388" })], view: ptzView,
              want: ["P", 3, "Gate", changed + "track type" + stays], edits: 1 },
            { tag: "counter line chosen", edit: function(tab) { network(tab).fields.counterLineIndex = 1 },
              list: [lineRule(), ptzRule()], view: networkView, want: ["N", true, "", "Line 2", ""], edits: 1 },
            { tag: "zone chosen", edit: function(tab) { ptz(tab).fields.zoneIndex = 1 },
              list: [lineRule(), ptzRule()], view: ptzView, want: ["P", 1, "Yard", ""], edits: 1 },
            // Lists of zones or lines alone, read again while a choice is
            // not applied.
            { tag: "zone chosen, zones listed again", edit: function(tab) { choose(child(ptz(tab), "zone"), 1) },
              view: ptzView, want: ["P", 1, "Yard", ""], edits: 1 },
            { tag: "counter line chosen, lines listed again",
              edit: function(tab) { choose(child(network(tab), "counterLine"), 1) },
              view: networkView, want: ["N", true, "", "Line 2", ""], edits: 1 },
            { tag: "rule gone", edit: rename, list: [ptzRule()],
              view: function(tab) { return [tab.networkModel.count, tab.ptzModel.count] }, want: [0, 1], edits: 0,
              lost: "The rule \"N\" (renamed \"N2\") left the server before your edits were applied; they were not sent." },
            { tag: "applied and taken", edit: rename, apply: true, list: [lineRule({ "name": "N2" }), ptzRule()],
              view: networkView, want: ["N2", true, "", "Line 1", ""], edits: 0 },
            { tag: "applied and refused", edit: rename, apply: true, list: [lineRule(), ptzRule()],
              view: networkView, want: ["N", true, "", "Line 1", ""], edits: 0 },
            { tag: "edited again after APPLY ALL", edit: rename, apply: true,
              again: function(tab) { network(tab).nameText = "N3" }, list: [lineRule(), ptzRule()],
              view: networkView, want: ["N3", true, "", "Line 1", ""], edits: 1 }
        ]
    }

    function test_refillKeepsPendingEdits(data) {
        var tab = makeTab([lineRule(), ptzRule()], ["", ""], ["", ""])
        var names = [{ "name": "Line 1" }, { "name": "Line 2" }]
        lines.requestCounterLineData(names)
        data.edit(tab)
        if (data.apply)
            click(child(tab, "applyButton"))
        if (data.again)
            data.again(tab)
        if (data.list)
            deliver(data.list, ["", ""], data.exits || ["", ""])
        // What the rebuilt rows ask for comes after the rules.
        lines.requestCounterLineData(names)
        Zone.eventZoneListChanged()
        compare(data.view(tab), data.want)
        compare(tab.editCounter, data.edits)
        compare(child(tab, "applyButton").enabled, data.edits > 0)
        var lostNote = Screens.findChild(child(tab, "networkGroup"), "lostEditNote")
        compare(lostNote !== null && lostNote.visible ? lostNote.children[0].text : "", data.lost || "")
    }

    function test_applyUnmatchedZoneSendsEmptyId() {
        var tab = makeTab([rule("Recording", "R", 0, { "zone_id": "gone" })])
        rowOf(tab, 0, 0).ruleEnabled = false
        tab.applyAll()
        compare(ruleCalls("editRule")[0][4], "")
    }

    function test_applyGlobals_data() {
        return [
            { tag: "valid timing", count: "4", follow: "30", timing: [true, 30, 4] },
            { tag: "count out of range", count: "11", follow: "30", timing: null },
            { tag: "follow out of range", count: "4", follow: "9", timing: null },
            { tag: "empty count", count: "", follow: "30", timing: null }
        ]
    }

    function test_applyGlobals(data) {
        var tab = makeTab([rule("Recording", "R", 0)])
        child(tab, "timeSwitch").checked = true
        child(tab, "trackCount").contentItem.text = data.count
        child(tab, "followTime").contentItem.text = data.follow
        child(tab, "trackCount").value = Number(data.count)
        child(tab, "followTime").value = Number(data.follow)
        rowOf(tab, 0, 0).ruleEnabled = false // keeps APPLY ALL possible
        verify(child(tab, "applyButton").enabled)
        tab.applyAll()
        var timing = ruleCalls("editCameraTiming")
        compare(timing.length, data.timing ? 1 : 0)
        if (data.timing)
            compare(timing[0], data.timing)
    }

    // Until the server's stitching values arrived the placeholders are not
    // sent, unless the operator changed one of them.
    function test_stitchingSentOnlyWithKnownValues() {
        var tab = makeTab([rule("Recording", "R", 0)])
        var row = rowOf(tab, 0, 0)
        row.ruleEnabled = false
        tab.applyAll()
        compare(ruleCalls("editObjectStitchingParams").length, 0)

        // Changed by the operator: "Unknown" sends 1.
        serverContext.reset()
        child(tab, "classification").currentIndex = 4
        tab.applyAll()
        compare(ruleCalls("editObjectStitchingParams"), [[7, 300, false, 1]])

        // Rules enabled anew: placeholders again until the reply.
        serverContext.rulesEnabledStateDelivered(true, true)
        deliver([rule("Recording", "R", 0)])
        serverContext.reset()
        rowOf(tab, 0, 0).ruleEnabled = false
        tab.applyAll()
        compare(ruleCalls("editObjectStitchingParams").length, 0)

        serverContext.objectStitchingParamReceived(JSON.stringify({ "reply": "OK", "result": {
            "stitching_distance_threshold": "2.5", "stitching_dead_time_threshold": "600",
            "stitching_add_dead_objects_to_trackable": "true", "stitching_classification_type_check": "1" } }))
        compare(child(tab, "classification").currentText, "Unknown")
        serverContext.reset()
        rowOf(tab, 0, 0).ruleEnabled = true
        tab.applyAll()
        compare(ruleCalls("editObjectStitchingParams"), [[2.5, 600, true, 1]])
    }

    // --- PTZ order and moves ---

    function test_ptzOrderAndMoveUp() {
        var tc = { "enabled": "true", "intervalStart": "510", "intervalEnd": "1020", "days": { "Monday": "true" } }
        var tab = makeTab([rule("PtzCamera", "two", 2, { "track_start": "Enter", "track_stop": "Disappear" }),
                           rule("PtzCamera", "zero", 0),
                           rule("PtzCamera", "one", 1, { "track_type": "644", "track_start": "Enter",
                                                         "track_stop": "TriggerByNew", "timeConstraint": tc })])
        var names = function() { return [0, 1, 2].map(function(i) { return tab.ptzModel.get(i).ruleName }) }
        compare(names(), ["two", "one", "zero"])
        var up = child(tab, "moveUpButton")
        verify(!up.enabled)
        click(child(rowOf(tab, 1, 1), "titleArea"))
        compare(tab.selectedPtzIndex, 1)
        verify(up.enabled)
        click(up)
        compare(names(), ["one", "two", "zero"])
        compare([tab.ptzModel.get(0).order, tab.ptzModel.get(1).order], [2, 1])
        compare(tab.selectedPtzIndex, 0)
        compare(ruleCalls("editRule"), [
            ["PtzCamera", 2, "one", "Zone", gate, 644, 1, 3, true, "", "",
             { "enabled": true, "start": 510, "stop": 1020, "scheduleDays": 2 }],
            ["PtzCamera", 1, "two", "Zone", gate, 0, 1, 2, true, "", "", noSchedule]])
        verify(!up.enabled)
        compare(tab.editCounter, 0)

        // Down again, then the selection goes with the rules' permission.
        var down = child(tab, "moveDownButton")
        click(down)
        compare(names(), ["two", "one", "zero"])
        compare(ruleCalls("editRule").slice(2).map(function(a) { return [a[2], a[1]] }),
                [["one", 1], ["two", 2]])
        verify(rowOf(tab, 1, 1).selected)
        serverContext.isCapturing = false
        compare(tab.selectedPtzIndex, -1)
        verify(!rowOf(tab, 1, 1).selected)
        verify(!down.enabled)
        serverContext.isCapturing = true
        click(child(rowOf(tab, 1, 2), "titleArea"))
        verify(rowOf(tab, 1, 2).selected)
        verify(!down.enabled)

        // A new PTZ rule gets the group's count as order.
        click(child(tab, "addButton"))
        choose(child(tab.newRule, "ruleType"), 1)
        tab.newRule.confirm()
        compare(ruleCalls("addRule")[0][1], 3)
    }

    // --- deleting ---

    function test_deleteAfterRenameNamesTheServersRule() {
        var tab = makeTab([rule("NetworkAction", "N", 0, { "source_type": "CounterLine", "source_id": "Line 1" }),
                           rule("PtzCamera", "P", 0)])
        var row = rowOf(tab, 2, 0)
        row.expanded = true
        row.nameText = "Renamed"
        compare(tab.editCounter, 1)
        click(child(row, "deleteButton"))
        compare(tab.networkModel.count, 0)
        tryCompare(tab, "editCounter", 0)
        compare(ruleCalls("removeRule"), [["NetworkAction", "N", "CounterLine", "Line 1"]])
        compare(callNames(), ["removeRule", "getRules"])
        rowOf(tab, 1, 0).nameText = "P2"
        tab.deleteRow(1, 0)
        compare(ruleCalls("removeRule")[1], ["PtzCamera", "P", "Zone", gate])
    }

    // --- what the tab does on the server's signals ---

    function test_reactions_data() {
        var timing = function(result) { return JSON.stringify({ "reply": "OK", "result": result }) }
        return [
            { tag: "rules enabled", act: function() { serverContext.rulesEnabledStateDelivered(true, true) },
              calls: ["getRules()", "getCameraTiming()", "getObjectStitchingParams()"], kept: true, allowed: true },
            { tag: "rules disabled", act: function() { serverContext.rulesEnabledStateDelivered(true, false) },
              calls: [], kept: false, allowed: false },
            { tag: "rules state failed", act: function() { serverContext.rulesEnabledStateDelivered(false, true) },
              calls: [], kept: false, allowed: false },
            { tag: "live started", act: function() { serverContext.liveStarted(true, "") },
              calls: ["requestRulesEnabledState()"], kept: true, allowed: true },
            { tag: "live not started", act: function() { serverContext.liveStarted(false, "") },
              calls: [], kept: true, allowed: true },
            { tag: "playback started", act: function() { serverContext.playbackStarted(true, "") },
              calls: ["requestRulesEnabledState()"], kept: true, allowed: true },
            { tag: "config mode while capturing", act: function() { serverContext.switchedToConfigMode(true, "") },
              calls: ["requestRulesEnabledState()"], kept: true, allowed: true },
            { tag: "config mode without capture", act: function() { serverContext.isCapturing = false; serverContext.switchedToConfigMode(true, "") },
              calls: [], kept: true, allowed: false },
            // The server keeps its rules while live is stopped.
            { tag: "live stopped", act: function() { serverContext.liveStopped(true, "") },
              calls: [], kept: true, allowed: true, recordOff: true },
            { tag: "connection ended", act: function() { serverContext.connectedToCommands(false, "s", "", "") },
              calls: [], kept: false, allowed: true },
            { tag: "connected anew", act: function() { serverContext.connectedToCommands(true, "s", "", "") },
              calls: [], kept: false, allowed: true },
            { tag: "live not stopped", act: function() { serverContext.liveStopped(false, "") },
              calls: [], kept: true, allowed: true },
            { tag: "playback stopped", act: function() { serverContext.serverMode = 1; serverContext.playbackStopped(true, "") },
              calls: [], kept: false, allowed: true, recordOff: true },
            // The context tells each report of the live mode so.
            { tag: "live mode reported", act: function() { serverContext.playbackStopped(true, "") },
              calls: [], kept: true, allowed: true },
            { tag: "playback completed", act: function() { serverContext.playbackCompleted("") },
              calls: [], kept: false, allowed: true },
            { tag: "playback replayed", act: function() { serverContext.playbackReplayed(true, "") },
              calls: ["getRules()", "getCameraTiming()"], kept: true, allowed: true },
            { tag: "stitching complete", act: function() { serverContext.editObjectStitchingComplete(true) },
              calls: ["getObjectStitchingParams()"], kept: true, allowed: true },
            { tag: "stitching failed", act: function() { serverContext.editObjectStitchingComplete(false) },
              calls: [], kept: true, allowed: true },
            { tag: "timing clamped", act: function() { serverContext.cameraTimingReceived(timing(
                  { "PTZTimeSwitching": "true", "timeSwitching": { "bufferSize": "25", "interval": "5" } })) },
              calls: [], kept: true, allowed: true, timing: [true, 10, 10] },
            { tag: "timing without numbers", act: function() { serverContext.cameraTimingReceived(timing(
                  { "PTZTimeSwitching": "true" })) },
              calls: [], kept: true, allowed: true, timing: [true, 1, 10] },
            { tag: "timing without switching", act: function() { serverContext.cameraTimingReceived(timing(
                  { "timeSwitching": { "bufferSize": "3", "interval": "30" } })) },
              calls: [], kept: true, allowed: true, timing: [false, 1, 10] },
            { tag: "stitching without keys", act: function() { serverContext.objectStitchingParamReceived(timing({})) },
              calls: [], kept: true, allowed: true, stitching: ["0.0", 1, false, "Any"] },
            { tag: "stitching failed reply", act: function() { serverContext.objectStitchingParamReceived(
                  JSON.stringify({ "reply": "FAIL" })) },
              calls: [], kept: true, allowed: true, stitching: ["7.0", 300, false, "Any"] },
            { tag: "event recording on", act: function() { Zone.zoneViolationEnabledChanged(true) },
              calls: [], kept: true, allowed: true, recordOn: true }
        ]
    }

    // A stop of live keeps the rules and global values the server sent,
    // read-only, and drops the edits not applied: they could not be applied
    // any more.
    function test_liveStopShowsTheServersRules() {
        var tab = makeTab([rule("Recording", "R", 0), rule("PtzCamera", "P", 1)])
        var row = rowOf(tab, 1, 0)
        row.expanded = true
        row.nameText = "P2"
        compare(tab.editCounter, 1)
        var globals = ["timeSwitch", "trackCount", "followTime", "distance", "deadTime", "addDeadTrue",
                       "addDeadFalse", "classification", "applyButton"]
        child(tab, "timeSwitch").checked = true
        child(tab, "distance").value = 123
        child(tab, "classification").currentIndex = 2
        for (var i = 0; i < globals.length; ++i)
            verify(child(tab, globals[i]).enabled, globals[i])
        serverContext.isCapturing = false
        serverContext.serverStateRecieved(false, "")
        serverContext.liveStopped(true, "")
        compare(tab.recordModel.count, 1)
        compare(tab.ptzModel.count, 1)
        compare(tab.ptzModel.get(0).ruleName, "P")
        compare(rowOf(tab, 1, 0).nameText, "P")
        compare(tab.editCounter, 0)
        verify(!tab.canApply)
        verify(!tab.rulesAllowed)
        verify(!rowOf(tab, 1, 0).allowed)
        compare(tab.globalEditBits, 0)
        compare([child(tab, "timeSwitch").checked, child(tab, "distance").contentItem.text,
                 child(tab, "classification").currentIndex], [false, "7.0", 0])
        for (var j = 0; j < globals.length; ++j)
            verify(!child(tab, globals[j]).enabled, globals[j])
    }

    function test_reactions(data) {
        var tab = makeTab([rule("Recording", "R", 0)])
        click(child(tab, "addButton"))
        child(tab, "recordSwitch").checked = true
        data.act()
        compare(serverContext.calls, data.calls)
        compare(tab.recordModel.count, data.kept ? 1 : 0)
        compare(tab.isUniqueName("R"), !data.kept)
        compare(tab.rulesAllowed, data.allowed)
        // The form hides when rules stop being allowed.
        compare(tab.newRule.visible, data.allowed)
        if (data.recordOff)
            verify(!child(tab, "recordSwitch").checked)
        if (data.recordOn) {
            verify(child(tab, "recordSwitch").checked)
            compare(mainForm.calls, ["eventRecordingEnabled(true)"])
        }
        if (data.timing) {
            compare([child(tab, "timeSwitch").checked, child(tab, "trackCount").value,
                     child(tab, "followTime").value], data.timing)
            compare(tab.globalEditBits, 0)
        }
        if (data.stitching) {
            compare([child(tab, "distance").contentItem.text, child(tab, "deadTime").value,
                     child(tab, "addDeadTrue").selected, child(tab, "classification").currentText], data.stitching)
        }
    }

    function test_globalSectionTexts() {
        var tab = makeTab([])
        compare(child(tab, "trackCount").rangeText, "Min Value: 1    Max Value: 10")
        compare(child(tab, "followTime").rangeText, "Min Value: 10    Max Value: 120")
        compare(child(tab, "deadTime").rangeText, "Min Value: 0    Max Value: 864000")
        compare(child(tab, "distance").rangeText, "Min Value: 0.0    Max Value: 100.0")
        compare(child(tab, "distance").contentItem.text, "7.0")
        compare(child(tab, "deadTime").value, 300)
        var info = child(tab, "addDeadInfo")
        verify(!info.popupShown)
        mouseClick(info)
        verify(info.popupShown)
        compare(info.text, "This boolean if set to true, adds disappeared objects in the trackable_map.")
    }

    function test_recordRowsNeedTheClientNotRecording() {
        var tab = makeTab([rule("Recording", "R", 0), rule("PtzCamera", "P", 0)])
        var record = rowOf(tab, 0, 0)
        record.expanded = true
        verify(child(record, "deleteButton").enabled)
        mainForm.isRecording = true
        verify(!record.expanded)
        verify(!child(record, "deleteButton").enabled)
        verify(!child(tab, "recordSwitch").enabled)
        verify(child(rowOf(tab, 1, 0), "deleteButton").enabled)
    }

    // Collapsed rows of names that share a long beginning read apart, and
    // the whole name shows on hover.
    function test_longRuleNamesReadApart() {
        var common = "Recording_rule_of_the_north_gate_entrance_lane_"
        var tab = makeTab([rule("Recording", common + "one", 0), rule("Recording", common + "two", 1)])
        var areas = [child(rowOf(tab, 0, 0), "titleArea"), child(rowOf(tab, 0, 1), "titleArea")]
        // What a collapsed row shows of its name, cut at this width, keeps
        // the name's end.
        for (var i = 0; i < areas.length; ++i) {
            var shown = []
            for (var j = 0; j < areas[i].parent.children.length; ++j) {
                var item = areas[i].parent.children[j]
                if (item.visible && typeof item.text === "string")
                    shown.push(item)
            }
            compare(shown.length, 1)
            verify(shown[0].truncated === true, "the title shows the name whole or cut at its end: " + shown[0])
            compare(shown[0].elide, Text.ElideMiddle)
        }
        mouseMove(areas[1], areas[1].width / 2, areas[1].height / 2)
        tryVerify(function() { return areas[1].ToolTip.visible }, 5000, "no tooltip on hover")
        compare(areas[1].ToolTip.text, common + "two")
    }

    // A real click on an expand button opens or closes its part once: the
    // button toggles itself, a second toggle in its handler undid it.
    function test_expandButtonsToggleOnce() {
        var tab = makeTab([rule("Recording", "R", 0)])
        var section = child(tab, "globalSection")
        mouseClick(child(tab, "globalExpand"))
        verify(!section.visible)
        var record = rowOf(tab, 0, 0)
        var expand = child(record, "expandButton")
        waitForRendering(tab)
        mouseClick(expand)
        verify(record.expanded)
        verify(!child(record, "ruleName").readOnly)
        mouseClick(expand)
        verify(!record.expanded)
    }

    // The replies to the rule commands: an "OK" one is noted on the console,
    // any other is not.
    function test_ruleRepliesOnTheConsole_data() {
        return [
            { tag: "add", signal: "addRuleReplyReceived", reply: { "reply": "OK" }, line: "AddRule OK" },
            { tag: "edit", signal: "editRuleReplyReceived", reply: { "reply": "OK" }, line: "EditRule OK" },
            { tag: "remove", signal: "removeRuleReplyReceived", reply: { "reply": "OK" }, line: "RemoveRule OK" },
            { tag: "add failed", signal: "addRuleReplyReceived", reply: { "reply": "FAIL" } },
            { tag: "remove, no reply key", signal: "removeRuleReplyReceived", reply: {} },
            { tag: "edit, no JSON", signal: "editRuleReplyReceived", text: "OK" }
        ]
    }

    function test_ruleRepliesOnTheConsole(data) {
        makeTab([])
        testSupport.recordConsole()
        serverContext[data.signal](data.text !== undefined ? data.text : JSON.stringify(data.reply))
        var lines = testSupport.consoleLines()
        testSupport.stopConsole()
        compare(lines, data.line !== undefined ? [data.line] : [])
    }

    // --- the time picker ---

    function test_timePickerWraps_data() {
        return [
            { tag: "hour up from 23", wheel: "hourWheel", hour: 23, minutes: 0, delta: 120, expect: [0, 0] },
            { tag: "hour down from 0", wheel: "hourWheel", hour: 0, minutes: 0, delta: -120, expect: [23, 0] },
            { tag: "minute up from 59", wheel: "minuteWheel", hour: 5, minutes: 59, delta: 120, expect: [5, 0] },
            { tag: "minute down from 0", wheel: "minuteWheel", hour: 5, minutes: 0, delta: -120, expect: [5, 59] },
            { tag: "hour up", wheel: "hourWheel", hour: 7, minutes: 3, delta: 120, expect: [8, 3] }
        ]
    }

    function test_timePickerWraps(data) {
        var picker = createTemporaryObject(pickerComponent, testCase, { hour: data.hour, minutes: data.minutes })
        mouseClick(picker)
        var wheel = child(picker, data.wheel)
        tryVerify(function() { return wheel.visible && wheel.width > 0 })
        mouseWheel(wheel, wheel.width / 2, wheel.height / 2, 0, data.delta)
        compare([picker.hour, picker.minutes], data.expect)
        compare(child(picker, "timeText").text,
                (data.expect[0] < 10 ? "0" : "") + data.expect[0] + ":" + (data.expect[1] < 10 ? "0" : "") + data.expect[1])
    }
}
