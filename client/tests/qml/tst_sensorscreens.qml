import QtQuick 2.15
import QtTest 1.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "qrc:/gui/qml"
import "qrc:/gui/qml/Theme" 1.0

// The sensor buttons over the 3-D view, the sensor details and the track
// list, driven through stand-ins of the scene root, the server context, the
// main form, the main window and the 3-D view.
TestCase {
    id: testCase
    name: "SensorScreens"
    when: windowShown
    visible: true
    width: 800
    height: 600

    // The scene root's sensor and track members; calls recorded by name.
    QtObject {
        id: rootEntity
        property var sensorIdData: []
        property var sensorStateData: ({})
        property bool sensorOirgin3dShow: false
        property bool updateTrackableIds: false
        property var trackableIds: []
        property var calls: []

        signal sensorStateDataChangedSingle(var stateDataSingle)
        signal onVifCameraStateChanged(var cameraState)

        function requestSensorStateData() { calls.push("requestSensorStateData") }
        function objectTrackLineToPTZCamera() { calls.push("objectTrackLineToPTZCamera") }
        function isSensorHealthAvailable(ip) { return sensorStateData[ip] !== undefined }
    }

    QtObject {
        id: serverContext
        property bool isCapturing: false
        property bool configMode: true
        property var calls: []

        signal serverStateRecieved(bool running, string error)
        signal getCamerasReplyReceived(var camera_list)
        signal switchedToMonitorMode(bool switched, string msg)
        signal sensorAuthFailed(string host)
        signal setCameraFollowObjectCompleted(string camera_ip, string track_id, bool tracking_on,
                                              bool error)
        signal getCameraFollowObjectReplyReceived(string camera_ip, string jsonReply, bool error)

        function setCameraFollowObject(ip, trackId, on) {
            calls.push("setCameraFollowObject(" + ip + "," + trackId + "," + on + ")")
        }
        function getCameraFollowObject(ip) { calls.push("getCameraFollowObject(" + ip + ")") }
    }

    Item {
        id: mainForm
        property bool ptzConfigurationEnabled: false
        property var openWindows: []
        property alias rootVisualizer: visualizer

        signal showCameraStreamWindow(string name, string ip, string user, string password,
                                      bool is_tracking, int posX, int posY)

        function isCameraWindowOpen(ip) { return openWindows.indexOf(ip) >= 0 }
    }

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
    Component { id: infoComponent; SensorInfoPopup { x: 20; y: 20 } }
    Component { id: trackComponent; TrackListPopup { x: 300; y: 40 } }
    Component { id: spyComponent; SignalSpy {} }
    SignalSpy { id: videoOpened; target: mainForm; signalName: "showCameraStreamWindow" }
    Canvas { id: sampler; width: 40; height: 40; visible: false; renderTarget: Canvas.Image }

    readonly property string red: "qrc:/gui/images/sensor-red.svg"
    readonly property string green: "qrc:/gui/images/sensor-green.svg"
    readonly property string unauth: "qrc:/gui/images/sensor-un-auth.svg"
    readonly property string disconnected: "qrc:/gui/images/sensor-disconnected.svg"
    readonly property string ptzActive: "qrc:/gui/images/PTZ_Icon_Active.svg"
    readonly property string ptzDisabled: "qrc:/gui/images/PTZ_Icon_Disabled.svg"

    // Searches pop-ups too: their content is under contentItem, and items
    // hold pop-ups in data, not children.
    function findChild(item, objectName) {
        var children = item.data !== undefined ? item.data
                       : (item.children !== undefined ? item.children : [])
        for (var i = 0; i < children.length; ++i) {
            var child = children[i]
            if (child.objectName === objectName)
                return child
            var found = findChild(child, objectName)
            if (found)
                return found
        }
        if (item.contentItem !== undefined && item.contentItem !== null && item.contentItem !== item)
            return findChild(item.contentItem, objectName)
        return null
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function args(spied, i) {
        return Array.prototype.slice.call(spied.signalArguments[i])
    }

    function lidar(ip, x, y) {
        return { ip: ip, name: "lidar " + ip, sensor_type: "Lidar", worldPos: Qt.point(x, y),
                 authFailed: false }
    }

    function camera(ip, x, y) {
        return { ip: ip, name: "cam " + ip, sensor_type: "PTZCamera", user_name: "op",
                 password: "pw-" + ip, worldPos: Qt.point(x, y), authFailed: false }
    }

    function lidarState(ip, fields) {
        var state = { ip: ip, name: "lidar " + ip, connected: true, model: "K4", sensor_type: 1,
                      masking_status: 0, weather_status: 0, frame_rate: 10, temperature: 41.5,
                      error_code: 0, error_description: ["None"] }
        for (var key in fields)
            state[key] = fields[key]
        return state
    }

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
        rootEntity.sensorIdData = []
        rootEntity.sensorStateData = {}
        rootEntity.updateTrackableIds = false
        rootEntity.trackableIds = []
        rootEntity.calls = []
        serverContext.isCapturing = false
        serverContext.configMode = true
        serverContext.calls = []
        mainForm.ptzConfigurationEnabled = false
        mainForm.openWindows = []
        videoOpened.clear()
        visualizer.pixelsPerMetre = 10
        mouseMove(testCase, testCase.width - 1, testCase.height - 1)
    }

    // --- sensor buttons ------------------------------------------------------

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

        // Zooming the view and resizing the window both move the buttons.
        visualizer.pixelsPerMetre = 20
        visualizer.screenPositionNeedsUpdate()
        compare(button(screen, 1).x, 400 - 400 - 16)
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

        serverContext.getCamerasReplyReceived([
            { PTZCamera: { ip: "10.0.0.8", user_name: "admin", password: "secret" } },
            { PTZCamera: { ip: "10.0.0.7", user_name: "x", password: "y" } },
            {}
        ])
        compare([button(screen, 1).cameraUserName, button(screen, 1).cameraPassword],
                ["admin", "secret"])
        compare([button(screen, 0).cameraUserName, button(screen, 0).cameraPassword],
                ["op", "pw-10.0.0.9"])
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
        pushStates([lidarState("10.0.0.1", {}), lidarState("10.0.0.2", { error_code: 0x40 })])
        rootEntity.sensorIdData = [lidar("10.0.0.1", 0, 0), lidar("10.0.0.2", 10, 0)]
        tryCompare(screen.sensorButtons, "count", 2)
        compare(button(screen, 0).regularSrc, green)
        compare(button(screen, 1).regularSrc, red)
    }

    // --- details -------------------------------------------------------------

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

    function rowValue(popup, row) {
        return findChild(findChild(popup, row), "value")
    }

    function test_detailsTexts_data() {
        return [
            { tag: "blocked view", fields: { error_code: 0x40,
                                             error_description: ["Field Of View Is Blocked"] },
              frameRate: "10 Hz", temperature: "41.5 C", temperatureError: false,
              errors: ["Field Of View Is Blocked"], errorColour: true, badge: true, height: 184,
              masking: null, weather: null, model: "K4", picture: "k-4-copy@3x.png" },
            { tag: "hot T2, 0x80 bit", fields: { error_code: 0xA0, frame_rate: 9.996, model: "T2",
                                                 sensor_type: 2,
                                                 error_description: ["High Sensor Temperature"] },
              frameRate: "10 Hz", temperature: "41.5 C", temperatureError: true,
              errors: ["High Sensor Temperature"], errorColour: true, badge: true, height: 184,
              masking: null, weather: null, model: "T2", picture: "t-2-icon.png" },
            { tag: "masking and weather", fields: { masking_status: 2, weather_status: 1,
                                                    frame_rate: 0.004 },
              frameRate: "NA", temperature: "41.5 C", temperatureError: false,
              errors: ["None"], errorColour: false, badge: true, height: 236,
              masking: ["Detected", true], weather: ["Not Compromised", false], model: "K4",
              picture: "k-4-copy@3x.png" },
            { tag: "weather compromised", fields: { weather_status: 2, frame_rate: 12.345 },
              frameRate: "12.35 Hz", temperature: "41.5 C", temperatureError: false,
              errors: ["None"], errorColour: false, badge: false, height: 210,
              masking: null, weather: ["Compromised", true], model: "K4",
              picture: "k-4-copy@3x.png" },
            { tag: "no state", fields: null, frameRate: "NA", temperature: "NA",
              temperatureError: true, errors: [], errorColour: false, badge: false, height: 184,
              masking: null, weather: null, model: "K4", picture: "k-4-copy@3x.png" }
        ]
    }

    function test_detailsTexts(data) {
        var popup = createTemporaryObject(infoComponent, testCase)
        popup.stateData = data.fields ? lidarState("10.0.0.1", data.fields) : null
        popup.visible = true
        tryVerify(function() { return findChild(popup, "sensorDetails").opened })
        compare(popup.width, 354)
        compare(popup.height, data.height)
        compare(findChild(popup, "sensorDetails").height, data.height)
        compare(rowValue(popup, "frameRateRow").text, data.frameRate)
        compare(rowValue(popup, "temperatureRow").text, data.temperature)
        compare(Qt.colorEqual(rowValue(popup, "temperatureRow").color, Theme.errorTextColor),
                data.temperatureError)
        compare(findChild(popup, "maskingRow").visible, data.masking !== null)
        compare(findChild(popup, "weatherRow").visible, data.weather !== null)
        var rows = [["maskingRow", data.masking], ["weatherRow", data.weather]]
        for (var r = 0; r < rows.length; ++r) {
            if (rows[r][1] === null)
                continue
            compare(rowValue(popup, rows[r][0]).text, rows[r][1][0])
            compare(Qt.colorEqual(rowValue(popup, rows[r][0]).color, Theme.errorTextColor),
                    rows[r][1][1])
        }
        var list = findChild(popup, "errorList")
        compare(list.count, data.errors.length)
        for (var i = 0; i < data.errors.length; ++i) {
            var entry = list.itemAtIndex(i)
            compare(entry.text, data.errors[i])
            compare(Qt.colorEqual(entry.color, Theme.errorTextColor), data.errorColour)
        }
        compare(findChild(popup, "modelText").text, data.model)
        compare(String(findChild(popup, "sensorPicture").source), "qrc:/gui/images/" + data.picture)
        compare(findChild(popup, "errorBadge").visible, data.badge)
        compare(findChild(popup, "sensorName").text, data.fields ? "lidar 10.0.0.1" : "")
    }

    function test_detailsFollowTheSensor() {
        var popup = createTemporaryObject(infoComponent, testCase)
        popup.stateData = lidarState("10.0.0.1", {})
        popup.visible = true
        compare(rowValue(popup, "frameRateRow").text, "10 Hz")

        rootEntity.sensorStateDataChangedSingle(lidarState("10.0.0.2", { connected: 1 }))
        verify(popup.visible)
        rootEntity.sensorStateDataChangedSingle(lidarState("10.0.0.1", { connected: 0,
                                                                         frame_rate: 5 }))
        compare(rowValue(popup, "frameRateRow").text, "5 Hz")
        rootEntity.sensorStateDataChangedSingle(lidarState("10.0.0.1", { connected: 1 }))
        verify(!popup.visible)
        tryVerify(function() { return !findChild(popup, "sensorDetails").visible })

        // Hidden, it takes no updates.
        rootEntity.sensorStateDataChangedSingle(lidarState("10.0.0.1", { connected: 0,
                                                                         frame_rate: 7 }))
        compare(rowValue(popup, "frameRateRow").text, "5 Hz")
    }

    function test_manyErrorsScroll() {
        var popup = createTemporaryObject(infoComponent, testCase)
        popup.stateData = lidarState("10.0.0.1", { error_code: 0x4F, error_description: [
            "Version Mismatch", "Watchdog Violation", "Motor Initialization Error",
            "Insufficient Motor Velocity", "Field Of View Is Blocked"] })
        popup.visible = true
        var list = findChild(popup, "errorList")
        compare(list.height, 60)
        compare(list.contentHeight, 100)
        verify(list.ScrollBar.vertical.visible)
        popup.stateData = lidarState("10.0.0.1", {})
        verify(!list.ScrollBar.vertical.visible)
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

    // --- track list ----------------------------------------------------------

    function trackRows(list) {
        var rows = []
        for (var i = 0; i < list.model.count; ++i) {
            var entry = list.model.get(i)
            rows.push(entry.trackId + (entry.selected ? "*" : ""))
        }
        return rows
    }

    function openTrackList() {
        rootEntity.trackableIds = ["7", "12"]
        var list = createTemporaryObject(trackComponent, testCase, { cameraName: "gate",
                                         cameraIP: "10.0.0.9", cameraUserName: "op",
                                         cameraPassword: "pw" })
        verify(!list.visible)
        list.showTrackList(true)
        tryVerify(function() { return list.opened })
        return list
    }

    function test_trackListFollowsTheScene() {
        var list = openTrackList()
        verify(list.visible)
        verify(rootEntity.updateTrackableIds)
        compare(findChild(list, "cameraName").text, "gate")
        compare(trackRows(list), ["7", "12"])

        // The server says the camera follows 12.
        serverContext.getCameraFollowObjectReplyReceived("10.0.0.9",
            '{"reply": "OK", "result": {"track_id": "12"}}', false)
        compare(trackRows(list), ["7", "12*"])

        // Objects come and go: refilled, and the follow state asked again.
        rootEntity.trackableIds = ["12", "15", "7"]
        compare(trackRows(list), ["12", "15", "7"])
        compare(serverContext.calls, ["getCameraFollowObject(10.0.0.9)"])
        serverContext.getCameraFollowObjectReplyReceived("10.0.0.9",
            '{"reply": "OK", "result": {"track_id": 12}}', false)
        compare(trackRows(list), ["12*", "15", "7"])
        tryVerify(function() {
            var row = findChild(list, "trackRow_0")
            return row !== null && findChild(row, "trackCheckBox").checked
        })
        var box = findChild(findChild(list, "trackRow_0"), "trackCheckBox")
        compare(box.tooltip, "Stop Tracking")
        compare(String(box.regularSrc), "qrc:/gui/images/CheckboxDark_Active.svg")

        list.showTrackList(false)
        tryVerify(function() { return !list.opened })
        verify(!rootEntity.updateTrackableIds)
        verify(!list.visible)
        rootEntity.trackableIds = ["99"]
        compare(trackRows(list), ["12*", "15", "7"])
    }

    function test_followRepliesThatSelectNothing_data() {
        return [
            { tag: "other camera", ip: "10.0.0.8", json: '{"reply":"OK","result":{"track_id":"7"}}',
              error: false },
            { tag: "error", ip: "10.0.0.9", json: '{"reply":"OK","result":{"track_id":"7"}}',
              error: true },
            { tag: "not OK", ip: "10.0.0.9", json: '{"reply":"FAIL","result":{"track_id":"7"}}',
              error: false },
            { tag: "following nothing", ip: "10.0.0.9", json: '{"reply":"OK","result":{"track_id":"0"}}',
              error: false },
            { tag: "unknown id", ip: "10.0.0.9", json: '{"reply":"OK","result":{"track_id":"44"}}',
              error: false },
            { tag: "no result", ip: "10.0.0.9", json: '{"reply":"OK"}', error: false },
            { tag: "not JSON", ip: "10.0.0.9", json: '{"reply": OK', error: false }
        ]
    }

    function test_followRepliesThatSelectNothing(data) {
        var list = openTrackList()
        if (data.tag === "not JSON")
            ignoreWarning(/Unreadable camera follow state of 10\.0\.0\.9/)
        serverContext.getCameraFollowObjectReplyReceived(data.ip, data.json, data.error)
        compare(trackRows(list), ["7", "12"])
    }

    function test_tickingAnObjectStartsFollowingAndOpensTheVideo_data() {
        return [
            { tag: "followed", error: false, open: false, trackLine: true, video: true },
            { tag: "window already open", error: false, open: true, trackLine: true, video: false },
            { tag: "refused", error: true, open: false, trackLine: false, video: false }
        ]
    }

    function test_tickingAnObjectStartsFollowingAndOpensTheVideo(data) {
        var list = openTrackList()
        mainForm.openWindows = data.open ? ["10.0.0.9"] : []
        var row = null
        tryVerify(function() { row = findChild(list, "trackRow_1"); return row !== null })
        var box = findChild(row, "trackCheckBox")
        compare(box.tooltip, "Start tracking")
        mouseClick(box)
        compare(serverContext.calls, ["setCameraFollowObject(10.0.0.9,12,true)"])
        compare(trackRows(list), ["7", "12*"])
        var global = list.mapToGlobal(0, 0)

        serverContext.calls = []
        serverContext.setCameraFollowObjectCompleted("10.0.0.9", "12", true, data.error)
        compare(rootEntity.calls, data.trackLine ? ["objectTrackLineToPTZCamera"] : [])
        compare(serverContext.calls, ["getCameraFollowObject(10.0.0.9)"])
        compare(trackRows(list), ["7", "12"])
        tryVerify(function() { return !list.opened })
        compare(videoOpened.count, data.video ? 1 : 0)
        if (data.video)
            compare(args(videoOpened, 0), ["gate", "10.0.0.9", "op", "pw", true, Math.round(global.x),
                                      Math.round(global.y)])
    }

    function test_stoppingOrAnotherCameraKeepsTheListOpen() {
        var list = openTrackList()
        serverContext.setCameraFollowObjectCompleted("10.0.0.9", "12", false, false)
        serverContext.setCameraFollowObjectCompleted("10.0.0.8", "7", true, false)
        verify(list.opened)
        compare(videoOpened.count, 0)
        compare(rootEntity.calls, ["objectTrackLineToPTZCamera", "objectTrackLineToPTZCamera"])
    }
}
