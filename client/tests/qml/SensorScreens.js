.pragma library

// Helpers of the sensor screen tests: sensor entries as the scene root lists
// them, lidar states as the server pushes them, and a search by object name
// that also enters pop-ups.

function lidar(ip, x, y) {
    return { ip: ip, name: "lidar " + ip, sensor_type: "Lidar", worldPos: Qt.point(x, y),
             authFailed: false }
}

function camera(ip, x, y) {
    return { ip: ip, name: "cam " + ip, sensor_type: "PTZCamera", user_name: "op",
             password: "pw-" + ip, worldPos: Qt.point(x, y), authFailed: false }
}

// A healthy, connected K4 lidar, with the given fields replaced.
function lidarState(ip, fields) {
    var state = { ip: ip, name: "lidar " + ip, connected: true, model: "K4", sensor_type: 1,
                  masking_status: 0, weather_status: 0, frame_rate: 10, temperature: 41.5,
                  error_code: 0, error_description: ["None"] }
    for (var key in fields)
        state[key] = fields[key]
    return state
}

// Items hold pop-ups in data, not children, and a pop-up's content is under
// its contentItem.
function findChild(item, objectName) {
    var children = item.data !== undefined ? item.data
                   : (item.children !== undefined ? item.children : [])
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
