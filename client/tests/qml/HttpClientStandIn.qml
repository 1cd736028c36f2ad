import QtQuick 2.15

// Stands in for the HTTP client in the screen tests: the user type and the
// secured state are set by the test; the calls are recorded.
QtObject {
    property string thisUserType: ""
    property bool secured: false
    property bool securedConfirmed: false
    property string currentUserName: ""
    property var calls: []

    signal securedState(bool secured)

    function setServerIp(ip) { calls.push("setServerIp(" + ip + ")") }
    function getSecured() { calls.push("getSecured()") }
    function invalidateSecureState(secure) { calls.push("invalidateSecureState(" + secure + ")") }
}
