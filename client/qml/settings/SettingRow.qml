import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// The frame every settings row editor shares: caption, the editor's control
// below it and the info icon at the right end. Rows of nested groups are
// indented and drawn on the darker background so the nesting reads at a
// glance.
Rectangle {
    id: row

    property string textLabel
    property bool showInfoIcon: true
    property int level: 1
    readonly property int indent: 23 + (level - 1) * 9
    default property alias control: controlHolder.data

    signal infoClicked(bool clicked)

    height: 71
    color: level > 1 ? Theme.darkBackgroundColor : Theme.tabContentBackground

    Text {
        id: caption
        objectName: "caption"
        x: row.indent
        y: 8
        width: Math.max(0, row.width - 60)
        text: row.textLabel
        // Names come from the server: never interpreted as markup.
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.regularTextFontColor
        font.pixelSize: 12

        MouseArea {
            id: captionHover
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
        }

        ToolTip.visible: captionHover.containsMouse && row.textLabel !== ""
        ToolTip.text: row.textLabel
    }

    Item {
        id: controlHolder
        x: row.indent
        anchors.top: caption.bottom
        anchors.topMargin: 6
        width: Math.max(0, row.width - row.indent - 48)
        height: 30
    }

    Image {
        id: infoIcon
        objectName: "infoIcon"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: controlHolder.verticalCenter
        width: 24
        height: 24
        sourceSize: Qt.size(24, 24)
        source: "qrc:/gui/images/info-icon.svg"
        visible: row.showInfoIcon

        MouseArea {
            anchors.fill: parent
            onClicked: row.infoClicked(true)
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 3
        color: row.level > 1 ? Theme.headerBackgroundColor : Theme.rectangleBorderColor
    }
}
