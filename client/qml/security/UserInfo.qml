import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "../lib" as Screens
import "../rules" as Screens

// One user of the security section's list: name, enabled state and role,
// edited in place, and a password reset. The section applies the row with
// `apply` when "APPLY ALL" runs.
Column {
    id: root

    readonly property int kBitName: 0
    readonly property int kBitEnabled: 1
    readonly property int kBitRole: 2
    readonly property int kBitPassword: 3

    property var httpClient
    // The user as the server listed it.
    property string modelName
    property int modelType: -1
    property bool modelEnabled: false

    property int editBits: 0
    // The last rename or password reset passed the credential rules.
    property bool validInput: true
    property bool expanded: false
    property bool resettingPassword: false
    readonly property bool userInfoEdited: (editBits !== 0 && nameField.text !== "")
                                           || (resettingPassword && passwordInput.inputValue !== "")
    property alias nameField: nameField
    property alias nameRules: nameRules
    property alias enableSwitch: enableSwitch
    property alias roleBox: roleBox
    property alias passwordInput: passwordInput
    property alias deleteButton: deleteButton
    property alias resetPasswordButton: resetPasswordButton

    // The reason the client gave for the last refusal while this row applies.
    property string refusal
    // Why the name in the field was not sent: it stands at the field until
    // the name is edited. nameTaken: because a user held it, which a fresh
    // list may tell otherwise.
    property string nameRefusal
    property bool nameTaken: false
    property alias nameBubble: nameBubble

    spacing: 4

    function setBit(bit, on) {
        editBits = on ? (editBits | (1 << bit)) : (editBits & ~(1 << bit))
    }

    function roleText() {
        return roleBox.currentIndex === 1 ? "Editor" : "Viewer"
    }

    function cancelPasswordReset() {
        resettingPassword = false
        passwordInput.inputValue = ""
        passwordInput.errorInInput = false
        setBit(kBitPassword, false)
    }

    function deleteUser() {
        // Queued together, so the deletion and the fresh list share a request.
        httpClient.deleteCredentials(modelName)
        httpClient.listUsers()
    }

    // Queues this row's commands; the section sends them. names: the user
    // names the server will hold when it reaches this row's commands (it
    // applies them in the order they are queued), kept up to date here.
    function apply(names) {
        // The server knows the user by the new name once the rename is done:
        // the row's later commands name it so.
        var name = modelName
        if (nameField.text !== modelName) {
            if (names.indexOf(nameField.text) >= 0) {
                // The server would refuse the rename and then apply the
                // row's other changes to the user who holds the name.
                validInput = false
                refuseName(qsTr("User with username: ") + nameField.text + qsTr(" already exists."), true)
            } else if (httpClient.renameUser(modelName, nameField.text)) {
                setBit(kBitName, false)
                nameRefusal = ""
                validInput = true
                name = nameField.text
                var held = names.indexOf(modelName)
                if (held >= 0)
                    names.splice(held, 1)
                names.push(name)
            } else {
                validInput = false
                refuseName(qsTr("Entered username: ") + nameField.text + qsTr(" not following the rule."),
                           false)
            }
        }
        if (validInput && enableSwitch.checked !== modelEnabled) {
            httpClient.enableUser(name, enableSwitch.checked)
            setBit(kBitEnabled, false)
        }
        if (validInput && userInfoEdited) {
            // A refused password must not pass for an applied row: the
            // section then asks for a fresh list and the operator is told.
            refusal = ""
            if (!httpClient.setCredentials(name, resettingPassword ? passwordInput.inputValue : "",
                                           roleText())) {
                validInput = false
                serverContext.addLogMessage(qsTr("Set Credentials Failed"), refusal, 1)
            }
        }
        if (validInput)
            editBits = 0
    }

    function refuseName(reason, taken) {
        nameRefusal = reason
        nameTaken = taken
        serverContext.addLogMessage(qsTr("Rename User Failed"), reason, 1)
    }

    // The row's edits that were not sent, for the row that a fresh list
    // makes anew for the same user.
    function heldEdits() {
        return {
            "bits": editBits, "name": nameField.text, "enabled": enableSwitch.checked,
            "role": roleBox.currentIndex, "resetting": resettingPassword,
            "password": passwordInput.inputValue, "refusal": nameRefusal, "taken": nameTaken
        }
    }

    // Takes the edits of the row this one replaces, each against the user as
    // the fresh list has it: an edit the server's value now matches is no
    // edit any more. A name refused as held by a user stays refused while
    // the list still holds it. names: every user name the list holds.
    function takeEdits(held, names) {
        expanded = true
        if (held.bits & (1 << kBitName)) {
            nameField.text = held.name
            setBit(kBitName, held.name !== modelName)
            if (!held.taken || names.indexOf(held.name) >= 0) {
                nameRefusal = held.refusal
                nameTaken = held.taken
            }
        }
        if (held.bits & (1 << kBitEnabled)) {
            enableSwitch.checked = held.enabled
            setBit(kBitEnabled, held.enabled !== modelEnabled)
        }
        if (held.bits & (1 << kBitRole)) {
            roleBox.currentIndex = held.role
            setBit(kBitRole, held.role !== modelType)
        }
        if (held.resetting) {
            resettingPassword = true
            passwordInput.inputValue = held.password
            setBit(kBitPassword, held.password !== "")
        }
    }

    Connections {
        target: root.httpClient
        ignoreUnknownSignals: true
        function onLastRequestFailed(reason) { root.refusal = reason }
    }

    Connections {
        target: passwordInput.field
        function onTextEdited() { root.setBit(root.kBitPassword, passwordInput.inputValue !== "") }
    }

    Rectangle {
        width: root.width
        height: 40
        color: Theme.darkBackgroundColor

        Row {
            id: headerRow
            x: 8
            height: parent.height
            spacing: 8

            OpenCloseButton {
                objectName: "userExpandButton"
                anchors.verticalCenter: parent.verticalCenter
                checked: root.expanded
                tooltip: root.expanded ? qsTr("Collapse User") : qsTr("Expand User")
                onClicked: {
                    checked = Qt.binding(function() { return root.expanded })
                    root.expanded = !root.expanded
                }
            }
            TextField {
                id: nameField
                objectName: "userNameField"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(120, root.width - 200)
                text: root.modelName
                enabled: root.expanded
                selectByMouse: true
                // Read-only while collapsed: the name stands on the row itself,
                // light on dark; an open row edits it in a light field.
                color: enabled ? Theme.textEditingColor : Theme.regularTextFontColor
                background: Rectangle {
                    color: nameField.enabled ? Theme.textEditBackgroundColor : "transparent"
                    radius: 3
                }
                // A long name shows from its start, not scrolled to its end.
                onTextChanged: if (!activeFocus) cursorPosition = 0
                onTextEdited: {
                    root.setBit(root.kBitName, text !== root.modelName)
                    root.nameRefusal = ""
                }
                onEditingFinished: {
                    focus = false
                    cursorPosition = 0
                }
                // The rules stand beside the name until it meets them.
                readonly property bool rulesWanted: activeFocus && !CredentialRules.userNameMeetsRules(text)
                onRulesWantedChanged: rulesWanted ? nameRules.open() : nameRules.close()

                Screens.QComplexityRulesPopup {
                    id: nameRules
                    kind: "username"
                }
            }
            Switch {
                id: enableSwitch
                objectName: "enableSwitch"
                anchors.verticalCenter: parent.verticalCenter
                checked: root.modelEnabled
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: checked ? qsTr("Enable User") : qsTr("Disable User")
                onToggled: root.setBit(root.kBitEnabled, checked !== root.modelEnabled)
            }
            ImageButton {
                id: deleteButton
                objectName: "deleteUserButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                regularSrc: "qrc:/gui/images/delete_regular.svg"
                hoverSrc: "qrc:/gui/images/delete.svg"
                activeSrc: "qrc:/gui/images/deleteActive.svg"
                noImplicitSizingByImage: true
                tooltip: qsTr("Delete User")
                onClicked: root.deleteUser()
            }
        }
    }

    // Under the name, also on a collapsed row: the name it shows was not
    // applied. It reaches to the row's end, so that a narrow field does not
    // make it tall.
    Screens.ErrorBubble {
        id: nameBubble
        objectName: "nameBubble"
        x: headerRow.x + nameField.x
        width: Math.max(nameField.width, root.width - x - 8)
        text: root.nameRefusal
    }

    Column {
        visible: root.expanded
        x: 30
        width: root.width - 40
        spacing: 6

        Text { text: qsTr("Select Role"); color: Theme.regularTextFontColor }
        Screens.QComboBox {
            id: roleBox
            objectName: "roleBox"
            width: 140
            model: [qsTr("Viewer"), qsTr("Editor")]
            currentIndex: root.modelType
            onActivated: root.setBit(root.kBitRole, currentIndex !== root.modelType)
        }
        Screens.QButton {
            id: resetPasswordButton
            objectName: "resetPasswordButton"
            visible: !root.resettingPassword
            width: 140
            height: 28
            text: qsTr("Reset Password")
            onClicked: root.resettingPassword = true
        }
        Row {
            visible: root.resettingPassword
            spacing: 6
            Screens.QTextInputControl {
                id: passwordInput
                objectName: "newPasswordInput"
                width: 200
                title: qsTr("New Password")
                isPassword: true
                excludedName: nameField.text
            }
            ImageButton {
                objectName: "cancelPasswordButton"
                width: 20
                height: 20
                regularSrc: "qrc:/gui/images/IconClose_Regular.svg"
                hoverSrc: "qrc:/gui/images/IconClose_Hover.svg"
                activeSrc: "qrc:/gui/images/IconClose_Pressed.svg"
                noImplicitSizingByImage: true
                tooltip: qsTr("Cancel Password Change")
                onClicked: root.cancelPasswordReset()
            }
        }
    }
}
