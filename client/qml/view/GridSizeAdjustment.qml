import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// A captioned whole-number field in metres with up and down arrows, for the
// grid of the 3-D view. Every change of `value` emits `valueModified`, also
// one that comes from a binding; the owner compares before applying.
//
// Typed text is kept to digits. A number above `topLimit` is replaced by
// the limit as it is typed; one below `bottomLimit` is raised to the limit
// when editing finishes, so that a number can be typed digit by digit even
// when its first digit alone is below the limit.
Item {
    id: root

    property string caption
    property int value: bottomLimit
    property int topLimit: 50
    property int bottomLimit: 1
    property string toolTipText
    property int stepSize: 1
    property alias textInput: input
    readonly property bool hovered: itemHover.containsMouse || wheelArea.containsMouse
    // While a typed number is taken, the text stays as typed ("5" of "500").
    property bool taking: false

    signal valueModified()

    function clamp(number) {
        return Math.max(bottomLimit, Math.min(topLimit, number))
    }

    // Steps by `steps` x `stepSize` within the limits.
    function step(steps) {
        value = clamp(value + steps * stepSize)
    }

    function showValue() {
        if (input.text !== String(value))
            input.text = String(value)
    }

    implicitWidth: captionText.implicitWidth + 6 + field.width
    implicitHeight: 24

    onValueChanged: {
        if (!taking)
            showValue()
        valueModified()
    }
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
        width: 22 + 12 * String(root.topLimit).length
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
            // As many digits as the upper limit has; the limits themselves are
            // applied below, so that the field can show the clamped number.
            validator: IntValidator {
                bottom: 0
                top: Math.pow(10, String(root.topLimit).length) - 1
            }

            onTextEdited: {
                var number = parseInt(text, 10)
                if (isNaN(number))
                    return
                if (number > root.topLimit) {
                    number = root.topLimit
                    text = String(number)
                }
                if (number >= root.bottomLimit) {
                    root.taking = true
                    root.value = number
                    root.taking = false
                }
            }
            onEditingFinished: {
                var number = parseInt(text, 10)
                root.value = isNaN(number) ? root.value : root.clamp(number)
                root.showValue()
            }
            // An empty field finishes no edit: show the value again.
            onActiveFocusChanged: {
                if (!activeFocus)
                    root.showValue()
            }
            Keys.onUpPressed: root.step(1)
            Keys.onDownPressed: root.step(-1)

            MouseArea {
                id: wheelArea
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                hoverEnabled: true
                cursorShape: Qt.IBeamCursor
                onWheel: root.step(wheel.angleDelta.y > 0 ? 1 : -1)
            }
        }

        Text {
            id: unitText
            anchors.right: arrows.left
            anchors.rightMargin: 3
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("m")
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
                    onClicked: root.step(1)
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
                    onClicked: root.step(-1)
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
