import QtQuick 2.15
import QtQuick.Controls 2.15

// One axis of a PTZ camera's manual panel: step buttons, the range marks, a
// slider showing the value and two wrap areas beside it.
Item {
    id: row

    property string label
    property double minimum
    property double maximum
    property double wrapStep
    property double value: 0
    // A slider click moves the camera by at most this many degrees.
    readonly property double maxSliderMove: 30

    property double largeStep: 5.0
    property double smallStep: 2.0

    signal increment(double degrees)

    width: parent ? parent.width : 0
    height: 28

    function clickSlider(fraction) {
        var target = minimum + (maximum - minimum) * Math.max(0, Math.min(1, fraction))
        var delta = Math.max(-maxSliderMove, Math.min(maxSliderMove, target - value))
        value = target
        increment(delta)
    }

    Row {
        anchors.fill: parent
        spacing: 4

        Text {
            width: 32
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            color: "white"
        }
        Repeater {
            model: [-row.largeStep, -row.smallStep]
            delegate: Button {
                objectName: row.objectName + "Step" + modelData
                width: 32
                height: row.height
                // The style's padding would leave "+5" too little room: it
                // would show elided.
                leftPadding: 2
                rightPadding: 2
                text: String(modelData)
                onClicked: row.increment(modelData)
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: String(row.minimum)
            color: "white"
        }
        MouseArea {
            objectName: row.objectName + "WrapLow"
            width: 16
            height: row.height
            onClicked: row.increment(mouse.x < width / 2 ? -row.wrapStep : row.wrapStep)
            Rectangle { anchors.fill: parent; color: "#404040" }
        }
        Item {
            id: slider
            objectName: row.objectName + "Slider"
            width: Math.max(40, row.width - 380)
            height: row.height

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 4
                color: "#808080"
            }
            Rectangle {
                width: 8
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                x: (row.value - row.minimum) / (row.maximum - row.minimum) * (slider.width - width)
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: row.clickSlider(mouse.x / slider.width)
            }
        }
        MouseArea {
            objectName: row.objectName + "WrapHigh"
            width: 16
            height: row.height
            onClicked: row.increment(mouse.x < width / 2 ? -row.wrapStep : row.wrapStep)
            Rectangle { anchors.fill: parent; color: "#404040" }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: String(row.maximum)
            color: "white"
        }
        Repeater {
            model: [row.largeStep, row.smallStep]
            delegate: Button {
                objectName: row.objectName + "Step+" + modelData
                width: 32
                height: row.height
                leftPadding: 2
                rightPadding: 2
                text: "+" + modelData
                onClicked: row.increment(modelData)
            }
        }
    }
}
