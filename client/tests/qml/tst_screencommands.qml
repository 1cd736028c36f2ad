import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/rules" as Screens
import "qrc:/gui/qml/zones" as Screens
import "SensorScreens.js" as Find

// What the zone and rule screens ask of the server through the real `Zone`
// singleton: the runner's command peer connects a command client to a
// simulated server, whose request log the cases read. Stand-ins for the
// server context and the main form; the zones lie in the runner's scene root.
TestCase {
    id: testCase
    name: "ScreenCommands"
    when: windowShown
    visible: true
    width: 480
    height: 900

    ServerContextStandIn { id: serverContext }
    MainFormStandIn { id: mainForm }
    CounterLineContextStandIn { id: lines }

    Component { id: zoneTabComponent; Screens.ZoneConfiguration { width: 300; height: 880 } }
    Component {
        id: rulesTabComponent
        Screens.RulesConfiguration { width: 300; height: 3000; counterLineContext: lines }
    }

    // The zone switch reads of the zone tab, by procedure.
    readonly property var zoneReads: ["GetZonesEnabled", "GetEventZoneViolationRecordingEnabled",
                                      "GetZonesLogToFileEnabled"]

    function initTestCase() {
        verify(commandPeer.start(), "the command client did not reach the simulated server")
    }

    function cleanupTestCase() {
        commandPeer.stop()
    }

    function init() {
        zoneScene.reset()
        serverContext.reset()
        serverContext.isCapturing = true
        serverContext.serverMode = 0
        mainForm.calls = []
        mainForm.isRecording = false
        mainForm.rootVisualizer.rootQt3DEntity = zoneScene.root
        mainForm.rootVisualizer.zoneEdit = false
    }

    // The requests of `methods` once the `expected` counts arrived and the
    // peer's own request behind them did too, by procedure.
    function sentOnce(expected, methods) {
        for (var method in expected) {
            tryVerify(function() { return commandPeer.requests(method).length >= expected[method] }, 5000,
                      method)
        }
        verify(commandPeer.flush())
        var sent = {}
        for (var i = 0; i < methods.length; ++i)
            sent[methods[i]] = commandPeer.requests(methods[i])
        return sent
    }

    function counts(sent) {
        var result = {}
        for (var method in sent)
            result[method] = sent[method].length
        return result
    }

    function makeZoneTab() {
        var tab = createTemporaryObject(zoneTabComponent, testCase)
        Zone.eventZoneListChanged()
        Zone.exclusionZoneListChanged()
        Zone.inclusionZoneListChanged()
        tab.expandGroup(Zone.EVENT, true)
        // Whatever the tab asked while it was built is not the case's.
        verify(commandPeer.flush())
        commandPeer.clear()
        return tab
    }

    // One row per signal and argument of the server context whose reaction
    // reads the server's zone switches: the three kinds' switches, the event
    // zones' violation recording and their log to file.
    function test_zoneSwitchReads_data() {
        return [
            { tag: "liveStarted true", signal: "liveStarted", arg: true, kinds: 3, violation: 1, log: 0 },
            { tag: "liveStarted false", signal: "liveStarted", arg: false, kinds: 0, violation: 0, log: 0 },
            { tag: "playbackStarted true", signal: "playbackStarted", arg: true, mode: 1, kinds: 3, violation: 1,
              log: 0 },
            { tag: "playbackStarted false", signal: "playbackStarted", arg: false, mode: 1, kinds: 0,
              violation: 0, log: 0 },
            { tag: "switchedToConfigMode, live", signal: "switchedToConfigMode", arg: true, kinds: 0,
              violation: 1, log: 1 },
            { tag: "switchedToConfigMode, playback", signal: "switchedToConfigMode", arg: true, mode: 1,
              kinds: 0, violation: 0, log: 0 },
            { tag: "switchedToConfigMode, not capturing", signal: "switchedToConfigMode", arg: true,
              capturing: false, kinds: 0, violation: 0, log: 0 },
            { tag: "switchedToConfigMode false", signal: "switchedToConfigMode", arg: false, kinds: 0,
              violation: 0, log: 0 },
            { tag: "serverState, live", signal: "serverStateRecieved", arg: true, kinds: 0, violation: 1, log: 1 },
            { tag: "serverState stopped, live", signal: "serverStateRecieved", arg: false, kinds: 0, violation: 1,
              log: 1 },
            { tag: "serverState, playback", signal: "serverStateRecieved", arg: true, mode: 1, kinds: 0,
              violation: 0, log: 1 },
            { tag: "serverState, not capturing", signal: "serverStateRecieved", arg: true, capturing: false,
              kinds: 0, violation: 0, log: 0 }
        ]
    }

    function test_zoneSwitchReads(data) {
        makeZoneTab()
        serverContext.serverMode = data.mode !== undefined ? data.mode : 0
        serverContext.isCapturing = data.capturing !== false
        serverContext[data.signal](data.arg, "")
        var sent = sentOnce({ "GetZonesEnabled": data.kinds,
                              "GetEventZoneViolationRecordingEnabled": data.violation,
                              "GetZonesLogToFileEnabled": data.log }, zoneReads)
        compare(counts(sent), { "GetZonesEnabled": data.kinds,
                                "GetEventZoneViolationRecordingEnabled": data.violation,
                                "GetZonesLogToFileEnabled": data.log })
        if (data.kinds > 0) {
            var classes = sent["GetZonesEnabled"].join(" | ")
            verify(classes.indexOf("EXCLUSION") >= 0 && classes.indexOf("INCLUSION") >= 0, classes)
        }
    }

    // Violation recording and logging belong to the event zones: deleting one
    // reads both again, deleting another kind reads neither.
    function test_deletingAZoneReadsItsSwitches_data() {
        return [
            { tag: "event zone", type: Zone.EVENT, reads: 1 },
            { tag: "exclusion zone", type: Zone.EXCLUSION, reads: 0 }
        ]
    }

    function test_deletingAZoneReadsItsSwitches(data) {
        var uuid = zoneScene.addZone(data.type, "Gate")
        var tab = makeZoneTab()
        tab.expandGroup(data.type, true)
        var group = data.type === Zone.EVENT ? tab.eventGroup : tab.exclusionGroup
        var row = group.rowAt(0)
        row.menu.open()
        tryCompare(row.menu, "opened", true)
        mouseClick(row.menu.deleteButton)
        compare(zoneScene.removedZones(), [{ type: data.type, uuid: uuid }])
        var sent = sentOnce({ "GetEventZoneViolationRecordingEnabled": data.reads,
                              "GetZonesLogToFileEnabled": data.reads }, zoneReads)
        compare(counts(sent), { "GetZonesEnabled": 0, "GetEventZoneViolationRecordingEnabled": data.reads,
                                "GetZonesLogToFileEnabled": data.reads })
    }

    // The rules tab's "Record" switch turns the event zones' violation
    // recording on and off on the server; the server's answer comes back to
    // the switch and to the main form.
    function test_recordSwitchSetsViolationRecording() {
        var tab = createTemporaryObject(rulesTabComponent, testCase)
        serverContext.rulesEnabledStateDelivered(true, true)
        var recordSwitch = Find.findChild(tab, "recordSwitch")
        verify(recordSwitch.enabled)
        commandPeer.clear()
        var states = [true, false]
        for (var i = 0; i < states.length; ++i) {
            mainForm.calls = []
            recordSwitch.toggle()
            recordSwitch.toggled()
            var sent = sentOnce({ "SetEventZoneViolationRecordingEnabled": i + 1 },
                                ["SetEventZoneViolationRecordingEnabled"])
            var sets = sent["SetEventZoneViolationRecordingEnabled"]
            compare(sets.length, i + 1)
            // The text form leaves out a false field.
            compare(sets[i].indexOf("enable: true") >= 0, states[i], sets[i])
            tryCompare(mainForm, "calls", ["eventRecordingEnabled(" + states[i] + ")"])
            compare(recordSwitch.checked, states[i])
        }
    }
}
