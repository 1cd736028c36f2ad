import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "../view"
import "../zones"

// The view control bar of the bottom bar: world axis, sensor health (3-D
// origin markers instead of the 2-D sensor buttons), view reset, projection,
// zone visibility, point-cloud display mode, grid cell, grid area and point
// size of the 3-D view (`visualizer`). The states follow the server
// context: sensor health is offered only while the server captures live
// data, the display mode only while it captures in configuration mode.
Item {
    id: root

    readonly property var sceneRoot: mainForm.rootVisualizer.rootQt3DEntity
    property alias enableSensorHealthButton: sensorHealthButton.enabled
    property alias orthoProjectionSet: projectionButton.checked
    property bool isControlButtonsContracted: false
    property bool isInitialMonitorModeSwitched: false
    // Width of the buttons inside the bar.
    readonly property real contentWidth: buttonRow.width

    property alias worldAxisButton: worldAxisButton
    property alias sensorHealthButton: sensorHealthButton
    property alias projectionButton: projectionButton
    property alias pointCloudButton: pointCloudButton
    property alias resetPopup: resetPopup
    property alias pointCloudChoice: pointCloudChoice
    property alias zoneVisibility: zoneVisibility
    property alias gridCell: gridCell
    property alias gridArea: gridArea
    property alias pointSize: pointSize

    // The point-cloud renderer's display mode for a button status.
    function renderingMode(status) {
        if (status === pointCloudButton.noCloud)
            return "HIDDEN"
        if (status === pointCloudButton.cloudSplit)
            return "SPLIT"
        return "FUSED"
    }

    // A stored status this bar does not know (an edited file) shows fused.
    function knownStatus(status) {
        return status === "NO_CLOUD" || status === "CLOUD_SPLIT" ? status : "CLOUD_FUSED"
    }

    function sendRenderingMode() {
        msgBoard.sendMessage("POINTCLOUD_RENDERING",
                             renderingMode(pointCloudButton.pointCloudButtonStatus))
    }

    function setPointCloudStatus(status) {
        pointCloudButton.pointCloudButtonStatus = status
        sendRenderingMode()
        UISettings.setPointCloudButtonStatus(status)
    }

    function showSensorOrigins(show) {
        sensorHealthButton.checked = show
        sceneRoot.sensorOirgin3dShow = show
    }

    // Health off the table: origin markers shown, the button locked on.
    function lockSensorOrigins() {
        showSensorOrigins(true)
        sensorHealthButton.enabled = false
    }

    implicitWidth: buttonRow.width
    implicitHeight: 34

    onIsControlButtonsContractedChanged: {
        if (isInitialMonitorModeSwitched)
            sensorHealthButton.checked = sceneRoot.sensorOirgin3dShow
    }

    Connections {
        target: serverContext

        function onLiveStopped(stopped, error) {
            root.lockSensorOrigins()
        }

        function onLiveStarted(started, error) {
            root.showSensorOrigins(started ? UISettings.getShowSensorAxis() : true)
            sensorHealthButton.enabled = started
        }

        function onServerStateRecieved(running, error) {
            if (serverContext.serverMode === 0) {
                if (!running) {
                    root.lockSensorOrigins()
                    worldAxisButton.checked = false
                    root.sceneRoot.worldAxis3dShow = false
                } else {
                    root.showSensorOrigins(UISettings.getShowSensorAxis())
                    var axis = UISettings.getShowWorldAxis()
                    worldAxisButton.checked = axis
                    root.sceneRoot.worldAxis3dShow = axis
                    sensorHealthButton.enabled = true
                }
            }
            pointCloudButton.allow = serverContext.isCapturing && serverContext.configMode
        }

        // The context's serverMode already holds the new mode.
        function onServerModeChanged() {
            if (serverContext.serverMode === 1)
                root.lockSensorOrigins()
            else if (!serverContext.configMode)
                sensorHealthButton.enabled = true
        }

        function onSwitchedToConfigMode(switched, error) {
            pointCloudButton.allow = serverContext.isCapturing && switched
            sensorHealthButton.checked = root.sceneRoot.sensorOirgin3dShow
        }

        function onSwitchedToMonitorMode(switched, msg) {
            pointCloudButton.allow = false
            if (root.isInitialMonitorModeSwitched)
                sensorHealthButton.checked = root.sceneRoot.sensorOirgin3dShow
        }

        function onInitialSwitchedToMonitorMode() {
            root.isInitialMonitorModeSwitched = true
        }

        function onPlaybackStarted(success, error) {
            if (success)
                root.sendRenderingMode()
        }

        function onPlaybackResumed(success, error) {
            if (success)
                root.sendRenderingMode()
        }

        function onPlaybackReplayed(success, error) {
            if (success)
                root.sendRenderingMode()
        }
    }

    Row {
        id: buttonRow
        objectName: "buttonRow"
        anchors.centerIn: parent
        height: 34
        spacing: root.isControlButtonsContracted ? 13 : 18

        ImageButton {
            id: worldAxisButton
            objectName: "worldAxisButton"
            width: 34
            height: 34
            activeSrc: "qrc:/gui/images/WorldCoordinate_Active.svg"
            hoverSrc: "qrc:/gui/images/WorldCoordinate_Hover.svg"
            regularSrc: checked ? "qrc:/gui/images/WorldCoordinate_Active.svg"
                                : "qrc:/gui/images/WorldCoordinate_Regular.svg"
            tooltip: checked ? qsTr("Hide World Axis") : qsTr("Show World Axis")
            onClicked: {
                root.sceneRoot.worldAxis3dShow = checked
                UISettings.setShowWorldAxis(checked)
            }
        }

        // The health button while it is offered, else its disabled twin.
        Item {
            width: 34
            height: 34

            ImageButton {
                id: sensorHealthButton
                objectName: "sensorHealthButton"
                anchors.fill: parent
                enabled: false
                visible: enabled
                checked: !serverContext.isCapturing
                activeSrc: checked ? "qrc:/gui/images/Icon_Axis_Active.svg"
                                   : "qrc:/gui/images/SensorHealth_Active.svg"
                hoverSrc: checked ? "qrc:/gui/images/Icon_Axis_Hover.svg"
                                  : "qrc:/gui/images/SensorHealth_Hover.svg"
                regularSrc: checked ? "qrc:/gui/images/Icon_Axis_Regular.svg"
                                    : "qrc:/gui/images/SensorHealth_Regular.svg"
                tooltip: checked ? qsTr("Turn on Sensor Health") : qsTr("Turn off Sensor Health")
                onClicked: {
                    root.sceneRoot.sensorOirgin3dShow = checked
                    UISettings.setShowSensorAxis(checked)
                }
                onEnabledChanged: root.sceneRoot.sensorOirgin3dShow = checked
            }

            ImageButton {
                id: sensorHealthTwin
                objectName: "sensorHealthTwin"
                anchors.fill: parent
                enabled: false
                visible: !sensorHealthButton.enabled
                activeSrc: "qrc:/gui/images/Icon_Axis_Active.svg"
                hoverSrc: "qrc:/gui/images/Icon_Axis_Hover.svg"
                regularSrc: "qrc:/gui/images/Icon_Axis_Regular.svg"
                tooltip: qsTr("Turn on Sensor Health")
            }

            // A disabled button sees no pointer: this hover shows its tooltip.
            MouseArea {
                id: twinHover
                objectName: "sensorHealthTwinHover"
                anchors.fill: parent
                visible: sensorHealthTwin.visible
                acceptedButtons: Qt.NoButton
                hoverEnabled: true

                ToolTip {
                    visible: twinHover.containsMouse
                    text: sensorHealthTwin.tooltip
                    font.pixelSize: 10
                }
            }
        }

        ImageButton {
            id: resetButton
            objectName: "resetButton"
            width: 34
            height: 34
            activeSrc: "qrc:/gui/images/side-view-select-active.svg"
            hoverSrc: "qrc:/gui/images/side-view-select-hover.svg"
            regularSrc: "qrc:/gui/images/side-view-select-regular.svg"
            tooltip: qsTr("Reset view")
            onClicked: resetPopup.visible ? resetPopup.close() : resetPopup.open()

            // Ends 8 above the bottom bar, like the bar's other popups.
            ResetButton {
                id: resetPopup
                y: -height - 21
            }
        }

        ImageButton {
            id: projectionButton
            objectName: "projectionButton"
            width: 34
            height: 34
            checked: visualizer.orthoProjection
            activeSrc: checked ? "qrc:/gui/images/Ortho_ACTIVE.svg"
                               : "qrc:/gui/images/Perspective_ACTIVE.svg"
            hoverSrc: checked ? "qrc:/gui/images/Ortho_HOVER.svg"
                              : "qrc:/gui/images/PerspectiveHOVER.svg"
            regularSrc: checked ? "qrc:/gui/images/Ortho_REGULAR.svg"
                                : "qrc:/gui/images/PerspectiveREGULAR.svg"
            tooltip: checked ? qsTr("Turn off Orthographic projection")
                             : qsTr("Turn on Orthographic projection")
            // A click or an owner's write asks the view for the projection;
            // the state then follows the view again.
            onCheckedChanged: {
                if (checked === visualizer.orthoProjection)
                    return
                if (checked)
                    visualizer.changeToOrthographicProjection()
                else
                    visualizer.changeToPerspectiveProjection()
                checked = Qt.binding(function() { return visualizer.orthoProjection })
            }
        }

        ImageButton {
            id: zoneVisibilityButton
            objectName: "zoneVisibilityButton"
            width: 34
            height: 34
            activeSrc: "qrc:/gui/images/ZoneEvent_Selected_Active.svg"
            hoverSrc: "qrc:/gui/images/ZoneEvent_Selected_Hover.svg"
            regularSrc: "qrc:/gui/images/ZoneEvent_Selected_Regular.svg"
            tooltip: qsTr("Visibility")
            onClicked: zoneVisibility.popup1Clicked()

            SelectZoneVisibility {
                id: zoneVisibility
                anchors.fill: parent
            }
        }

        ImageButton {
            id: pointCloudButton
            objectName: "pointCloudButton"

            readonly property string colorSelector: "CLOUD_COLOR_SELECTOR"
            readonly property string cloudSplit: "CLOUD_SPLIT"
            readonly property string cloudFused: "CLOUD_FUSED"
            readonly property string noCloud: "NO_CLOUD"
            property bool allow: false
            property string pointCloudButtonStatus:
                root.knownStatus(UISettings.getPointCloudButtonStatus())
            readonly property bool split: pointCloudButtonStatus === cloudSplit
            readonly property bool hidden: pointCloudButtonStatus === noCloud

            width: 34
            height: 34
            activeSrc: split ? "qrc:/gui/images/CloudSplit_Selected_Active.svg"
                             : hidden ? "qrc:/gui/images/NoCloud_Selected_Active.svg"
                                      : "qrc:/gui/images/Cloud_Combined_Selected_Active.svg"
            hoverSrc: split ? "qrc:/gui/images/CloudSplit_Selected_Hover.svg"
                            : hidden ? "qrc:/gui/images/NoCloud_Selected_Hover.svg"
                                     : "qrc:/gui/images/Cloud_Combined_Selected_Hover.svg"
            regularSrc: split ? "qrc:/gui/images/CloudSplit_Selected_Regular.svg"
                              : hidden ? "qrc:/gui/images/NoCloud_Selected_Regular.svg"
                                       : "qrc:/gui/images/Cloud_Combined_Selected_Regular.svg"
            tooltip: qsTr("Point Cloud Display")
            // Leaving configuration mode also closes the choice and the colour
            // panel: the server takes hidden sensors only in that mode.
            onAllowChanged: {
                if (allow) {
                    root.sendRenderingMode()
                } else {
                    pointCloudChoice.close()
                    pointCloudChoice.colorPicker.popup.close()
                }
            }
            onClicked: {
                if (!allow)
                    return
                if (pointCloudChoice.popup.visible)
                    pointCloudChoice.close()
                else
                    pointCloudChoice.open()
            }

            SelectPointCloud {
                id: pointCloudChoice
                onStatusChosen: root.setPointCloudStatus(status)
            }
        }

        GridSizeAdjustment {
            id: gridCell
            objectName: "gridCell"
            width: 120
            anchors.verticalCenter: parent.verticalCenter
            caption: qsTr("Grid Cell:")
            toolTipText: qsTr("Grid cell size in meters for x and y directions")
            bottomLimit: 1
            topLimit: 100
            value: visualizer.gridCellSizeForLowResolution
            onValueModified: {
                if (value !== visualizer.gridCellSizeForLowResolution) {
                    visualizer.changeGridSize(value)
                    value = Qt.binding(function() {
                        return visualizer.gridCellSizeForLowResolution
                    })
                }
            }
        }

        GridSizeAdjustment {
            id: gridArea
            objectName: "gridArea"
            width: 150
            anchors.verticalCenter: parent.verticalCenter
            caption: qsTr("Grid Area:")
            toolTipText: qsTr("Grid area size in meters for x and y directions")
            stepSize: 100
            bottomLimit: 10
            topLimit: 50000
            value: visualizer.gridWidth
            onValueModified: {
                if (value !== visualizer.gridWidth) {
                    visualizer.changeGridWidh(value)
                    value = Qt.binding(function() { return visualizer.gridWidth })
                }
            }
        }

        PointSizeAdjustment {
            id: pointSize
            objectName: "pointSize"
            width: 120
            anchors.verticalCenter: parent.verticalCenter
            caption: qsTr("Point Size:")
            toolTipText: qsTr("One point size in pixels")
        }
    }
}
