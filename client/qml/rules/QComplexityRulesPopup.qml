import QtQuick 2.15
import QtQuick.Controls 2.15

// The bubble stating the rules a new user name or password must meet. It
// never closes by itself: its owner shows and hides it.
Popup {
    id: rulesPopup
    // "username" or "password".
    property string kind: "username"
    readonly property bool isPassword: kind === "password"
    readonly property string titleText: isPassword ? qsTr("Password must have")
                                                   : qsTr("User name must have")
    readonly property var rules: isPassword
        ? [qsTr("Must have length at least \n8 characters"),
           qsTr("Must have no spaces."),
           qsTr("Must contain at least \n1 uppercase, 1 lowercase, \n1 number and 1 special \ncharacter."),
           qsTr("Must not contain username.")]
        : [qsTr("Must have length at least \n6 characters."),
           qsTr("Must have no spaces."),
           qsTr("May contain alphanumeric \nand special characters.")]

    // The field the bubble explains. It opens beside it, on its right where
    // the window has room and else on its left: a settings panel stands at
    // the window's right edge, where the window would cut the bubble off.
    property Item field: parent

    function placeBesideField() {
        if (!field || !parent)
            return
        var gap = 8
        var origin = field.mapToItem(parent, 0, 0)
        var scene = field
        while (scene.parent)
            scene = scene.parent
        var rightEnd = field.mapToItem(null, field.width + gap + implicitWidth, 0).x
        x = rightEnd <= scene.width ? origin.x + field.width + gap : origin.x - implicitWidth - gap
        y = origin.y
    }

    onAboutToShow: placeBesideField()
    closePolicy: Popup.NoAutoClose
    padding: 8
    background: Rectangle { color: "#f4f4f4"; border.color: "#808080"; radius: 4 }

    contentItem: Column {
        spacing: 4
        Text { objectName: "rulesTitle"; text: rulesPopup.titleText; font.bold: true }
        Repeater {
            model: rulesPopup.rules
            Text { objectName: "rule" + index; text: "\u2022 " + modelData }
        }
    }
}
