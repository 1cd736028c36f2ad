import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../rules"

// A titled text field with a red error bubble under it. While the field has
// focus and its text does not yet meet the rules of its kind, the
// complexity-rules bubble stands beside it, so the operator sees the rules
// before the server refuses a name or password; once the text meets them
// the bubble goes and leaves the screen to what follows.
Column {
    id: root

    property alias inputValue: field.text
    property string title
    property bool errorInInput: false
    property string errorText
    property bool isPassword: false
    property bool showPassword: false
    // The user name a password must not contain.
    property string excludedName
    property alias field: field
    property alias rulesBubble: rulesBubble
    readonly property bool meetsRules: isPassword
        ? CredentialRules.passwordMeetsRules(field.text, excludedName)
        : CredentialRules.userNameMeetsRules(field.text)
    readonly property bool rulesWanted: field.activeFocus && !meetsRules

    spacing: 4

    onRulesWantedChanged: rulesWanted ? rulesBubble.open() : rulesBubble.close()

    // A form that closes takes its field's focus and the rules along (the
    // "Create User" form closes when its user is added).
    onVisibleChanged: {
        if (!visible) {
            field.focus = false
            rulesBubble.close()
        }
    }

    Text {
        objectName: "inputTitle"
        text: root.title
        textFormat: Text.PlainText
        color: Theme.regularTextFontColor
        font.pixelSize: Theme.smallSize
    }

    TextField {
        id: field
        objectName: "inputField"
        width: root.width
        selectByMouse: true
        echoMode: root.isPassword && !root.showPassword ? TextInput.Password : TextInput.Normal
        rightPadding: root.isPassword ? height : padding
        onTextEdited: root.errorInInput = false

        Button {
            objectName: "showPasswordToggle"
            visible: root.isPassword
            anchors.right: parent.right
            height: parent.height
            width: height
            flat: true
            focusPolicy: Qt.NoFocus
            text: root.showPassword ? "\u25C9" : "\u25CB"
            onClicked: root.showPassword = !root.showPassword
        }
    }

    ErrorBubble {
        visible: root.errorInInput
        width: root.width
        text: root.errorText
    }

    QComplexityRulesPopup {
        id: rulesBubble
        objectName: "rulesBubble"
        kind: root.isPassword ? "password" : "username"
        field: field
    }
}
