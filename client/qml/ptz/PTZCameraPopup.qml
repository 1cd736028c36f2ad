import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"

// A PTZ camera's window: its live video, steered by keys, clicks, the wheel
// and the manual panel; the camera's home position in configuration mode.
// During calibration every position the camera reports goes to the
// calibration model's point A or B, and the operator confirms it here.
ApplicationWindow {
    id: cameraWindow

    property var tavrixContext: null
    property string cameraName: ""
    property string cameraIP: ""
    property string cameraUserName: ""
    property string cameraPassword: ""
    property int posX: 0
    property int posY: 0
    property int rectWidth: 0
    property int rectHeight: 0
    property bool bConfirmButtonRequired: false
    // Whether the window was opened in calibration mode, for the calibration
    // wizard, which closes it at its end (set once made).
    property bool openedForCalibration: false
    property int bottomExpandableBarHeight: 24
    property bool firstPointSelected: false
    property bool secondPointSelected: false
    property bool isCameraStarted: false
    property double currentPanValue: 0
    property double currentTiltValue: 0
    property double currentZoomValue: 0
    property double largeStep: 5.0
    property double smallStep: 2.0
    // Whether the camera has reported its position to this window. A report
    // can beat the video area's completion, and the camera reports the same
    // position only once: the completion must not cover it with zeros.
    property bool positionReported: false

    // The calibration model; tests hand a stand-in.
    property QtObject calibration: CalibrationCtxt
    property bool configurationMode: !!(tavrixContext && tavrixContext.configMode)
    readonly property bool inputAllowed: !bConfirmButtonRequired || calibration.cameraInputAllowed
    readonly property bool manualPanelOpen: manualPanel.visible
    readonly property alias videoArea: videoArea

    signal windowIpClosing(string ip)

    x: posX
    y: posY
    width: rectWidth
    height: rectHeight
    minimumWidth: Math.ceil(Theme.windowMinimumWidth / 4)
    minimumHeight: Math.ceil(Theme.windowMinimumHeight / 4)
    flags: Qt.Window | Qt.WindowStaysOnTopHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
           | Qt.WindowMinimizeButtonHint | Qt.WindowMaximizeButtonHint | Qt.WindowSystemMenuHint
    title: cameraName + " (" + cameraIP + ")" + "  Pan " + currentPanValue.toFixed(2)
           + "  Tilt " + currentTiltValue.toFixed(2)
    color: "black"

    onVisibleChanged: {
        if (visible) {
            isCameraStarted = true
        }
    }
    onClosing: {
        windowIpClosing(cameraIP)
        videoArea.stop()
    }

    Shortcut {
        sequence: "Ctrl+W"
        context: Qt.WindowShortcut
        onActivated: cameraWindow.close()
    }

    Component.onCompleted: openedForCalibration = bConfirmButtonRequired

    // Only the window in calibration mode follows the calibration: another
    // camera's window must not feed its positions into the samples.
    Connections {
        target: cameraWindow.calibration
        enabled: cameraWindow.bConfirmButtonRequired
        function onPositionSelectedA() { cameraWindow.firstPointSelected = true }
        function onPositionSelectedB() { cameraWindow.secondPointSelected = true }
        function onFirstPointSelectionDoneChange() { cameraWindow.firstPointSelected = false }
        function onSampleCreated() { cameraWindow.secondPointSelected = false }
    }

    // Switches calibration mode on an open window: on, it starts as a window
    // opened for the calibration does (the camera's position, asked for
    // afresh, goes to point A); off, it is an ordinary window again.
    function setCalibrationMode(on) {
        if (on === bConfirmButtonRequired) {
            return
        }
        firstPointSelected = false
        secondPointSelected = false
        bConfirmButtonRequired = on
        isCameraStarted = on
        if (on) {
            videoArea.control.sync()
        }
    }

    function showPosition(ip, pan, tilt, zoom) {
        positionReported = true
        currentPanValue = Math.round(pan * 100) / 100
        currentTiltValue = Math.round(tilt * 100) / 100
        currentZoomValue = zoom
        panRow.value = pan
        tiltRow.value = tilt
        if (!bConfirmButtonRequired) {
            return
        }
        if (secondPointSelected) {
            calibration.updatePTZPointB(pan, tilt, zoom)
        } else if (firstPointSelected || isCameraStarted) {
            calibration.updatePTZPointA(pan, tilt, zoom)
            isCameraStarted = false
        }
    }

    function setManualPanelOpen(open) {
        if (open === manualPanel.visible) {
            return
        }
        manualPanel.visible = open
        cameraWindow.height += open ? manualPanel.height : -manualPanel.height
    }

    // New credentials of the camera: the video starts again with them. A new
    // password works the video URL out again by itself, a new user alone
    // does not.
    function setCredentials(user, password) {
        if (user === cameraUserName && password === cameraPassword) {
            return
        }
        var samePassword = password === cameraPassword
        cameraUserName = user
        cameraPassword = password
        if (samePassword) {
            videoArea.askUrl()
        }
    }

    function notifyConfigurationModeChanged(on) {
        console.log("notifyConfigurationModeChanged ==", on)
        if (!on) {
            setManualPanelOpen(false)
        }
        configurationMode = on
    }

    Column {
        anchors.fill: parent

        Item {
            width: parent.width
            height: parent.height - (bottomBar.visible ? bottomBar.height : 0)
                    - (manualPanel.visible ? manualPanel.height : 0)

            TavrixCalibration {
                id: videoArea
                anchors.fill: parent
                enabled: cameraWindow.inputAllowed
                tavrixContext: cameraWindow.tavrixContext
                cameraIP: cameraWindow.cameraIP
                cameraUserName: cameraWindow.cameraUserName
                cameraPassword: cameraWindow.cameraPassword
                onPtzUpdate: cameraWindow.showPosition(ip, pan, tilt, zoom)
                Component.onCompleted: {
                    if (!cameraWindow.positionReported) {
                        cameraWindow.currentPanValue = 0
                        cameraWindow.currentTiltValue = 0
                    }
                }
            }

            // Holds input back in calibration mode until the camera may move.
            Rectangle {
                id: inputGuard
                objectName: "inputGuard"
                anchors.fill: parent
                visible: !cameraWindow.inputAllowed
                color: "#80000000"

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onWheel: wheel.accepted = true
                }
                Text {
                    objectName: "inputGuardText"
                    anchors.centerIn: parent
                    horizontalAlignment: Text.AlignHCenter
                    text: "Select the object in Pointcloud Visualizer\nor proceed with Next/Sample"
                    color: "white"
                    font.pixelSize: 16
                }
            }

            Button {
                id: confirmButton
                objectName: "confirmPosition"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                visible: cameraWindow.bConfirmButtonRequired
                         && cameraWindow.calibration.cameraInputAllowed
                text: "CONFIRM POSITION"
                leftPadding: 28
                onClicked: cameraWindow.calibration.confirmLastCalibrationPoint()

                Rectangle {
                    id: confirmDot
                    objectName: "confirmDot"
                    width: 10
                    height: 10
                    radius: 5
                    color: "#d1162d"
                    anchors.verticalCenter: parent.verticalCenter
                    x: 10

                    SequentialAnimation on opacity {
                        running: confirmButton.visible
                        loops: Animation.Infinite
                        NumberAnimation { from: 1; to: 0; duration: 300 }
                    }
                }
            }
        }

        Column {
            id: manualPanel
            objectName: "manualPanel"
            width: parent.width
            // Fixed, not laid out: the window grows by it at once.
            height: panRow.height + tiltRow.height
            visible: false
            enabled: cameraWindow.inputAllowed

            PtzManualRow {
                id: panRow
                objectName: "panRow"
                label: "Pan"
                minimum: -180
                maximum: 180
                wrapStep: 15
                largeStep: cameraWindow.largeStep
                smallStep: cameraWindow.smallStep
                onIncrement: videoArea.control.panIncrement(degrees)
            }
            PtzManualRow {
                id: tiltRow
                objectName: "tiltRow"
                label: "Tilt"
                minimum: -90
                maximum: 90
                wrapStep: 10
                largeStep: cameraWindow.largeStep
                smallStep: cameraWindow.smallStep
                onIncrement: videoArea.control.tiltIncrement(degrees)
            }
        }

        Rectangle {
            id: bottomBar
            objectName: "bottomBar"
            width: parent.width
            height: cameraWindow.bottomExpandableBarHeight
            visible: !!cameraWindow.tavrixContext && cameraWindow.configurationMode
            enabled: cameraWindow.inputAllowed
            color: Theme.darkBackgroundColor

            Row {
                anchors.fill: parent
                anchors.leftMargin: 8
                spacing: 8

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Camera Home Position"
                    color: "white"
                }
                QButton {
                    objectName: "homeSet"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    height: parent.height - 4
                    text: "Set"
                    onClicked: cameraWindow.tavrixContext.setCameraHomePos(cameraWindow.cameraIP)
                }
                QButton {
                    objectName: "homeGo"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    height: parent.height - 4
                    text: "Go"
                    onClicked: videoArea.control.gotoCameraHomePos()
                }
                QButton {
                    objectName: "panelToggle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    height: parent.height - 4
                    text: manualPanel.visible ? "Close" : "Open"
                    onClicked: cameraWindow.setManualPanelOpen(!manualPanel.visible)
                }
            }
        }
    }
}
