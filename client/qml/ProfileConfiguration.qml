import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "Theme" 1.0

// The "Profile" tab: who is logged in, and the way out. It also opens the
// login popup when a connect finds the server secured with nobody logged in.
Item {
    id: profile
    property var httpClient: HTTP_Client
    property string userNameStored: httpClient.currentUserName
    readonly property bool userLoggedIn: httpClient.currentUserName !== ""

    // The change forms come with the user and password screens; closing
    // them is a step of every way out already.
    function closeForms() {}

    function logout() {
        serverContext.switchToMonitorMode()
        httpClient.logOut()
        closeForms()
        serverContext.disconnectFromCommandServer(true)
        serverContext.clientMode = PointcloudContext.MODE_AUTH_PENDING
        mainForm.launchAuthenticationPopup("LOGIN")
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
    }

    Column {
        anchors.fill: parent
        anchors.margins: 10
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
            Text {
                objectName: "currentUserText"
                text: profile.userNameStored
                color: Theme.regularTextFontColor
            }
            Text { text: qsTr("Password"); font.bold: true; color: Theme.headerTextColor }
            Text { text: "********"; color: Theme.regularTextFontColor }
            Row {
                spacing: 10
                Text {
                    text: qsTr("Logout")
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.headerTextColor
                }
                Button {
                    objectName: "logoutButton"
                    text: "\u23FB"
                    enabled: profile.userLoggedIn
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Logout")
                    onClicked: profile.logout()
                }
            }
        }
    }
}
