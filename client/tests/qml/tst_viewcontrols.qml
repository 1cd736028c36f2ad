import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/view"
import "qrc:/gui/qml/window"

// The view control bar, its popups, its spin boxes and the move controls,
// driven through stand-ins of the server context, the view and the message
// board; the display mode is stored through the real client settings.
TestCase {
    id: testCase
    name: "ViewControls"
    when: windowShown
    visible: true
    width: 900
    height: 500

    ControlBarContextStandIn { id: serverContext }
    MessageBoardStandIn { id: msgBoard }
    ViewStandIn { id: visualizer }
    Item {
        id: mainForm
        property alias rootVisualizer: visualizer
    }

    Component { id: barComponent; Controlbuttons { x: 20; y: 400; width: 800; height: 54 } }
    Component { id: moveComponent; Q3dMoveControls { x: 300; y: 150 } }
    Component { id: spyComponent; SignalSpy {} }

    readonly property var sceneRoot: visualizer.rootQt3DEntity

    function findChild(item, objectName) {
        var children = item.children !== undefined ? item.children : []
        for (var i = 0; i < children.length; ++i) {
            var child = children[i]
            if (child.objectName === objectName)
                return child
            var found = findChild(child, objectName)
            if (found)
                return found
        }
        return null
    }

    // Moves the pointer there first, as an operator does, and lets the
    // tooltip of the button under it before fade out.
    function click(item) {
        mouseMove(item)
        wait(150)
        mouseClick(item)
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase,
                                     { target: target, signalName: signalName })
    }

    function init() {
        serverContext.reset()
        serverContext.serverMode = 0
        serverContext.isCapturing = false
        serverContext.configMode = false
        msgBoard.reset()
        visualizer.reset()
        visualizer.orthoProjection = true
        visualizer.gridWidth = 400
        visualizer.gridCellSizeForLowResolution = 10
        visualizer.pointCloudSize = 1
        sceneRoot.worldAxis3dShow = false
        sceneRoot.sensorOirgin3dShow = true
        UISettings.setPointCloudButtonStatus("CLOUD_FUSED")
        UISettings.setShowSensorAxis(false)
        UISettings.setShowWorldAxis(false)
    }

    function createBar() {
        var bar = createTemporaryObject(barComponent, testCase)
        verify(bar)
        return bar
    }

    // Types into a field as an operator does: select all, the keys, then
    // Return when `finish` is set.
    function typeInto(input, text, finish) {
        click(input)
        input.selectAll()
        for (var i = 0; i < text.length; ++i)
            keyClick(text.charAt(i))
        if (finish)
            keyClick(Qt.Key_Return)
    }

    function test_pointCloudButtonOpensOnlyWhenAllowed() {
        var bar = createBar()
        var choice = bar.pointCloudChoice
        click(bar.pointCloudButton)
        verify(!choice.popup.visible)

        bar.pointCloudButton.allow = true
        click(bar.pointCloudButton)
        tryCompare(choice.popup, "opened", true)

        // Back to monitor mode: the choice and the colour panel close.
        choice.colorPicker.pointCloudColorPickerClicked()
        tryCompare(choice.colorPicker.popup, "opened", true)
        serverContext.switchedToMonitorMode(true, "")
        tryCompare(choice.popup, "visible", false)
        tryCompare(choice.colorPicker.popup, "visible", false)
    }

    function test_pickColor_data() {
        return [
            { tag: "monitor mode", configMode: false, status: "CLOUD_FUSED", picker: false,
              messages: [] },
            { tag: "configuration mode", configMode: true, status: "CLOUD_SPLIT", picker: true,
              messages: ["POINTCLOUD_RENDERING=SPLIT"] }
        ]
    }

    function test_pickColor(data) {
        var bar = createBar()
        serverContext.configMode = data.configMode
        bar.pointCloudButton.allow = true
        msgBoard.reset()
        click(bar.pointCloudButton)
        tryCompare(bar.pointCloudChoice.popup, "opened", true)

        click(findChild(bar.pointCloudChoice.popup.contentItem, "pickColorButton"))
        tryCompare(bar.pointCloudChoice.popup, "visible", false)
        compare(bar.pointCloudButton.pointCloudButtonStatus, data.status)
        compare(UISettings.getPointCloudButtonStatus(), data.status)
        compare(msgBoard.messages, data.messages)
        compare(bar.pointCloudChoice.colorPicker.popup.visible, data.picker)
        bar.pointCloudChoice.colorPicker.popup.close()
    }

    function test_displayModes_data() {
        return [
            { tag: "no cloud", button: "noCloudButton", status: "NO_CLOUD", mode: "HIDDEN",
              image: "NoCloud_Selected_Regular.svg" },
            { tag: "split", button: "splitButton", status: "CLOUD_SPLIT", mode: "SPLIT",
              image: "CloudSplit_Selected_Regular.svg" },
            { tag: "fused", button: "fusedButton", status: "CLOUD_FUSED", mode: "FUSED",
              image: "Cloud_Combined_Selected_Regular.svg" }
        ]
    }

    function test_displayModes(data) {
        UISettings.setPointCloudButtonStatus(data.status === "CLOUD_FUSED" ? "NO_CLOUD"
                                                                           : "CLOUD_FUSED")
        var bar = createBar()
        bar.pointCloudButton.allow = true
        msgBoard.reset()
        click(bar.pointCloudButton)
        tryCompare(bar.pointCloudChoice.popup, "opened", true)
        click(findChild(bar.pointCloudChoice.popup.contentItem, data.button))
        tryCompare(bar.pointCloudChoice.popup, "visible", false)

        compare(bar.pointCloudButton.pointCloudButtonStatus, data.status)
        compare(UISettings.getPointCloudButtonStatus(), data.status)
        compare(msgBoard.messages, ["POINTCLOUD_RENDERING=" + data.mode])
        verify(String(bar.pointCloudButton.regularSrc).endsWith(data.image))
    }

    // "Split" survives a restart: the next bar shows it and sends it once
    // the display mode is allowed, and again after a playback starts.
    function test_splitRestoredAtNextStart() {
        var first = createBar()
        first.pointCloudButton.allow = true
        first.setPointCloudStatus("CLOUD_SPLIT")
        first.destroy()
        wait(0)
        msgBoard.reset()

        var bar = createBar()
        compare(bar.pointCloudButton.pointCloudButtonStatus, "CLOUD_SPLIT")
        verify(String(bar.pointCloudButton.regularSrc).endsWith("CloudSplit_Selected_Regular.svg"))
        compare(msgBoard.messages, [])

        serverContext.isCapturing = true
        serverContext.switchedToConfigMode(true, "")
        verify(bar.pointCloudButton.allow)
        compare(msgBoard.messages, ["POINTCLOUD_RENDERING=SPLIT"])

        serverContext.playbackStarted(false, "failed")
        serverContext.playbackResumed(true, "")
        compare(msgBoard.messages, ["POINTCLOUD_RENDERING=SPLIT", "POINTCLOUD_RENDERING=SPLIT"])
    }

    function test_unknownStoredStatusShowsFused() {
        UISettings.setPointCloudButtonStatus("SOMETHING_ELSE")
        var bar = createBar()
        compare(bar.pointCloudButton.pointCloudButtonStatus, "CLOUD_FUSED")
        bar.pointCloudButton.allow = true
        compare(msgBoard.messages, ["POINTCLOUD_RENDERING=FUSED"])
    }

    function test_gridFields_data() {
        return [
            { tag: "area above the limit", field: "gridArea", text: "70000", finish: false,
              shown: "50000", call: "changeGridWidh(50000)" },
            { tag: "area typed digit by digit", field: "gridArea", text: "500", finish: true,
              shown: "500", call: "changeGridWidh(500)" },
            { tag: "area below the limit", field: "gridArea", text: "5", finish: true,
              shown: "10", call: "changeGridWidh(10)" },
            { tag: "cell zero", field: "gridCell", text: "0", finish: true,
              shown: "1", call: "changeGridSize(1)" },
            { tag: "cell above the limit", field: "gridCell", text: "250", finish: false,
              shown: "100", call: "changeGridSize(100)" }
        ]
    }

    function test_gridFields(data) {
        var bar = createBar()
        var field = bar[data.field]
        typeInto(field.textInput, data.text, data.finish)
        compare(field.textInput.text, data.shown)
        compare(visualizer.calls[visualizer.calls.length - 1], data.call)
        compare(field.value, parseInt(data.shown))
    }

    function test_gridFieldsFollowTheViewAndStep() {
        var bar = createBar()
        visualizer.gridWidth = 1200
        compare(bar.gridArea.textInput.text, "1200")
        compare(visualizer.calls, [])

        mouseWheel(bar.gridArea.textInput, 5, 5, 0, 120)
        compare(visualizer.gridWidth, 1300)
        click(findChild(bar.gridCell, "downArrow"))
        compare(visualizer.calls, ["changeGridWidh(1300)", "changeGridSize(9)"])

        // A later change of the view is shown again after an edit.
        visualizer.gridCellSizeForLowResolution = 20
        compare(bar.gridCell.value, 20)
        compare(bar.gridCell.textInput.text, "20")
    }

    function test_pointSize() {
        var bar = createBar()
        var input = bar.pointSize.textInput
        typeInto(input, "97", false)
        compare(input.text, "9")
        compare(visualizer.calls, [])
        keyClick(Qt.Key_Return)
        compare(visualizer.calls, ["changePointSize(5)"])
        compare(input.text, "5")

        typeInto(input, "0", true)
        compare(visualizer.pointCloudSize, 1)
        compare(input.text, "1")

        click(findChild(bar.pointSize, "upArrow"))
        mouseWheel(input, 5, 5, 0, 120)
        compare(visualizer.pointCloudSize, 3)
        click(findChild(bar.pointSize, "upArrow"))
        click(findChild(bar.pointSize, "upArrow"))
        click(findChild(bar.pointSize, "upArrow"))
        compare(visualizer.calls, ["changePointSize(5)", "changePointSize(1)",
                                   "changePointSize(2)", "changePointSize(3)",
                                   "changePointSize(4)", "changePointSize(5)"])
    }

    function test_projectionFollowsTheView() {
        var bar = createBar()
        verify(bar.orthoProjectionSet)
        click(bar.projectionButton)
        compare(visualizer.calls, ["changeToPerspectiveProjection()"])
        verify(!bar.orthoProjectionSet)

        // The main form asks for orthographic projection through the alias.
        bar.orthoProjectionSet = true
        compare(visualizer.calls, ["changeToPerspectiveProjection()",
                                   "changeToOrthographicProjection()"])
        visualizer.orthoProjection = false
        verify(!bar.orthoProjectionSet)
        compare(bar.projectionButton.tooltip, "Turn on Orthographic projection")
    }

    function test_resetViews_data() {
        return [
            { tag: "top", button: "topViewButton",
              calls: ["changeToTopCenterView()", "resetCameraView()"] },
            { tag: "side", button: "sideViewButton",
              calls: ["changeToSideView()", "resetCameraView()"] }
        ]
    }

    function test_resetViews(data) {
        var bar = createBar()
        click(findChild(bar, "resetButton"))
        tryCompare(bar.resetPopup, "opened", true)
        click(findChild(bar.resetPopup.contentItem, data.button))
        compare(visualizer.calls, data.calls)
        tryCompare(bar.resetPopup, "visible", false)
    }

    function test_zoneVisibilityButtonOpensThePopup() {
        var bar = createBar()
        click(findChild(bar, "zoneVisibilityButton"))
        tryCompare(bar.zoneVisibility.popup, "opened", true)
        bar.zoneVisibility.popup.close()
    }

    function test_worldAxisAndHealthButtons() {
        var bar = createBar()
        var health = bar.sensorHealthButton
        verify(!health.enabled && !health.visible)
        verify(findChild(bar, "sensorHealthTwin").visible)
        var twinHover = findChild(bar, "sensorHealthTwinHover")
        mouseMove(twinHover, 5, 5)
        mouseMove(twinHover, 10, 10)
        tryCompare(twinHover, "containsMouse", true)

        click(bar.worldAxisButton)
        verify(sceneRoot.worldAxis3dShow)
        verify(UISettings.getShowWorldAxis())
        compare(bar.worldAxisButton.tooltip, "Hide World Axis")

        serverContext.liveStarted(true, "")
        verify(health.visible)
        verify(!findChild(bar, "sensorHealthTwin").visible)
        verify(!health.checked)
        click(health)
        verify(sceneRoot.sensorOirgin3dShow)
        verify(UISettings.getShowSensorAxis())
        compare(health.tooltip, "Turn on Sensor Health")
        compare(bar.contentWidth, findChild(bar, "buttonRow").width)
    }

    // Each row: the context before (capturing, configuration, mode), the
    // stored choices, the scene root's origins, then the reaction; the
    // expected states of the health button, the origins, the world axis and
    // the display-mode permission (unchecked where absent).
    function test_contextReactions_data() {
        return [
            { tag: "live stopped", act: function() { serverContext.liveStopped(true, "") },
              health: true, enabled: false, origins: true },
            { tag: "live started", storedHealth: false, origins0: true,
              act: function() { serverContext.liveStarted(true, "") },
              health: false, enabled: true, origins: false },
            { tag: "live start failed", storedHealth: false,
              act: function() { serverContext.liveStarted(false, "error") },
              health: true, enabled: false, origins: true },
            { tag: "server not running", capturing: false, enabled0: true, axis0: true,
              act: function() { serverContext.serverStateRecieved(false, "") },
              health: true, enabled: false, origins: true, axisButton: false, axis: false,
              allow: false },
            { tag: "server running in configuration", capturing: true, config: true,
              storedHealth: false, storedAxis: true,
              act: function() { serverContext.serverStateRecieved(true, "") },
              health: false, enabled: true, origins: false, axisButton: true, axis: true,
              allow: true },
            { tag: "server running in monitor mode", capturing: true, config: false,
              storedHealth: true, storedAxis: false,
              act: function() { serverContext.serverStateRecieved(true, "") },
              health: true, enabled: true, origins: true, axisButton: false, axis: false,
              allow: false },
            { tag: "server state in playback", mode: 1, capturing: true, config: true, axis0: true,
              act: function() { serverContext.serverStateRecieved(false, "") },
              enabled: false, axis: true, allow: true },
            { tag: "playback mode", enabled0: true, origins0: false,
              act: function() { serverContext.serverMode = 1 },
              health: true, enabled: false, origins: true },
            { tag: "live mode outside configuration", mode: 1,
              act: function() { serverContext.serverMode = 0 },
              enabled: true },
            { tag: "live mode in configuration", mode: 1, config: true,
              act: function() { serverContext.serverMode = 0 },
              enabled: false },
            { tag: "switched to configuration", capturing: true, origins0: false,
              act: function() { serverContext.switchedToConfigMode(true, "") },
              health: false, allow: true },
            { tag: "configuration refused", capturing: true,
              act: function() { serverContext.switchedToConfigMode(false, "error") },
              allow: false },
            { tag: "monitor mode before the first switch", origins0: false, allow0: true,
              act: function() { serverContext.switchedToMonitorMode(true, "") },
              health: true, allow: false },
            { tag: "monitor mode after the first switch", origins0: false, allow0: true,
              act: function() {
                  serverContext.initialSwitchedToMonitorMode()
                  serverContext.switchedToMonitorMode(true, "")
              },
              health: false, allow: false },
            { tag: "contracted after the first switch", origins0: false,
              act: function(bar) {
                  serverContext.initialSwitchedToMonitorMode()
                  bar.isControlButtonsContracted = true
              },
              health: false }
        ]
    }

    function test_contextReactions(data) {
        if (data.mode !== undefined)
            serverContext.serverMode = data.mode
        serverContext.isCapturing = data.capturing === true
        serverContext.configMode = data.config === true
        UISettings.setShowSensorAxis(data.storedHealth === true)
        UISettings.setShowWorldAxis(data.storedAxis === true)
        var bar = createBar()
        if (data.enabled0 !== undefined)
            bar.enableSensorHealthButton = data.enabled0
        if (data.axis0 !== undefined) {
            bar.worldAxisButton.checked = data.axis0
            sceneRoot.worldAxis3dShow = data.axis0
        }
        if (data.origins0 !== undefined)
            sceneRoot.sensorOirgin3dShow = data.origins0
        if (data.allow0 !== undefined)
            bar.pointCloudButton.allow = data.allow0

        data.act(bar)

        if (data.health !== undefined)
            compare(bar.sensorHealthButton.checked, data.health, "health button")
        if (data.enabled !== undefined)
            compare(bar.enableSensorHealthButton, data.enabled, "health enabled")
        if (data.origins !== undefined)
            compare(sceneRoot.sensorOirgin3dShow, data.origins, "origins")
        if (data.axisButton !== undefined)
            compare(bar.worldAxisButton.checked, data.axisButton, "world axis button")
        if (data.axis !== undefined)
            compare(sceneRoot.worldAxis3dShow, data.axis, "world axis")
        if (data.allow !== undefined)
            compare(bar.pointCloudButton.allow, data.allow, "display mode allowed")
    }

    function test_moveControls_data() {
        return [
            { tag: "up", button: "upButton", turn: "turnForward", move: "moveForward" },
            { tag: "down", button: "downButton", turn: "turnBackward", move: "moveBackward" },
            { tag: "left", button: "leftButton", turn: "turnLeft", move: "moveLeft" },
            { tag: "right", button: "rightButton", turn: "turnRight", move: "moveRight" }
        ]
    }

    function test_moveControls(data) {
        var controls = createTemporaryObject(moveComponent, testCase)
        var button = findChild(controls, data.button)
        var turnSpy = spy(controls, data.turn)
        var moveSpy = spy(controls, data.move)

        click(button)
        compare(turnSpy.count, 1)
        compare(moveSpy.count, 0)
        // One hint beside the controls names the button under the pointer.
        compare(controls.hint, button.tooltip)

        var centre = findChild(controls, "centerButton")
        compare(centre.tooltip, "Make Rotation OFF")
        click(centre)
        verify(controls.moveMode)
        compare(centre.tooltip, "Make Rotation ON")
        verify(String(centre.regularSrc).endsWith("Center_Button_Clicked.png"))
        verify(!findChild(controls, "rotateRow").visible)
        click(button)
        compare(turnSpy.count, 1)
        compare(moveSpy.count, 1)
    }

    function test_moveControlsRotateAndZoom_data() {
        return [
            { tag: "rotate clockwise", button: "rotateClockwiseButton", signal: "rotateClockwise" },
            { tag: "rotate anti-clockwise", button: "rotateAntiClockwiseButton",
              signal: "rotateAntiClockwise" },
            { tag: "zoom in", button: "zoomInButton", signal: "zoomIn" },
            { tag: "zoom out", button: "zoomOutButton", signal: "zoomOut" }
        ]
    }

    function test_moveControlsRotateAndZoom(data) {
        var controls = createTemporaryObject(moveComponent, testCase)
        var signalSpy = spy(controls, data.signal)
        click(findChild(controls, data.button))
        compare(signalSpy.count, 1)
    }
}
