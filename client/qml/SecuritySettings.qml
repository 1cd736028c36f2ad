import QtQuick 2.15

// PLACEHOLDER of the security settings section of the "Server" tab: nothing
// to edit and nothing to apply; replaced in place by its own screen.
Item {
    property bool configChanged: false

    function applyChanges() {
    }
}
