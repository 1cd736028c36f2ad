import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Shapes 1.15

// A speech-bubble hint under the item it refers to; shown while visible.
Item {
    id: root

    property string messageText: ""
    property color textColor: "#000000"
    property color backgroundColor: "#ffffff"

    width: bubble.width
    height: bubble.height

    Popup {
        id: bubble
        visible: root.visible
        closePolicy: Popup.NoAutoClose
        padding: 0
        width: root.visible ? box.width : 0
        height: root.visible ? box.height + 10 : 0
        background: Item {}

        contentItem: Item {
            Shape {
                x: 10
                width: 10
                height: 10
                ShapePath {
                    strokeWidth: 0
                    strokeColor: "transparent"
                    fillColor: root.backgroundColor
                    startX: 30; startY: 10
                    PathLine { x: 20; y: 0 }
                    PathLine { x: 10; y: 10 }
                    PathLine { x: 30; y: 10 }
                }
            }

            Rectangle {
                id: box
                y: 10
                width: label.implicitWidth + 20
                height: label.implicitHeight + 20
                radius: 5
                color: root.backgroundColor

                Text {
                    id: label
                    anchors.centerIn: parent
                    padding: 10
                    text: root.messageText
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: root.textColor
                }
            }
        }
    }
}
