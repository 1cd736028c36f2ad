import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// The client's modal message dialog with one or two buttons; a button
// emits its signal and then closes the dialog.
Popup {
    id: root

    property string title
    property string text
    property string button1Caption: ""
    property string button2Caption: ""

    signal button1Clicked()
    signal button2Clicked()

    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    width: 392
    height: 161

    background: Rectangle {
        color: Theme.tabLayoutColor
        border.color: Theme.regularBorderColor
        border.width: 1
        radius: Theme.buttonRadius
    }

    contentItem: Item {
        Rectangle {
            id: header
            width: parent.width
            height: 30
            color: Theme.lightBackgroundColor
            radius: Theme.buttonRadius

            // Squares off the lower corners: only the top is rounded.
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.radius
                color: parent.color
            }

            Text {
                objectName: "titleText"
                anchors.fill: parent
                anchors.leftMargin: 11
                anchors.topMargin: 7
                anchors.bottomMargin: 5
                text: root.title
                color: Theme.recordDisabledColor
                font: Theme.textFont
            }
        }

        Text {
            id: message
            objectName: "messageText"
            anchors.top: header.bottom
            anchors.topMargin: 19
            anchors.left: parent.left
            anchors.leftMargin: 27
            anchors.right: parent.right
            anchors.rightMargin: 20
            text: root.text
            wrapMode: Text.WordWrap
            textFormat: Text.RichText
            font.family: "Arial"
            font.pixelSize: Theme.mediumSize
            color: Theme.recordDisabledColor
        }

        Button {
            id: button2
            objectName: "button2"
            width: 85
            height: 27
            anchors.right: parent.right
            anchors.rightMargin: 25
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 25
            visible: root.button2Caption !== ""
            hoverEnabled: true
            background: Rectangle {
                radius: 3
                border.width: 1
                border.color: Theme.buttonBorderColor
                color: button2.hovered ? Theme.buttonHoverBorderColor : Theme.tabLayoutColor
            }
            contentItem: Text {
                text: root.button2Caption
                font.family: Theme.textFont.family
                font.pixelSize: 12
                color: button2.hovered ? Theme.buttonHoverTextColor : Theme.mainFontColor
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: {
                root.button2Clicked()
                root.close()
            }
        }

        Button {
            id: button1
            objectName: "button1"
            width: 85
            height: 27
            anchors.right: button2.visible ? button2.left : parent.right
            anchors.rightMargin: button2.visible ? 6 : 25
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 25
            hoverEnabled: true
            background: Rectangle {
                radius: 3
                border.width: 1
                border.color: Theme.buttonBorderColor
                color: button1.hovered ? Theme.buttonHoverBorderColor : Theme.tabLayoutColor
            }
            contentItem: Text {
                text: root.button1Caption
                font.family: Theme.textFont.family
                font.pixelSize: 12
                color: button1.hovered ? Theme.buttonHoverTextColor : Theme.mainFontColor
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: {
                root.button1Clicked()
                root.close()
            }
        }
    }
}
