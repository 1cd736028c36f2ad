import QtQuick 2.15
import "../Theme" 1.0

// The title bar of a collapsible section of the "Server" tab; the section
// owns `expanded`, the bar only asks for the other state. A click that opens
// the section brings it into view, from the bar down to the bottom of
// `sectionEnd` (the section, the bar's parent, unless told otherwise).
Rectangle {
    id: root

    property string title
    property bool expanded: false
    property string expandTooltip: qsTr("Expand Dialog")
    property string collapseTooltip: qsTr("Collapse Dialog")
    property int indent: 0
    property Item sectionEnd: parent

    signal toggled()

    function toggle() {
        toggled()
        if (expanded && sectionEnd)
            reveal.reveal(root, sectionEnd)
    }

    implicitHeight: 36
    color: Theme.headerBackgroundColor

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 12 + root.indent
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        textFormat: Text.PlainText
        color: Theme.headerTextColor
        font.pixelSize: Theme.mediumSize
    }

    OpenCloseButton {
        id: button
        objectName: "expandButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        checked: root.expanded
        tooltip: root.expanded ? root.collapseTooltip : root.expandTooltip
        onClicked: {
            checked = Qt.binding(function() { return root.expanded })
            root.toggle()
        }
    }

    MouseArea {
        anchors.left: parent.left
        anchors.right: button.left
        height: parent.height
        onClicked: root.toggle()
    }

    RevealInView { id: reveal }
}
