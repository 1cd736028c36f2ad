.pragma library

// What the rule screens (RulesConfiguration, NewRule, Rule) compute, kept apart
// from the controls: the value tables both ways, default names, the schedule
// map and its reading from the server's rule list, the order of PTZ rules, the
// arguments of the rule commands per kind and the reading of the replies.

// --- value tables ---

// By the "Rule Type" choice's index.
var KIND_CHOICES = ["Recording", "PTZ Camera", "Network Action", "Object Stitching"]
var KIND_TYPES = ["Recording", "PtzCamera", "NetworkAction", "Stitching"]
var KIND_PREFIXES = ["Record_Rule_", "PTZ_Camera_Rule_", "Network_Action_Rule_",
                     "Object_Stitching_Rule_"]
var RECORDING = 0
var PTZ_CAMERA = 1
var NETWORK_ACTION = 2
var STITCHING = 3

var TRACK_TYPE_NAMES = ["Any", "Human", "Vehicle", "Human and Vehicle", "Passenger Vehicle",
                        "Commercial Vehicle", "Two Wheeler Vehicle", "Train Vehicle", "Unknown"]
var TRACK_TYPE_VALUES = [0, 644, 388, 900, 4484, 8580, 2436, 16772, 1]
var TRACK_TYPE_UNKNOWN = 8
var TRACK_TYPE_HUMAN = 1

var CLASSIFICATION_NAMES = ["Any", "Human", "Vehicle", "Human and Vehicle", "Unknown"]
var CLASSIFICATION_VALUES = [0, 644, 388, 900, 1]

var START_CHOICES = ["Enter/Occupied"]
var START_VALUES = [1]
var START_TEXTS = ["Enter"]
var STOP_CHOICES = ["Object disappears", "Exits the zone", "Triggered by a new object"]
var STOP_VALUES = [2, 1, 3]
var STOP_TEXTS = ["Disappear", "Exit", "TriggerByNew"]

var SOURCE_ZONE = "Zone"
var SOURCE_COUNTER_LINE = "CounterLine"

var DAY_NAMES = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]

// The global settings' ranges.
var TRACK_COUNT_MIN = 1
var TRACK_COUNT_MAX = 10
var FOLLOW_TIME_MIN = 10
var FOLLOW_TIME_MAX = 120
var DISTANCE_MIN = 0.0
var DISTANCE_MAX = 100.0
var DEAD_TIME_MIN = 0
var DEAD_TIME_MAX = 864000
// Shown until the server's stitching values arrive.
var DISTANCE_PLACEHOLDER = 7.0
var DEAD_TIME_PLACEHOLDER = 300

// Index of a type text in KIND_TYPES; -1 for a type the screens do not know.
function kindIndex(typeText) {
    return KIND_TYPES.indexOf(String(typeText))
}

function kindType(index) {
    return index >= 0 && index < KIND_TYPES.length ? KIND_TYPES[index] : ""
}

// A track type as the server sends it (a number as text) to its choice's
// index; a value not in the table reads as "Unknown".
function trackTypeIndex(value) {
    var text = String(value).trim()
    if (text === "")
        return TRACK_TYPE_UNKNOWN
    var index = TRACK_TYPE_VALUES.indexOf(Number(text))
    return index >= 0 ? index : TRACK_TYPE_UNKNOWN
}

function trackTypeValue(index) {
    return index >= 0 && index < TRACK_TYPE_VALUES.length ? TRACK_TYPE_VALUES[index] : 0
}

// A classification value (number or text) to its choice's index; absent
// reads as "Any", a value not in the table as "Unknown".
function classificationIndex(value) {
    if (value === undefined || value === null || String(value).trim() === "")
        return 0
    var index = CLASSIFICATION_VALUES.indexOf(Number(value))
    return index >= 0 ? index : CLASSIFICATION_VALUES.indexOf(1)
}

function classificationValue(index) {
    return index >= 0 && index < CLASSIFICATION_VALUES.length ? CLASSIFICATION_VALUES[index] : 0
}

// The PTZ start and stop: a received text to its choice's index (-1: none)
// and a choice's index to the value sent (0 for none).
function startIndex(text) {
    return START_TEXTS.indexOf(String(text))
}

