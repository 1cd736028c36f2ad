import QtQuick 2.15
import "../Theme" 1.0

// Covers its parent while `allow` is false and reports where it was clicked,
// so that a position can be picked on it; the parent stays enabled.
Rectangle {
    id: root

    property bool allow: true

    signal mouseClicked(int x, int y)

    anchors.fill: parent
    z: 100
    visible: !allow
    color: Theme.disabledFormColor

    MouseArea {
        anchors.fill: parent
        onClicked: root.mouseClicked(mouse.x, mouse.y)
    }
}
