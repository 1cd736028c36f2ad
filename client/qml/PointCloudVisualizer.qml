import QtQuick 2.15

// Placeholder of the 3-D view: no scene is drawn. The 3-D scene subsystem
// replaces this file in place.
Item {
    property bool zoneEdit: false
    property QtObject rootQt3DEntity: QtObject {
        property bool existingZoneOpen: false
    }
    property real settingsXOffset: 0
    property int lineIndex: -1
}
