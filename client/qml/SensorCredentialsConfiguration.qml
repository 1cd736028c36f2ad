import QtQuick 2.15

// PLACEHOLDER of the sensor credentials section of the "Server" tab: empty;
// its edits live in the SecuredSensors control. Replaced in place by its own
// screen.
Item {
    property bool configChanged: false

    function applyChanges() {
    }
}
