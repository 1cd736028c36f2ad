import QtQuick 2.15

// Stands in for the main form in the sensor screen tests: the camera video
// windows (those in openWindows count as open, credentialUpdates lists what
// they were told, [ip, user, password] each) and the camera configuration
// switch.
Item {
    property bool ptzConfigurationEnabled: false
    property var openWindows: []
    property var credentialUpdates: []

    signal showCameraStreamWindow(string name, string ip, string user, string password,
                                  bool is_tracking, int posX, int posY)

    function isCameraWindowOpen(ip) { return openWindows.indexOf(ip) >= 0 }
    function updateCameraCredentials(ip, user, password) {
        credentialUpdates = credentialUpdates.concat([[ip, user, password]])
    }
}
