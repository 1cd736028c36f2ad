import QtQuick 2.15

// Stands in for the UI message board: records what the screens send as
// "key=value".
QtObject {
    property var messages: []

    function sendMessage(key, value) { messages.push(key + "=" + value) }
    function reset() { messages = [] }
}
