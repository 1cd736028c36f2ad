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

    // Also when made not allowing: a row created while input is blocked
    // would otherwise stay enabled under the veil.
    Component.onCompleted: {
        if (parent && !allow)
            parent.enabled = false
    }
    onAllowChanged: {
        if (parent)
            parent.enabled = allow
    }

    MouseArea {
        anchors.fill: parent
    }
}
