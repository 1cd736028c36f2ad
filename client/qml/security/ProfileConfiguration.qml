import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "." as Screens
import "../lib" as Screens
import "../lib"

// The "Profile" tab: who is logged in, the forms that change the own name
// and password, and the way out. It also opens the login popup when a
// connect finds the server secured with nobody logged in.
Item {
    id: profile
    property var httpClient: HTTP_Client
    property string userNameStored: httpClient.currentUserName
    readonly property bool userLoggedIn: httpClient.currentUserName !== ""
    // A rename of the current user waits for the server's answer.
    property bool renameUser: false
    readonly property bool configChanged: userNameForm.configChanged() || passwordForm.configChanged()
    property alias userNameForm: userNameForm
    property alias passwordForm: passwordForm
    property alias nameBubble: nameBubble
    property alias passwordBubble: passwordBubble

    function closeForms() {
        userNameForm.resetForm()
        userNameForm.opened = false
        passwordForm.resetForm()
        passwordForm.opened = false
    }

    function logout() {
        serverContext.switchToMonitorMode()
        httpClient.logOut()
        closeForms()
        serverContext.disconnectFromCommandServer(true)
        serverContext.clientMode = PointcloudContext.MODE_AUTH_PENDING
        mainForm.launchAuthenticationPopup("LOGIN")
    }

    // A form opened by its "Change" comes into view.
    function openUserNameForm() {
        passwordForm.resetForm()
        passwordForm.opened = false
        userNameForm.opened = true
        reveal.reveal(userNameForm)
    }

    function openPasswordForm() {
        userNameForm.resetForm()
        userNameForm.opened = false
        passwordForm.opened = true
        reveal.reveal(passwordForm)
    }

    // The acting credentials of a rename are the stored name and the
    // password typed into the form, so the server checks who asks.
    function applyRename() {
        renameUser = true
        if (httpClient.renameUser(userNameStored, userNameForm.passwordInput.inputValue, userNameStored,
                                  userNameForm.newUserNameInput.inputValue))
            httpClient.sendHttpRequests()
    }

    function applyPasswordChange() {
        var newInput = passwordForm.newPasswordInput
        var confirmInput = passwordForm.confirmPasswordInput
        if (newInput.inputValue !== confirmInput.inputValue) {
            newInput.errorText = qsTr("Password does not match")
            newInput.errorInInput = true
            confirmInput.errorText = qsTr("Password does not match")
            confirmInput.errorInInput = true
            return
        }
        if (httpClient.setCredentials(userNameStored, passwordForm.passwordInput.inputValue, userNameStored,
                                      newInput.inputValue, httpClient.thisUserType)) {
            mainForm.setCredsCalled = true
            httpClient.sendHttpRequests()
        }
    }

    Connections {
        target: serverContext
        ignoreUnknownSignals: true
        function onRecievedSecuredState(secured) {
            if (secured && (serverContext.clientMode === PointcloudContext.MODE_AUTH_PENDING
                            || !profile.userLoggedIn)) {
                mainForm.launchAuthenticationPopup("LOGIN")
            } else if (!secured && profile.userLoggedIn) {
                profile.httpClient.logOut()
                profile.closeForms()
                serverContext.switchToMonitorMode()
            }
        }
        function onSwitchedToConfigMode() { profile.closeForms() }
    }

    Connections {
        target: mainForm
        ignoreUnknownSignals: true
        function onClearUserInfoOnUI() { profile.logout() }
    }

    Connections {
        target: profile.httpClient
        ignoreUnknownSignals: true
        function onUserExpired(userName) {
            if (userName === profile.userNameStored)
                profile.logout()
        }
        function onCredentialsSet(success) {
            if (!success || !mainForm.setCredsCalled || !passwordForm.opened || profile.userNameStored === "")
                return
            profile.httpClient.logIn(profile.userNameStored, passwordForm.newPasswordInput.inputValue)
            passwordBubble.show(qsTr("Sucessfully set new credentials"), false)
            nameBubble.visible = false
            passwordForm.resetForm()
            passwordForm.opened = false
            mainForm.setCredsCalled = false
        }
        function onLastRequestFailed(reason) {
            var text = qsTr("Could not complete the request:\n") + reason
            if (userNameForm.opened) {
                nameBubble.show(text, true)
                passwordBubble.visible = false
            } else if (passwordForm.opened) {
                passwordBubble.show(text, true)
                nameBubble.visible = false
                mainForm.setCredsCalled = false
            }
        }
        function onUserRenamed() {
            if (!profile.renameUser)
                return
            var newName = userNameForm.newUserNameInput.inputValue
            profile.httpClient.logIn(newName, userNameForm.passwordInput.inputValue)
            profile.httpClient.getSecured()
            profile.renameUser = false
            nameBubble.show(qsTr("Sucessfully set new user name"), false)
            passwordBubble.visible = false
            userNameForm.resetForm()
            userNameForm.opened = false
        }
    }

    // A message under a row that hides itself 8000 ms after it is shown.
    component MessageBubble: Rectangle {
        id: bubble
        property alias text: bubbleText.text
        property bool isError: false
        property alias hideTimer: hideTimer

        function show(message, error) {
            text = message
            isError = error
            visible = true
            hideTimer.restart()
        }

        visible: false
        width: parent ? parent.width : 0
        height: bubbleText.implicitHeight + 8
        radius: 3
        color: "#f4f4f4"

        Text {
            id: bubbleText
            objectName: "bubbleText"
            x: 6
            y: 4
            width: parent.width - 12
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            color: bubble.isError ? Theme.errorTextColor : Theme.darkBackgroundColor
        }

        Timer {
            id: hideTimer
            interval: 8000
            onTriggered: bubble.visible = false
        }
    }

    Flickable {
        objectName: "profileView"
        anchors.fill: parent
        anchors.margins: 10
        contentHeight: content.implicitHeight
        clip: true

        Column {
            id: content
            width: parent.width
            spacing: 10

            Text {
                objectName: "profileHeader"
                text: qsTr("Profile")
                font.bold: true
                font.pixelSize: 16
                color: Theme.textEditColor
            }

            Column {
                objectName: "profileBody"
                visible: profile.httpClient.securedConfirmed
                spacing: 6
                width: parent.width

                Text { text: qsTr("User Name"); font.bold: true; color: Theme.headerTextColor }
                Row {
                    spacing: 10
                    Text {
                        objectName: "currentUserText"
                        text: profile.userNameStored
                        anchors.verticalCenter: parent.verticalCenter
                        color: Theme.regularTextFontColor
                    }
                    Screens.QButton {
                        objectName: "changeNameButton"
                        width: 80
                        height: 26
                        text: qsTr("Change")
                        visible: profile.httpClient.thisUserType === "Admin"
                        enabled: profile.userLoggedIn
                        onClicked: profile.openUserNameForm()
                    }
                }
                MessageBubble { id: nameBubble; objectName: "nameBubble" }
                Screens.ChangeCredentials {
                    id: userNameForm
                    objectName: "userNameForm"
                    width: parent.width
                    changeUserName: true
                    onApplyChanges: profile.applyRename()
                    onCancelChanges: opened = false
                }

                Text { text: qsTr("Password"); font.bold: true; color: Theme.headerTextColor }
                Row {
                    spacing: 10
                    Text { text: "********"; anchors.verticalCenter: parent.verticalCenter; color: Theme.regularTextFontColor }
                    Screens.QButton {
                        objectName: "changePasswordButton"
                        width: 80
                        height: 26
                        text: qsTr("Change")
                        enabled: profile.userLoggedIn
                        onClicked: profile.openPasswordForm()
                    }
                }
                MessageBubble { id: passwordBubble; objectName: "passwordBubble" }
                Screens.ChangeCredentials {
                    id: passwordForm
                    objectName: "passwordForm"
                    width: parent.width
                    changePassword: true
                    userName: profile.userNameStored
                    onApplyChanges: profile.applyPasswordChange()
                    onCancelChanges: opened = false
                }

                Row {
                    spacing: 10
                    Text { text: qsTr("Logout"); anchors.verticalCenter: parent.verticalCenter; color: Theme.headerTextColor }
                    ImageButton {
                        objectName: "logoutButton"
                        width: 28
                        height: 28
                        round: true
                        noImplicitSizingByImage: true
                        enabled: profile.userLoggedIn
                        regularSrc: "qrc:/gui/images/logout_regular.svg"
                        hoverSrc: "qrc:/gui/images/logout_hover.svg"
                        activeSrc: "qrc:/gui/images/logout_active.svg"
                        tooltip: qsTr("Logout")
                        onClicked: profile.logout()
                    }
                }
            }
        }
    }

    RevealInView { id: reveal }
}
