import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// An hour and minute picker: "HH:MM" in a drop-down holding two wheels,
// hours 0..23 and minutes 0..59. The mouse wheel steps a wheel by one,
// wrapping from the last value to the first and back.
Item {
    id: picker

    property int hour: 0
    property int minutes: 0

    implicitWidth: 70
    implicitHeight: 28

    function twoDigits(n) {
        return (n < 10 ? "0" : "") + n
    }

    // One step of a wheel of count values; up is towards the next value.
    function stepped(value, count, up) {
        return (value + (up ? 1 : count - 1)) % count
    }

    Rectangle {
        id: field
        objectName: "timeField"
        anchors.fill: parent
        radius: 2
        color: picker.enabled ? Theme.textEditBackgroundColor : Theme.textFieldDisabledColor
        Text {
            objectName: "timeText"
            anchors.centerIn: parent
            text: picker.twoDigits(picker.hour) + ":" + picker.twoDigits(picker.minutes)
            font.pixelSize: Theme.regularSize
            color: Theme.textEditingColor
        }
        MouseArea {
            anchors.fill: parent
            onClicked: dropDown.opened ? dropDown.close() : dropDown.open()
        }
    }

    Popup {
        id: dropDown
        objectName: "dropDown"
        y: picker.height
        width: picker.width
        height: 90
        padding: 2

        Row {
            anchors.fill: parent
            Repeater {
                model: [{ "name": "hourWheel", "count": 24 }, { "name": "minuteWheel", "count": 60 }]
                Rectangle {
                    id: wheelItem
                    objectName: modelData.name
                    readonly property int count: modelData.count
                    readonly property bool isHour: index === 0
                    readonly property int value: isHour ? picker.hour : picker.minutes
                    width: dropDown.availableWidth / 2
                    height: dropDown.availableHeight
                    color: Theme.textEditBackgroundColor

                    function step(up) {
                        var next = picker.stepped(value, count, up)
                        if (isHour)
                            picker.hour = next
                        else
                            picker.minutes = next
                    }

                    Column {
                        anchors.centerIn: parent
                        Repeater {
                            model: [-1, 0, 1]
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: picker.twoDigits((wheelItem.value + modelData + wheelItem.count) % wheelItem.count)
                                font.pixelSize: modelData === 0 ? Theme.mediumSize : Theme.smallSize
                                font.bold: modelData === 0
                                color: Theme.textEditingColor
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onWheel: {
                            if (wheel.angleDelta.y !== 0)
                                parent.step(wheel.angleDelta.y > 0)
                        }
                    }
                }
            }
        }
    }
}
