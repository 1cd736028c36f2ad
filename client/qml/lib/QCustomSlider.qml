import QtQuick 2.15

// A plain horizontal slider: a gradient track and a white handle that moves
// between 2 and `xMax` + 2.
Item {
    id: root

    property real value: 1
    property real maximum: 1
    property real minimum: 1
    property real xMax: width - handle.width - 4
    property int sliderBarWidth: 10
    property int sliderBarHeight: 10
    property int sliderBarRadius: 7
    readonly property alias handleX: handle.x

    signal sliderValue()
    signal posUpdated(real incr)

    width: 100
    height: 7

    function valueAt(handleX) {
        // A track too short for the handle has no positions to choose from.
        if (xMax <= 0)
            return minimum
        return (maximum - minimum) * (handleX - 2) / xMax + minimum
    }

    function updatePos() {
        if (maximum > minimum) {
            var x = 2 + (value - minimum) * xMax / (maximum - minimum)
            handle.x = Math.max(2, Math.min(x, width - handle.width - 2))
        } else {
            handle.x = 2
        }
        sliderValue()
    }

    onValueChanged: updatePos()
    onXMaxChanged: updatePos()
    onMinimumChanged: updatePos()
    Component.onCompleted: updatePos()

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#66343434" }
            GradientStop { position: 1.0; color: "#66000000" }
        }
    }

    MouseArea {
        id: track
        anchors.fill: parent
        onClicked: {
            var before = root.value
            handle.x = Math.min(mouse.x, root.xMax + 2)
            root.value = root.valueAt(handle.x)
            root.posUpdated(root.value - before)
        }
    }

    Rectangle {
        id: handle
        x: 2
        y: -2
        width: root.sliderBarWidth
        height: root.sliderBarHeight
        radius: root.sliderBarRadius
        color: "white"

        MouseArea {
            anchors.fill: parent
            drag.target: handle
            drag.axis: Drag.XAxis
            drag.minimumX: 2
            drag.maximumX: root.xMax + 2
            onPositionChanged: {
                if (drag.active)
                    root.value = root.valueAt(handle.x)
            }
        }
    }
}
