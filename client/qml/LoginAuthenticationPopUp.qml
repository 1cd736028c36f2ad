import QtQuick 2.15

// Placeholder of the login pop-up: empty and hidden. The users and security
// subsystem replaces this file in place.
Item {
    property real posX: 0
    property real posY: 0
    property string mode: ""

    visible: false
}
