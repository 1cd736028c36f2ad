import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/connection"
import "qrc:/gui/qml/rules"
import "qrc:/gui/qml/security"

// The login popup, the complexity-rules bubble and the profile page, driven
// through stand-ins of the HTTP client, the server context and the main
// form, which all record into one journal so that the order shows.
TestCase {
    id: testCase
    name: "LoginScreens"
    when: windowShown
    visible: true
    width: 800
    height: 700

    ServerContextStandIn { id: serverContext; serverName: "lidar-site" }
    HttpClientStandIn { id: httpStandIn }
    MainFormStandIn { id: mainForm }

    Component { id: popupComponent; LoginAuthenticationPopUp { httpClient: httpStandIn } }
    Component { id: rulesComponent; QComplexityRulesPopup {} }
    Component { id: profileComponent; ProfileConfiguration { width: 300; height: 400; httpClient: httpStandIn } }

    property var journal: []

    function findChild(item, objectName) {
        var children = item.children !== undefined ? item.children : []
        for (var i = 0; i < children.length; ++i) {
            var child = children[i]
            if (child.objectName === objectName)
                return child
            var found = findChild(child, objectName)
            if (found)
                return found
        }
        if (item.contentItem !== undefined && item.contentItem !== null && item.contentItem !== item)
            return findChild(item.contentItem, objectName)
        return null
    }

    function init() {
        journal = []
        httpStandIn.calls = journal
        serverContext.calls = journal
        mainForm.calls = journal
        httpStandIn.enabled = true
        httpStandIn.loggedIn = false
        httpStandIn.userPresent = true
        httpStandIn.credentialsAccepted = true
        httpStandIn.currentUserName = ""
        httpStandIn.securedConfirmed = false
        serverContext.clientMode = 0
        journal.length = 0
    }

    function openPopup(mode) {
        var popup = createTemporaryObject(popupComponent, testCase)
        popup.mode = mode
        popup.visible = true
        tryCompare(popup, "opened", true)
        return popup
    }

    function field(popup, name) { return findChild(popup.contentItem, name) }

    function fillSignIn(popup, user, pwd) {
        field(popup, "userField").text = user
        field(popup, "passwordField").text = pwd
    }

    function test_modes_data() {
        return [
            { tag: "token in LOGIN", mode: "LOGIN", present: true,
              event: function () { httpStandIn.securityTokenUpdate("ab") },
              to: "LOGIN", open: false, calls: ["getSecured()"] },
            { tag: "unsecured", mode: "SET_UNSECURED", present: true,
              event: function () { httpStandIn.setSecuredSuccessful(true) },
              to: "SET_UNSECURED", open: false, calls: ["getSecured()"] },
            { tag: "secured, no user yet", mode: "SET_SECURED", present: false,
              event: function () { httpStandIn.setSecuredSuccessful(true) },
              to: "SET_USER_PWD_PHASE2", open: true, calls: [] },
            { tag: "secured, users present", mode: "SET_SECURED", present: true,
              event: function () { httpStandIn.setSecuredSuccessful(true) },
              to: "SET_SECURED", open: false, calls: ["logIn(admin1,Adm1n!pass)"] },
            { tag: "setup done", mode: "SET_USER_PWD_PHASE2", present: false,
              event: function () { httpStandIn.credentialsSet(true) },
              to: "", open: false,
              calls: ["setSecured(admin1,Adm1n!pass,true)", "sendHttpRequests()",
                      "logIn(newadm,N3w!pass)", "getSecured()"] },
        ]
    }

    function test_modes(data) {
        httpStandIn.userPresent = data.present
        var popup = openPopup(data.mode)
        fillSignIn(popup, "admin1", "Adm1n!pass")
        field(popup, "newUserField").text = "newadm"
        field(popup, "newPasswordField").text = "N3w!pass"
        field(popup, "confirmField").text = "N3w!pass"
        journal.length = 0
        data.event()
        compare(popup.mode, data.to)
        tryCompare(popup, "opened", data.open)
        compare(journal, data.calls)
        if (data.tag === "setup done")
            compare(field(popup, "userField").text, "newadm")
    }

    function test_signIn_data() {
        return [
            { tag: "LOGIN", mode: "LOGIN", calls: ["logIn(admin1,Adm1n!pass)"], kept: "" },
            { tag: "SET_SECURED", mode: "SET_SECURED",
              calls: ["setSecured(admin1,Adm1n!pass,true)", "sendHttpRequests()"], kept: "Adm1n!pass" },
            { tag: "SET_UNSECURED", mode: "SET_UNSECURED",
              calls: ["setSecured(admin1,Adm1n!pass,false)", "sendHttpRequests()"], kept: "" },
        ]
    }

    function test_signIn(data) {
        var popup = openPopup(data.mode)
        fillSignIn(popup, "admin1", "Adm1n!pass")
        journal.length = 0
        mouseClick(field(popup, "signInButton"))
        compare(journal, data.calls)
        compare(field(popup, "passwordField").text, data.kept)
        compare(field(popup, "userField").text, "admin1")
        verify(popup.requestSent)
    }

    // Return and the keypad's Enter in any field act as the face's button.
    function test_returnKeys_data() {
        var login = ["logIn(admin1,Adm1n!pass)"]
        var create = ["setCredentials(admin1,Adm1n!pass,newadm,N3w!pass,Admin)", "sendHttpRequests()"]
        return [
            { tag: "LOGIN user Return", mode: "LOGIN", field: "userField", key: Qt.Key_Return, calls: login },
            { tag: "LOGIN password Enter", mode: "LOGIN", field: "passwordField", key: Qt.Key_Enter, calls: login },
            { tag: "SET_UNSECURED password Return", mode: "SET_UNSECURED", field: "passwordField",
              key: Qt.Key_Return, calls: ["setSecured(admin1,Adm1n!pass,false)", "sendHttpRequests()"] },
            { tag: "setup user Return", mode: "SET_USER_PWD_PHASE2", field: "newUserField",
              key: Qt.Key_Return, calls: create },
            { tag: "setup password Enter", mode: "SET_USER_PWD_PHASE2", field: "newPasswordField",
              key: Qt.Key_Enter, calls: create },
            { tag: "setup confirm Return", mode: "SET_USER_PWD_PHASE2", field: "confirmField",
              key: Qt.Key_Return, calls: create },
        ]
    }

    function test_returnKeys(data) {
        var popup = openPopup(data.mode)
        fillSignIn(popup, "admin1", "Adm1n!pass")
        field(popup, "newUserField").text = "newadm"
        field(popup, "newPasswordField").text = "N3w!pass"
        field(popup, "confirmField").text = "N3w!pass"
        var target = field(popup, data.field)
        target.forceActiveFocus()
        tryCompare(target, "activeFocus", true)
        journal.length = 0
        keyClick(data.key)
        compare(journal, data.calls)
        verify(popup.requestSent)
    }

    function test_titles() {
        var popup = openPopup("LOGIN")
        compare(field(popup, "title").text, "Login")
        compare(field(popup, "serverName").text, "lidar-site")
        verify(!field(popup, "adminHint").visible)
        verify(field(popup, "forgotPassword").visible)
        verify(field(popup, "forgotPassword").tip.indexOf("<b>Admin:</b> Reset it on Server.") > 0)
        popup.mode = "SET_UNSECURED"
        compare(field(popup, "title").text, "Admin Verification")
        verify(field(popup, "adminHint").visible)
        compare(field(popup, "signInButton").text, "UNSECURE")
        popup.mode = "SET_SECURED"
        compare(field(popup, "signInButton").text, "SET SECURED")
    }

    function test_setupFace() {
        var popup = openPopup("SET_USER_PWD_PHASE2")
        fillSignIn(popup, "admin", "admin")
        var create = field(popup, "createButton")
        verify(!field(popup, "closeButton").enabled)
        verify(!create.enabled)
        field(popup, "newUserField").text = "newadm"
        field(popup, "newPasswordField").text = "N3w!pass"
        verify(!create.enabled)
        field(popup, "confirmField").text = "Other!pass1"
        verify(create.enabled)
        journal.length = 0
        mouseClick(create)
        compare(journal, [])
        verify(field(popup, "setupError").visible)
        compare(field(popup, "setupError").text, "Passwords do not match")

        field(popup, "confirmField").text = "N3w!pass"
        httpStandIn.credentialsAccepted = false
        mouseClick(create)
        compare(journal, ["setCredentials(admin,admin,newadm,N3w!pass,Admin)"])
        httpStandIn.credentialsAccepted = true
        journal.length = 0
        mouseClick(create)
        compare(journal, ["setCredentials(admin,admin,newadm,N3w!pass,Admin)", "sendHttpRequests()"])
    }

    function test_errorLine_data() {
        return [
            { tag: "disabled", enabled: false, loggedIn: false, text: "This user account is disabled" },
            { tag: "wrong password", enabled: true, loggedIn: false, text: "The ID or password is incorrect" },
            { tag: "no user", enabled: true, loggedIn: true, text: "No user created?" },
        ]
    }

    function test_errorLine(data) {
        var popup = openPopup("LOGIN")
        var line = field(popup, "errorLine")
        verify(!line.visible)
        fillSignIn(popup, "admin1", "bad")
        mouseClick(field(popup, "signInButton"))
        httpStandIn.enabled = data.enabled
        httpStandIn.loggedIn = data.loggedIn
        httpStandIn.lastRequestFailed("Unauthorized")
        verify(line.visible)
        compare(line.text, data.text)
        verify(!popup.requestSent)
        // A later reply (the secured-state question answered) leaves the reason given.
        httpStandIn.enabled = !data.enabled
        httpStandIn.loggedIn = !data.loggedIn
        compare(line.text, data.text)
    }

    function test_closeButton_data() {
        return [
            { tag: "LOGIN", mode: "LOGIN", calls: ["clientMode=" + PointcloudContext.MODE_AUTH_PENDING] },
            { tag: "SET_SECURED", mode: "SET_SECURED", calls: ["getSecured()"] },
            { tag: "SET_UNSECURED", mode: "SET_UNSECURED", calls: ["getSecured()"] },
        ]
    }

    function test_closeButton(data) {
        var popup = openPopup(data.mode)
        journal.length = 0
        mouseClick(field(popup, "closeButton"))
        tryCompare(popup, "opened", false)
        compare(journal, data.calls)
    }

    function test_rulesBubble_data() {
        return [
            { tag: "username", kind: "username", title: "User name must have",
              rules: ["Must have length at least \n6 characters.", "Must have no spaces.",
                      "May contain alphanumeric \nand special characters."] },
            { tag: "password", kind: "password", title: "Password must have",
              rules: ["Must have length at least \n8 characters", "Must have no spaces.",
                      "Must contain at least \n1 uppercase, 1 lowercase, \n1 number and 1 special \ncharacter.",
                      "Must not contain username."] },
        ]
    }

    function test_rulesBubble(data) {
        var bubble = createTemporaryObject(rulesComponent, testCase, { kind: data.kind })
        compare(bubble.titleText, data.title)
        compare(bubble.rules, data.rules)
        compare(bubble.closePolicy, 0)
    }

    function test_profileLogout() {
        var profile = createTemporaryObject(profileComponent, testCase)
        httpStandIn.securedConfirmed = true
        httpStandIn.currentUserName = "admin1"
        verify(findChild(profile, "profileBody").visible)
        compare(findChild(profile, "currentUserText").text, "admin1")
        journal.length = 0
        mouseClick(findChild(profile, "logoutButton"))
        var steps = ["switchToMonitorMode()", "logOut()", "disconnectFromCommandServer(true)",
                     "clientMode=" + PointcloudContext.MODE_AUTH_PENDING,
                     "launchAuthenticationPopup(LOGIN)"]
        compare(journal, steps)
        serverContext.clientMode = 0
        journal.length = 0
        mainForm.clearUserInfoOnUI()
        compare(journal, steps)
        serverContext.clientMode = 0
        journal.length = 0
        httpStandIn.userExpired("someone")
        compare(journal, [])
        httpStandIn.userExpired("admin1")
        compare(journal, steps)
        httpStandIn.securedConfirmed = false
        verify(!findChild(profile, "profileBody").visible)
    }

    function test_profileSecuredState() {
        createTemporaryObject(profileComponent, testCase)
        serverContext.recievedSecuredState(true)
        compare(journal, ["launchAuthenticationPopup(LOGIN)"])
        httpStandIn.currentUserName = "admin1"
        journal.length = 0
        serverContext.recievedSecuredState(true)
        compare(journal, [])
        serverContext.recievedSecuredState(false)
        compare(journal, ["logOut()", "switchToMonitorMode()"])
    }
}
