import QtQuick 2.15

// PLACEHOLDER of the "Sensor" tab (the sensor settings screen) of the settings
// side panel: an empty page, replaced in place by its own screen.
Item {
}
