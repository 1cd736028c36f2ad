import QtQuick 2.15

// Placeholder of a screen of the settings side panel: empty. The server
// configuration subsystem replaces this file in place.
Item {
}
