import QtQuick 2.15

// Stands in for the main form in the screen tests: what the screens read
// and the signals they call, counted.
Item {
    property bool playBackOn: false
    property bool isRecording: false
    property bool enableRecording: false
    property bool counterLineStartDrawing: false
    property bool newCounterLineStarted: false
    property var calls: []
    property alias rootVisualizer: visualizer
    property alias settings: settingsPanel

    signal showRecordingButton(bool show)
    signal enableRecordingButton(bool enabled)
    signal stopRecording()
    signal exitConfigConfirm()
    signal eventRecordingEnabled(bool enabled)
    signal setOrthoProjection()
    property bool setCredsCalled: false
    signal launchAuthenticationPopup(string mode)
    signal clearUserInfoOnUI()
    onLaunchAuthenticationPopup: calls.push("launchAuthenticationPopup(" + mode + ")")
    function openSensorCredentialsPopup(lidarName) { calls.push("openSensorCredentialsPopup(" + lidarName + ")") }
    signal updatePtzConfigurationStatus(bool enabled)
    signal closeCameraStreamWindow(string ip)
    onUpdatePtzConfigurationStatus: calls.push("updatePtzConfigurationStatus(" + enabled + ")")
    onCloseCameraStreamWindow: calls.push("closeCameraStreamWindow(" + ip + ")")

    onShowRecordingButton: calls.push("showRecordingButton(" + show + ")")
    onEnableRecordingButton: calls.push("enableRecordingButton(" + enabled + ")")
    onStopRecording: calls.push("stopRecording()")
    onExitConfigConfirm: calls.push("exitConfigConfirm()")
    onEventRecordingEnabled: calls.push("eventRecordingEnabled(" + enabled + ")")
    onSetOrthoProjection: {
        calls.push("setOrthoProjection()")
        visualizer.orthoProjection = true
    }

    // The zone screens reach the scene root through the view.
    Item {
        id: visualizer
        property bool zoneEdit: false
        property int zoneType: 0
        property bool orthoProjection: true
        property bool refreshZoneRequired: false
        property var rootQt3DEntity: null
    }

    Item {
        id: settingsPanel
        visible: false
        width: 300
    }
}
