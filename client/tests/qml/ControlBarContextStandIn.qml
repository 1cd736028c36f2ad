import QtQuick 2.15

// The server context stand-in with what the view control bar and the colour
// screens use besides: configuration mode, the first monitor switch and the
// sensors to hide.
ServerContextStandIn {
    property bool configMode: false

    signal initialSwitchedToMonitorMode()

    function updateSensorsToHide(sensorName, show) { record("updateSensorsToHide", arguments) }
}
