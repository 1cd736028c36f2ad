import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "PTZLogic.js" as PTZLogic

// One camera of the PTZ configuration screen, built from its row of the
// camera list. Each edited field keeps a bit while it differs from the row:
// X 0, Y 1, Z 2, yaw 3, pitch 4, roll 5, field-of-view type 6, sector start
// 7, stop 8, maximum distance 9, name 10; General and Custom Settings keep
// their own. The item reports whether it holds any change.
Rectangle {
    id: root

    // The camera's row of the camera list (roles of PTZLogic.cameraRow).
    property var camera: null
    // Unlocked while PTZ configuration is allowed.
    property bool ptzEnabled: false
    property bool capturing: false
    // The last camera state of the address reported "onvif_state" 0.
    property bool activated: false
    property var cameraDevInfo: null
    property var calibration: null
    property var view: null
    readonly property var sceneRoot: view ? view.rootQt3DEntity : null

    property int bits: 0
    property string fovShape: camera ? camera.fov_shape : ""
    property bool polygonHint: false
    readonly property bool configured: (general.counted || custom.changed || bits !== 0)
    // Value changes while the item is built are not edits.
    property bool loaded: false

    property alias expanded: expandButton.checked
    property alias nameField: nameField
    property alias general: general
    property alias deviceInfo: deviceInfo
    property alias custom: custom
    property alias startButton: startButton
    property alias xBox: xBox
    property alias yBox: yBox
    property alias zBox: zBox
    property alias yawBox: yawBox
    property alias pitchBox: pitchBox
    property alias rollBox: rollBox
    property alias startBox: startBox
    property alias stopBox: stopBox
    property alias distanceBox: distanceBox

    signal ptzConfiguredChanged(bool changed)
    signal deleteRequested()
    signal calibrationRequested()
    // The field of view was deleted: the screen sends the camera.
    signal fovDeleted()

    color: Theme.lightBackgroundColor
    width: 340
    height: content.height + 8

    function setBit(bit, on) {
        bits = PTZLogic.withBit(bits, bit, on)
    }

    function clearBits() {
        bits = 0
    }

    // editPTZCamera's arguments as the item's fields stand.
    function editArguments() {
        var rad = 1 / PTZLogic.DEGREES_PER_RADIAN
        var sector = {}
        if (fovShape === "sector")
            sector = { "radius": distanceBox.realValue, "start": startBox.realValue * rad,
                       "stop": stopBox.realValue * rad }
        return [camera.type, camera.host, general.newHost, nameField.text, general.modelBox.currentText,
                general.userField.text, general.passwordField.text, general.videoField.url,
                general.activationField.text, camera.counter_clockwise_rotation,
                xBox.realValue, yBox.realValue, zBox.realValue, yawBox.realValue * rad,
                pitchBox.realValue * rad, rollBox.realValue * rad, sector, custom.customJson()]
    }

    function drawSector() {
        if (!loaded || fovShape !== "sector")
            return
        if (view) {
            view.zoneEdit = false
            view.zoneType = Zone.FOV
        }
        if (sceneRoot)
            sceneRoot.editTavrixCameraFovSector(camera.host, nameField.text, xBox.realValue, yBox.realValue,
                                                distanceBox.realValue, startBox.realValue,
                                                stopBox.realValue - startBox.realValue)
    }

    function choosePolygon() {
        if (fovShape === "polygon")
            return
        fovShape = "polygon"
        setBit(6, true)
        polygonHint = true
        if (view) {
            view.zoneEdit = true
            view.zoneType = Zone.FOV
        }
        if (sceneRoot)
            sceneRoot.editTavrixCameraFovPolygon(camera.host, nameField.text)
    }

    function chooseSector() {
        if (fovShape === "sector")
            return
        fovShape = "sector"
        setBit(6, true)
        polygonHint = false
    }

    function deleteFov() {
        if (sceneRoot)
            sceneRoot.deleteCameraFOVPolygon(camera.host)
        fovShape = ""
        polygonHint = false
        fovDeleted()
    }

    function startCalibration() {
        if (!capturing || !calibration)
            return
        calibration.setIpString(camera.host)
        calibration.cameraName = camera.cameraName
        calibration.setUserNamePassword(camera.user_name, camera.password)
        calibrationRequested()
    }

    Component.onCompleted: loaded = true
    onConfiguredChanged: ptzConfiguredChanged(configured)
    onPtzEnabledChanged: if (!ptzEnabled) expanded = false

    // A number field of the item: its bit follows the difference from the
    // row's value, both as texts with two decimals.
    component ValueBox: QSpinBox {
        property int bit: -1
        property string modelValue: "0.00"
        property var accepted: PTZLogic.POSITION_TEXT
        property bool drawsSector: false
        width: 90
        unit: ""
        realValue: Number(modelValue)
        textInput.validator: RegularExpressionValidator { regularExpression: accepted }
        onRealValueChanged: {
            if (!root.loaded)
                return
            root.setBit(bit, PTZLogic.fixed2(realValue) !== modelValue)
            if (drawsSector)
                root.drawSector()
        }
    }

    component Caption: Text {
        color: Theme.regularTextFontColor
        font.pixelSize: Theme.regularSize
        height: 23
        verticalAlignment: Text.AlignVCenter
    }

    component SectionTitle: Row {
        property alias text: caption.text
        property alias button: button
        property string expandTip
        property string collapseTip
        spacing: 6
        OpenCloseButton {
            id: button
            width: 20
            height: 20
            tooltip: checked ? parent.collapseTip : parent.expandTip
        }
        Caption { id: caption }
    }

    Column {
        id: content
        x: 4
        y: 4
        width: root.width - 8
        spacing: 6

        Row {
            spacing: 6
            OpenCloseButton {
                id: expandButton
                objectName: "cameraExpand"
                width: 20
                height: 20
                visible: root.ptzEnabled && root.capturing
                tooltip: checked ? qsTr("Collapse Camera") : qsTr("Expand Camera")
            }
            TextField {
                id: nameField
                objectName: "cameraName"
                width: content.width - 60
                height: 28
                readOnly: !root.expanded
                selectByMouse: true
                text: root.camera ? root.camera.cameraName : ""
                onTextEdited: root.setBit(10, text !== root.camera.cameraName)
            }
            ImageButton {
                objectName: "deleteCamera"
                width: 20
                height: 20
                visible: root.ptzEnabled && root.capturing && !root.expanded
                regularSrc: "qrc:/gui/images/delete_regular.svg"
                hoverSrc: "qrc:/gui/images/delete.svg"
                activeSrc: "qrc:/gui/images/deleteActive.svg"
                tooltip: qsTr("Delete Camera")
                onClicked: root.deleteRequested()
            }
        }

        Column {
            id: sections
            visible: root.expanded
            width: parent.width
            spacing: 6

            PTZGeneral {
                id: general
                width: parent.width
                camera: root.camera
                modelNames: root.cameraDevInfo ? root.cameraDevInfo.modelNames : []
            }

            PTZDeviceInfo {
                id: deviceInfo
                width: parent.width
                cameraState: root.cameraDevInfo && root.camera ? root.cameraDevInfo.cameraDataByIp(root.camera.host) : ({})
            }

            SectionTitle {
                id: calibrationTitle
                objectName: "calibrationTitle"
                text: qsTr("Calibration")
                expandTip: qsTr("Expand Calibration")
                collapseTip: qsTr("Collapse Calibration")
            }
            Row {
                visible: calibrationTitle.button.checked
                x: 26
                spacing: 10
                Caption { text: qsTr("Calibrate Camera") }
                QButton {
                    id: startButton
                    objectName: "startCalibration"
                    text: qsTr("START")
                    enabled: root.capturing && root.activated
                    onClicked: root.startCalibration()
                }
            }

            SectionTitle {
                id: positionTitle
                objectName: "positionTitle"
                text: qsTr("Camera Position")
                expandTip: qsTr("Expand Camera")
                collapseTip: qsTr("Collapse Camera")
            }
            Grid {
                visible: positionTitle.button.checked
                x: 26
                columns: 2
                spacing: 6
                Caption { text: qsTr("Location") }
                Caption { text: qsTr("(in meters)") }
                Caption { text: qsTr("X") }
                ValueBox {
                    id: xBox
                    objectName: "xBox"
                    bit: 0
                    realFrom: -1000
                    realTo: 1000
                    modelValue: root.camera.pos_x
                    drawsSector: true
                }
                Caption { text: qsTr("Y") }
                ValueBox {
                    id: yBox
                    objectName: "yBox"
                    bit: 1
                    realFrom: -1000
                    realTo: 1000
                    modelValue: root.camera.pos_y
                    drawsSector: true
                }
                Caption { text: qsTr("Z") }
                ValueBox {
                    id: zBox
                    objectName: "zBox"
                    bit: 2
                    realFrom: -1000
                    realTo: 1000
                    modelValue: root.camera.pos_z
                }
                Caption { text: qsTr("Orientation") }
                Caption { text: qsTr("(in degrees)") }
                Caption { text: qsTr("Yaw") }
                ValueBox {
                    id: yawBox
                    objectName: "yawBox"
                    bit: 3
                    realFrom: -180
                    realTo: 180
                    accepted: PTZLogic.ANGLE_TEXT
                    modelValue: root.camera.yaw_value
                }
                Caption { text: qsTr("Pitch") }
                ValueBox {
                    id: pitchBox
                    objectName: "pitchBox"
                    bit: 4
                    realFrom: -180
                    realTo: 180
                    accepted: PTZLogic.ANGLE_TEXT
                    modelValue: root.camera.pitch_value
                }
                Caption { text: qsTr("Roll") }
                ValueBox {
                    id: rollBox
                    objectName: "rollBox"
                    bit: 5
                    realFrom: -180
                    realTo: 180
                    accepted: PTZLogic.ANGLE_TEXT
                    modelValue: root.camera.roll_value
                }
            }

            Row {
                spacing: 6
                SectionTitle {
                    id: fovTitle
                    objectName: "fovTitle"
                    text: qsTr("Field of View")
                    expandTip: qsTr("Expand FOV")
                    collapseTip: qsTr("Collapse FOV")
                }
                ImageButton {
                    objectName: "deleteFov"
                    width: 20
                    height: 20
                    visible: root.fovShape === "polygon" || root.fovShape === "sector"
                    regularSrc: "qrc:/gui/images/delete_regular.svg"
                    hoverSrc: "qrc:/gui/images/delete.svg"
                    activeSrc: "qrc:/gui/images/deleteActive.svg"
                    tooltip: qsTr("Delete FOV")
                    onClicked: root.deleteFov()
                }
            }
            Column {
                visible: fovTitle.button.checked
                x: 26
                spacing: 6
                Row {
                    spacing: 10
                    Caption { text: qsTr("Type") }
                    QRadioButton {
                        objectName: "circleButton"
                        text: qsTr("CIRCLE")
                        checked: root.fovShape === "sector"
                        onClicked: root.chooseSector()
                    }
                    QRadioButton {
                        objectName: "polygonButton"
                        text: qsTr("POLYGON")
                        checked: root.fovShape === "polygon"
                        onClicked: root.choosePolygon()
                    }
                }
                Text {
                    objectName: "polygonHint"
                    visible: root.polygonHint && root.fovShape === "polygon"
                    width: content.width - 30
                    wrapMode: Text.WordWrap
                    text: qsTr("Click in the visualizer window to add points to draw the polygonal.")
                    color: Theme.regularTextFontColor
                }
                Grid {
                    visible: root.fovShape === "sector"
                    columns: 2
                    spacing: 6
                    Caption { text: qsTr("Start") }
                    Caption { text: qsTr("(in degrees)") }
                    Item { width: 1; height: 1 }
                    ValueBox {
                        id: startBox
                        objectName: "startBox"
                        bit: 7
                        realFrom: -180
                        realTo: 180
                        accepted: PTZLogic.ANGLE_TEXT
                        modelValue: root.camera.fov_start
                        drawsSector: true
                    }
                    Caption { text: qsTr("Stop") }
                    Caption { text: qsTr("(in degrees)") }
                    Item { width: 1; height: 1 }
                    ValueBox {
                        id: stopBox
                        objectName: "stopBox"
                        bit: 8
                        realFrom: -180
                        realTo: 180
                        accepted: PTZLogic.ANGLE_TEXT
                        modelValue: root.camera.fov_stop
                        drawsSector: true
                    }
                    Caption { text: qsTr("Maximum Distance") }
                    Caption { text: qsTr("Meters") }
                    Item { width: 1; height: 1 }
                    ValueBox {
                        id: distanceBox
                        objectName: "distanceBox"
                        bit: 9
                        realFrom: 0
                        realTo: 200
                        accepted: PTZLogic.DISTANCE_TEXT
                        modelValue: root.camera.fov_radius
                        drawsSector: true
                    }
                }
            }

            PTZCustomSettings {
                id: custom
                width: parent.width
                cameraDevInfo: root.cameraDevInfo
                cameraModel: root.camera ? root.camera.camera_model : ""
                customText: root.camera ? root.camera.custom : ""
            }
        }
    }
}
