import QtQuick 2.15
import "../Theme" 1.0

// A red bubble that stands under a field and tells why what the operator
// entered there was refused. It takes its place in the layout, so it covers
// nothing that follows; it is shown while there is something to tell.
Rectangle {
    id: root

    property alias text: errorLabel.text

    objectName: "errorBubble"
    visible: text !== ""
    height: errorLabel.implicitHeight + 8
    radius: 3
    color: Theme.errorTextColor

    Text {
        id: errorLabel
        objectName: "errorLabel"
        x: 6
        y: 4
        width: parent.width - 12
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: "white"
    }
}
