import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../PTZCameraViewHost" 1.0
import "../connection"
import "../lib"
import "../ptz"
import "../sensors"
import "../server"
import "../status"
import "../view"
import "../zones"

// The fixed frame of the client: top bar, 3-D view, settings side panel,
// bottom bar, hidden pop-ups and the blocker, and the wiring between the
// screens placed in it.
Item {
    id: mainForm
    objectName: "mainForm"

    property alias pointCloudVisualizer: visualizer
    property alias rootVisualizer: visualizer
    property alias settings: settingsPanel
    property alias disabledClientWindowVisiblity: blocker.visible
    property alias isDownloadingBRec: sourceSwitch.downloading
    property alias isRecording: recordButton.recording

    property bool enableRecording: false
    property bool playBackOn: false
    property int camVideoTitleBarHeight: 23
    property int camVideoBottomExpandableBarHeight: 45
    property bool ptzConfigurationEnabled: false
    readonly property string ptzCamera: "qrc:/gui/qml/ptz/PTZCameraPopup.qml"
    property bool counterLineStartDrawing: false
    property bool newCounterLineStarted: false
    property bool setCredsCalled: false
    property bool ptzCalibrationStatus: mainWindow.isPTZCalibrationEnabled
    // The address of the camera whose window the calibration wizard uses.
    property string calibrationCameraIp: ""

    signal serverSetup()
    signal record()
    signal cancelRecording()
    signal saveAsRecording()
    signal enableRecordingButton(bool enabled)
    signal showRecordingButton(bool show)
    signal eventRecordingEnabled(bool enabled)
    signal stopRecording()
    signal setOrthoProjection()
    signal updatePtzConfigurationStatus(bool enabled)
    signal showCameraStreamWindow(string name, string ip, string user, string password, bool is_tracking,
                                  int posX, int posY)
    signal closeCameraStreamWindow(string ip)
    signal exitConfigConfirm()
    signal launchAuthenticationPopup(string mode)
    signal clearUserInfoOnUI()

    function isCameraWindowOpen(ip) {
        return PTZCameraViewHost.isCameraWindowOpen(ip)
    }

    function updateCameraCredentials(ip, user, password) {
        PTZCameraViewHost.updateCredentials(ip, user, password)
    }

    function cancelBRecDownloading() {
        sourceSwitch.cancelBRecDownloading()
    }

    function loadAuthenticationPopup(mode) {
        loginPopup.mode = mode
        loginPopup.posX = (mainForm.width - loginPopup.width) / 2
        // Centred as high as the face of its mode is, once laid out; a drag
        // places it anew.
        loginPopup.posY = Qt.binding(function() { return (mainForm.height - loginPopup.height) / 2 })
        loginPopup.visible = true
    }

    function openSensorCredentialsPopup(lidarName) {
        sensorCredentialsPopup.openFor(lidarName)
    }

    function zoneEditTextTip(editOn) {
        var ending = qsTr("<p></p><h2>Save/Exit</h2>")
            + qsTr("<p></p>Double left click to add last vertex and save your changes and exit Zone Edit Mode.<p></p>")
            + qsTr("<p></p><h2>Cancel/Exit</h2>")
            + qsTr("<p></p>Press Escape key.")
        if (editOn) {
            return qsTr("<h2>Edit Zone</h2>")
                + qsTr("<p></p>Double right click on a vertex point to select it.")
                + qsTr("<p></p>To move the selected vertex, move the mouse cursor to the new position and left click.")
                + qsTr("<p></p>To add a vertex, left click on the desired location.")
                + qsTr("<p></p>To remove the selected vertex, right click.<p></p>")
                + qsTr("<p></p><h2>Move Zone</h2>")
                + qsTr("<p></p>After entering zone edit mode, left click the zone, hold and drag the zone to the desired location.<p></p>")
                + ending
        }
        return qsTr("<h2>Create Zone</h2>")
            + qsTr("<p></p>To set the selected vertex, move the mouse cursor to its position and left click.")
            + qsTr("<p></p>To remove the selected vertex, right click.<p></p>")
            + ending
    }

    function counterLineEditTextTip(editOn) {
        var ending = qsTr("<p></p><h2>Save/Exit</h2>")
            + qsTr("<p></p>Double left click to add last vertex and save your changes and exit Counter Line Edit Mode.<p></p>")
            + qsTr("<p></p><h2>Cancel/Exit</h2>")
            + qsTr("<p></p>Press Escape key.")
        if (editOn) {
            return qsTr("<h2>Create Counter Line</h2>")
                + qsTr("<p></p>To set the selected vertex, move the mouse cursor to its position and left click.<p></p>")
                + qsTr("<p></p>To remove the selected vertex, right click.<p></p>")
                + ending
        }
        return qsTr("<h2>Edit Counter Line</h2>")
            + qsTr("<p></p>Double right click on a vertex point to select it.<p></p>")
            + qsTr("<p></p>To move the selected vertex, move the mouse cursor to the new position and left click.<p></p>")
            + qsTr("<p></p>To add a vertex, left click on the desired location.<p></p>")
            + qsTr("<p></p>To remove the selected vertex, right click.<p></p>")
            + qsTr("<h2>Move Counter Line</h2>")
            + qsTr("<p></p>After entering editing mode, left click the counter line, hold and drag the counter line to the desired location.<p></p>")
            + ending
    }

    // Width of a camera window for the available desktop width, and its
    // height: video in 16:9 plus the window's title and bottom bars.
    function cameraWindowHeight(width) {
        return width * 9 / 16 + camVideoTitleBarHeight + camVideoBottomExpandableBarHeight
    }

    // Where camera windows go, on the screen: over the 3-D view, clear of the
    // top and bottom bars, and left of the settings panel wherever it shows
    // or would show, so that no camera window, kept on top, covers the main
    // window's controls. The top leaves room for a window manager's title.
    function cameraWindowArea() {
        var topLeft = visualizer.mapToGlobal(0, camVideoTitleBarHeight)
        var right = mainForm.mapToGlobal(mainForm.width - Theme.settingsPanelWidth, 0).x
        return Qt.rect(topLeft.x, topLeft.y, Math.max(0, right - topLeft.x),
                       Math.max(0, visualizer.height - camVideoTitleBarHeight))
    }

    // A camera window's place near (x, y) for the given width: no larger than
    // the area (its picture kept 16:9), and moved into it.
    function cameraWindowPlace(x, y, width) {
        var area = cameraWindowArea()
        var bars = camVideoTitleBarHeight + camVideoBottomExpandableBarHeight
        var w = Math.floor(Math.min(width, area.width, (area.height - bars) * 16 / 9))
        var h = Math.floor(cameraWindowHeight(w))
        return Qt.rect(Math.max(area.x, Math.min(x, area.x + area.width - w)),
                       Math.max(area.y, Math.min(y, area.y + area.height - h)), w, h)
    }

    function openVlcTestWindow() {
        if (typeof vlcTest === "undefined") {
            return
        }
        PTZCameraViewHost.createCameraView(serverContext, "VLC TEST", vlcTest.ip, vlcTest.user, vlcTest.pwd,
                                           250, 250, 800, 450, ptzCamera, false)
    }

    function showHelpPanel(show) {
        helpPanel.visible = show
        if (show) {
            helpScroll.ScrollBar.vertical.position = 0
        }
    }

    onShowCameraStreamWindow: {
        var available = Screen.desktopAvailableWidth
        var availableHeight = Screen.desktopAvailableHeight
        var width = available * 0.40
        var height = cameraWindowHeight(width)
        var x = posX
        var y = posY
        if (x > available / 2) {
            x -= width
        }
        if (y > availableHeight / 2) {
            y -= height
        }
        var place = cameraWindowPlace(x, y, width)
        PTZCameraViewHost.createCameraView(serverContext, name, ip, user, password, place.x, place.y,
                                           place.width, place.height, ptzCamera, false)
    }

    onCloseCameraStreamWindow: PTZCameraViewHost.closeCameraStreamWindow(ip)

    // The calibrated camera's window: the operator's own when open (it shows
    // the confirmation while the wizard runs and stays open after it), else
    // one opened for the wizard at the 3-D view's top right, beside the
    // wizard, and closed with it.
    onPtzCalibrationStatusChanged: {
        if (ptzCalibrationStatus) {
            calibrationCameraIp = CalibrationCtxt.getIPName()
            var available = Screen.desktopAvailableWidth
            var width = (available > Theme.windowWidth ? Theme.windowWidth : available * 0.8) * 0.5
            var area = cameraWindowArea()
            var place = cameraWindowPlace(area.x + area.width - width, area.y, width)
            PTZCameraViewHost.startCalibrationView(serverContext, CalibrationCtxt.getCameraName(),
                                                   calibrationCameraIp, CalibrationCtxt.getUserName(),
                                                   CalibrationCtxt.getPassword(), place.x, place.y,
                                                   place.width, place.height, ptzCamera)
        } else {
            PTZCameraViewHost.endCalibrationView(calibrationCameraIp)
            calibrationCameraIp = ""
        }
    }

    onUpdatePtzConfigurationStatus: ptzConfigurationEnabled = enabled
    onExitConfigConfirm: settingsPanel.visible = false
    onLaunchAuthenticationPopup: loadAuthenticationPopup(mode)
    onEnableRecordingButton: enableRecording = enabled
    onShowRecordingButton: recordButton.visible = show
    onStopRecording: {
        if (recordButton.recording) {
            recordButton.recording = false
            serverContext.stopPointCloudRecording()
        }
        enableRecording = false
    }
    onEventRecordingEnabled: recordButton.eventRecordingEnabled = enabled
    onSetOrthoProjection: bottomBar.parameterButtons.orthoProjectionSet = true

    Connections {
        target: serverContext

        function onSwitchedToConfigMode(switched, error) {
            mainForm.enableRecording = switched && serverContext.isCapturing && serverContext.serverMode === 0
            recordButton.visible = switched
            PTZCameraViewHost.notifyConfigurationModeChanged(switched)
            monitorModeSettings.visible = !switched
        }

        function onSwitchedToMonitorMode(switched, msg) {
            mainForm.enableRecording = !switched
            recordButton.visible = !switched
            PTZCameraViewHost.notifyConfigurationModeChanged(false)
            monitorModeSettings.visible = switched
        }

        // The zones go with their server's connection, not with a stop of
        // live: the server keeps them, and they stay shown, read-only.
        function onServerStateRecieved(running, error) {
            if (!serverContext.isCapturing && !serverContext.isConnectedToCommands) {
                Zone.clearAllZones()
            }
        }

        function onUserInfoChangedOnServer(userName, cmd) {
            if (mainForm.setCredsCalled && cmd === "SetCredentials") {
                return
            }
            if (userName !== "" && userName === HTTP_Client.currentUserName) {
                mainForm.clearUserInfoOnUI()
            }
        }

        // The cameras' windows go with the site they belong to: kept on
        // top, one would go on playing over the next server's screens or
        // over the login that a logout asks for.
        function onServerSceneLeft() {
            PTZCameraViewHost.closeAll()
        }

        // A window of a camera no longer listed closes. One of a listed
        // camera, open or being made, gets the credentials the list holds
        // for it before it takes the list: its camera's button, which
        // passes them too, is made again only with the next sensor list,
        // and a window opened before the list came would play without them
        // meanwhile.
        function onGetCamerasReplyReceived(camera_list) {
            var addresses = []
            for (var i = 0; i < camera_list.length; ++i) {
                var entry = camera_list[i]
                var camera = entry ? entry["PTZCamera"] : undefined
                if (camera === undefined || camera === null) {
                    continue
                }
                addresses.push(camera["ip"])
                PTZCameraViewHost.takeListedCredentials(
                            camera["ip"],
                            camera.user_name !== undefined ? camera.user_name : entry.user_name,
                            camera.password !== undefined ? camera.password : entry.password)
            }
            var open = PTZCameraViewHost.getCameraWindowsList()
            for (var ip in open) {
                if (open[ip] && addresses.indexOf(ip) < 0) {
                    PTZCameraViewHost.closeCameraStreamWindow(ip)
                }
            }
        }
    }

    Connections {
        target: visualizer
        function onZoneEditChanged() {
            mainForm.showHelpPanel(visualizer.zoneEdit)
        }
    }

    Connections {
        target: CounterLineContext
        function onCounterLineStartCreatingChanged(status) {
            mainForm.counterLineStartDrawing = status
            mainForm.showHelpPanel(status)
        }
    }

    Rectangle {
        id: topBar
        objectName: "topBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 60
        color: Theme.darkBackgroundColor

        Item {
            id: logoArea
            objectName: "logoArea"
            anchors.left: parent.left
            anchors.top: parent.top
            width: parent.height
            height: parent.height

            Image {
                anchors.centerIn: parent
                width: 42
                height: 42
                source: "qrc:/gui/images/TavrixLogo.png"
                fillMode: Image.PreserveAspectFit
            }
        }

        SourceSwitchForm {
            id: sourceSwitch
            objectName: "sourceSwitch"
            anchors.left: logoArea.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            // The main form fills the window: the bar's y is the window's.
            popupBottom: bottomBar.y
        }

        RecordButton {
            id: recordButton
            objectName: "recordButton"
            anchors.right: parent.right
            anchors.rightMargin: 19
            anchors.top: parent.top
            anchors.topMargin: 13
            anchors.bottomMargin: 13
            width: 218
            height: 34
            visible: false
            allow: mainForm.enableRecording && !recordButton.eventRecordingEnabled
        }

        ItemInputControl {
            allow: !(mainForm.counterLineStartDrawing || visualizer.zoneEdit)
        }
    }

    PointCloudVisualizer {
        id: visualizer
        objectName: "visualizer"
        anchors.top: topBar.bottom
        anchors.bottom: bottomBar.top
        anchors.left: parent.left
        anchors.right: settingsPanel.left
        settingsXOffset: settingsPanel.x
    }

    Rectangle {
        id: settingsPanel
        objectName: "settingsPanel"
        anchors.top: topBar.bottom
        anchors.bottom: bottomBar.top
        anchors.right: parent.right
        width: visible ? Theme.settingsPanelWidth : 0
        visible: false
        color: Theme.tabLayoutColor
        // Above the 3-D view, so that its mouse events never reach the scene.
        z: visualizer.z + 2

        SettingsConfigurations {
            id: settingsConfigurations
            anchors.fill: parent
            visible: !monitorModeSettings.visible
        }

        MonitorModeSettings {
            id: monitorModeSettings
            anchors.fill: parent
            visible: true
        }

        Rectangle {
            id: helpPanel
            objectName: "helpPanel"
            anchors.fill: settingsConfigurations
            visible: false
            color: Theme.tabLayoutColor

            ScrollView {
                id: helpScroll
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                height: parent.height - 40
                contentHeight: 700
                clip: true
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                ScrollBar.vertical: ScrollBar {
                    parent: helpScroll
                    anchors.top: helpScroll.top
                    anchors.bottom: helpScroll.bottom
                    anchors.right: helpScroll.right
                    anchors.rightMargin: 9
                    policy: ScrollBar.AsNeeded
                    contentItem: Rectangle {
                        implicitWidth: 5
                        radius: width / 2
                        color: Theme.scrollBarHandleColor
                    }
                    background: Rectangle {
                        implicitWidth: 5
                        radius: width / 2
                        color: Theme.scrollBarBackgroundColor
                    }
                }

                Text {
                    objectName: "helpText"
                    width: helpScroll.width - 60
                    x: 30
                    y: 30
                    color: "white"
                    font.pixelSize: 13
                    wrapMode: Text.WordWrap
                    textFormat: Text.RichText
                    text: mainForm.counterLineStartDrawing
                          ? mainForm.counterLineEditTextTip(mainForm.newCounterLineStarted)
                          : mainForm.zoneEditTextTip(visualizer.rootQt3DEntity.existingZoneOpen)
                }
            }

            QButton {
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: 60
                height: 30
                text: qsTr("Close")
                onClicked: helpPanel.visible = false
            }
        }
    }

    BottomBar {
        id: bottomBar
        objectName: "bottomBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        onShowSettings: settingsPanel.visible = !settingsPanel.visible
    }

    LoginAuthenticationPopUp {
        id: loginPopup
        objectName: "loginPopup"
        visible: false
    }

    SensorCredentialsPopup {
        id: sensorCredentialsPopup
        objectName: "sensorCredentialsPopup"
        visible: false
    }

    Rectangle {
        id: blocker
        objectName: "blocker"
        anchors.fill: parent
        color: "black"
        opacity: 0.7
        z: 500
        visible: false

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel.accepted = true
        }
    }
}