function startValue(index) {
    return index >= 0 && index < START_VALUES.length ? START_VALUES[index] : 0
}

function stopIndex(text) {
    return STOP_TEXTS.indexOf(String(text))
}

function stopValue(index) {
    return index >= 0 && index < STOP_VALUES.length ? STOP_VALUES[index] : 0
}

// --- names ---

// The smallest free "<prefix>n" for a kind; takenNames maps names to true.
// When the first count numbers are all taken, count itself is free.
function defaultName(kind, takenNames) {
    var prefix = KIND_PREFIXES[kind] !== undefined ? KIND_PREFIXES[kind] : KIND_PREFIXES[0]
    var count = Object.keys(takenNames || {}).length
    for (var n = 0; n < count; ++n) {
        if (!takenNames.hasOwnProperty(prefix + n))
            return prefix + n
    }
    return prefix + count
}

function isUniqueName(name, takenNames) {
    return !(takenNames || {}).hasOwnProperty(String(name))
}

function escapeHtml(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                       .replace(/"/g, "&quot;").replace(/'/g, "&#39;")
}

// The duplicate-name popup's rich text; the typed name is escaped so that it
// shows as typed and cannot add markup.
function duplicateNameText(name) {
    return "<p>A <b>Rule</b> by the name \"" + escapeHtml(name) +
           "\" already exists. Enter a <b>different</b> name.</p>"
}

function rangeTooltip(min, max) {
    return "Min Value: " + min + "    Max Value: " + max
}

// --- schedule ---

function minutesOf(hour, minute) {
    return hour * 60 + minute
}

function hourOf(minutes) {
    return Math.floor(minutes / 60)
}

function minuteOf(minutes) {
    return minutes % 60
}

function withDay(mask, day, on) {
    return on ? (mask | (1 << day)) : (mask & ~(1 << day))
}

function hasDay(mask, day) {
    return (mask & (1 << day)) !== 0
}

// The schedule map of every add and edit, as the controls stand: also while
// the schedule is off, and a start after the stop is passed on unchanged.
function scheduleMap(enabled, startMinutes, stopMinutes, days) {
    return { "enabled": !!enabled, "start": startMinutes, "stop": stopMinutes,
             "scheduleDays": days }
}

// A rule's "timeConstraint" as the server lists it, read into the row's
// schedule; a disabled (or absent) one reads as off, 0, 0 and no days.
function readSchedule(timeConstraint) {
    var tc = timeConstraint || {}
    var schedule = { "enabled": String(tc["enabled"]) === "true", "intervalStart": 0,
                     "intervalEnd": 0, "days": 0 }
    if (!schedule.enabled)
        return schedule
    schedule.intervalStart = numberOr(tc["intervalStart"], 0)
    schedule.intervalEnd = numberOr(tc["intervalEnd"], 0)
    var days = tc["days"] || {}
    for (var d = 0; d < DAY_NAMES.length; ++d) {
        if (String(days[DAY_NAMES[d]]) === "true")
            schedule.days |= (1 << d)
    }
    return schedule
}

function numberOr(value, fallback) {
    if (value === undefined || value === null || String(value).trim() === "")
        return fallback
    var n = Number(value)
    return isNaN(n) ? fallback : n
}

// --- rule list ---

// One rule of the server's list as a row of its group's model; null for a
// type the screens do not show.
function ruleRow(rule, entryUrls, exitUrls) {
    var kind = kindIndex(rule["type"])
    if (kind < 0)
        return null
    var schedule = readSchedule(rule["timeConstraint"])
    var network = kind === NETWORK_ACTION
    var ptz = kind === PTZ_CAMERA
    return {
        "ruleName": String(rule["name"] !== undefined ? rule["name"] : ""),
        "trackType": textOf(rule["track_type"]),
        "ruleType": kind,
        "entry_url": network ? textOf(entryUrls) : "",
        "exit_url": network ? textOf(exitUrls) : "",
        "enabled": String(rule["enabled"]) === "true",
        "trackStart": ptz ? textOf(rule["track_start"]) : "",
        "trackStop": ptz ? textOf(rule["track_stop"]) : "",
        "sourceType": textOf(rule["source_type"]),
        "zone_uuid": textOf(network ? rule["source_id"] : rule["zone_id"]),
        "order": numberOr(rule["order"], 0),
        "scheduleEnabled": schedule.enabled,
        "intervalStart": schedule.intervalStart,
        "intervalEnd": schedule.intervalEnd,
        "scheduleDays": schedule.days
    }
}

// The roles of a rule's model row, as ruleRow makes them.
var RULE_ROLES = ["ruleName", "trackType", "ruleType", "entry_url", "exit_url", "enabled", "trackStart",
                  "trackStop", "sourceType", "zone_uuid", "order", "scheduleEnabled", "intervalStart",
                  "intervalEnd", "scheduleDays"]

function copyRow(row) {
    var copy = {}
    for (var i = 0; i < RULE_ROLES.length; ++i)
        copy[RULE_ROLES[i]] = row[RULE_ROLES[i]]
    return copy
}

// What the server changed of a rule between two of its model rows, in words
// for the operator; a PTZ rule's order is the operator's own moving.
function serverChanges(before, now) {
    var changes = []
    var differ = function(roles) {
        return roles.some(function(role) { return before[role] !== now[role] })
    }
    if (differ(["ruleType"]))
        changes.push("rule type")
    if (differ(["enabled"]))
        changes.push(now.enabled ? "enabled" : "disabled")
    if (differ(["trackType"]))
        changes.push("track type")
    if (differ(["sourceType", "zone_uuid"]))
        changes.push(now.sourceType === SOURCE_COUNTER_LINE ? "counter line" : "zone")
    if (differ(["trackStart", "trackStop"]))
        changes.push("start or stop")
    if (differ(["entry_url", "exit_url"]))
        changes.push("triggers")
    if (differ(["scheduleEnabled", "intervalStart", "intervalEnd", "scheduleDays"]))
        changes.push("schedule")
    return changes
}

function textOf(value) {
    return value === undefined || value === null ? "" : String(value)
}

// Where a PTZ rule of order goes among rows listed in descending order: before
// the first row whose order is smaller. orders holds the listed rows' orders.
function ptzInsertIndex(orders, order) {
    for (var i = 0; i < orders.length; ++i) {
        if (orders[i] < order)
            return i
    }
    return orders.length
}

// --- rule commands ---

// The arguments that depend on the kind (the same for adding and applying).
// f: sourceType, zoneUuid, counterLineName, trackTypeIndex, startIndex,
// stopIndex, entryText, exitText.
function kindArguments(kind, f) {
    var a = { "type": kindType(kind), "sourceType": SOURCE_ZONE, "sourceId": f.zoneUuid,
              "trackType": 0, "start": 0, "stop": 0, "entry": "", "exit": "" }
    if (kind === PTZ_CAMERA) {
        a.trackType = trackTypeValue(f.trackTypeIndex)
        a.start = startValue(f.startIndex)
        a.stop = stopValue(f.stopIndex)
    } else if (kind === NETWORK_ACTION) {
        a.trackType = trackTypeValue(f.trackTypeIndex)
        if (f.sourceType === SOURCE_COUNTER_LINE) {
            a.sourceType = SOURCE_COUNTER_LINE
            a.sourceId = f.counterLineName
        }
        a.entry = f.entryText
        a.exit = f.exitText
    }
    return a
}

// addRule's argument list.
function addRuleArguments(kind, order, name, f, schedule) {
    var a = kindArguments(kind, f)
    return [a.type, order, name, a.sourceType, a.sourceId, a.trackType, a.start, a.stop, a.entry,
            a.exit, schedule]
}

// editRule's argument list.
function editRuleArguments(kind, order, name, f, enabled, schedule) {
    var a = kindArguments(kind, f)
    return [a.type, order, name, a.sourceType, a.sourceId, a.trackType, a.start, a.stop, !!enabled,
            a.entry, a.exit, schedule]
}

// editRule's arguments for a PTZ row moved to newOrder: everything else as
// the row's model holds it, its schedule unchanged.
function ptzMoveArguments(row, newOrder) {
    return ["PtzCamera", newOrder, row.ruleName, SOURCE_ZONE, row.zone_uuid,
            Number(row.trackType) || 0, startValue(startIndex(row.trackStart)),
            stopValue(stopIndex(row.trackStop)), !!row.enabled, "", "",
            scheduleMap(row.scheduleEnabled, row.intervalStart, row.intervalEnd, row.scheduleDays)]
}

// removeRule's argument list: the rule as the server holds it (the model's
// name, source type and source id), whatever the row's fields show now.
function removeRuleArguments(kind, row) {
    var sourceType = row.sourceType === SOURCE_COUNTER_LINE ? SOURCE_COUNTER_LINE : SOURCE_ZONE
    return [kindType(kind), row.ruleName, sourceType, row.zone_uuid]
}

// The uuid of the first event zone named name; empty text when none is.
function zoneUuidOf(zoneList, name) {
    for (var i = 0; i < zoneList.length; ++i) {
        if (zoneList[i]["name"] === name)
            return String(zoneList[i]["uuid"])
    }
    return ""
}

// The index of the event zone with uuid; -1 when none has it.
function zoneIndexOf(zoneList, uuid) {
    for (var i = 0; i < zoneList.length; ++i) {
        if (String(zoneList[i]["uuid"]) === String(uuid))
            return i
    }
    return -1
}

function namesOf(list) {
    var names = []
    for (var i = 0; i < list.length; ++i)
        names.push(String(list[i]["name"]))
    return names
}

// --- replies ---

// A reply text as an object; null for a text that is not a JSON object.
function parseReply(text) {
    try {
        var reply = JSON.parse(text)
        return reply !== null && typeof reply === "object" && !Array.isArray(reply) ? reply : null
    } catch (e) {
        return null
    }
}

function isOk(reply) {
    return reply !== null && reply["reply"] === "OK"
}

function clamp(value, min, max) {
    return Math.min(Math.max(value, min), max)
}

// The camera timing reply read against the values shown: null unless "reply"
// is "OK"; an absent "PTZTimeSwitching" is off; the numbers, clamped into
// their ranges, only while switching is on and their keys are present.
function readTiming(text, shownCount, shownFollow) {
    var reply = parseReply(text)
    if (!isOk(reply))
        return null
    var result = reply["result"] || {}
    var timing = { "switching": String(result["PTZTimeSwitching"]) === "true",
                   "trackCount": shownCount, "followTime": shownFollow }
    if (!timing.switching)
        return timing
    var switching = result["timeSwitching"] || {}
    var count = numberOr(switching["bufferSize"], NaN)
    if (!isNaN(count))
        timing.trackCount = clamp(Math.round(count), TRACK_COUNT_MIN, TRACK_COUNT_MAX)
    var follow = numberOr(switching["interval"], NaN)
    if (!isNaN(follow))
        timing.followTime = clamp(Math.round(follow), FOLLOW_TIME_MIN, FOLLOW_TIME_MAX)
    return timing
}

// The stitching reply: null unless "reply" is "OK"; absent keys give 0.0, 1,
// false and "Any".
function readStitching(text) {
    var reply = parseReply(text)
    if (!isOk(reply))
        return null
    var result = reply["result"] || {}
    return {
        "distance": clamp(Math.round(numberOr(result["stitching_distance_threshold"], 0.0) * 10) / 10,
                          DISTANCE_MIN, DISTANCE_MAX),
        "deadTime": clamp(Math.round(numberOr(result["stitching_dead_time_threshold"], 1)),
                          DEAD_TIME_MIN, DEAD_TIME_MAX),
        "addDead": String(result["stitching_add_dead_objects_to_trackable"]) === "true",
        "classIndex": classificationIndex(result["stitching_classification_type_check"])
    }
}

// Whether the track count and follow time typed are whole numbers in range.
function timingInputValid(countText, followText) {
    return inRangeText(countText, TRACK_COUNT_MIN, TRACK_COUNT_MAX) &&
           inRangeText(followText, FOLLOW_TIME_MIN, FOLLOW_TIME_MAX)
}

function inRangeText(text, min, max) {
    var t = String(text).trim()
    if (!/^[0-9]+$/.test(t))
        return false
    var n = Number(t)
    return n >= min && n <= max
}

function withBit(mask, bit, on) {
    return on ? (mask | (1 << bit)) : (mask & ~(1 << bit))
}
