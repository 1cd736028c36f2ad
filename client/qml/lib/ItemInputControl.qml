import QtQuick 2.15

// Blocks its parent while input is not allowed: a grey veil that swallows
// clicks and keeps the parent disabled.
Rectangle {
    id: root

    property bool allow: true

    anchors.fill: parent
    z: 100
    visible: !allow
    color: "#5048483A"

    onAllowChanged: {
        if (parent)
            parent.enabled = allow
    }

    MouseArea {
        anchors.fill: parent
    }
}
