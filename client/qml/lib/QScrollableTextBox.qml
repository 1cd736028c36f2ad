import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// A word-wrapping text area in a clipped, flickable view with a thin
// scroll bar that shows while the text is hovered.
Rectangle {
    id: root

    property alias text: textArea.text
    property alias textContentHeight: textArea.contentHeight
    property alias textBoxHovered: textArea.hovered
    property alias textBoxReadOnly: textArea.readOnly
    property alias textFormat: textArea.textFormat
    property int paddingRight: 11
    property int paddingLeft: 11
    property int scrollBarWidth: 4
    property int scrollBarContainWidth: 4
    property int scrollBarContainRadius: 4
    property int textAreaFont: 12
    property color scrollbarColor: "#a0a7ac"
    property color scrollContainBarColor: "#cfd4d6"
    property bool showScrollBarDefault: false

    readonly property bool scrollBarShown: textArea.hovered || showScrollBarDefault

    anchors.centerIn: parent
    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    color: Theme.textEditingColor

    Flickable {
        id: view
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        synchronousDrag: true
        contentWidth: width
        contentHeight: textArea.implicitHeight

        TextArea.flickable: TextArea {
            id: textArea
            wrapMode: TextArea.Wrap
            font.pixelSize: root.textAreaFont
            color: Theme.textEditColor
            leftPadding: root.paddingLeft
            rightPadding: root.paddingRight
            hoverEnabled: true
            focus: true
        }

        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            parent: view.parent
            anchors.top: view.top
            anchors.bottom: view.bottom
            anchors.right: view.right
            anchors.rightMargin: -3
            active: textArea.hovered
            visible: root.scrollBarShown
            contentItem: Rectangle {
                implicitWidth: root.scrollBarWidth
                radius: width / 2
                color: root.scrollbarColor
            }
        }
    }

    Rectangle {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: root.scrollBarContainWidth
        radius: root.scrollBarContainRadius
        color: root.scrollContainBarColor
        visible: root.scrollBarShown
    }
}
