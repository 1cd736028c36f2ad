import QtQuick 2.15

// PLACEHOLDER of the "Rules" tab (the rule screens) of the settings side
// panel: an empty page, replaced in place by its own screen.
Item {
}
