import QtQuick 2.15
import "../Theme" 1.0
import "RuleLogic.js" as RuleLogic

// The note beside a rule name that another rule already has.
Rectangle {
    property string name: ""
    readonly property alias text: message.text

    // Within the row it explains, which lies within the window.
    width: parent ? Math.min(260, parent.width - x - 4) : 260
    height: message.implicitHeight + 12
    radius: 3
    color: Theme.textEditBackgroundColor
    border.color: Theme.errorTextColor
    z: 10

    Image {
        id: icon
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        source: "qrc:/gui/images/rules/zone-editing-duplicate-zone-name-error.svg"
        sourceSize: Qt.size(16, 16)
    }
    Text {
        id: message
        objectName: "duplicateText"
        anchors.left: icon.right
        anchors.leftMargin: 6
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        wrapMode: Text.Wrap
        textFormat: Text.RichText
        text: RuleLogic.duplicateNameText(parent.name)
        color: Theme.textEditingColor
        font.pixelSize: Theme.regularSize
    }
}
