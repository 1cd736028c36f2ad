import QtQuick 2.15

// Stands in for the server context in the sensor screen tests: the signals
// and properties those screens use, and the camera-follow invokables
// recorded as "name(arg,arg)".
QtObject {
    property bool isCapturing: false
    property bool configMode: true
    property var calls: []

    signal serverStateRecieved(bool running, string error)
    signal getCamerasReplyReceived(var camera_list)
    signal switchedToMonitorMode(bool switched, string msg)
    signal sensorAuthFailed(string host)
    signal setCameraFollowObjectCompleted(string camera_ip, string track_id, bool tracking_on,
                                          bool error)
    signal getCameraFollowObjectReplyReceived(string camera_ip, string jsonReply, bool error)

    function reset() {
        isCapturing = false
        configMode = true
        calls = []
    }

    function setCameraFollowObject(ip, trackId, on) {
        calls.push("setCameraFollowObject(" + ip + "," + trackId + "," + on + ")")
    }
    function getCameraFollowObject(ip) { calls.push("getCameraFollowObject(" + ip + ")") }
}
