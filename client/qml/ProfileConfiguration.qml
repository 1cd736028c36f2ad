import QtQuick 2.15

// PLACEHOLDER of the "Profile" tab (the login and security screens) of the
// settings side panel: an empty page, replaced in place by its own screen.
Item {
}
