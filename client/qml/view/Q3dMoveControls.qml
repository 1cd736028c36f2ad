import QtQuick 2.15
import QtQuick.Controls 2.15
import "../lib"

// The on-screen camera controls drawn over the 3-D view: a cross of four
// arrows around a centre button, then rotate (outside move mode) and zoom
// buttons. The centre button switches move mode, in which the arrows move the
// camera; otherwise they turn it. The view handles the signals.
Item {
    id: root

    property bool moveMode: false
    readonly property int buttonSize: 32

    signal turnLeft()
    signal moveForward()
    signal turnRight()
    signal moveLeft()
    signal moveBackward()
    signal moveRight()
    signal turnForward()
    signal turnBackward()
    signal zoomOut()
    signal zoomIn()
    signal rotateClockwise()
    signal rotateAntiClockwise()

    // The hint of the button under the pointer. One hint beside the controls
    // rather than one above each button: a hint above the lower buttons
    // would cover the centre button and keep the pointer from reaching it.
    readonly property string hint: {
        var buttons = [upButton, leftButton, centerButton, rightButton, downButton,
                       rotateClockwiseButton, rotateAntiClockwiseButton, zoomInButton,
                       zoomOutButton]
        for (var i = 0; i < buttons.length; ++i) {
            if (buttons[i].hover && buttons[i].visible)
                return buttons[i].tooltip
        }
        return ""
    }

    implicitWidth: 96
    implicitHeight: column.height

    // To the right: the view keeps the controls at its left edge.
    ToolTip {
        objectName: "hint"
        x: root.width + 6
        y: 0
        visible: root.hint !== ""
        text: root.hint
        font.pixelSize: 10
    }

    Column {
        id: column
        width: 96
        spacing: 6

        Item {
            width: 96
            height: 96

            ImageButton {
                id: upButton
                objectName: "upButton"
                x: root.buttonSize
                y: 0
                width: root.buttonSize
                height: root.buttonSize
                noHoverColoring: true
                toolTipRequired: false
                activeSrc: "qrc:/gui/images/Up_Button_Clicked.png"
                hoverSrc: "qrc:/gui/images/Up_Button.png"
                regularSrc: "qrc:/gui/images/Up_Button.png"
                tooltip: root.moveMode ? qsTr("Move Forward") : qsTr("Turn Forward")
                onClicked: root.moveMode ? root.moveForward() : root.turnForward()
            }
            ImageButton {
                id: leftButton
                objectName: "leftButton"
                x: 0
                y: root.buttonSize
                width: root.buttonSize
                height: root.buttonSize
                noHoverColoring: true
                toolTipRequired: false
                activeSrc: "qrc:/gui/images/Left_Button_Clicked.png"
                hoverSrc: "qrc:/gui/images/Left_Button.png"
                regularSrc: "qrc:/gui/images/Left_Button.png"
                tooltip: root.moveMode ? qsTr("Move Left") : qsTr("Turn Left")
                onClicked: root.moveMode ? root.moveLeft() : root.turnLeft()
            }
            ImageButton {
                id: centerButton
                objectName: "centerButton"
                x: root.buttonSize
                y: root.buttonSize
                width: root.buttonSize
                height: root.buttonSize
                noHoverColoring: true
                toolTipRequired: false
                activeSrc: "qrc:/gui/images/Center_Button_Clicked.png"
                hoverSrc: root.moveMode ? "qrc:/gui/images/Center_Button_Clicked.png"
                                        : "qrc:/gui/images/Center_Button.png"
                regularSrc: root.moveMode ? "qrc:/gui/images/Center_Button_Clicked.png"
                                          : "qrc:/gui/images/Center_Button.png"
                tooltip: root.moveMode ? qsTr("Make Rotation ON") : qsTr("Make Rotation OFF")
                onClicked: root.moveMode = !root.moveMode
            }
            ImageButton {
                id: rightButton
                objectName: "rightButton"
                x: 2 * root.buttonSize
                y: root.buttonSize
                width: root.buttonSize
                height: root.buttonSize
                noHoverColoring: true
                toolTipRequired: false
                activeSrc: "qrc:/gui/images/Right_Button_Clicked.png"
                hoverSrc: "qrc:/gui/images/Right_Button.png"
                regularSrc: "qrc:/gui/images/Right_Button.png"
                tooltip: root.moveMode ? qsTr("Move Right") : qsTr("Turn Right")
                onClicked: root.moveMode ? root.moveRight() : root.turnRight()
            }
            ImageButton {
                id: downButton
                objectName: "downButton"
                x: root.buttonSize
                y: 2 * root.buttonSize
                width: root.buttonSize
                height: root.buttonSize
                noHoverColoring: true
                toolTipRequired: false
                activeSrc: "qrc:/gui/images/Down_Button_Clicked.png"
                hoverSrc: "qrc:/gui/images/Down_Button.png"
                regularSrc: "qrc:/gui/images/Down_Button.png"
                tooltip: root.moveMode ? qsTr("Move Backward") : qsTr("Turn Backward")
                onClicked: root.moveMode ? root.moveBackward() : root.turnBackward()
            }
        }

        Row {
            objectName: "rotateRow"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            visible: !root.moveMode

            ImageButton {
                id: rotateClockwiseButton
                objectName: "rotateClockwiseButton"
                width: root.buttonSize
                height: root.buttonSize
                noHoverColoring: true
                toolTipRequired: false
                activeSrc: "qrc:/gui/images/Rotate_Clockwise_Button_Clicked.png"
                hoverSrc: "qrc:/gui/images/Rotate_Clockwise_Button.png"
                regularSrc: "qrc:/gui/images/Rotate_Clockwise_Button.png"
                tooltip: qsTr("Rotate Clockwise")
                onClicked: root.rotateClockwise()
            }
            ImageButton {
                id: rotateAntiClockwiseButton
                objectName: "rotateAntiClockwiseButton"
                width: root.buttonSize
                height: root.buttonSize
                noHoverColoring: true
                toolTipRequired: false
                activeSrc: "qrc:/gui/images/Rotate_Anti_Clockwise_Button_Clicked.png"
                hoverSrc: "qrc:/gui/images/Rotate_Anti_Clockwise_Button.png"
                regularSrc: "qrc:/gui/images/Rotate_Anti_Clockwise_Button.png"
                tooltip: qsTr("Rotate Anti-Clockwise")
                onClicked: root.rotateAntiClockwise()
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            ImageButton {
                id: zoomInButton
                objectName: "zoomInButton"
                width: root.buttonSize
                height: root.buttonSize
                noHoverColoring: true
                toolTipRequired: false
                activeSrc: "qrc:/gui/images/Zoom_In_Button_Clicked.png"
                hoverSrc: "qrc:/gui/images/Zoom_In_Button.png"
                regularSrc: "qrc:/gui/images/Zoom_In_Button.png"
                tooltip: qsTr("Zoom In")
                onClicked: root.zoomIn()
            }
            ImageButton {
                id: zoomOutButton
                objectName: "zoomOutButton"
                width: root.buttonSize
                height: root.buttonSize
                noHoverColoring: true
                toolTipRequired: false
                activeSrc: "qrc:/gui/images/Zoom_Out_Button_Clicked.png"
                hoverSrc: "qrc:/gui/images/Zoom_Out_Button.png"
                regularSrc: "qrc:/gui/images/Zoom_Out_Button.png"
                tooltip: qsTr("Zoom Out")
                onClicked: root.zoomOut()
            }
        }
    }
}
