import QtQuick 2.15
import QtTest 1.15
import "qrc:/gui/qml/rules/RuleLogic.js" as RuleLogic

// The rule screens' logic without a screen: value tables, default names, the
// schedule, the PTZ order and the arguments of the rule commands.
TestCase {
    name: "RuleLogic"

    function test_trackTypes_data() {
        return [
            { tag: "passenger", received: "4484", index: 4, name: "Passenger Vehicle", value: 4484 },
            { tag: "unknown", received: "1", index: 8, name: "Unknown", value: 1 },
            { tag: "any", received: "0", index: 0, name: "Any", value: 0 },
            { tag: "train", received: " 16772", index: 7, name: "Train Vehicle", value: 16772 },
            { tag: "not in table", received: "4", index: 8, name: "Unknown", value: 1 },
            { tag: "not a number", received: "car", index: 8, name: "Unknown", value: 1 },
            { tag: "empty", received: "", index: 8, name: "Unknown", value: 1 }
        ]
    }

    function test_trackTypes(data) {
        var index = RuleLogic.trackTypeIndex(data.received)
        compare(index, data.index)
        compare(RuleLogic.TRACK_TYPE_NAMES[index], data.name)
        compare(RuleLogic.trackTypeValue(index), data.value)
    }

    function test_classifications_data() {
        return [
            { tag: "unknown", received: "1", name: "Unknown", value: 1 },
            { tag: "human and vehicle", received: 900, name: "Human and Vehicle", value: 900 },
            { tag: "absent", received: undefined, name: "Any", value: 0 },
            { tag: "not in table", received: "4484", name: "Unknown", value: 1 }
        ]
    }

    function test_classifications(data) {
        var index = RuleLogic.classificationIndex(data.received)
        compare(RuleLogic.CLASSIFICATION_NAMES[index], data.name)
        compare(RuleLogic.classificationValue(index), data.value)
    }

    function test_kindsAndPtzStartStop_data() {
        return [
            { tag: "start Enter", start: "Enter", startIndex: 0, startValue: 1 },
            { tag: "start other", start: "Exit", startIndex: -1, startValue: 0 },
            { tag: "start empty", start: "", startIndex: -1, startValue: 0 },
            { tag: "stop Disappear", stop: "Disappear", stopIndex: 0, stopValue: 2 },
            { tag: "stop Exit", stop: "Exit", stopIndex: 1, stopValue: 1 },
            { tag: "stop TriggerByNew", stop: "TriggerByNew", stopIndex: 2, stopValue: 3 },
            { tag: "stop other", stop: "Enter", stopIndex: -1, stopValue: 0 }
        ]
    }

    function test_kindsAndPtzStartStop(data) {
        if (data.start !== undefined) {
            compare(RuleLogic.startIndex(data.start), data.startIndex)
            compare(RuleLogic.startValue(data.startIndex), data.startValue)
        } else {
            compare(RuleLogic.stopIndex(data.stop), data.stopIndex)
            compare(RuleLogic.stopValue(data.stopIndex), data.stopValue)
        }
    }

    function test_kinds() {
        var types = ["Recording", "PtzCamera", "NetworkAction", "Stitching"]
        for (var i = 0; i < types.length; ++i) {
            compare(RuleLogic.kindType(i), types[i])
            compare(RuleLogic.kindIndex(types[i]), i)
        }
        compare(RuleLogic.kindIndex("networkaction"), -1)
        compare(RuleLogic.kindIndex("Counting"), -1)
    }

    function test_defaultNames_data() {
        return [
            { tag: "0 and 2 taken", kind: 0, taken: ["Record_Rule_0", "Record_Rule_2"], name: "Record_Rule_1" },
            { tag: "none taken", kind: 0, taken: [], name: "Record_Rule_0" },
            { tag: "0 to n-1 taken", kind: 1,
              taken: ["PTZ_Camera_Rule_0", "PTZ_Camera_Rule_1", "PTZ_Camera_Rule_2"], name: "PTZ_Camera_Rule_3" },
            { tag: "other kinds' names count as tries", kind: 2,
              taken: ["Record_Rule_0", "Network_Action_Rule_0"], name: "Network_Action_Rule_1" },
            { tag: "stitching", kind: 3, taken: ["x"], name: "Object_Stitching_Rule_0" }
        ]
    }

    function test_defaultNames(data) {
        var map = {}
        for (var i = 0; i < data.taken.length; ++i)
            map[data.taken[i]] = true
        compare(RuleLogic.defaultName(data.kind, map), data.name)
        verify(RuleLogic.isUniqueName(data.name, map))
    }

    function test_duplicateTextEscapesTheName() {
        compare(RuleLogic.duplicateNameText("R1"),
                "<p>A <b>Rule</b> by the name \"R1\" already exists. Enter a <b>different</b> name.</p>")
        var text = RuleLogic.duplicateNameText("<img src=x>&\"")
        verify(text.indexOf("<img") < 0)
        verify(text.indexOf("&lt;img src=x&gt;&amp;&quot;") > 0)
        compare(RuleLogic.rangeTooltip(1, 10), "Min Value: 1    Max Value: 10")
    }

    function test_schedule() {
        var map = RuleLogic.scheduleMap(true, RuleLogic.minutesOf(8, 30), RuleLogic.minutesOf(17, 0),
                                        RuleLogic.withDay(RuleLogic.withDay(0, 1, true), 5, true))
        compare(map, { "enabled": true, "start": 510, "stop": 1020, "scheduleDays": 34 })
        // Off, and a start after the stop: sent as the controls stand.
        compare(RuleLogic.scheduleMap(false, 1200, 60, 1),
                { "enabled": false, "start": 1200, "stop": 60, "scheduleDays": 1 })
        compare(RuleLogic.withDay(34, 1, false), 32)
        compare(RuleLogic.hourOf(1439), 23)
        compare(RuleLogic.minuteOf(1439), 59)
    }

    function test_readSchedule_data() {
        var days = { "Sunday": "false", "Monday": "true", "Tuesday": "false", "Wednesday": "false",
                     "Thursday": "false", "Friday": "true", "Saturday": "false" }
        return [
            { tag: "Monday and Friday", tc: { "enabled": "true", "intervalStart": "510", "intervalEnd": "1020", "days": days },
              read: { "enabled": true, "intervalStart": 510, "intervalEnd": 1020, "days": 34 } },
            { tag: "disabled", tc: { "enabled": "false", "intervalStart": "510", "intervalEnd": "1020", "days": days },
              read: { "enabled": false, "intervalStart": 0, "intervalEnd": 0, "days": 0 } },
            { tag: "absent", tc: undefined,
              read: { "enabled": false, "intervalStart": 0, "intervalEnd": 0, "days": 0 } },
            { tag: "start after stop kept", tc: { "enabled": "true", "intervalStart": "1200", "intervalEnd": "60",
              "days": { "Sunday": "true", "Saturday": "true" } },
              read: { "enabled": true, "intervalStart": 1200, "intervalEnd": 60, "days": 65 } },
            { tag: "absent interval", tc: { "enabled": "true" },
              read: { "enabled": true, "intervalStart": 0, "intervalEnd": 0, "days": 0 } }
        ]
    }

    function test_readSchedule(data) {
        compare(RuleLogic.readSchedule(data.tc), data.read)
    }

    function test_ruleRows() {
        var tc = { "enabled": "true", "intervalStart": "60", "intervalEnd": "120", "days": { "Monday": "true" } }
        var ptz = RuleLogic.ruleRow({ "name": "P", "type": "PtzCamera", "order": "2", "enabled": "true",
                                      "track_type": "644", "track_start": "Enter", "track_stop": "Exit",
                                      "source_type": "Zone", "zone_id": "u1", "timeConstraint": tc }, "x\n", "y\n")
        compare(ptz, { "ruleName": "P", "trackType": "644", "ruleType": 1, "entry_url": "", "exit_url": "",
                       "enabled": true, "trackStart": "Enter", "trackStop": "Exit", "sourceType": "Zone",
                       "zone_uuid": "u1", "order": 2, "scheduleEnabled": true, "intervalStart": 60,
                       "intervalEnd": 120, "scheduleDays": 2 })
        var net = RuleLogic.ruleRow({ "name": "N", "type": "NetworkAction", "order": "0", "enabled": "false",
                                      "track_type": "0", "source_type": "CounterLine", "zone_id": "",
                                      "source_id": "Line 1", "track_start": "Enter" }, "http://a/\n", "")
        compare(net.zone_uuid, "Line 1")
        compare(net.entry_url, "http://a/\n")
        compare(net.trackStart, "")
        verify(!net.enabled)
        compare(RuleLogic.ruleRow({ "name": "C", "type": "Counting" }, "", ""), null)
    }

    // Rows are inserted one by one in the server's order.
    function test_ptzOrder() {
        var listed = []
        var orders = [2, 0, 1]
        for (var i = 0; i < orders.length; ++i)
            listed.splice(RuleLogic.ptzInsertIndex(listed, orders[i]), 0, orders[i])
        compare(listed, [2, 1, 0])
        // A new PTZ rule gets the group's count as order, and so comes first.
        var order = listed.length
        compare(order, 3)
        compare(RuleLogic.ptzInsertIndex(listed, order), 0)
        // Equal orders keep the server's order.
        compare(RuleLogic.ptzInsertIndex([2, 1, 1, 0], 1), 3)
    }

    function test_arguments_data() {
        var f = { sourceType: "Zone", zoneUuid: "u1", counterLineName: "Line 1", trackTypeIndex: 2,
                  startIndex: 0, stopIndex: 2, entryText: " http://a/x , ", exitText: "https://b/" }
        var line = JSON.parse(JSON.stringify(f))
        line.sourceType = "CounterLine"
        return [
            { tag: "recording", kind: 0, f: f, args: ["Recording", "Zone", "u1", 0, 0, 0, "", ""] },
            { tag: "ptz", kind: 1, f: f, args: ["PtzCamera", "Zone", "u1", 388, 1, 3, "", ""] },
            { tag: "network on zone", kind: 2, f: f,
              args: ["NetworkAction", "Zone", "u1", 388, 0, 0, " http://a/x , ", "https://b/"] },
            { tag: "network on counter line", kind: 2, f: line,
              args: ["NetworkAction", "CounterLine", "Line 1", 388, 0, 0, " http://a/x , ", "https://b/"] },
            { tag: "stitching", kind: 3, f: line, args: ["Stitching", "Zone", "u1", 0, 0, 0, "", ""] }
        ]
    }

    function test_arguments(data) {
        var schedule = RuleLogic.scheduleMap(false, 0, 0, 0)
        var a = data.args
        compare(RuleLogic.addRuleArguments(data.kind, 4, "R", data.f, schedule),
                [a[0], 4, "R", a[1], a[2], a[3], a[4], a[5], a[6], a[7], schedule])
        compare(RuleLogic.editRuleArguments(data.kind, 4, "R", data.f, true, schedule),
                [a[0], 4, "R", a[1], a[2], a[3], a[4], a[5], true, a[6], a[7], schedule])
    }

    function test_moveAndRemoveArguments() {
        var row = { "ruleName": "P", "trackType": "644", "trackStart": "Enter", "trackStop": "TriggerByNew",
                    "enabled": false, "zone_uuid": "u1", "sourceType": "Zone", "scheduleEnabled": true,
                    "intervalStart": 510, "intervalEnd": 1020, "scheduleDays": 34 }
        compare(RuleLogic.ptzMoveArguments(row, 5),
                ["PtzCamera", 5, "P", "Zone", "u1", 644, 1, 3, false, "", "",
                 { "enabled": true, "start": 510, "stop": 1020, "scheduleDays": 34 }])
        compare(RuleLogic.removeRuleArguments(1, row), ["PtzCamera", "P", "Zone", "u1"])
        compare(RuleLogic.removeRuleArguments(2, { "ruleName": "N", "sourceType": "CounterLine", "zone_uuid": "L" }),
                ["NetworkAction", "N", "CounterLine", "L"])
        compare(RuleLogic.removeRuleArguments(0, { "ruleName": "R", "sourceType": "", "zone_uuid": "u" }),
                ["Recording", "R", "Zone", "u"])
    }

    function test_zoneLookup() {
        var zones = [{ "name": "Gate", "uuid": "u1" }, { "name": "Yard", "uuid": "u2" }, { "name": "Gate", "uuid": "u3" }]
        compare(RuleLogic.zoneUuidOf(zones, "Gate"), "u1")
        compare(RuleLogic.zoneUuidOf(zones, "Dock"), "")
        compare(RuleLogic.zoneIndexOf(zones, "u2"), 1)
        compare(RuleLogic.zoneIndexOf(zones, "nope"), -1)
    }

    function test_timingReply_data() {
        return [
            { tag: "in range", reply: { "reply": "OK", "result": { "PTZTimeSwitching": "true",
                "timeSwitching": { "bufferSize": "4", "interval": "30" } } }, read: { "switching": true, "trackCount": 4, "followTime": 30 } },
            { tag: "clamped", reply: { "reply": "OK", "result": { "PTZTimeSwitching": "true",
                "timeSwitching": { "bufferSize": "25", "interval": "5" } } }, read: { "switching": true, "trackCount": 10, "followTime": 10 } },
            { tag: "absent numbers keep the shown", reply: { "reply": "OK", "result": { "PTZTimeSwitching": "true" } },
              read: { "switching": true, "trackCount": 3, "followTime": 50 } },
            { tag: "absent switching is off", reply: { "reply": "OK", "result": {
                "timeSwitching": { "bufferSize": "4", "interval": "30" } } }, read: { "switching": false, "trackCount": 3, "followTime": 50 } },
            { tag: "FAIL", reply: { "reply": "FAIL" }, read: null }
        ]
    }

    function test_timingReply(data) {
        compare(RuleLogic.readTiming(JSON.stringify(data.reply), 3, 50), data.read)
    }

    function test_stitchingReply_data() {
        return [
            { tag: "values", reply: { "reply": "OK", "result": { "stitching_distance_threshold": "2.54",
                "stitching_dead_time_threshold": "120", "stitching_add_dead_objects_to_trackable": "true",
                "stitching_classification_type_check": "644" } },
              read: { "distance": 2.5, "deadTime": 120, "addDead": true, "classIndex": 1 } },
            { tag: "absent keys", reply: { "reply": "OK", "result": {} },
              read: { "distance": 0.0, "deadTime": 1, "addDead": false, "classIndex": 0 } },
            { tag: "unknown class", reply: { "reply": "OK", "result": { "stitching_classification_type_check": "1" } },
              read: { "distance": 0.0, "deadTime": 1, "addDead": false, "classIndex": 4 } },
            { tag: "FAIL", reply: { "reply": "FAIL", "result": {} }, read: null }
        ]
    }

    function test_stitchingReply(data) {
        compare(RuleLogic.readStitching(JSON.stringify(data.reply)), data.read)
        compare(RuleLogic.readStitching("not json"), null)
    }

    function test_timingInput_data() {
        return [
            { tag: "valid", count: "1", follow: "120", valid: true },
            { tag: "empty count", count: "", follow: "20", valid: false },
            { tag: "count too big", count: "11", follow: "20", valid: false },
            { tag: "follow too small", count: "5", follow: "9", valid: false },
            { tag: "not whole", count: "2.5", follow: "20", valid: false }
        ]
    }

    function test_timingInput(data) {
        compare(RuleLogic.timingInputValid(data.count, data.follow), data.valid)
    }
}
