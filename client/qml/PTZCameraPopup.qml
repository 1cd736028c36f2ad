import QtQuick 2.15

// Placeholder of the camera video window: holds the values the camera window
// host hands over and reports its closing; it opens no window and no stream.
// The PTZ camera subsystem replaces this file in place.
Item {
    id: cameraWindow

    property var tavrixContext: null
    property string cameraName: ""
    property string cameraIP: ""
    property string cameraUserName: ""
    property string cameraPassword: ""
    property int posX: 0
    property int posY: 0
    property int rectWidth: 0
    property int rectHeight: 0
    property bool bConfirmButtonRequired: false

    signal windowIpClosing(string ip)

    visible: false

    function show() {}

    function close() {
        windowIpClosing(cameraIP)
    }

    function notifyConfigurationModeChanged(on) {}
}
