import QtQuick 2.15

// Placeholder of the sensor credentials pop-up: empty and hidden. The users
// and security subsystem replaces this file in place.
Item {
    visible: false
}
