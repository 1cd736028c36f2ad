import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "../view"

// One button per sensor over the 3-D view, at the sensor's screen position.
// Lidar buttons show the sensor's health by colour and open its details;
// camera buttons open the camera's video (left click) or, in configuration
// mode, the list of tracked objects the camera can follow (right click).
// Buttons that overlap on screen spread into a small grid while the mouse is
// over one of them.
//
// Reaches the scene root as `rootEntity`, the server context as
// `serverContext`, and `mainForm`, `mainWindow` and `visualizer` of the
// screens around it.
Item {
    id: sensorStateItem

    property var sensorStateInfo: null
    property var zoomInMap: null
    property var overlappedMap: null
    readonly property int zoomInSpacing: 3
    // The buttons, the spread grid and the pop-ups, for the screens around.
    readonly property alias sensorButtons: sensorRepeater
    readonly property alias zoomButtons: zoomRepeater
    readonly property alias zoomGrid: zoomGridPopup
    readonly property alias sensorInfo: sensorInfoPopup
    readonly property alias trackList: trackListPopup

    signal sensorBnHasMouse(var button)

    state: "Default"
    states: [
        State {
            name: "Default"
            PropertyChanges { target: sensorStateItem; zoomInMap: null }
            PropertyChanges { target: zoomGridPopup; visible: false }
        },
        State {
            name: "ZoomIn"
            // The grid is shown first: its flow places only visible buttons.
            PropertyChanges { target: zoomGridPopup; visible: true }
            PropertyChanges { target: sensorStateItem; zoomInMap: sensorStateItem.overlappedMap }
        }
    ]

    function isInError(state) {
        if (!state)
            return false
        return (Number(state.error_code) & 127) !== 0 || state.masking_status === 2
            || state.weather_status === 2
    }

    // Where a button of the given size starts along a side of the view
    // (extent long), for a sensor at centre: centred on it, except that a
    // button partly in the view is moved wholly into it (at the view's edge
    // half of it stood under the bars around the view). A button wholly out
    // of the view stays out.
    function buttonStart(centre, size, extent) {
        var start = centre - size / 2
        if (start + size <= 0 || start >= extent)
            return start
        return Math.max(0, Math.min(start, extent - size))
    }

    function placeButtons() {
        state = "Default"
        var sensors = rootEntity.sensorIdData
        for (var i = 0; i < sensorRepeater.count; ++i) {
            var button = sensorRepeater.itemAt(i)
            var sensor = sensors[i]
            if (!button || !sensor)
                continue
            var screen = visualizer.worldToScreen(sensor.worldPos)
            button.x = buttonStart(screen.x, button.width, width)
            button.y = buttonStart(screen.y, button.height, height)
            button.sensorIp = sensor.ip
            button.sensorName = sensor.name
            button.sensorType = sensor.sensor_type
            if (sensor.user_name !== undefined)
                button.cameraUserName = sensor.user_name
            if (sensor.password !== undefined)
                button.cameraPassword = sensor.password
        }
    }

    function applySensorStates() {
        for (var i = 0; i < sensorRepeater.count; ++i) {
            var button = sensorRepeater.itemAt(i)
            if (!button)
                continue
            // A camera's state may have come before its button (the camera
            // list rebuilds the sensor list): the button starts from it.
            var known = rootEntity.sensorStateData[button.sensorIp]
            if (button.sensorType === "PTZCamera")
                button.cameraActivated = !!known && known.onvif_state === 0
            // States forgotten (no command connection): no health is claimed.
            var available = !!sensorStateInfo && rootEntity.isSensorHealthAvailable(button.sensorIp)
            button.healthInfoPresent = available
            button.inError = available && isInError(sensorStateInfo[button.sensorIp])
        }
    }

    function inLeftHalf(pos) {
        return pos.x < width / 2
    }

    // Where a button stands in this item: buttons of the zoom grid stand in
    // the grid.
    function buttonPosition(button) {
        return button.mapToItem(sensorStateItem, 0, 0)
    }

    function showSensorInfo(button) {
        var pos = buttonPosition(button)
        var popupWidth = sensorInfoPopup.width
        sensorInfoPopup.x = inLeftHalf(pos) ? pos.x + popupWidth / 4
                                            : pos.x - popupWidth - popupWidth / 4
        sensorInfoPopup.y = (pos.y + height) / 4
        if (sensorStateInfo)
            sensorInfoPopup.stateData = sensorStateInfo[button.sensorIp]
        sensorInfoPopup.visible = true
    }

    function openCameraVideo(button) {
        var pos = buttonPosition(button)
        var x = zoomGridPopup.visible ? zoomGridPopup.x + zoomGridPopup.width + 7 : pos.x
        var y = zoomGridPopup.visible ? zoomGridPopup.y : pos.y
        var global = sensorStateItem.mapToGlobal(x, y)
        trackListPopup.showTrackList(false)
        mainForm.showCameraStreamWindow(button.sensorName, button.sensorIp, button.cameraUserName,
                                        button.cameraPassword, false, Math.round(global.x),
                                        Math.round(global.y))
    }

    function openTrackList(button) {
        serverContext.getCameraFollowObject(button.sensorIp)
        var pos = buttonPosition(button)
        if (zoomGridPopup.visible) {
            trackListPopup.x = zoomGridPopup.x + zoomGridPopup.width + 7
            trackListPopup.y = zoomGridPopup.y
        } else {
            trackListPopup.x = inLeftHalf(pos) ? pos.x + button.width + 7
                                               : pos.x - trackListPopup.width - 7
            trackListPopup.y = pos.y
        }
        trackListPopup.cameraName = button.sensorName
        trackListPopup.cameraIP = button.sensorIp
        trackListPopup.cameraUserName = button.cameraUserName
        trackListPopup.cameraPassword = button.cameraPassword
        trackListPopup.showTrackList(true)
    }

    function tooClose(a, b) {
        return Math.abs(a.x - b.x) <= a.width && Math.abs(a.y - b.y) <= a.height
    }

    function buttonHasMouse(button) {
        sensorBnHasMouse(button)
        if (state === "ZoomIn" || button.inZoomGrid)
            return
        if (!button.containsMouse) {
            state = "Default"
            return
        }
        var overlapped = {}
        var others = 0
        for (var i = 0; i < sensorRepeater.count; ++i) {
            var other = sensorRepeater.itemAt(i)
            if (other && other !== button && other.visible && tooClose(button, other)) {
                overlapped[other.sensorIp] = other
                ++others
            }
        }
        overlapped[button.sensorIp] = button
        // Buttons of one host stand on one spot and need no spreading.
        if (others === 0 || Object.keys(overlapped).length < 2)
            return
        overlappedMap = overlapped
        state = "ZoomIn"
    }

    function spreadZoomGrid() {
        var hidden = []
        for (var i = 0; i < sensorRepeater.count; ++i) {
            var button = sensorRepeater.itemAt(i)
            if (button && zoomInMap[button.sensorIp] === button)
                hidden.push(button)
        }
        var n = hidden.length
        var columns = n === 2 ? 2 : Math.floor(Math.sqrt(n)) + 1
        var rows = n === 2 ? 1 : columns
        var cellWidth = hidden[0].width
        var cellHeight = hidden[0].height
        var meanX = 0
        var meanY = 0
        zoomRepeater.model = n
        for (var k = 0; k < n; ++k) {
            var from = hidden[k]
            var to = zoomRepeater.itemAt(k)
            to.sensorIp = from.sensorIp
            to.sensorName = from.sensorName
            to.healthInfoPresent = from.healthInfoPresent
            to.inError = from.inError
            to.sensorType = from.sensorType
            to.cameraUserName = from.cameraUserName
            to.cameraPassword = from.cameraPassword
            to.cameraActivated = from.cameraActivated
            to.authFailed = from.authFailed
            meanX += from.x
            meanY += from.y
            from.visible = false
        }
        zoomGridPopup.width = (cellWidth + zoomInSpacing) * columns - zoomInSpacing
        zoomGridPopup.height = (cellHeight + zoomInSpacing) * rows - zoomInSpacing
        zoomGridPopup.x = meanX / n - cellWidth / 2
        zoomGridPopup.y = meanY / n - cellHeight / 2
        // Laid out now, not at the next frame, so that the spread buttons
        // already stand where the pointer will find them.
        zoomFlow.forceLayout()
    }

    // Hidden while the 3-D markers are shown: the pop-ups of the buttons go
    // with them.
    onVisibleChanged: {
        if (visible)
            return
        state = "Default"
        sensorInfoPopup.visible = false
        trackListPopup.showTrackList(false)
    }

    onZoomInMapChanged: {
        if (zoomInMap) {
            spreadZoomGrid()
            return
        }
        zoomRepeater.model = 0
        for (var i = 0; i < sensorRepeater.count; ++i) {
            var button = sensorRepeater.itemAt(i)
            if (button)
                button.visible = true
        }
    }

    Component {
        id: sensorButtonComponent

        ImageButton {
            id: sensorButton

            property string sensorIp
            property string sensorName
            property string sensorType
            property bool healthInfoPresent: false
            property bool inError: false
            property bool cameraActivated: false
            property bool authFailed: false
            property string cameraUserName
            property string cameraPassword
            readonly property bool isCamera: sensorType === "PTZCamera"
            readonly property bool isLidar: sensorType === "Lidar"
            readonly property bool inZoomGrid: parent === zoomFlow
            readonly property string image: {
                if (isCamera)
                    return cameraActivated ? "qrc:/gui/images/PTZ_Icon_Active.svg"
                                           : "qrc:/gui/images/PTZ_Icon_Disabled.svg"
                if (healthInfoPresent)
                    return inError ? "qrc:/gui/images/sensor-red.svg"
                                   : "qrc:/gui/images/sensor-green.svg"
                return authFailed ? "qrc:/gui/images/sensor-un-auth.svg"
                                  : "qrc:/gui/images/sensor-disconnected.svg"
            }

            objectName: (inZoomGrid ? "zoomSensorButton_" : "sensorButton_") + index
            regularSrc: image
            hoverSrc: image
            activeSrc: image
            noHoverColoring: true
            tooltip: {
                if (isCamera)
                    return sensorName
                return healthInfoPresent ? qsTr("Click for the sensor state info for ") + sensorName
                                         : qsTr("Sensor state info not present for ") + sensorIp
            }

            // The details pop-up of a lidar opens beside the button, where its
            // tooltip, which only offers those details, would cover it.
            toolTipRequired: !(isLidar && sensorInfoPopup.visible)

            onContainsMouseChanged: sensorStateItem.buttonHasMouse(sensorButton)

            // A window of the camera opened before its credentials came (its
            // state can come before the camera list) gets them: the camera
            // would refuse it for good. User and password come one after the
            // other: the window starts its video again once. A button let go
            // of before then (a new sensor list, the grid gathered) stands in
            // no item and no longer reaches the screens around: it has nothing
            // to pass, the button in its place passes its own.
            function passCredentials() {
                if (isCamera && parent)
                    mainForm.updateCameraCredentials(sensorIp, cameraUserName, cameraPassword)
            }
            onCameraUserNameChanged: Qt.callLater(passCredentials)
            onCameraPasswordChanged: Qt.callLater(passCredentials)

            onClicked: {
                if (isLidar && healthInfoPresent) {
                    sensorStateItem.showSensorInfo(sensorButton)
                } else if (isCamera && cameraActivated && !mainForm.isCameraWindowOpen(sensorIp)) {
                    sensorStateItem.openCameraVideo(sensorButton)
                }
            }

            onRightClicked: {
                if (isCamera && cameraActivated && serverContext.configMode
                        && !mainForm.ptzConfigurationEnabled)
                    sensorStateItem.openTrackList(sensorButton)
            }

            Connections {
                target: rootEntity
                function onSensorStateDataChangedSingle(stateDataSingle) {
                    if (!sensorStateItem.sensorStateInfo || !sensorButton.isLidar
                            || stateDataSingle.ip !== sensorButton.sensorIp)
                        return
                    sensorButton.healthInfoPresent = stateDataSingle.connected === 0
                    sensorButton.inError = sensorStateItem.isInError(stateDataSingle)
                    sensorStateItem.sensorStateInfo[sensorButton.sensorIp] = stateDataSingle
                }
                function onOnVifCameraStateChanged(cameraState) {
                    if (sensorButton.isCamera && cameraState.ip === sensorButton.sensorIp)
                        sensorButton.cameraActivated = cameraState.onvif_state === 0
                }
            }

            Connections {
                target: serverContext
                function onGetCamerasReplyReceived(camera_list) {
                    if (!sensorButton.isCamera)
                        return
                    for (var i = 0; i < camera_list.length; ++i) {
                        var entry = camera_list[i]
                        var camera = entry ? entry.PTZCamera : undefined
                        if (!camera || camera.ip !== sensorButton.sensorIp)
                            continue
                        // The camera's configuration holds its credentials.
                        var user = camera.user_name !== undefined ? camera.user_name : entry.user_name
                        var password = camera.password !== undefined ? camera.password
                                                                     : entry.password
                        if (user !== undefined)
                            sensorButton.cameraUserName = user
                        if (password !== undefined)
                            sensorButton.cameraPassword = password
                        return
                    }
                }
                function onSensorAuthFailed(host) {
                    if (host !== sensorButton.sensorIp)
                        return
                    sensorButton.authFailed = true
                    for (var i = 0; i < sensorRepeater.count; ++i) {
                        var button = sensorRepeater.itemAt(i)
                        if (button && button.sensorIp === host)
                            button.authFailed = true
                    }
                }
            }
        }
    }

    Repeater {
        id: sensorRepeater
        model: rootEntity.sensorIdData
        delegate: sensorButtonComponent
        onItemAdded: {
            if (index !== count - 1)
                return
            sensorStateItem.placeButtons()
            // A new sensor list arrives after every reconnection, often after
            // the states: the new buttons show the health already known.
            sensorStateItem.applySensorStates()
        }
        // A replaced sensor list leaves no spread copies of old buttons.
        onItemRemoved: sensorStateItem.state = "Default"
    }

    Connections {
        target: visualizer
        function onScreenPositionNeedsUpdate() { sensorStateItem.placeButtons() }
    }

    Connections {
        target: mainWindow
        function onWindowResized() { sensorStateItem.placeButtons() }
    }

    Connections {
        target: serverContext
        function onServerStateRecieved(running, error) {
            if (running)
                rootEntity.requestSensorStateData()
        }
        function onGetCamerasReplyReceived(camera_list) { rootEntity.requestSensorStateData() }
        function onSwitchedToMonitorMode(switched, msg) {
            if (switched && serverContext.isCapturing)
                rootEntity.requestSensorStateData()
        }
    }

    Connections {
        target: rootEntity
        function onSensorStateDataChanged() {
            sensorStateItem.sensorStateInfo = rootEntity.sensorStateData
            sensorStateItem.applySensorStates()
        }
    }

    Popup {
        id: zoomGridPopup
        objectName: "zoomGrid"
        padding: 0
        visible: false
        background: Rectangle {
            color: Theme.gridSemiTranspFillColor
            border.width: 2
            border.color: Theme.gridCellColor
            radius: 3
        }
        onClosed: sensorStateItem.state = "Default"

        contentItem: Flow {
            id: zoomFlow
            spacing: sensorStateItem.zoomInSpacing

            Repeater {
                id: zoomRepeater
                model: 0
                delegate: sensorButtonComponent
            }
        }
    }

    SensorInfoPopup {
        id: sensorInfoPopup
        objectName: "sensorInfoPopup"
    }

    TrackListPopup {
        id: trackListPopup
        objectName: "trackListPopup"
    }
}
