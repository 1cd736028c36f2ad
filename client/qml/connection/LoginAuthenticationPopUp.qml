import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "../rules"

// The login popup: signs the operator in ("LOGIN"), verifies an
// administrator before the server is secured or unsecured ("SET_SECURED",
// "SET_UNSECURED"), and sets up the first administrator of a server that has
// none ("SET_USER_PWD_PHASE2"). The main form positions it and sets mode and
// visible.
Popup {
    id: loginPopup
    property var httpClient: HTTP_Client
    property real posX: 0
    property real posY: 0
    property string mode: ""
    property bool requestSent: false
    property alias userID: userField.text
    property alias userPassword: passwordField.text
    readonly property bool inSetup: mode === "SET_USER_PWD_PHASE2"
    readonly property string errorLineText: !httpClient.enabled
        ? qsTr("This user account is disabled")
        : (!httpClient.loggedIn ? qsTr("The ID or password is incorrect") : qsTr("No user created?"))

    x: posX
    y: posY
    width: 360
    // As high as the face shown: no empty band under its button.
    height: (inSetup ? setupFaceColumn.implicitHeight : signInFace.implicitHeight)
            + topPadding + bottomPadding
    padding: 16
    modal: true
    closePolicy: Popup.NoAutoClose

    // Dark as the client's other popups.
    background: Rectangle {
        color: Theme.tabContentBackground
        border.color: Theme.buttonBorderColor
        radius: 4
    }

    // The rules bubbles go with the popup.
    onClosed: {
        userRules.close()
        passwordRules.close()
    }

    onOpened: {
        passwordField.showPassword = false
        newPasswordField.showPassword = false
        confirmField.showPassword = false
        errorLine.visible = false
    }

    function signIn() {
        if (mode === "LOGIN") {
            httpClient.logIn(userField.text, passwordField.text)
        } else if (mode === "SET_SECURED" || mode === "SET_UNSECURED") {
            httpClient.setSecured(userField.text, passwordField.text, mode === "SET_SECURED")
            httpClient.sendHttpRequests()
        }
        // Kept in "SET_SECURED" for the login that follows.
        if (mode !== "SET_SECURED")
            passwordField.text = ""
        passwordField.showPassword = false
        requestSent = true
    }

    // Why this attempt was refused, as the client saw it then: a later reply (the
    // question whether the server is still secured, asked while the popup waits)
    // changes the client's login state but not the reason given.
    function showRefusal() {
        errorLine.text = errorLineText
        errorLine.visible = true
    }

    function setUp() {
        if (newPasswordField.text !== confirmField.text) {
            setupError.text = qsTr("Passwords do not match")
            setupError.visible = true
            return
        }
        if (httpClient.setCredentials(userField.text, passwordField.text, newUserField.text,
                                      newPasswordField.text, "Admin"))
            httpClient.sendHttpRequests()
        requestSent = true
    }

    function clearSetupFields() {
        newUserField.text = ""
        newPasswordField.text = ""
        confirmField.text = ""
        setupError.visible = false
    }

    function closeButtonClicked() {
        close()
        if (mode === "LOGIN")
            serverContext.clientMode = PointcloudContext.MODE_AUTH_PENDING
        else
            httpClient.getSecured()
    }

    Connections {
        target: loginPopup.httpClient
        ignoreUnknownSignals: true
        function onSetSecuredSuccessful(success) {
            if (loginPopup.mode === "SET_UNSECURED") {
                loginPopup.close()
                loginPopup.httpClient.getSecured()
            } else if (!loginPopup.httpClient.userPresent) {
                loginPopup.clearSetupFields()
                loginPopup.mode = "SET_USER_PWD_PHASE2"
            } else if (loginPopup.mode === "SET_SECURED") {
                loginPopup.httpClient.logIn(userField.text, passwordField.text)
                passwordField.text = ""
                loginPopup.close()
            } else {
                loginPopup.close()
            }
            loginPopup.requestSent = false
        }
        // The server is no longer secured (it came back without security):
        // there is nothing to log in to, and the client connects.
        function onSecuredState(secured) {
            if (!secured && loginPopup.mode === "LOGIN") {
                loginPopup.requestSent = false
                loginPopup.close()
            }
        }
        function onSecurityTokenUpdate(token) {
            loginPopup.close()
            loginPopup.httpClient.getSecured()
        }
        function onCredentialsSet(success) {
            if (!loginPopup.inSetup)
                return
            if (success) {
                loginPopup.httpClient.setSecured(userField.text, passwordField.text, true)
                loginPopup.httpClient.sendHttpRequests()
                if (loginPopup.httpClient.currentUserName === "" && newUserField.text !== ""
                        && newPasswordField.text !== "")
                    loginPopup.httpClient.logIn(newUserField.text, newPasswordField.text)
                loginPopup.httpClient.getSecured()
                loginPopup.mode = ""
                const name = newUserField.text
                userField.text = ""
                passwordField.text = ""
                userField.text = name
                loginPopup.clearSetupFields()
                loginPopup.close()
            } else if (setupFaceColumn.visible) {
                setupError.text = qsTr("User Name Authentication Failed")
                setupError.visible = true
            } else if (signInFace.visible && loginPopup.requestSent) {
                loginPopup.showRefusal()
            }
            loginPopup.requestSent = false
        }
        function onLastRequestFailed(reason) {
            if (signInFace.visible && loginPopup.requestSent) {
                loginPopup.showRefusal()
            } else if (setupFaceColumn.visible) {
                setupError.text = reason
                setupError.visible = true
            }
            loginPopup.requestSent = false
        }
    }

    component PasswordField: TextField {
        property bool showPassword: false
        echoMode: showPassword ? TextInput.Normal : TextInput.Password
        width: parent.width
        Button {
            anchors.right: parent.right
            height: parent.height
            width: height
            flat: true
            focusPolicy: Qt.NoFocus
            text: parent.showPassword ? "\u25C9" : "\u25CB"
            onClicked: parent.showPassword = !parent.showPassword
        }
    }

    ImageButton {
        objectName: "closeButton"
        anchors.right: parent.right
        width: 24
        height: 24
        noImplicitSizingByImage: true
        enabled: !loginPopup.inSetup
        regularSrc: "qrc:/gui/images/IconClose_Regular.svg"
        hoverSrc: "qrc:/gui/images/IconClose_Hover.svg"
        activeSrc: "qrc:/gui/images/IconClose_Pressed.svg"
        tooltip: qsTr("Close")
        onClicked: loginPopup.closeButtonClicked()
        z: 1
    }

    MouseArea {
        // Dragging moves the popup.
        anchors.fill: parent
        property point start
        onPressed: start = Qt.point(mouse.x, mouse.y)
        onPositionChanged: {
            loginPopup.posX += mouse.x - start.x
            loginPopup.posY += mouse.y - start.y
        }
    }

    Column {
        id: signInFace
        objectName: "signInFace"
        visible: !loginPopup.inSetup
        anchors.fill: parent
        spacing: 6

        Text {
            objectName: "title"
            text: loginPopup.mode === "LOGIN" ? qsTr("Login") : qsTr("Admin Verification")
            font.bold: true
            font.pixelSize: 18
            color: Theme.headerTextColor
        }
        Text { objectName: "serverName"; text: serverContext.serverName; color: Theme.regularTextFontColor }
        Text {
            objectName: "adminHint"
            visible: loginPopup.mode === "SET_SECURED" || loginPopup.mode === "SET_UNSECURED"
            text: qsTr("Sign in with admin credential to Secure / Unsecure the system")
            wrapMode: Text.WordWrap
            width: parent.width
            color: Theme.regularTextFontColor
        }
        Text { text: qsTr("User Name"); color: Theme.regularTextFontColor }
        TextField {
            id: userField
            objectName: "userField"
            width: parent.width
            onTextEdited: errorLine.visible = false
            Keys.onReturnPressed: loginPopup.signIn()
            Keys.onEnterPressed: loginPopup.signIn()
        }
        Text { text: qsTr("Password"); color: Theme.regularTextFontColor }
        PasswordField {
            id: passwordField
            objectName: "passwordField"
            onTextEdited: errorLine.visible = false
            Keys.onReturnPressed: loginPopup.signIn()
            Keys.onEnterPressed: loginPopup.signIn()
        }
        Text {
            objectName: "forgotPassword"
            visible: loginPopup.mode === "LOGIN"
            text: qsTr("Forgot Password?")
            color: Theme.selectedTextFontColor
            readonly property string tip: qsTr("<p>Forgot Password?<br/><b>Admin:</b> Reset it on Server.<br/><b>Other Users:</b> Please contact admin.</p>")
            MouseArea { id: forgotArea; anchors.fill: parent; hoverEnabled: true }
            ToolTip.visible: forgotArea.containsMouse
            ToolTip.text: tip
        }
        Text {
            id: errorLine
            objectName: "errorLine"
            visible: false
            color: Theme.errorTextColor
        }
        QButton {
            objectName: "signInButton"
            width: 120
            height: 30
            text: loginPopup.mode === "SET_UNSECURED" ? qsTr("UNSECURE")
                  : (loginPopup.mode === "SET_SECURED" ? qsTr("SET SECURED") : qsTr("Login"))
            onClicked: loginPopup.signIn()
        }
    }

    Column {
        id: setupFaceColumn
        objectName: "setupFace"
        visible: loginPopup.inSetup
        anchors.fill: parent
        spacing: 6

        Text {
            text: qsTr("Setup Admin Account")
            font.bold: true
            font.pixelSize: 18
            color: Theme.headerTextColor
        }
        Text { text: qsTr("User Name"); color: Theme.regularTextFontColor }
        TextField {
            id: newUserField
            objectName: "newUserField"
            width: parent.width
            onTextEdited: setupError.visible = false
            onActiveFocusChanged: loginPopup.showRules(userRules, activeFocus)
            Keys.onReturnPressed: loginPopup.setUp()
            Keys.onEnterPressed: loginPopup.setUp()
        }
        Text { text: qsTr("Password"); color: Theme.regularTextFontColor }
        PasswordField {
            id: newPasswordField
            objectName: "newPasswordField"
            onTextEdited: setupError.visible = false
            onActiveFocusChanged: loginPopup.showRules(passwordRules, activeFocus)
            Keys.onReturnPressed: loginPopup.setUp()
            Keys.onEnterPressed: loginPopup.setUp()
        }
        Text { text: qsTr("Confirm Password"); color: Theme.regularTextFontColor }
        PasswordField {
            id: confirmField
            objectName: "confirmField"
            onTextEdited: setupError.visible = false
            Keys.onReturnPressed: loginPopup.setUp()
            Keys.onEnterPressed: loginPopup.setUp()
        }
        Text { id: setupError; objectName: "setupError"; visible: false; color: Theme.errorTextColor }
        QButton {
            objectName: "createButton"
            width: 120
            height: 30
            text: qsTr("CREATE")
            enabled: newUserField.text !== "" && newPasswordField.text !== "" && confirmField.text !== ""
            onClicked: loginPopup.setUp()
        }
    }

    function showRules(bubble, show) {
        if (show) {
            bubble.open()
            rulesTimer.bubble = bubble
            rulesTimer.restart()
        } else {
            bubble.close()
        }
    }

    Timer {
        id: rulesTimer
        property var bubble: null
        interval: 5000
        onTriggered: if (bubble) bubble.close()
    }

    QComplexityRulesPopup { id: userRules; objectName: "userRules"; kind: "username"; x: loginPopup.width }
    QComplexityRulesPopup { id: passwordRules; objectName: "passwordRules"; kind: "password"; x: loginPopup.width }
}
