import QtQuick 2.15
import "../Theme" 1.0

// The header of a pop-up window: rounded at the top, square below, with an
// optional picture and the title.
Rectangle {
    id: root

    property string title: ""
    property string image: ""

    anchors.fill: parent
    color: Theme.headerBackgroundColor
    radius: Theme.titleRadius

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: Theme.titleRadius
        color: parent.color
    }

    Row {
        anchors.fill: parent
        spacing: 8
        clip: true

        Item { width: 1; height: parent.height }

        Item {
            width: 20
            height: parent.height

            Image {
                anchors.centerIn: parent
                width: parent.width
                height: root.height * 0.8
                fillMode: Image.PreserveAspectFit
                source: root.image
            }
        }

        Text {
            id: titleText
            height: parent.height
            width: implicitWidth + 8
            leftPadding: 4
            rightPadding: 4
            text: root.title
            font: Theme.headerFont
            color: Theme.headerTextColor
            renderType: Text.NativeRendering
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        Item {
            height: parent.height
            width: Math.max(0, root.width - x)
        }
    }
}
