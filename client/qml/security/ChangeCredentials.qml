import QtQuick 2.15
import "../lib" as Screens

// The form that changes the current user's name (`changeUserName`) or
// password (`changePassword`). The owner acts on `applyChanges`; the form
// only collects and clears its fields.
Column {
    id: root

    property bool changeUserName: false
    property bool changePassword: false
    // Open or closed by its owner; a closed form counts as unchanged even
    // while the page around it is out of sight.
    property bool opened: false
    // The user whose password changes: a new password must not contain the
    // name.
    property string userName
    property alias passwordInput: passwordInput
    property alias newUserNameInput: newUserNameInput
    property alias newPasswordInput: newPasswordInput
    property alias confirmPasswordInput: confirmPasswordInput

    signal applyChanges()
    signal cancelChanges()

    spacing: 6
    visible: opened

    function resetForm() {
        var inputs = [passwordInput, newUserNameInput, newPasswordInput, confirmPasswordInput]
        for (var i = 0; i < inputs.length; ++i) {
            inputs[i].inputValue = ""
            inputs[i].errorInInput = false
            inputs[i].showPassword = false
        }
    }

    // Whether the open form has every field it asks for filled.
    function configChanged() {
        if (!opened)
            return false
        if (changeUserName)
            return passwordInput.inputValue !== "" && newUserNameInput.inputValue !== ""
        if (changePassword)
            return passwordInput.inputValue !== "" && newPasswordInput.inputValue !== ""
                   && confirmPasswordInput.inputValue !== ""
        return false
    }

    Screens.QTextInputControl {
        id: passwordInput
        objectName: "passwordInput"
        width: root.width
        title: root.changeUserName ? qsTr("Password") : qsTr("Old Password")
        isPassword: true
    }
    Screens.QTextInputControl {
        id: newUserNameInput
        objectName: "newUserNameInput"
        width: root.width
        visible: root.changeUserName
        title: qsTr("New User Name")
    }
    Screens.QTextInputControl {
        id: newPasswordInput
        objectName: "newPasswordInput"
        width: root.width
        visible: root.changePassword
        excludedName: root.userName
        title: qsTr("New Password")
        isPassword: true
    }
    Screens.QTextInputControl {
        id: confirmPasswordInput
        objectName: "confirmPasswordInput"
        width: root.width
        visible: root.changePassword
        excludedName: root.userName
        title: qsTr("Confirm Password")
        isPassword: true
    }

    Row {
        spacing: 10
        Screens.QButton {
            objectName: "cancelButton"
            width: 90
            height: 28
            text: qsTr("Cancel")
            onClicked: {
                root.cancelChanges()
                root.resetForm()
            }
        }
        Screens.QButton {
            objectName: "applyButton"
            width: 90
            height: 28
            text: qsTr("Apply")
            onClicked: root.applyChanges()
        }
    }
}
