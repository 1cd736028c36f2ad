import QtQuick 2.15

// Placeholder of the record button of the top bar: records nothing. The
// server context subsystem replaces this file in place.
Item {
    property bool recording: false
    property bool eventRecordingEnabled: false
    property bool allow: true
}
