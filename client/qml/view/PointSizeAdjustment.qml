import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// The point size of the 3-D view's cloud in pixels, 1 to 5: a captioned
// field with up and down arrows showing the view's `pointCloudSize`. The
// arrows, the Up and Down keys and the mouse wheel apply a step at once;
// typed text takes one digit and is brought into 1 to 5 and applied when
// editing finishes.
Item {
    id: root

    property string caption
    property string toolTipText
    readonly property int bottomLimit: 1
    readonly property int topLimit: 5
    readonly property int value: visualizer.pointCloudSize
    property alias textInput: input
    readonly property bool hovered: itemHover.containsMouse || wheelArea.containsMouse

    function apply(size) {
        var clamped = Math.max(bottomLimit, Math.min(topLimit, size))
        if (clamped !== visualizer.pointCloudSize)
            visualizer.changePointSize(clamped)
        showValue()
    }

    function showValue() {
        if (input.text !== String(value))
            input.text = String(value)
    }

    implicitWidth: captionText.implicitWidth + 6 + field.width
    implicitHeight: 24

    onValueChanged: showValue()
    Component.onCompleted: showValue()

    MouseArea {
        id: itemHover
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        hoverEnabled: true
    }

    Text {
        id: captionText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: root.caption
        font: Theme.textFont
        color: Theme.headerTextColor
    }

    Rectangle {
        id: field
        objectName: "field"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 56
        height: 24
        radius: 3
        color: Theme.textEditBackgroundColor

        TextInput {
            id: input
            objectName: "input"
            anchors.left: parent.left
            anchors.right: unitText.left
            anchors.leftMargin: 4
            anchors.rightMargin: 2
            anchors.verticalCenter: parent.verticalCenter
            font: Theme.textFont
            color: Theme.textEditingColor
            selectByMouse: true
            horizontalAlignment: Text.AlignRight
            maximumLength: 1
            validator: IntValidator { bottom: 0; top: 9 }

            onEditingFinished: root.apply(parseInt(text, 10))
            onActiveFocusChanged: {
                if (!activeFocus)
                    root.showValue()
            }
            Keys.onUpPressed: root.apply(root.value + 1)
            Keys.onDownPressed: root.apply(root.value - 1)

            MouseArea {
                id: wheelArea
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                hoverEnabled: true
                cursorShape: Qt.IBeamCursor
                onWheel: root.apply(root.value + (wheel.angleDelta.y > 0 ? 1 : -1))
            }
        }

        Text {
            id: unitText
            anchors.right: arrows.left
            anchors.rightMargin: 3
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("px")
            font: Theme.textFont
            color: Theme.textEditingColor
        }

        Column {
            id: arrows
            anchors.right: parent.right
            anchors.rightMargin: 3
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Image {
                objectName: "upArrow"
                width: 10
                height: 8
                source: "qrc:/gui/images/zones/up.svg"
                sourceSize: Qt.size(10, 8)
                opacity: root.value < root.topLimit ? 1.0 : 0.4

                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -2
                    onClicked: root.apply(root.value + 1)
                }
            }
            Image {
                objectName: "downArrow"
                width: 10
                height: 8
                source: "qrc:/gui/images/zones/down.svg"
                sourceSize: Qt.size(10, 8)
                opacity: root.value > root.bottomLimit ? 1.0 : 0.4

                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -2
                    onClicked: root.apply(root.value - 1)
                }
            }
        }
    }

    ToolTip {
        visible: root.hovered && root.toolTipText !== ""
        text: root.toolTipText
        font.pixelSize: 10
        delay: 300
    }
}
