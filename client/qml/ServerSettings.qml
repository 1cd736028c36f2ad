import QtQuick 2.15

// PLACEHOLDER of the "Server" tab (the server configuration, credential,
// security, recording and port sections with their APPLY ALL) of the settings
// side panel: an empty page, replaced in place by its own screen.
Item {
}
