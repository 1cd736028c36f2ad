import QtQuick 2.15
import QtQuick.Scene3D 2.15
import QtQuick.Window 2.15
import Qt3D.Core 2.15
import Qt3D.Render 2.15
import Qt3D.Input 2.15
import Qt3D.Extras 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "../ptz"
import "../sensors"
import "../zones"
import "VisualizerPicking.js" as Picking

// The 3-D view of the main window: the live point cloud over the ground grid,
// camera navigation with mouse, keys and the on-screen move controls, the
// 2-D items over the scene, and the drawing and picking of zones, counter
// lines and calibration points. The camera, the grid and the point size are
// kept in the client's settings file ("VisualizerSettings").
Item {
    id: view

    property bool zoneEdit: false
    property bool zoneCanbeClosed: false
    property bool counterLineStarted: false
    property bool calibrationOn: false
    readonly property bool fineMesh: zoneEdit || calibrationOn || counterLineStarted
    readonly property bool orthoProjection:
        mainCamera.projectionType === CameraLens.OrthographicProjection
    readonly property point outOfRangePoint: Qt.point(-1000000, -1000000)
    property point triggerPoint: Qt.point(0, 0)
    property point triggerWorldPoint: outOfRangePoint
    property point lastTriggerWorldPoint: outOfRangePoint
    property real settingsXOffset: width
    property int zoneType: Zone.EVENT
    property alias rootQt3DEntity: rootEntity
    property alias zoneSelectMode: rootEntity.zoneSelect
    property int gridWidth: 400
    property real gridCellSizeForLowResolution: 10.0
    readonly property real gridCellSizeForHighResolution: 0.25
    property alias pointCloudSize: pointcloudGeometry.pointSize
    property bool refreshZoneRequired: false
    property int hilitedTrackId: -1
    property bool enableCameraPointing: typeof ptzCamAbsPosTest !== "undefined"

    property color zoneCursorLabelActiveColor: "#b0c0c0a0"
    property color zoneCursorLabelInactiveColor: "white"
    property real zoneEditLabelXOffset: 100.0

    // Counter-line drawing.
    property int counterLinePointCount: 0
    property bool counterLinePointSelected: false
    property point counterLinePreviousSelectedPoint: outOfRangePoint

    // Picking.
    property bool calibrationStartedFlag: false
    property int mousePressFlags: 0
    property int rayCastBits: 0
    readonly property int rayCastZoneClickBit: 1

    // Calibration picking.
    property bool removeOneSample: false
    property int sampleIndex: -1
    property int sampleCount: 0
    property int modelLineCount: 0
    property int lineIndex: -1
    property point pathPoint1: Qt.point(0, 0)
    property point pathPoint2: Qt.point(0, 0)
    property bool isSampleCreated: false
    property bool isSphereSampleCreated: false
    property bool isRemoveAllSamples: false
    property bool isScreenRepositioned: false
    property bool isSphereTryCreate: false

    // Zone moves: set by a drag inside the edited zone, committed 1 s after
    // the last move, once the drag has ended.
    property bool zoneMoved: false
    property bool zoneDragging: false
    property point zoneCloseButtonWorldPoint: outOfRangePoint
    property point lastClickPoint: Qt.point(0, 0)

    // Limits of the view control bar's fields; values read back from the
    // settings file are brought into them too.
    readonly property int minGridWidth: 10
    readonly property int maxGridWidth: 50000
    readonly property real minGridCellSize: 1
    readonly property real maxGridCellSize: 100
    readonly property int minPointSize: 1
    readonly property int maxPointSize: 5

    readonly property string settingsGroup: "VisualizerSettings"
    readonly property var cameraSettingNames: ["upVector", "viewCenter", "top", "left", "bottom",
        "right", "aspectRatio", "exposure", "fieldOfView", "position", "projectionType",
        "orthoProjection"]
    property bool cameraSaveArmed: false

    signal screenPositionNeedsUpdate()

    // --- functions of the view control bar ---

    function changeToTopCenterView() {
        mainCamera.upVector = Qt.vector3d(0.0, 1.0, 0.0)
        mainCamera.position = Qt.vector3d(0.0, 0.0, 90.0)
        mainCamera.viewCenter = Qt.vector3d(0.0, 0.0, 0.0)
        updateOrthographicDimensions()
        screenPositionNeedsUpdate()
    }

    function changeToSideView() {
        mainCamera.upVector = Qt.vector3d(0.0, 0.0, 1.0)
        mainCamera.position = Qt.vector3d(0.0, -90.0, 0.0)
        mainCamera.viewCenter = Qt.vector3d(0.0, 0.0, 0.0)
        updateOrthographicDimensions()
        screenPositionNeedsUpdate()
    }

    function changeToPerspectiveView() {
        mainCamera.upVector = Qt.vector3d(0.0, 0.0, 1.0)
        mainCamera.position = Qt.vector3d(60.0, 60.0, 30.0)
        mainCamera.viewCenter = Qt.vector3d(0.0, 0.0, 0.0)
        screenPositionNeedsUpdate()
    }

    function changeToPerspectiveProjection() {
        mainCamera.projectionType = CameraLens.PerspectiveProjection
        screenPositionNeedsUpdate()
    }

    function changeToOrthographicProjection() {
        mainCamera.projectionType = CameraLens.OrthographicProjection
        updateOrthographicDimensions()
        screenPositionNeedsUpdate()
        if (refreshZoneRequired) {
            rootEntity.refreshZonesOnUi()
            refreshZoneRequired = false
        }
    }

    // d = tan(fov / 2) x the camera's distance to its view centre.
    function updateOrthographicDimensions() {
        if (height <= 0)
            return
        var d = Math.tan(Math.PI * mainCamera.fieldOfView / 360) * cameraDistance()
        mainCamera.left = -d * width / height
        mainCamera.right = d * width / height
        mainCamera.bottom = -d
        mainCamera.top = d
    }

    function resetCameraView() {
        mainCamera.translate(Qt.vector3d(0, 0, 0.01), Camera.DontTranslateViewCenter)
    }

    function changeGridSize(size) {
        gridCellSizeForLowResolution = boundedSetting(size, minGridCellSize, maxGridCellSize,
                                                      gridCellSizeForLowResolution, false)
        saveGrid()
    }

    function changeGridWidh(width) {
        gridWidth = boundedSetting(width, minGridWidth, maxGridWidth, gridWidth, true)
        saveGrid()
    }

    function changePointSize(size) {
        pointcloudGeometry.pointSize = boundedSetting(size, minPointSize, maxPointSize,
                                                      pointcloudGeometry.pointSize, true)
        UISettings.saveProperties(settingsGroup, "PointSize", pointcloudGeometry, ["pointSize"])
    }

    // The screen position of the ground point p. Divided by w, so that it
    // also holds in the perspective projection (w is 1 in the orthographic).
    function worldToScreen(p) {
        var v = mainCamera.projectionMatrix.times(mainCamera.viewMatrix)
                .times(Qt.vector4d(p.x, p.y, 0, 1))
        var w = v.w > 0 ? v.w : 1
        return Qt.point(width * (v.x / w + 1) / 2, height * (1 - (v.y / w + 1) / 2))
    }

    // The ground point under the screen point (x, y), from the camera as it
    // is now, or null where the ray from there meets the grid's area nowhere
    // in front of the camera. The inverse of worldToScreen: no ray cast, so
    // no wait for a frame and no hit on what stands on the ground.
    function screenToGround(x, y) {
        if (width <= 0 || height <= 0)
            return null
        var inverse = mainCamera.projectionMatrix.times(mainCamera.viewMatrix).inverted()
        var nx = 2 * x / width - 1
        var ny = 1 - 2 * y / height
        var near = inverse.times(Qt.vector4d(nx, ny, -1, 1))
        var far = inverse.times(Qt.vector4d(nx, ny, 1, 1))
        if (near.w === 0 || far.w === 0)
            return null
        var a = Qt.vector3d(near.x / near.w, near.y / near.w, near.z / near.w)
        var b = Qt.vector3d(far.x / far.w, far.y / far.w, far.z / far.w)
        if (Math.abs(b.z - a.z) < 1e-9)
            return null
        var t = -a.z / (b.z - a.z)
        if (t < 0)
            return null
        var gx = a.x + t * (b.x - a.x)
        var gy = a.y + t * (b.y - a.y)
        if (Math.abs(gx) > gridWidth / 2 || Math.abs(gy) > gridWidth / 2)
            return null
        return Qt.point(gx, gy)
    }

    function changeToolTipTextRectVisibility(visible) {
        toolTipTextRect.visible = visible
        if (visible)
            toolTipTimer.restart()
    }

    // --- settings ---

    // value as a number within [low, high]; fallback when it is none.
    function boundedSetting(value, low, high, fallback, whole) {
        if (value === undefined || value === null || value === "")
            return fallback
        var n = Number(value)
        if (isNaN(n))
            return fallback
        n = Math.min(high, Math.max(low, n))
        return whole ? Math.round(n) : n
    }

    function saveGrid() {
        UISettings.saveProperties(settingsGroup, "GridCell", view,
                                  ["gridWidth", "gridCellSizeForLowResolution"])
    }

    function saveCamera() {
        UISettings.saveProperties(settingsGroup, "mainCamera", mainCamera, cameraSettingNames)
    }

    // The client ends without tearing its screens down: a camera change of
    // the last 500 ms is saved, and written out, when it closes.
    function saveCameraIfPending() {
        if (!cameraSaveTimer.running)
            return
        cameraSaveTimer.stop()
        saveCamera()
        UISettings.sync()
    }

    // --- camera navigation ---

    function cameraDistance() {
        return mainCamera.position.minus(mainCamera.viewCenter).length()
    }

    // Towards the view centre for a positive step.
    function zoomBy(step) {
        mainCamera.translate(Qt.vector3d(0, 0, step), Camera.DontTranslateViewCenter)
        updateOrthographicDimensions()
        placeZoneCloseButton()
        screenPositionNeedsUpdate()
    }

    function moveWithViewCenter(dx, dy) {
        mainCamera.translate(Qt.vector3d(dx, dy, 0), Camera.TranslateViewCenter)
        placeZoneCloseButton()
        screenPositionNeedsUpdate()
    }

    function turn(pan, tilt, roll) {
        if (pan !== 0)
            mainCamera.pan(pan)
        if (tilt !== 0)
            mainCamera.tilt(tilt)
        if (roll !== 0)
            mainCamera.roll(roll)
        screenPositionNeedsUpdate()
    }

    function handleWheel(wheel) {
        if (wheelGuard.running)
            return
        wheelGuard.start()
        if (wheel.x < settingsXOffset && wheel.angleDelta.y !== 0) {
            var step = 0.05 * cameraDistance()
            zoomBy(wheel.angleDelta.y > 0 ? step : -step)
        } else {
            screenPositionNeedsUpdate()
        }
    }

    function handleKey(event) {
        var d = cameraDistance() / 100
        switch (event.key) {
        case Qt.Key_Up: moveWithViewCenter(0, -d); break
        case Qt.Key_Down: moveWithViewCenter(0, d); break
        case Qt.Key_Left: moveWithViewCenter(d, 0); break
        case Qt.Key_Right: moveWithViewCenter(-d, 0); break
        case Qt.Key_Escape:
            exitCounterLineEdit()
            exitZoneEdit()
            break
        default:
            return
        }
        event.accepted = true
    }

    // The ray caster's hits (or a test's): objects with a worldIntersection.
    function takeRayCastHits(hits) {
        Picking.takeRayCastHits(hits)
    }

    // A click on the scene: mouse has button, x and y.
    function handleClick(mouse) {
        Picking.handleClick(mouse)
    }

    // --- zone editing ---

    function zoneEditStart(x, y) {
        if (!rootEntity.zoneHilited) {
            console.log("Cannot start zone edit due to no zone hilited")
            return
        }
        rootEntity.selectTavrixZone(x, y)
        zoneEditStartFromMenu()
    }

    function zoneEditStartFromMenu() {
        zoneEdit = zoneSelectMode
        showBanner(qsTr("Move mouse cursor over the dot and Double Right Click to edit"), true)
    }

    function showZoneCloseButton() {
        if (!zoneCanbeClosed) {
            zoneCanbeClosed = true
            showBanner(qsTr("Use the right click to Undo the last added point"), true)
        }
    }

    function closeZone() {
        rootEntity.closeTavrixZone()
        zoneCanbeClosed = false
        zoneEdit = false
    }

    function exitZoneEdit() {
        if (!zoneEdit)
            return
        if (rootEntity.zoneOpenMode)
            rootEntity.cancelTavrixZoneEdit()
        rootEntity.dismissTavrixZone()
        zoneCanbeClosed = false
        zoneEdit = false
    }

    function exitCounterLineEdit() {
        var form = typeof mainForm !== "undefined" ? mainForm : null
        if (!(form && form.counterLineStartDrawing) && !counterLineStarted)
            return
        if (form) {
            form.newCounterLineStarted = false
            form.counterLineStartDrawing = false
        }
        CounterLineContext.counterLineStartCreating = false
        CounterLineContext.removeIncompleteCounterline()
    }

    function placeZoneCloseButton() {
        var p = worldToScreen(zoneCloseButtonWorldPoint)
        zoneCloseButton.x = p.x - zoneCloseButton.width / 2
        zoneCloseButton.y = p.y - zoneCloseButton.height / 2
    }

    // A banner that explains zone editing goes when the editing ends (Esc,
    // the zone screen's APPLY ALL or CANCEL); any other keeps its time.
    property bool bannerExplainsZoneEdit: false

    function showBanner(text, explainsZoneEdit) {
        toolTipText.text = text
        bannerExplainsZoneEdit = explainsZoneEdit === true
        changeToolTipTextRectVisibility(true)
    }

    onZoneEditChanged: {
        if (!zoneEdit && bannerExplainsZoneEdit)
            toolTipTextRect.visible = false
    }

    property point previousMouse: Qt.point(0, 0)

    onFineMeshChanged: {
        if (fineMesh) {
            if (!orthoProjection)
                changeToOrthographicProjection()
            showBanner(counterLineStarted
                       ? qsTr("Start creating the counter line")
                       : qsTr("Start editing the zone: either change vertexes or move"),
                       !counterLineStarted)
            Picking.showPointUnderPointer()
            sceneMouseArea.cursorShape = Qt.CrossCursor
            zoneCanbeClosed = false
        } else {
            if (!calibrationStartedFlag)
                rootEntity.dismissTavrixZone()
            calibrationStartedFlag = false
            cursorText.text = ""
            sceneMouseArea.cursorShape = Qt.ArrowCursor
            if (calibrationOn)
                isScreenRepositioned = false
        }
    }

    // A new size moves every world point on the screen, as a camera move
    // does: the items over the scene follow at once (the settings pane that
    // opens beside the view, a window resized).
    onWidthChanged: {
        updateOrthographicDimensions()
        screenPositionNeedsUpdate()
    }
    onHeightChanged: {
        updateOrthographicDimensions()
        screenPositionNeedsUpdate()
    }
    onScreenPositionNeedsUpdate: {
        cameraSaveTimer.restart()
        if (fineMesh)
            Picking.showPointUnderPointer()
        if (zoneCanbeClosed)
            placeZoneCloseButton()
    }

    Component.onCompleted: {
        rootEntity.zoneSelect = Qt.binding(function() {
            return !!(serverContext.isCapturing && serverContext.configMode)
        })
        // The start-up update arms the camera's save timer (see cameraSaveTimer).
        screenPositionNeedsUpdate()
    }

    Component.onDestruction: saveCameraIfPending()

    Connections {
        target: view.Window.window
        function onClosing() {
            view.saveCameraIfPending()
        }
    }

    Connections {
        target: Qt.application
        function onAboutToQuit() {
            view.saveCameraIfPending()
        }
    }

    // Its first expiry after start-up only arms it: the camera was just read
    // back and is not saved again.
    Timer {
        id: cameraSaveTimer
        interval: 500
        onTriggered: {
            if (!view.cameraSaveArmed)
                view.cameraSaveArmed = true
            else
                view.saveCamera()
        }
    }

    Timer {
        id: zoneMoveTimer
        objectName: "zoneMoveTimer"
        interval: 1000
        onTriggered: {
            if (!view.zoneMoved)
                return
            // A zone the drag still holds is sent once it is let go: a drag
            // held still, or a busy machine that hands over its moves late,
            // has not ended, and a zone sent halfway would be sent again.
            if (view.zoneDragging) {
                restart()
                return
            }
            view.zoneMoved = false
            rootEntity.applyTavrixZone()
            view.zoneEdit = view.zoneSelectMode
        }
    }

    Timer {
        id: trackableTimer
        interval: 2000
        onTriggered: {
            if (view.hilitedTrackId >= 0) {
                rootEntity.unHiLiteTrackable(view.hilitedTrackId)
                view.hilitedTrackId = -1
            }
            Picking.triggerRayCaster(view.lastClickPoint.x,
                                            view.lastClickPoint.y)
        }
    }

    Timer { id: clickGuard; objectName: "clickGuard"; interval: 30 }
    Timer { id: wheelGuard; objectName: "wheelGuard"; interval: 100 }
    Timer {
        id: toolTipTimer
        interval: 5000
        onTriggered: toolTipTextRect.visible = false
    }

    // Reactions to the scene root, the server context, the counter-line and
    // the calibration models.
    VisualizerReactions {}

    // The 3-D output is not opaque where translucent surfaces (zones, fields
    // of view) blend into it: what lies under it shows through there. An
    // opaque ground of the view's colour, drawn afresh every frame, keeps the
    // window's earlier frames (old points) from showing through.
    Rectangle {
        objectName: "sceneGround"
        anchors.fill: scene3d
        color: Theme.gridFillColor
    }

    // Frames only when the scene or its camera changed, or a stream result
    // waits to be taken (the server context asks for those).
    DrawOnDemand {
        id: drawOnDemand
        objectName: "drawOnDemand"
        scene: scene3d
    }

    Scene3D {
        id: scene3d
        objectName: "scene3d"
        anchors.fill: parent
        aspects: ["input", "logic"]
        cameraAspectRatioMode: Scene3D.AutomaticAspectRatio

        RootEntity {
            id: rootEntity
            objectName: "rootEntity"
            context: serverContext

            Layer { id: transparentLayer; objectName: "transparentLayer" }
            Layer { id: opaqueLayer; objectName: "opaqueLayer" }
            Layer { id: lineLayer; objectName: "lineLayer" }
            Layer { id: textLayer; objectName: "textLayer" }

            Camera {
                id: mainCamera
                objectName: "mainCamera"
                projectionType: CameraLens.OrthographicProjection
                fieldOfView: 20
                aspectRatio: scene3d.width / Math.max(1, scene3d.height)
                nearPlane: 1.0
                farPlane: 10000.0
                position: Qt.vector3d(0.0, 0.0, 90.0)
                upVector: Qt.vector3d(0.0, 1.0, 0.0)
                viewCenter: Qt.vector3d(0.0, 0.0, 0.0)
                Component.onCompleted: {
                    UISettings.readProperties(view.settingsGroup, "mainCamera", mainCamera,
                                              view.cameraSettingNames)
                    if (view.orthoProjection)
                        view.updateOrthographicDimensions()
                }
            }

            components: [
                VisualizerFrameGraph {
                    camera: mainCamera
                    transparentLayer: transparentLayer
                    opaqueLayer: opaqueLayer
                    lineLayer: lineLayer
                    textLayer: textLayer
                },
                InputSettings { eventSource: sceneMouseArea },
                EnvironmentLight {}
            ]

            Entity {
                id: gridEntity
                objectName: "gridEntity"
                MorphPhongMaterial {
                    id: gridMaterial
                    ambient: rootEntity.zoneOpenMode ? Theme.gridAddColor
                                                     : (view.zoneEdit ? Theme.gridEditColor
                                                                                : Theme.gridCellColor)
                }
                GeometryRenderer {
                    id: gridRenderer
                    primitiveType: GeometryRenderer.Lines
                    geometry: GridGeometry {
                        id: gridGeometry
                        objectName: "gridGeometry"
                        lineWidth: 0.5
                        material: gridMaterial
                        viewport: Qt.rect(-view.gridWidth / 2, -view.gridWidth / 2,
                                          view.gridWidth, view.gridWidth)
                        gridCellSize: view.fineMesh ? view.gridCellSizeForHighResolution
                                                              : view.gridCellSizeForLowResolution
                        // Read into a holder first: a hand-edited file must not
                        // reach the grid before it is brought into the limits.
                        Component.onCompleted: {
                            UISettings.readProperties(view.settingsGroup, "GridCell", storedGrid,
                                                      ["gridWidth", "gridCellSizeForLowResolution"])
                            view.gridWidth = view.boundedSetting(
                                storedGrid.gridWidth, view.minGridWidth,
                                view.maxGridWidth, view.gridWidth, true)
                            view.gridCellSizeForLowResolution = view.boundedSetting(
                                storedGrid.gridCellSizeForLowResolution, view.minGridCellSize,
                                view.maxGridCellSize,
                                view.gridCellSizeForLowResolution, false)
                        }
                    }
                }
                ScreenRayCaster {
                    id: screenRayCaster
                    objectName: "screenRayCaster"
                    onHitsChanged: view.takeRayCastHits(hits)
                }
                components: [gridRenderer, gridMaterial, screenRayCaster, opaqueLayer]
            }

            Entity {
                id: pointcloudEntity
                objectName: "pointcloudEntity"
                PerVertexColorMaterial { id: pointMaterial }
                GeometryRenderer {
                    id: pointRenderer
                    primitiveType: GeometryRenderer.Points
                    geometry: PointcloudGeometry {
                        id: pointcloudGeometry
                        objectName: "pointcloudGeometry"
                        context: serverContext
                        material: pointMaterial
                        Component.onCompleted: {
                            UISettings.readProperties(view.settingsGroup, "PointSize",
                                                      storedPointSize, ["pointSize"])
                            pointSize = view.boundedSetting(storedPointSize.pointSize,
                                view.minPointSize, view.maxPointSize, pointSize, true)
                        }
                    }
                }
                components: [pointRenderer, pointMaterial, textLayer]
            }

            CalibrationMarkers {
                id: spheres
                objectName: "calibrationMarkers"
                showSpherMeshOnUpperLayer: textLayer
            }
        }
    }

    QtObject {
        id: storedGrid
        property var gridWidth
        property var gridCellSizeForLowResolution
    }

    QtObject {
        id: storedPointSize
        property var pointSize
    }

    MouseArea {
        id: sceneMouseArea
        objectName: "sceneMouseArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onEntered: {
            forceActiveFocus()
            // An entry is no move: the readout names the point at once.
            if (view.fineMesh)
                Picking.showPointUnderPointer()
        }
        onPressed: Picking.handlePress(mouse)
        onReleased: Picking.handleRelease(mouse)
        onPositionChanged: Picking.handleMove(mouse)
        onClicked: view.handleClick(mouse)
        onDoubleClicked: Picking.handleDoubleClick(mouse)
        onWheel: view.handleWheel(wheel)
        Keys.onPressed: view.handleKey(event)
    }

    // --- 2-D items over the scene ---

    SensorStateItem {
        id: sensorStateItem
        objectName: "sensorStateItem"
        anchors.fill: parent
        z: 100
        // A sensor at the view's edge keeps its button within the view, not
        // over the bars around it; its pop-ups are not clipped.
        clip: true
        visible: !rootEntity.sensorOirgin3dShow
    }

    PathLine {
        id: pathLines
        objectName: "pathLines"
    }

    Image {
        id: warningIcon
        objectName: "counterLineWarningIcon"
        z: 100
        width: 24
        height: 24
        visible: false
        source: "qrc:/gui/images/error-outline.svg"
    }

    ImageButton {
        id: zoneCloseButton
        objectName: "zoneCloseButton"
        z: 100
        width: 20
        height: 20
        noImplicitSizingByImage: true
        visible: view.zoneEdit && view.zoneCanbeClosed
        tooltip: qsTr("Finalize the Zone")
        regularSrc: "qrc:/gui/images/zones/ZoneConfirm_Regular.svg"
        activeSrc: "qrc:/gui/images/zones/ZoneConfirm_Pressed.svg"
        hoverSrc: "qrc:/gui/images/zones/ZoneConfirm_Hover.svg"
        onClicked: view.closeZone()
    }

    Rectangle {
        id: toolTipTextRect
        objectName: "toolTipTextRect"
        z: 100
        visible: false
        y: parent.height * 0.1
        width: parent.width / 2
        height: toolTipText.implicitHeight + 16
        anchors.horizontalCenter: parent.horizontalCenter
        radius: 5
        color: "#30808080"
        border.color: "#108080A0"

        Text {
            id: toolTipText
            objectName: "toolTipText"
            anchors.centerIn: parent
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.StyledText
            color: "white"
            font.pixelSize: 12
        }
    }

    // The cursor's ground readout stays readable over the white cloud of
    // configuration mode and over the sensor buttons it passes.
    Rectangle {
        objectName: "cursorTextBackdrop"
        z: 100
        x: cursorText.x - 4
        y: cursorText.y - 1
        width: cursorText.implicitWidth + 8
        height: cursorText.implicitHeight + 2
        visible: cursorText.visible
        radius: 3
        color: "#e0000000"
    }

    Text {
        id: cursorText
        objectName: "cursorText"
        z: 100
        x: sceneMouseArea.mouseX + 15
        y: sceneMouseArea.mouseY + 15
        // Only beside the pointer over the view: the pointer's last place in
        // it is no place of the pointer once it has left.
        visible: view.fineMesh && text !== "" && sceneMouseArea.containsMouse
        color: "#A0A0A0"
        font.pixelSize: 14
    }

    Q3dMoveControls {
        id: moveControls
        objectName: "moveControls"
        z: 100
        anchors.left: parent.left
        anchors.leftMargin: 26
        anchors.top: parent.top
        anchors.topMargin: 13
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 17
        onTurnLeft: view.turn(5, 0, 0)
        onTurnRight: view.turn(-5, 0, 0)
        onTurnForward: view.turn(0, 5, 0)
        onTurnBackward: view.turn(0, -5, 0)
        onRotateClockwise: view.turn(0, 0, 5)
        onRotateAntiClockwise: view.turn(0, 0, -5)
        onMoveForward: view.moveWithViewCenter(0, view.cameraDistance() / 100)
        onMoveBackward: view.moveWithViewCenter(0, -view.cameraDistance() / 100)
        onMoveLeft: view.moveWithViewCenter(-view.cameraDistance() / 100, 0)
        onMoveRight: view.moveWithViewCenter(view.cameraDistance() / 100, 0)
        onZoomIn: view.zoomBy(0.05 * view.cameraDistance())
        onZoomOut: view.zoomBy(-0.05 * view.cameraDistance())
    }
}
