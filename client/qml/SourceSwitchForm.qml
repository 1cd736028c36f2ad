import QtQuick 2.15

// Placeholder of the source switch of the top bar: no download ever runs.
// The server context subsystem replaces this file in place.
Item {
    property bool downloading: false

    function cancelBRecDownloading() {}
}
