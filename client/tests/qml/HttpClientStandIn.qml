import QtQuick 2.15

// Stands in for the HTTP client in the screen tests: the user type and the
// secured state are set by the test; the calls are recorded.
QtObject {
    property string thisUserType: ""
    property bool secured: false
    property bool securedConfirmed: false
    property string currentUserName: ""
    property bool loggedIn: false
    property bool enabled: true
    property bool userPresent: true
    // What setCredentials answers.
    property bool credentialsAccepted: true
    property var calls: []

    signal securedState(bool secured)
    signal securityTokenUpdate(string token)
    signal setSecuredSuccessful(bool success)
    signal credentialsSet(bool success)
    signal lastRequestFailed(string reason)
    signal userExpired(string userName)

    function called(call) { return calls.indexOf(call) >= 0 }

    function setServerIp(ip) { calls.push("setServerIp(" + ip + ")") }
    function getSecured() { calls.push("getSecured()") }
    function invalidateSecureState(secure) { calls.push("invalidateSecureState(" + secure + ")") }
    function logIn(user, pwd) { calls.push("logIn(" + user + "," + pwd + ")") }
    function logOut() { calls.push("logOut()") }
    function setSecured(user, pwd, on) { calls.push("setSecured(" + user + "," + pwd + "," + on + ")") }
    function sendHttpRequests() { calls.push("sendHttpRequests()") }
    function setCredentials(user, pwd, newUser, newPwd, type) {
        calls.push("setCredentials(" + [user, pwd, newUser, newPwd, type].join(",") + ")")
        return credentialsAccepted
    }
}
