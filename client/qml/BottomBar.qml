import QtQuick 2.15
import "Theme" 1.0

// Placeholder of the bottom bar: only its background strip, so that the
// window's frame shows where the bar goes; no buttons, no server selector,
// no status button. The server context subsystem replaces this file in place.
Rectangle {
    property alias parameterButtons: parameterButtonsState

    signal showSettings()

    implicitHeight: 60
    color: Theme.darkBackgroundColor

    QtObject {
        id: parameterButtonsState
        property bool orthoProjectionSet: false
    }
}
