import QtQuick 2.15

// PLACEHOLDER of the "PTZ" tab (the PTZ camera configuration page) of the
// settings side panel: an empty page, replaced in place by its own screen.
Item {
}
