import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/ptz"
import "qrc:/gui/qml/sensors"
import "qrc:/gui/qml/Theme" 1.0
import "SensorScreens.js" as Sensors

// The sensor buttons over the 3-D view: placement, looks by state, the
// state requests, the spread grid and the camera buttons, driven through
// stand-ins of the scene root, the server context, the main form, the main
// window and the 3-D view.
TestCase {
    id: testCase
    name: "SensorButtons"
    when: windowShown
    visible: true
    width: 800
    height: 600

    SensorRootStandIn { id: rootEntity }
    SensorContextStandIn { id: serverContext }
    CameraFormStandIn { id: mainForm }

    Item {
        id: mainWindow
        signal windowResized()
    }

    // Ten pixels per metre around the middle of the test window.
    Item {
        id: visualizer
        property real pixelsPerMetre: 10
        signal screenPositionNeedsUpdate()
        function worldToScreen(p) {
            return Qt.point(400 + p.x * pixelsPerMetre, 300 - p.y * pixelsPerMetre)
        }
    }

    Component { id: itemComponent; SensorStateItem { width: 800; height: 600 } }
    Component { id: spyComponent; SignalSpy {} }
    SignalSpy { id: videoOpened; target: mainForm; signalName: "showCameraStreamWindow" }
    Canvas { id: sampler; width: 40; height: 40; visible: false; renderTarget: Canvas.Image }

    readonly property string red: "qrc:/gui/images/sensor-red.svg"
    readonly property string green: "qrc:/gui/images/sensor-green.svg"
    readonly property string unauth: "qrc:/gui/images/sensor-un-auth.svg"
    readonly property string disconnected: "qrc:/gui/images/sensor-disconnected.svg"
    readonly property string ptzActive: "qrc:/gui/images/PTZ_Icon_Active.svg"
    readonly property string ptzDisabled: "qrc:/gui/images/PTZ_Icon_Disabled.svg"

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function args(spied, i) {
        return Array.prototype.slice.call(spied.signalArguments[i])
    }

    function lidar(ip, x, y) { return Sensors.lidar(ip, x, y) }
    function camera(ip, x, y) { return Sensors.camera(ip, x, y) }
    function lidarState(ip, fields) { return Sensors.lidarState(ip, fields) }
    function findChild(item, objectName) { return Sensors.findChild(item, objectName) }

    // A screen over the given sensors, its buttons placed.
    function sensorScreen(sensors) {
        rootEntity.sensorIdData = sensors
        var screen = createTemporaryObject(itemComponent, testCase)
        tryCompare(screen.sensorButtons, "count", sensors.length)
        return screen
    }

    function button(screen, i) {
        return screen.sensorButtons.itemAt(i)
    }

    function pushStates(states) {
        var all = {}
        for (var i = 0; i < states.length; ++i)
            all[states[i].ip] = states[i]
        rootEntity.sensorStateData = all
    }

    function init() {
        rootEntity.reset()
        serverContext.reset()
        mainForm.ptzConfigurationEnabled = false
        mainForm.openWindows = []
        videoOpened.clear()
        visualizer.pixelsPerMetre = 10
        mouseMove(testCase, testCase.width - 1, testCase.height - 1)
    }

    // --- looks and states ----------------------------------------------------

    function test_buttonsStandAtTheSensorsAndFollowTheView() {
        var screen = sensorScreen([lidar("10.0.0.1", 0, 0), lidar("10.0.0.2", -20, 10),
                                   camera("10.0.0.9", 25, -5)])
        var expected = [[400, 300], [200, 200], [650, 350]]
        for (var i = 0; i < 3; ++i) {
            compare(button(screen, i).width, 32)
            compare(button(screen, i).x, expected[i][0] - 16)
            compare(button(screen, i).y, expected[i][1] - 16)
        }
        var cam = button(screen, 2)
        compare([cam.sensorIp, cam.sensorName, cam.sensorType, cam.cameraUserName, cam.cameraPassword],
                ["10.0.0.9", "cam 10.0.0.9", "PTZCamera", "op", "pw-10.0.0.9"])
        compare(button(screen, 1).cameraUserName, "")
        compare(button(screen, 0).tooltip, "Sensor state info not present for 10.0.0.1")
        compare(cam.tooltip, "cam 10.0.0.9")

        // Zooming the view and resizing the window both move the buttons; a
        // sensor at the view's edge keeps its button in the view.
        visualizer.pixelsPerMetre = 20
        visualizer.screenPositionNeedsUpdate()
        compare(button(screen, 1).x, 0)
        compare(button(screen, 1).y, 300 - 200 - 16)
        visualizer.pixelsPerMetre = 5
        mainWindow.windowResized()
        compare(button(screen, 2).x, 400 + 125 - 16)
        compare(button(screen, 2).y, 300 + 25 - 16)

        // A new sensor list makes new buttons.
        rootEntity.sensorIdData = [lidar("10.0.0.3", 2, 2)]
        tryCompare(screen.sensorButtons, "count", 1)
        compare(button(screen, 0).sensorIp, "10.0.0.3")
        compare(button(screen, 0).x, 410 - 16)
    }

    // A button partly in the view is moved wholly into it: at the view's
    // edge half of it stood under the bars around the view (a camera at the
    // top edge, under the top bar). A button wholly out of the view stays out.
    function test_buttonsStayWhollyInTheView_data() {
        return [
            { tag: "camera at the top edge", at: [0, 30], x: 384, y: 0 },
            { tag: "bottom edge", at: [0, -30], x: 384, y: 568 },
            { tag: "left edge", at: [-40, 0], x: 0, y: 284 },
            { tag: "right edge", at: [40, 0], x: 768, y: 284 },
            { tag: "just beyond the top right corner", at: [41, 31], x: 768, y: 0 },
            { tag: "near the top left corner", at: [-38, 28], x: 4, y: 4 },
            { tag: "out of the view above", at: [0, 32], x: 384, y: -36 },
            { tag: "out of the view left", at: [-42, 0], x: -36, y: 284 }
        ]
    }

    function test_buttonsStayWhollyInTheView(data) {
        var screen = sensorScreen([camera("10.0.0.9", data.at[0], data.at[1])])
        compare(button(screen, 0).width, 32)
        compare([button(screen, 0).x, button(screen, 0).y], [data.x, data.y])
        // Placed the same way again after the view has moved away and back.
        visualizer.pixelsPerMetre = 20
        visualizer.screenPositionNeedsUpdate()
        visualizer.pixelsPerMetre = 10
        mainWindow.windowResized()
        compare([button(screen, 0).x, button(screen, 0).y], [data.x, data.y])
    }

    function test_lidarImageFollowsItsState_data() {
        return [
            { tag: "healthy", fields: {}, image: green },
            { tag: "field of view blocked 0x40", fields: { error_code: 0x40 }, image: red },
            { tag: "0x80 alone is no error", fields: { error_code: 0x80 }, image: green },
            { tag: "0xC1", fields: { error_code: 0xC1 }, image: red },
            { tag: "masking detected", fields: { masking_status: 2 }, image: red },
            { tag: "masking checked", fields: { masking_status: 1 }, image: green },
            { tag: "weather compromised", fields: { weather_status: 2 }, image: red }
        ]
    }

    function test_lidarImageFollowsItsState(data) {
        var screen = sensorScreen([lidar("10.0.0.1", 0, 0), lidar("10.0.0.2", 10, 10)])
        compare(button(screen, 0).regularSrc, disconnected)
        pushStates([lidarState("10.0.0.1", data.fields)])
        compare(button(screen, 0).regularSrc, data.image)
        compare(button(screen, 0).hoverSrc, data.image)
        compare(button(screen, 0).activeSrc, data.image)
        compare(button(screen, 0).tooltip, "Click for the sensor state info for lidar 10.0.0.1")
        // A sensor without a pushed state stays without health.
        compare(button(screen, 1).regularSrc, disconnected)
        compare(screen.sensorStateInfo["10.0.0.1"].ip, "10.0.0.1")
    }

    // Colour (0..1) of a picture at (x, y), drawn at its own size.
    function pixel(source, x, y) {
        sampler.loadImage(source)
        tryVerify(function() { return sampler.isImageLoaded(source) })
        var context = sampler.getContext("2d")
        context.clearRect(0, 0, sampler.width, sampler.height)
        context.drawImage(source, 0, 0)
        var data = context.getImageData(x, y, 1, 1).data
        return { r: data[0] / 255, g: data[1] / 255, b: data[2] / 255, a: data[3] / 255,
                 toString: function() { return [this.r, this.g, this.b, this.a].join(",") } }
    }

    function test_healthColoursAreClearlyRedAndGreen() {
        // Sampled on the disc beside the white glyph, where a screenshot of
        // the view shows the health colour.
        var redPixel = pixel(red, 5, 16)
        var greenPixel = pixel(green, 5, 16)
        verify(redPixel.r > 0.8 && redPixel.g < 0.3 && redPixel.b < 0.35, String(redPixel))
        verify(greenPixel.g > 0.6 && greenPixel.r < 0.3 && greenPixel.b < 0.4, String(greenPixel))
        var others = [unauth, disconnected, ptzActive, ptzDisabled]
        for (var i = 0; i < others.length; ++i) {
            var other = pixel(others[i], 5, 16)
            verify(other.a > 0.9, others[i])
            verify(!(other.r > 0.8 && other.g < 0.3), others[i] + " " + other)
            verify(!(other.g > 0.6 && other.r < 0.3 && other.b < 0.4), others[i] + " " + other)
        }
        // The camera is a square: its corner is drawn, a disc's is not.
        verify(pixel(ptzActive, 3, 3).a > 0.9)
        verify(pixel(green, 3, 3).a < 0.1)
    }

    function test_singleUpdatesAndAuthenticationFailures() {
        var screen = sensorScreen([lidar("10.0.0.1", 0, 0), lidar("10.0.0.2", 10, 10),
                                   camera("10.0.0.1", -10, -10)])
        // Before any full push a single state is not taken.
        rootEntity.sensorStateDataChangedSingle(lidarState("10.0.0.1", { connected: 0 }))
        compare(button(screen, 0).regularSrc, disconnected)

        pushStates([lidarState("10.0.0.1", {}), lidarState("10.0.0.2", {})])
        compare(button(screen, 0).regularSrc, green)

        rootEntity.sensorStateDataChangedSingle(lidarState("10.0.0.1", { connected: 1 }))
        compare(button(screen, 0).regularSrc, disconnected)
        compare(button(screen, 0).tooltip, "Sensor state info not present for 10.0.0.1")
        compare(screen.sensorStateInfo["10.0.0.1"].connected, 1)
        compare(button(screen, 1).regularSrc, green)

        serverContext.sensorAuthFailed("10.0.0.7")
        compare(button(screen, 0).regularSrc, disconnected)
        serverContext.sensorAuthFailed("10.0.0.1")
        compare(button(screen, 0).regularSrc, unauth)
        verify(button(screen, 2).authFailed)
        compare(button(screen, 2).regularSrc, ptzDisabled)
        verify(!button(screen, 1).authFailed)

        // Reconnected, now reporting a blocked view.
        rootEntity.sensorStateDataChangedSingle(lidarState("10.0.0.1", { connected: 0,
                                                                         error_code: 0x40 }))
        compare(button(screen, 0).regularSrc, red)
        // The camera of the same host still shows its own state.
        compare(button(screen, 2).regularSrc, ptzDisabled)
    }

    function test_cameraStateAndCredentials() {
        var screen = sensorScreen([camera("10.0.0.9", 0, 0), camera("10.0.0.8", 10, 0)])
        compare(button(screen, 0).regularSrc, ptzDisabled)
        rootEntity.onVifCameraStateChanged({ ip: "10.0.0.9", onvif_state: 0 })
        compare(button(screen, 0).regularSrc, ptzActive)
        compare(button(screen, 1).regularSrc, ptzDisabled)
        rootEntity.onVifCameraStateChanged({ ip: "10.0.0.9", onvif_state: 3 })
        compare(button(screen, 0).regularSrc, ptzDisabled)

        // A window opened meanwhile is told the credentials the list brings,
        // once for user and password together.
        wait(0)
        mainForm.credentialUpdates = []
        serverContext.getCamerasReplyReceived([
            { PTZCamera: { ip: "10.0.0.8", user_name: "admin", password: "secret" } },
            { PTZCamera: { ip: "10.0.0.7", user_name: "x", password: "y" } },
            {}
        ])
        compare([button(screen, 1).cameraUserName, button(screen, 1).cameraPassword],
                ["admin", "secret"])
        compare([button(screen, 0).cameraUserName, button(screen, 0).cameraPassword],
                ["op", "pw-10.0.0.9"])
        tryCompare(mainForm, "credentialUpdates", [["10.0.0.8", "admin", "secret"]])
        wait(0)
        compare(mainForm.credentialUpdates, [["10.0.0.8", "admin", "secret"]])
    }

    // A restarted server sends the camera list, which gives a button new
    // credentials, and a sensor list, which takes that button out of the view
    // before they are passed on: the button that is gone passes nothing (the
    // screens around are out of its reach), the new one passes them.
    function test_removedCameraButtonPassesNoCredentials() {
        mainForm.credentialUpdates = []
        sensorScreen([camera("10.0.0.9", 0, 0)])
        tryCompare(mainForm, "credentialUpdates", [["10.0.0.9", "op", "pw-10.0.0.9"]])
        mainForm.credentialUpdates = []
        testSupport.recordConsole()
        serverContext.getCamerasReplyReceived([
            { PTZCamera: { ip: "10.0.0.9", user_name: "admin", password: "secret" } }
        ])
        var renewed = camera("10.0.0.9", 0, 0)
        renewed.user_name = "admin"
        renewed.password = "secret"
        rootEntity.sensorIdData = [renewed]
        tryCompare(mainForm, "credentialUpdates", [["10.0.0.9", "admin", "secret"]])
        var warnings = testSupport.consoleWarnings()
        testSupport.stopConsole()
        compare(warnings, [])
    }

    function test_statesAreRequested_data() {
        return [
            { tag: "server running", capturing: false, emit: function() {
                serverContext.serverStateRecieved(true, "") }, requested: true },
            { tag: "server stopped", capturing: false, emit: function() {
                serverContext.serverStateRecieved(false, "stopped") }, requested: false },
            { tag: "camera list", capturing: false, emit: function() {
                serverContext.getCamerasReplyReceived([]) }, requested: true },
            { tag: "monitor mode while capturing", capturing: true, emit: function() {
                serverContext.switchedToMonitorMode(true, "") }, requested: true },
            { tag: "monitor mode while idle", capturing: false, emit: function() {
                serverContext.switchedToMonitorMode(true, "") }, requested: false },
            { tag: "monitor mode refused", capturing: true, emit: function() {
                serverContext.switchedToMonitorMode(false, "busy") }, requested: false }
        ]
    }

    function test_statesAreRequested(data) {
        sensorScreen([lidar("10.0.0.1", 0, 0)])
        serverContext.isCapturing = data.capturing
        data.emit()
        compare(rootEntity.calls, data.requested ? ["requestSensorStateData"] : [])
    }

    function test_newButtonsShowTheKnownHealth() {
        var screen = sensorScreen([lidar("10.0.0.1", 0, 0)])
        pushStates([lidarState("10.0.0.1", {}), lidarState("10.0.0.2", { error_code: 0x40 }),
                    { ip: "10.0.0.9", onvif_state: 0, error_code: 0, error_description: "OK" }])
        // The camera's state was announced while it had no button.
        rootEntity.onVifCameraStateChanged({ ip: "10.0.0.9", onvif_state: 0 })
        rootEntity.sensorIdData = [lidar("10.0.0.1", 0, 0), lidar("10.0.0.2", 10, 0),
                                   camera("10.0.0.9", -10, 0)]
        tryCompare(screen.sensorButtons, "count", 3)
        compare(button(screen, 0).regularSrc, green)
        compare(button(screen, 1).regularSrc, red)
        compare(button(screen, 2).regularSrc, ptzActive)
    }

    function test_leftClickOnALidarShowsItsDetails_data() {
        return [
            { tag: "left half", pos: [-10, 5], x: 300 - 16 + 354 / 4, y: (250 - 16 + 600) / 4 },
            { tag: "right half", pos: [10, -5], x: 500 - 16 - 354 - 354 / 4, y: (350 - 16 + 600) / 4 }
        ]
    }

    function test_leftClickOnALidarShowsItsDetails(data) {
        var screen = sensorScreen([lidar("10.0.0.1", data.pos[0], data.pos[1]),
                                   lidar("10.0.0.2", 0, 20)])
        mouseClick(button(screen, 1))
        verify(!screen.sensorInfo.visible)

        pushStates([lidarState("10.0.0.1", { error_code: 0x40,
                                             error_description: ["Field Of View Is Blocked"] })])
        mouseClick(button(screen, 1))
        verify(!screen.sensorInfo.visible)
        mouseClick(button(screen, 0))
        verify(screen.sensorInfo.visible)
        compare(screen.sensorInfo.x, data.x)
        compare(screen.sensorInfo.y, data.y)
        compare(screen.sensorInfo.stateData.ip, "10.0.0.1")
        compare(screen.sensorInfo.stateData.error_code, 0x40)
        verify(findChild(screen.sensorInfo, "sensorDetails").visible)
    }

    // A lidar's tooltip offers its details; once they are shown beside the
    // button the tooltip no longer covers them, and it comes back with the
    // next hover after they close.
    function test_tooltipGivesWayToTheDetails() {
        // The second stands clear of the first one's details.
        var screen = sensorScreen([lidar("10.0.0.1", -10, 5), lidar("10.0.0.2", 10, -25)])
        pushStates([lidarState("10.0.0.1", {}), lidarState("10.0.0.2", {})])
        var first = button(screen, 0)
        mouseMove(first, first.width / 2, first.height / 2)
        tryCompare(first.toolTipPopup, "visible", true)
        compare(first.toolTipPopup.text, "Click for the sensor state info for lidar 10.0.0.1")
        mouseClick(first)
        verify(screen.sensorInfo.visible)
        tryCompare(first.toolTipPopup, "visible", false)
        // The other lidar's neither, while the details are up.
        var second = button(screen, 1)
        mouseMove(second, second.width / 2, second.height / 2)
        verify(second.containsMouse)
        compare(second.toolTipPopup.visible, false)

        screen.sensorInfo.visible = false
        mouseMove(first, first.width / 2, first.height / 2)
        tryCompare(first.toolTipPopup, "visible", true)
    }

    // --- overlap zoom --------------------------------------------------------

    function test_overlappingButtonsSpreadIntoAGrid_data() {
        return [
            // A third sensor 2 m (20 px) away; a fourth far off.
            { tag: "three", sensors: [lidar("10.0.0.1", 0, 0), camera("10.0.0.9", 2, 0),
                                      lidar("10.0.0.2", 1, 2), lidar("10.0.0.3", 20, 20)],
              zoomed: 3, width: 67, height: 67, x: 400 + 10 - 16 - 16, y: 300 - 20 / 3 - 16 - 16,
              gather: function(screen) { screen.zoomGrid.close() } },
            { tag: "two", sensors: [lidar("10.0.0.1", 0, 0), lidar("10.0.0.2", 3, 0),
                                    lidar("10.0.0.3", 20, 20)],
              zoomed: 2, width: 67, height: 32, x: 400 + 15 - 16 - 16, y: 300 - 16 - 16,
              gather: function(screen) { visualizer.screenPositionNeedsUpdate() } }
        ]
    }

    function test_overlappingButtonsSpreadIntoAGrid(data) {
        var screen = sensorScreen(data.sensors)
        pushStates([lidarState("10.0.0.1", { error_code: 0x40 })])
        serverContext.sensorAuthFailed("10.0.0.2")
        var hovered = spy(screen, "sensorBnHasMouse")

        mouseMove(button(screen, 0), 16, 16)
        tryCompare(screen, "state", "ZoomIn")
        verify(hovered.count >= 1)
        var grid = screen.zoomGrid
        tryVerify(function() { return grid.opened })
        compare(grid.width, data.width)
        compare(grid.height, data.height)
        compare(grid.x, data.x)
        compare(grid.y, data.y)
        compare(screen.zoomButtons.count, data.zoomed)
        for (var i = 0; i < data.sensors.length; ++i)
            compare(button(screen, i).visible, i >= data.zoomed)
        // Copies in the order of the main row, with their looks.
        for (var k = 0; k < data.zoomed; ++k) {
            var from = button(screen, k)
            var to = screen.zoomButtons.itemAt(k)
            compare([to.sensorIp, to.sensorName, to.sensorType, to.healthInfoPresent, to.inError,
                     to.authFailed, to.cameraUserName, to.regularSrc],
                    [from.sensorIp, from.sensorName, from.sensorType, from.healthInfoPresent,
                     from.inError, from.authFailed, from.cameraUserName, from.regularSrc])
        }
        compare(screen.zoomButtons.itemAt(0).regularSrc, red)
        compare(screen.zoomButtons.itemAt(1).regularSrc,
                data.zoomed === 3 ? ptzDisabled : unauth)

        // Leaving a button while spread keeps the grid; closing it, or the
        // view moving, gathers them.
        mouseMove(testCase, 790, 590)
        compare(screen.state, "ZoomIn")
        data.gather(screen)
        tryCompare(screen, "state", "Default")
        tryVerify(function() { return !grid.visible })
        compare(screen.zoomButtons.count, 0)
        for (var j = 0; j < data.sensors.length; ++j)
            verify(button(screen, j).visible)
    }

    function test_newSensorListGathersTheGrid() {
        var screen = sensorScreen([lidar("10.0.0.1", 0, 0), lidar("10.0.0.2", 1, 1)])
        mouseMove(button(screen, 0), 16, 16)
        tryCompare(screen, "state", "ZoomIn")
        rootEntity.sensorIdData = []
        compare(screen.sensorButtons.count, 0)
        compare(screen.state, "Default")
        compare(screen.zoomButtons.count, 0)
        tryVerify(function() { return !screen.zoomGrid.visible })
    }

    function test_lonelyButtonDoesNotSpread() {
        var screen = sensorScreen([lidar("10.0.0.1", 0, 0), lidar("10.0.0.2", 4, 0),
                                   lidar("10.0.0.1", 0, 0.5)])
        // 40 px apart: not too close.
        mouseMove(button(screen, 1), 16, 16)
        tryVerify(function() { return button(screen, 1).containsMouse })
        compare(screen.state, "Default")
        // Two buttons of one host on one spot have nothing to spread.
        mouseMove(button(screen, 2), 16, 16)
        tryVerify(function() { return button(screen, 2).containsMouse })
        compare(screen.state, "Default")
    }

    // --- cameras -------------------------------------------------------------

    function test_leftClickOnACameraOpensItsVideo() {
        var screen = sensorScreen([camera("10.0.0.9", -10, 0), camera("10.0.0.8", 10, 0)])
        mouseClick(button(screen, 0))
        compare(videoOpened.count, 0)

        rootEntity.onVifCameraStateChanged({ ip: "10.0.0.9", onvif_state: 0 })
        screen.trackList.showTrackList(true)
        mouseClick(button(screen, 0))
        compare(videoOpened.count, 1)
        var global = screen.mapToGlobal(300 - 16, 300 - 16)
        compare(args(videoOpened, 0), ["cam 10.0.0.9", "10.0.0.9", "op", "pw-10.0.0.9", false,
                                  Math.round(global.x), Math.round(global.y)])
        tryVerify(function() { return !screen.trackList.opened })

        // Its window already open: nothing more.
        mainForm.openWindows = ["10.0.0.9"]
        mouseClick(button(screen, 0))
        compare(videoOpened.count, 1)
    }

    function test_rightClickOnACameraOpensTheTrackList_data() {
        return [
            { tag: "left half", pos: -10, config: true, ptzConfig: false, shown: true,
              x: 300 - 16 + 32 + 7 },
            { tag: "right half", pos: 10, config: true, ptzConfig: false, shown: true,
              x: 500 - 16 - 135 - 7 },
            { tag: "monitor mode", pos: -10, config: false, ptzConfig: false, shown: false },
            { tag: "camera configuration open", pos: -10, config: true, ptzConfig: true,
              shown: false }
        ]
    }

    function test_rightClickOnACameraOpensTheTrackList(data) {
        var screen = sensorScreen([camera("10.0.0.9", data.pos, 5)])
        serverContext.configMode = data.config
        mainForm.ptzConfigurationEnabled = data.ptzConfig
        mouseClick(button(screen, 0), 16, 16, Qt.RightButton)
        verify(!screen.trackList.opened)
        compare(serverContext.calls, [])

        rootEntity.onVifCameraStateChanged({ ip: "10.0.0.9", onvif_state: 0 })
        mouseClick(button(screen, 0), 16, 16, Qt.RightButton)
        if (!data.shown) {
            verify(!screen.trackList.opened)
            compare(serverContext.calls, [])
            return
        }
        tryVerify(function() { return screen.trackList.opened })
        compare(serverContext.calls, ["getCameraFollowObject(10.0.0.9)"])
        compare(screen.trackList.x, data.x)
        compare(screen.trackList.y, 250 - 16)
        compare([screen.trackList.cameraName, screen.trackList.cameraIP,
                 screen.trackList.cameraUserName, screen.trackList.cameraPassword],
                ["cam 10.0.0.9", "10.0.0.9", "op", "pw-10.0.0.9"])
        verify(rootEntity.updateTrackableIds)
    }

    function test_camerasInTheGridOpenBesideIt() {
        var screen = sensorScreen([camera("10.0.0.9", 0, 0), lidar("10.0.0.1", 1, 0)])
        rootEntity.onVifCameraStateChanged({ ip: "10.0.0.9", onvif_state: 0 })
        mouseMove(button(screen, 0), 16, 16)
        tryCompare(screen, "state", "ZoomIn")
        var grid = screen.zoomGrid
        tryVerify(function() { return grid.opened })
        var zoomed = screen.zoomButtons.itemAt(0)
        verify(zoomed.cameraActivated)
        compare(screen.zoomButtons.itemAt(1).x, 35)

        mouseClick(zoomed, 16, 16, Qt.RightButton)
        tryVerify(function() { return screen.trackList.opened })
        compare(screen.trackList.x, grid.x + grid.width + 7)
        compare(screen.trackList.y, grid.y)

        mouseClick(zoomed)
        compare(videoOpened.count, 1)
        var global = screen.mapToGlobal(grid.x + grid.width + 7, grid.y)
        compare(args(videoOpened, 0).slice(5), [Math.round(global.x), Math.round(global.y)])
    }

    // The 3-D markers shown instead of the buttons: nothing of them stays.
    function test_hidingTheButtonsClosesTheirPopups() {
        var screen = sensorScreen([lidar("10.0.0.1", -10, 0), lidar("10.0.0.2", -9, 0),
                                   camera("10.0.0.9", 10, 0)])
        pushStates([lidarState("10.0.0.1", {})])
        rootEntity.onVifCameraStateChanged({ ip: "10.0.0.9", onvif_state: 0 })
        mouseClick(button(screen, 2), 16, 16, Qt.RightButton)
        tryVerify(function() { return screen.trackList.opened })
        mouseMove(button(screen, 0), 16, 16)
        tryCompare(screen, "state", "ZoomIn")
        mouseClick(screen.zoomButtons.itemAt(0))
        verify(screen.sensorInfo.visible)

        screen.visible = false
        compare(screen.state, "Default")
        verify(!screen.sensorInfo.visible)
        tryVerify(function() { return !screen.trackList.opened && !screen.zoomGrid.visible })
        tryVerify(function() { return !findChild(screen.sensorInfo, "sensorDetails").visible })
    }
}
