import QtQuick 2.15

// Stands in for the sensor credentials control in the screen tests: the
// lidar list and the file name are set by the test; the calls are recorded
// as "name(arg,arg)".
QtObject {
    // Rows as the control hands them out: name, secured, authFailed.
    property var sensorNameList: []
    property string fileName: ""
    property bool hasChanges: false
    property var calls: []

    signal credsChanged()

    function record(name, args) {
        calls.push(name + "(" + Array.prototype.slice.call(args).join(",") + ")")
    }

    function readVault(fileUrl) { record("readVault", arguments) }
    function sendGetSecuredSensorsList() { record("sendGetSecuredSensorsList", arguments) }
    function editSetSensorCredentialsByName(name, user, pwd) { record("editSetSensorCredentialsByName", arguments) }
    function editRemoveSensorCredentialsByName(name) { record("editRemoveSensorCredentialsByName", arguments) }
    function notifyHostAuthFailed(host) { record("notifyHostAuthFailed", arguments) }
    function applyChanges() { record("applyChanges", arguments) }
}
