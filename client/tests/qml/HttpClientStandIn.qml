import QtQuick 2.15

// Stands in for the HTTP client in the screen tests: the user type and the
// secured state are set by the test; the calls are recorded as
// "name(arg,arg)". The session overloads record only the arguments given.
QtObject {
    property string thisUserType: ""
    property bool secured: false
    property bool securedConfirmed: false
    property string currentUserName: ""
    property bool loggedIn: false
    property bool enabled: true
    property bool userPresent: true
    property var userList: ({})
    property var globalSettings: ({})
    // What setCredentials and renameUser answer; a refusal is reported
    // first through lastRequestFailed with refusalText, as the client does.
    property bool credentialsAccepted: true
    property bool renameAccepted: true
    property string refusalText: "refused"
    property var calls: []

    signal securedState(bool secured)
    signal securityTokenUpdate(string token)
    signal setSecuredSuccessful(bool success)
    signal credentialsSet(bool success)
    signal lastRequestFailed(string reason)
    signal userExpired(string userName)
    signal userRenamed()
    signal userUpdated(bool added)
    signal userListReceived(var userList)
    signal globalSettingsReceived(var settings)

    function called(call) { return calls.indexOf(call) >= 0 }

    function record(name, args) {
        calls.push(name + "(" + Array.prototype.slice.call(args).join(",") + ")")
    }

    function answer(accepted) {
        if (!accepted)
            lastRequestFailed(refusalText)
        return accepted
    }

    function setServerIp(ip) { calls.push("setServerIp(" + ip + ")") }
    function getSecured() { calls.push("getSecured()") }
    function invalidateSecureState(secure) { calls.push("invalidateSecureState(" + secure + ")") }
    function logIn(user, pwd) { calls.push("logIn(" + user + "," + pwd + ")") }
    function logOut() { calls.push("logOut()") }
    function setSecured(user, pwd, on) { calls.push("setSecured(" + user + "," + pwd + "," + on + ")") }
    function sendHttpRequests() { calls.push("sendHttpRequests()") }
    function setCredentials() {
        record("setCredentials", arguments)
        return answer(credentialsAccepted)
    }
    function renameUser() {
        record("renameUser", arguments)
        return answer(renameAccepted)
    }
    function deleteCredentials() { record("deleteCredentials", arguments) }
    function enableUser() { record("enableUser", arguments) }
    function listUsers() { record("listUsers", arguments) }
    function getGlobalSettings() { record("getGlobalSettings", arguments) }
    function editGlobalSettings() {
        var args = Array.prototype.slice.call(arguments)
        args[args.length - 1] = JSON.stringify(args[args.length - 1])
        record("editGlobalSettings", args)
    }
}
