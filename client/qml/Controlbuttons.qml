import QtQuick 2.15

// Placeholder of the view control bar of the bottom bar: no buttons. The 3-D
// scene subsystem replaces this file in place.
Item {
    property bool orthoProjectionSet: false
    // Width of the buttons inside the bar.
    property real contentWidth: 0

    implicitWidth: 676
    implicitHeight: 54
}
