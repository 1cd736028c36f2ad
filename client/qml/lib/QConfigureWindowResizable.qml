import QtQuick 2.15

// Edge strips that resize the window `windowType` (a window of its own,
// without a system frame) by dragging.
Item {
    id: root

    property var windowType
    property real previousX
    property real previousY

    anchors.fill: parent
    z: 200

    MouseArea {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 5
        cursorShape: Qt.SizeHorCursor
        onPressed: root.previousX = mouseX
        onMouseXChanged: {
            if (pressed && root.windowType)
                root.windowType.width = root.width + (mouseX - root.previousX)
        }
    }

    MouseArea {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 5
        cursorShape: Qt.SizeHorCursor
        onPressed: root.previousX = mouseX
        onMouseXChanged: {
            if (pressed && root.windowType) {
                var dx = mouseX - root.previousX
                root.windowType.x += dx
                root.windowType.width -= dx
            }
        }
    }

    MouseArea {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 5
        cursorShape: Qt.SizeVerCursor
        onPressed: root.previousY = mouseY
        onMouseYChanged: {
            if (pressed && root.windowType) {
                var dy = mouseY - root.previousY
                root.windowType.y += dy
                root.windowType.height -= dy
            }
        }
    }

    MouseArea {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 5
        cursorShape: Qt.SizeVerCursor
        onPressed: root.previousY = mouseY
        onMouseYChanged: {
            if (pressed && root.windowType)
                root.windowType.height += mouseY - root.previousY
        }
    }
}
