.pragma library
.import Korvanta 1.0 as Korvanta

// The PTZ configuration screens' rules that need no item: the camera list's
// rows, the custom settings rows and their JSON text, the change bits and
// the masking of the password in video URLs.

var DEGREES_PER_RADIAN = 180 / Math.PI
var BETA_MARK = "[Beta] "
var PASSWORD_MASK = "*****"
var FROM_SUFFIX = " [from]"
var TO_SUFFIX = " [to]"

// The accepted texts of the spin boxes: positions -1000 to 1000, angles
// -180 to 180, distances 0 to 200, each with up to two decimals.
var POSITION_TEXT = /^-?(\d{1,3}(\.\d{1,2})?|1000(\.00?)?)$/
var ANGLE_TEXT = /^-?((\d|[1-9]\d|1[0-7]\d)(\.\d{1,2})?|180(\.00?)?)$/
var DISTANCE_TEXT = /^((\d|[1-9]\d|1\d\d)(\.\d{1,2})?|200(\.00?)?)$/

function withBit(bits, bit, on) {
    return on ? (bits | (1 << bit)) : (bits & ~(1 << bit))
}

function fixed2(value) {
    var n = Number(value)
    return (isFinite(n) ? n : 0).toFixed(2)
}

// A sector bound from the server, in degrees: above 360 reduced modulo 360,
// then above 180 taken from the other side.
function sectorDegrees(radians) {
    var degrees = Number(radians) * DEGREES_PER_RADIAN
    if (degrees > 360)
        degrees = degrees % 360
    if (degrees > 180)
        degrees -= 360
    return degrees
}

function element(list, index) {
    return Array.isArray(list) && list.length > index ? list[index] : 0
}

function text(value) {
    if (value === undefined || value === null)
        return ""
    return typeof value === "object" ? JSON.stringify(value) : String(value)
}

// One row of the camera list model from a camera's "PTZCamera" object;
// reportedModel is the name the camera reported of itself (may be empty).
function cameraRow(camera, reportedModel) {
    var pose = camera["pose"] || {}
    var position = pose["position"]
    var ypr = pose["ypr"]
    var fov = camera["FieldOfView"] || {}
    var shape = text(fov["shape"])
    var sector = shape === "sector" ? fov["Sector"] : null
    return {
        "type": text(camera["type"]),
        "host": text(camera["ip"]),
        "cameraName": text(camera["name"]),
        "camera_model": reportedModel !== "" ? reportedModel : text(camera["camera_model"]),
        "user_name": text(camera["user_name"]),
        "password": text(camera["password"]),
        "video_url": text(camera["video_url"]),
        "activation_url": text(camera["activation_url"]),
        "counter_clockwise_rotation": camera["counter_clockwise_rotation"] === true,
        "custom": text(camera["custom"]),
        "pos_x": fixed2(element(position, 0)),
        "pos_y": fixed2(element(position, 1)),
        "pos_z": fixed2(element(position, 2)),
        "yaw_value": fixed2(element(ypr, 0) * DEGREES_PER_RADIAN),
        "pitch_value": fixed2(element(ypr, 1) * DEGREES_PER_RADIAN),
        "roll_value": fixed2(element(ypr, 2) * DEGREES_PER_RADIAN),
        "fov_shape": shape,
        "fov_start": fixed2(sector ? sectorDegrees(element(sector, 0)) : 0),
        "fov_stop": fixed2(sector ? sectorDegrees(element(sector, 1)) : 0),
        "fov_radius": fixed2(sector ? element(sector, 2) : 0)
    }
}

function withoutBetaMark(model) {
    return model.indexOf(BETA_MARK) === 0 ? model.substring(BETA_MARK.length) : model
}

// A model attribute that is a list of URL texts stands for its first one.
function firstText(value) {
    if (Array.isArray(value))
        return value.length > 0 ? String(value[0]) : ""
    return value === undefined || value === null ? "" : String(value)
}

function parseObject(json) {
    try {
        var parsed = JSON.parse(json)
        return parsed !== null && typeof parsed === "object" && !Array.isArray(parsed) ? parsed : {}
    } catch (e) {
        return {}
    }
}

// The custom settings rows {name, type, value}: the model's attributes
// overlaid by the camera's own "custom" object. Lists of two give a
// "[from]" and a "[to]" row; other lists, objects and null give none.
function customRows(modelData, customJson) {
    var merged = {}
    var key
    for (key in modelData)
        merged[key] = modelData[key]
    var own = parseObject(customJson)
    for (key in own)
        merged[key] = own[key]
    var rows = []
    for (key in merged) {
        var value = merged[key]
        if (value === null || value === undefined)
            continue
        if (Array.isArray(value)) {
            if (value.length === 2) {
                rows.push({ name: key + FROM_SUFFIX, type: "double", value: Number(value[0]) })
                rows.push({ name: key + TO_SUFFIX, type: "double", value: Number(value[1]) })
            }
        } else if (typeof value === "boolean") {
            rows.push({ name: key, type: "bool", value: value ? 1 : 0 })
        } else if (typeof value === "number") {
            rows.push({ name: key, type: "double", value: value })
        } else if (typeof value === "string") {
            rows.push({ name: key, type: "text", value: value })
        }
    }
    return rows
}

// The custom settings text sent with a camera, rebuilt from the rows.
function customJson(rows) {
    var result = {}
    for (var i = 0; i < rows.length; ++i) {
        var row = rows[i]
        var name = row.name
        var isFrom = name.length > FROM_SUFFIX.length
                     && name.lastIndexOf(FROM_SUFFIX) === name.length - FROM_SUFFIX.length
        var isTo = name.length > TO_SUFFIX.length
                   && name.lastIndexOf(TO_SUFFIX) === name.length - TO_SUFFIX.length
        if (isFrom || isTo) {
            var base = name.substring(0, name.lastIndexOf(" "))
            if (!Array.isArray(result[base]))
                result[base] = [0, 0]
            result[base][isFrom ? 0 : 1] = row.value
        } else if (row.type === "bool") {
            result[name] = row.value == 1
        } else {
            result[name] = row.value
        }
    }
    return JSON.stringify(result)
}

// The URL as the screens show it: its password replaced by the mask.
function maskedUrl(url) {
    return Korvanta.CameraDevInfo.maskedUrl(url, PASSWORD_MASK)
}

// The URL to send for a shown text that the operator edited: a mask left
// in the password's place stands for the password of the full URL.
function unmaskedUrl(shown, fullUrl) {
    return Korvanta.CameraDevInfo.unmaskedUrl(shown, fullUrl, PASSWORD_MASK)
}
