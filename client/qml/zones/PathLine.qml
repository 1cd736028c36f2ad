import QtQuick 2.15

// Lines between pairs of points ({x1, y1, x2, y2} entries of `model`) drawn
// over the hosting view, each with a wider invisible strip that catches the
// pointer; a right click on a line sets the view's `lineIndex`.
Repeater {
    id: root

    model: ListModel {}

    // Clockwise turn in degrees, 0 pointing straight down, of a line that
    // starts at (x2, y2) and runs to (x1, y1).
    function angleFor(x1, y1, x2, y2) {
        var dx = Math.abs(x1 - x2)
        var dy = Math.abs(y1 - y2)
        var toDegrees = 180 / Math.PI
        if (y1 === y2)
            return x1 <= x2 ? 90 : 270
        if (x1 === x2)
            return y1 < y2 ? 180 : 0
        if (x1 < x2 && y1 > y2)
            return Math.atan(dx / dy) * toDegrees
        if (x1 < x2 && y1 < y2)
            return Math.atan(dy / dx) * toDegrees + 90
        if (x1 > x2 && y1 < y2)
            return Math.atan(dx / dy) * toDegrees + 180
        return Math.atan(dy / dx) * toDegrees + 270
    }

    function lengthFor(x1, y1, x2, y2) {
        return Math.sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2))
    }

    delegate: Item {
        id: entry

        readonly property real angle: root.angleFor(model.x1, model.y1, model.x2, model.y2)
        readonly property real length: root.lengthFor(model.x1, model.y1, model.x2, model.y2)
        readonly property color lineColor: hitArea.containsMouse ? "red" : "white"

        z: 200

        Item {
            id: hitStrip
            objectName: "hitStrip"
            x: model.x2
            y: model.y2
            width: 7
            height: entry.length
            rotation: entry.angle
            transformOrigin: Item.TopLeft

            MouseArea {
                id: hitArea
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.RightButton
                onClicked: {
                    var view = entry.parent
                    if (view && view.lineIndex !== undefined)
                        view.lineIndex = index
                }
            }
        }

        Rectangle {
            objectName: "line"
            x: model.x2
            y: model.y2
            width: 1
            height: entry.length
            rotation: entry.angle
            transformOrigin: Item.TopLeft
            color: entry.lineColor
        }

        Rectangle {
            x: model.x1 - 5
            y: model.y1 - 5
            width: 8
            height: 8
            radius: 4
            rotation: entry.angle
            color: entry.lineColor
        }

        Rectangle {
            x: model.x2 - 5
            y: model.y2 - 3
            width: 8
            height: 8
            radius: 4
            rotation: entry.angle
            color: entry.lineColor
        }
    }
}
