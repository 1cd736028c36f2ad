import QtQuick 2.15

// Stands in for the server context in the screen tests: the properties and
// signals the screens use, and invokables that only record their calls as
// "name(arg,arg)".
QtObject {
    // Setting it emits serverModeChanged, as the context does.
    property int serverMode: 0
    property bool isCapturing: false
    property bool configMode: false
    property bool isPaused: false
    property var calls: []
    // Setting it is recorded as "clientMode=N".
    property int clientMode: 0
    onClientModeChanged: calls.push("clientMode=" + clientMode)
    property string serverName: ""
    property bool isConnectedToCommands: false
    property bool cameraListReceived: true
    // [switched, error]: switchToConfigMode answers at once with it, as the
    // context does when it refuses a switch itself; null: no answer.
    property var configModeAnswer: null
    signal recievedSecuredState(bool secured)

    signal connectedToCommands(bool connected, string name, string ip, string port)
    signal switchedToConfigMode(bool switched, string error)
    signal switchedToMonitorMode(bool switched, string msg)
    signal liveStarted(bool started, string error)
    signal liveStopped(bool stopped, string error)
    signal serverStateRecieved(bool running, string error)
    signal sensorSpunUp()
    signal datasetDownloaded(bool success, string error)
    signal datasetDownloadCancelled(bool cancelled, string fileName)
    signal playbackStarted(bool success, string error)
    signal playbackStopped(bool success, string error)
    signal playbackPaused(bool success, string error)
    signal playbackResumed(bool success, string error)
    signal playbackReplayed(bool success, string error)
    signal playbackStepped(bool success, string error)
    signal playbackCompleted(string msg)
    signal playbackPausedOnServer(bool paused)
    signal brecFileChanged(string brecFileName)
    signal bRecListReceived(var brecData)
    signal recordStarted(string msg)
    signal recordStopped(string msg)
    signal recordingStatusUpdate(bool on)
    signal rulesEnabledStateDelivered(bool success, bool on)
    signal getRulesReplyReceived(var rules_list, var entry_urls_list, var exit_urls_list)
    signal addRuleReplyReceived(string jsonReply)
    signal editRuleReplyReceived(string jsonReply)
    signal removeRuleReplyReceived(string jsonReply)
    signal cameraTimingReceived(string jsonReply)
    signal objectStitchingParamReceived(string jsonReply)
    signal editObjectStitchingComplete(bool ok)

    function record(name, args) {
        var list = []
        for (var i = 0; i < args.length; ++i)
            list.push(String(args[i]))
        calls.push(name + "(" + list.join(",") + ")")
    }

    // The rule commands also keep their arguments as passed (maps stay maps),
    // as [name, [args]].
    property var ruleCalls: []
    function recordRule(name, args) {
        record(name, args)
        ruleCalls.push([name, Array.prototype.slice.call(args)])
    }

    function reset() { calls = []; ruleCalls = []; configModeAnswer = null }
    function called(call) { return calls.indexOf(call) >= 0 }

    function connectToCommandServer(addr, port, name) { record("connectToCommandServer", arguments) }
    function switchToServer(addr, port, name) { record("switchToServer", arguments) }
    function disconnectFromCommandServer(force) { record("disconnectFromCommandServer", arguments) }
    function stopWaitingForLogin() { record("stopWaitingForLogin", arguments) }
    function switchToConfigMode() {
        record("switchToConfigMode", arguments)
        if (configModeAnswer)
            switchedToConfigMode(configModeAnswer[0], configModeAnswer[1])
    }
    function switchToMonitorMode() { record("switchToMonitorMode", arguments) }
    function startLive() { record("startLive", arguments) }
    function stopLive() { record("stopLive", arguments) }
    function startPlayback(recording) { record("startPlayback", arguments) }
    function stopPlayback() { record("stopPlayback", arguments) }
    function pausePlayback() { record("pausePlayback", arguments) }
    function resumePlayback() { record("resumePlayback", arguments) }
    function stepPlayback(sec, nanosec) { record("stepPlayback", arguments) }
    function replayPlayback() { record("replayPlayback", arguments) }
    function setBrec(name) { record("setBrec", arguments) }
    function requestBrecList() { record("requestBrecList", arguments) }
    function downloadDataset(name) { record("downloadDataset", arguments) }
    function requestCancelDatasetDownload() { record("requestCancelDatasetDownload", arguments) }
    function requestPublishSetting() { record("requestPublishSetting", arguments) }
    function requestRecordingParameters() { record("requestRecordingParameters", arguments) }
    function requestRecordingStatus() { record("requestRecordingStatus", arguments) }
    function startPointCloudRecording() { record("startPointCloudRecording", arguments) }
    function stopPointCloudRecording() { record("stopPointCloudRecording", arguments) }
    function requestRulesEnabledState() { record("requestRulesEnabledState", arguments) }
    function getRules() { recordRule("getRules", arguments) }
    function addRule(type, order, name, sourceType, zoneId, trackType, start, stop, entry, exit, schedule) { recordRule("addRule", arguments) }
    function editRule(type, order, name, sourceType, zoneId, trackType, start, stop, enabled, entry, exit, schedule) { recordRule("editRule", arguments) }
    function removeRule(type, name, sourceType, zoneId) { recordRule("removeRule", arguments) }
    function setCameraHomePos(ip) { record("setCameraHomePos", arguments) }
    function getPTZCameraList() { record("getPTZCameraList", arguments) }
    function getCameraTiming() { recordRule("getCameraTiming", arguments) }
    function editCameraTiming(on, interval, bufferSize) { recordRule("editCameraTiming", arguments) }
    function getObjectStitchingParams() { recordRule("getObjectStitchingParams", arguments) }
    function editObjectStitchingParams(distance, deadTime, addDead, classType) { recordRule("editObjectStitchingParams", arguments) }
    function downloadZoneViolationLog() { record("downloadZoneViolationLog", arguments) }

    // The sensor settings screen.
    signal getJsonSettingsCompleted(string json)
    signal setJsonSettingsCompleted(bool success, string error)
    signal dataConnected()
    signal tracksReset(bool success)
    function getJsonSettings(filter) { record("getJsonSettings", arguments) }
    function setJsonSettings(json) { record("setJsonSettings", arguments) }
    function requestResetTracks() { record("requestResetTracks", arguments) }

    // The "Server" tab: sensor set-up, TCP publishing and record settings.
    signal getTCPPublisherSettings(var tcpPublish, real frequency)
    signal setBrecResponse(bool success, string error)
    signal recordingParametersUpdate(string recordingDir, bool compress)
    signal serverConfigurationTemplateListChanged(var list)
    signal calibrationFilePathChanged(string path)
    onCalibrationFilePathChanged: record("calibrationFilePathChanged", [path])
    signal lidarInfoListChanged(var sensorData)
    signal calibrationPathRejected(string error_message)
    signal calibrationPathAccepted(string pelsan_path)
    signal addSingleSensorSettingsCompleted(bool success, string error)
    signal addMultiSensorSettingsCompleted(bool success, string error)
    function setTCPPublisherSettings(settings) { recordRule("setTCPPublisherSettings", arguments) }
    function setRecordingParameters(folder, compression) { record("setRecordingParameters", arguments) }
    function addSingleSensorSettings(templateName, name, host, model, targetIp) { record("addSingleSensorSettings", arguments) }
    function addMultiSensorSettings(templateName, names, ips, xmlPath, iniPath, world, keepLocation, keepCalibration) { recordRule("addMultiSensorSettings", arguments) }

    // The security and sensor credentials sections.
    signal sensorAuthFailed(string host)
    function addLogMessage(title, text, level) { record("addLogMessage", arguments) }
    function downloadUserAuthenticationLog() { record("downloadUserAuthenticationLog", arguments) }
    // PTZ cameras. editPTZCamera keeps its arguments in ruleCalls too.
    signal ptzEnabledStateDelivered(bool success, bool on)
    signal ptzControlEnabledReceived(string jsonReply, bool error)
    signal setPtzControlEnabledCompleted(string jsonReply, bool error)
    signal addCameraReplyReceived(string jsonReply, bool error)
    signal editCameraReplyReceived(string jsonReply)
    signal removeCameraReplyReceived(string jsonReply)
    signal getCamerasReplyReceived(var camera_list)
    signal ptzCameraListFailed(string error)
    function requestPTZEnabledState() { record("requestPTZEnabledState", arguments) }
    function getPTZControlEnabled() { record("getPTZControlEnabled", arguments) }
    function setPTZControlEnabled(enabled) { record("setPTZControlEnabled", arguments) }
    function addPTZCamera(type, ip, name, model, user, password, videoUrl, activationUrl) { record("addPTZCamera", arguments) }
    function editPTZCamera(type, ip, newIp, name, model, user, password, videoUrl, activationUrl, ccw, x, y, z, yaw, pitch, roll, sector, custom) { recordRule("editPTZCamera", arguments) }
    function removePTZCamera(ip) { record("removePTZCamera", arguments) }
}
