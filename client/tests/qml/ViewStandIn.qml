import QtQuick 2.15

// Stands in for the 3-D view and its scene root in the control bar tests:
// the properties the bar shows and functions that apply and record their
// calls as "name(arg,arg)", as the view does.
Item {
    property bool orthoProjection: true
    property int gridWidth: 400
    property real gridCellSizeForLowResolution: 10
    property int pointCloudSize: 1
    property var calls: []
    property QtObject rootQt3DEntity: QtObject {
        property bool worldAxis3dShow: false
        property bool sensorOirgin3dShow: true
    }

    function record(name, args) {
        var list = []
        for (var i = 0; i < args.length; ++i)
            list.push(String(args[i]))
        calls.push(name + "(" + list.join(",") + ")")
    }

    function reset() { calls = [] }
    function called(call) { return calls.indexOf(call) >= 0 }

    function changeToTopCenterView() { record("changeToTopCenterView", arguments) }
    function changeToSideView() { record("changeToSideView", arguments) }
    function resetCameraView() { record("resetCameraView", arguments) }
    function changeToOrthographicProjection() {
        record("changeToOrthographicProjection", arguments)
        orthoProjection = true
    }
    function changeToPerspectiveProjection() {
        record("changeToPerspectiveProjection", arguments)
        orthoProjection = false
    }
    function changeGridSize(size) {
        record("changeGridSize", arguments)
        gridCellSizeForLowResolution = size
    }
    function changeGridWidh(width) {
        record("changeGridWidh", arguments)
        gridWidth = width
    }
    function changePointSize(size) {
        record("changePointSize", arguments)
        pointCloudSize = size
    }
}
