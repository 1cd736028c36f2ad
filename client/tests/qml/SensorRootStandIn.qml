import QtQuick 2.15

// Stands in for the scene root in the sensor screen tests: its sensor and
// track members, with the calls recorded by name.
QtObject {
    property var sensorIdData: []
    // Setting it emits sensorStateDataChanged, as the root does.
    property var sensorStateData: ({})
    property bool sensorOirgin3dShow: false
    property bool updateTrackableIds: false
    property var trackableIds: []
    property var calls: []

    signal sensorStateDataChangedSingle(var stateDataSingle)
    signal onVifCameraStateChanged(var cameraState)

    function reset() {
        sensorIdData = []
        sensorStateData = {}
        updateTrackableIds = false
        trackableIds = []
        calls = []
    }

    function requestSensorStateData() { calls.push("requestSensorStateData") }
    function objectTrackLineToPTZCamera() { calls.push("objectTrackLineToPTZCamera") }
    function isSensorHealthAvailable(ip) { return sensorStateData[ip] !== undefined }
}
