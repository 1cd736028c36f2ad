import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/ptz"
import "qrc:/gui/qml/zones"
import "qrc:/gui/qml/ptz/PTZLogic.js" as PTZLogic
import "SensorScreens.js" as Screens

// The "PTZ" tab over stand-ins of the server context, the camera model
// cache, the calibration model, the scene root, the main form and the main
// window: the lock switch, the add form, the camera list, the change bits,
// the custom settings, APPLY ALL, the calibration wizard and the masked
// video URLs.
TestCase {
    id: testCase
    name: "PtzConfiguration"
    when: windowShown
    visible: true
    width: 420
    height: 900

    ServerContextStandIn { id: serverContext }
    MainFormStandIn { id: mainForm }
    QtObject {
        id: mainWindow
        property bool isPTZCalibrationEnabled: false
    }

    readonly property string gatePassword: "g@te:pa/ss"

    QtObject {
        id: devInfo
        // "SIMCAM PTZ-20X" as the cache merges it with its parent.
        property var models: ({
            "NOURL": { "type": "HTTP", "focus_mode": "auto" },
            "SIMCAM PTZ-20X": { "type": "ONVIF", "beta": true, "activation_url": "http://%ip/onvif/activate",
                                "video_stream_url": "rtsp://%ip:8554/ptz", "focus_mode": "manual",
                                "max_speed": 60, "auto_flip": false, "zoom_range": [1, 20],
                                "presets": { "home": 1 } }
        })
        property var modelNames: ["UNKNOWN", "NOURL", "SIMCAM PTZ-20X"]
        property var reported: ({ "127.0.0.21": "SimCam PTZ-20X 2.1.7" })
        property var states: ({ "127.0.0.21": { "device_info": { "manufacturer": "SimCam", "model": "PTZ-20X",
                                                                 "firmware_ver": "2.1.7" } } })

        function findModel(name) {
            var upper = String(name).toUpperCase()
            var found = ""
            for (var key in models) {
                if (upper.indexOf(key) === 0 && key.length > found.length)
                    found = key
            }
            return found
        }
        function cameraDataByModel(name, all) {
            var found = findModel(PTZLogic.withoutBetaMark(name))
            var result = {}
            if (found === "")
                return result
            for (var key in models[found]) {
                if (all || (key !== "activation_url" && key !== "video_stream_url"))
                    result[key] = models[found][key]
            }
            return result
        }
        function cameraModelNameByIp(ip) { return reported[ip] !== undefined ? reported[ip] : "" }
        function cameraDataByIp(ip) { return states[ip] !== undefined ? states[ip] : {} }
        function getVideoStreamUrl(ip, model) {
            var found = findModel(model)
            return found === "" || !models[found]["video_stream_url"] ? ""
                 : models[found]["video_stream_url"].replace("%ip", ip)
        }
        function getVideoStreamUrlAuth(ip, model, user, pwd) {
            var url = getVideoStreamUrl(ip, model)
            if (url === "" || user === "" || pwd === "")
                return url
            return "rtsp://" + user + ":" + encodeURIComponent(pwd) + "@" + url.substring(7)
        }
    }

    QtObject {
        id: calibrationStandIn
        property string cameraName: ""
        property bool cameraInputAllowed: false
        property bool currentPointEnabled: false
        property double currentPointX: 0
        property double currentPointY: 0
        property double currentPointZ: 0
        property var calls: []
        signal positionSelectedA()
        signal positionSelectedB()
        function record(call) { calls = calls.concat([call]) }
        function setIpString(ip) { record("setIpString(" + ip + ")") }
        function setUserNamePassword(user, pwd) { record("setUserNamePassword(" + user + "," + pwd + ")") }
        function startStopCalibration(on) { record("startStopCalibration(" + on + ")") }
        function trackablePointSelectionDone(value) { record("trackable " + value) }
        function reset() { cameraName = ""; calls = [] }
    }

    QtObject {
        id: sceneStandIn
        property var calls: []
        signal onVifCameraStateChanged(var cameraState)
        function record(name, args) {
            calls = calls.concat([[name].concat(Array.prototype.slice.call(args))])
        }
        function editTavrixCameraFovPolygon(ip, name) { record("polygon", arguments) }
        function editTavrixCameraFovSector(ip, name, x, y, radius, start, span) { record("sector", arguments) }
        function deleteCameraFOVPolygon(ip) { record("deleteFov", arguments) }
    }

    Component {
        id: screenComponent
        PTZConfiguration {
            width: 400
            height: 880
            cameraDevInfo: devInfo
            calibration: calibrationStandIn
        }
    }

    // The tab as high as the panel makes it in the window a 1024 x 576
    // screen gives the client (0.8 of it, 819 x 461): less the top and
    // bottom bars (60 each) and the tab strip (40).
    Component {
        id: shortScreenComponent
        PTZConfiguration {
            width: 300
            height: 576 * 0.8 - 2 * 60 - 40
            cameraDevInfo: devInfo
            calibration: calibrationStandIn
        }
    }

    // Two cameras as the camera list carries them: the gate with a sector
    // of -90 to 90 degrees, the yard with one starting at 7 radians.
    function gateCamera(fields) {
        var camera = { "name": "ptz_gate", "ip": "127.0.0.21", "type": "ONVIF",
                       "camera_model": "SIMCAM PTZ-20X", "user_name": "operator",
                       "password": gatePassword, "counter_clockwise_rotation": false,
                       "video_url": "rtsp://operator:g%40te%3Apa%2Fss@127.0.0.21:8554/ptz",
                       "activation_url": "", "custom": "{\"zoom_range\": [2, 8], \"focus_mode\": \"fixed\"}",
                       "pose": { "position": [1.5, -13, 4], "ypr": [Math.PI / 2, 0.1, -Math.PI / 4] },
                       "FieldOfView": { "shape": "sector", "Sector": [-Math.PI / 2, Math.PI / 2, 30] } }
        for (var key in fields)
            camera[key] = fields[key]
        return { "PTZCamera": camera }
    }
    function yardCamera() {
        return { "PTZCamera": { "name": "ptz_yard", "ip": "127.0.0.22", "type": "ONVIF",
                                "camera_model": "NOURL", "user_name": "operator", "password": "yard2024",
                                "pose": { "position": [0, 16, 4], "ypr": [0, 0, 0] },
                                "FieldOfView": { "shape": "sector", "Sector": [7, 7.5, 10] } } }
    }

    function child(item, objectName) {
        var found = Screens.findChild(item, objectName)
        verify(found !== null, "no " + objectName)
        return found
    }

    function init() {
        serverContext.reset()
        serverContext.serverMode = 0
        serverContext.isCapturing = true
        mainForm.calls = []
        mainForm.rootVisualizer.rootQt3DEntity = sceneStandIn
        mainForm.rootVisualizer.zoneEdit = false
        mainWindow.isPTZCalibrationEnabled = false
        calibrationStandIn.reset()
        sceneStandIn.calls = []
    }

    // A screen the server allows PTZ configuration on, unlocked when asked.
    function makeScreen(unlock) {
        var screen = createTemporaryObject(screenComponent, testCase)
        serverContext.ptzEnabledStateDelivered(true, true)
        if (unlock)
            mouseClick(screen.lockSwitch)
        serverContext.reset()
        mainForm.calls = []
        return screen
    }

    function listed(screen, cameras) {
        serverContext.getCamerasReplyReceived(cameras)
        return screen.cameraItem(0)
    }

    function setSpin(box, text) {
        box.textInput.text = text
    }

    // Layouts place newly shown items when they are polished.
    function settle(item) {
        for (; item && item !== testCase; item = item.parent)
            waitForItemPolished(item)
    }

    function boxOf(item) {
        return item.mapToItem(null, 0, 0, item.width, item.height)
    }

    // On the short page the add form opens in view at the list's top and
    // scrolls with the cameras: nothing of the page runs on below it (over
    // the bottom bar), NEXT is reached by scrolling the list, and APPLY ALL
    // stays on the page.
    function test_addFormStaysOnAShortPage() {
        var screen = createTemporaryObject(shortScreenComponent, testCase)
        serverContext.ptzEnabledStateDelivered(true, true)
        mouseClick(screen.lockSwitch)
        listed(screen, [gateCamera(), yardCamera()])
        var list = child(screen, "cameraList")
        settle(screen.addButton)
        mouseClick(screen.addButton)
        verify(screen.addForm.visible)
        settle(screen.addForm)
        var page = boxOf(screen)
        var apply = boxOf(screen.applyButton)
        verify(apply.y + apply.height <= page.y + page.height,
               "APPLY ALL ends at " + (apply.y + apply.height) + ", the page at " + (page.y + page.height))
        compare(boxOf(screen.addForm).y, boxOf(list).y)
        list.contentY = list.contentHeight - list.height
        settle(list)
        var next = boxOf(child(screen.addForm, "addNext"))
        var view = boxOf(list)
        verify(next.y >= view.y && next.y + next.height <= view.y + view.height,
               "NEXT at " + next.y + "-" + (next.y + next.height) + " in a list " + view.y + "-"
               + (view.y + view.height))
    }

    // --- the lock switch ---

    function test_lockAllowed_data() {
        return [
            { tag: "live, capturing, PTZ on", mode: 0, capturing: true, on: true, allowed: true },
            { tag: "playback", mode: 1, capturing: true, on: true, allowed: false },
            { tag: "not capturing", mode: 0, capturing: false, on: true, allowed: false },
            { tag: "PTZ feature off", mode: 0, capturing: true, on: false, allowed: false }
        ]
    }

    function test_lockAllowed(data) {
        var screen = makeScreen(true)
        listed(screen, [gateCamera()])
        mouseClick(screen.addButton)
        verify(screen.addForm.visible)
        var item = screen.cameraItem(0)
        item.expanded = true

        serverContext.serverMode = data.mode
        serverContext.isCapturing = data.capturing
        serverContext.ptzEnabledStateDelivered(true, data.on)
        compare(screen.lockSwitch.enabled, data.allowed)
        compare(screen.unlocked, data.allowed)
        compare(screen.addForm.visible, data.allowed)
        compare(screen.addButton.visible, data.allowed)
        verify(!screen.addingPanel.visible)
        // No camera can be expanded or deleted.
        compare(item.expanded, data.allowed)
        compare(child(item, "cameraExpand").visible, data.allowed)
        verify(!child(item, "deleteCamera").visible)
        if (!data.allowed)
            compare(mainForm.calls, ["updatePtzConfigurationStatus(false)"])
        compare(serverContext.calls, [])
    }

    function test_lockClicks() {
        var screen = makeScreen(false)
        verify(screen.lockTooltip.indexOf("<p>Click unlock PTZ Cameras to add and <br/>edit cameras.</p> <p>All camera functionality temporarily <br/>stops during configuration and <br/>restarts when configuration is <br/>complete.</p>") === 0)
        mouseClick(screen.lockSwitch)
        verify(screen.unlocked)
        compare(serverContext.calls, ["setPTZControlEnabled(false)"])
        compare(mainForm.calls, ["updatePtzConfigurationStatus(true)"])
        compare(screen.lockTooltip, "Lock PTZ Cameras")

        mouseClick(screen.addButton)
        serverContext.reset()
        mouseClick(screen.lockSwitch)
        verify(!screen.unlocked)
        verify(!screen.addForm.visible)
        compare(serverContext.calls, ["setPTZControlEnabled(true)"])

        // Unlocked while the server reports the feature off: asks again.
        serverContext.ptzEnabledStateDelivered(true, false)
        serverContext.reset()
        ignoreWarning("UNEXPECTED: ptzCameraRoot.ptzEnabled == false")
        screen.lockSwitch.checked = true
        screen.lockClicked()
        compare(serverContext.calls, ["requestPTZEnabledState()", "setPTZControlEnabled(false)"])
    }

    function test_controlReplies_data() {
        return [
            { tag: "error", reply: "{\"reply\":\"OK\",\"result\":{\"enabled\":false}}", error: true, unlocked: false, reread: true },
            { tag: "FAIL", reply: "{\"reply\":\"FAIL\",\"result\":{\"enabled\":false}}", error: false, unlocked: false, reread: true },
            { tag: "enabled false", reply: "{\"reply\":\"OK\",\"result\":{\"enabled\":false}}", error: false, unlocked: true, reread: false },
            { tag: "enabled true", reply: "{\"reply\":\"OK\",\"result\":{\"enabled\":true}}", error: false, unlocked: false, reread: false },
            { tag: "not JSON", reply: "}{", error: false, unlocked: false, reread: true }
        ]
    }

    function test_controlReplies(data) {
        var screen = makeScreen(false)
        serverContext.ptzControlEnabledReceived(data.reply, data.error)
        compare(screen.unlocked, data.unlocked)
        // Unlocked by the server, a locking answer locks again.
        if (data.unlocked) {
            serverContext.ptzControlEnabledReceived("{\"reply\":\"OK\",\"result\":{\"enabled\":true}}", false)
            verify(!screen.unlocked)
        }
        serverContext.setPtzControlEnabledCompleted(data.reply, data.error)
        compare(serverContext.calls, data.reread ? ["getPTZControlEnabled()"] : [])

        serverContext.reset()
        serverContext.liveStarted(true, "")
        serverContext.switchedToConfigMode(true, "")
        serverContext.isCapturing = false
        serverContext.switchedToConfigMode(true, "")
        serverContext.liveStarted(false, "")
        compare(serverContext.calls, ["requestPTZEnabledState()", "getPTZControlEnabled()",
                                      "requestPTZEnabledState()", "getPTZControlEnabled()"])
    }

    function test_disabledSwitchReadsLocked_data() {
        return [
            { tag: "reply, then PTZ off", replyFirst: true, off: "feature" },
            { tag: "PTZ off, then reply", replyFirst: false, off: "feature" },
            { tag: "reply, then live stopped", replyFirst: true, off: "capturing" },
            { tag: "live stopped, then reply", replyFirst: false, off: "capturing" }
        ]
    }

    // The server's camera control paused (its reply "enabled" false) and the
    // switch disabled, in either order: the switch reads locked and the
    // cameras stay locked. Usable again, it shows what the server said.
    function test_disabledSwitchReadsLocked(data) {
        var screen = makeScreen(false)
        var paused = "{\"reply\":\"OK\",\"result\":{\"enabled\":false}}"
        var setAllowed = function(on) {
            if (data.off === "feature")
                serverContext.ptzEnabledStateDelivered(true, on)
            else
                serverContext.isCapturing = on
        }
        if (data.replyFirst) {
            serverContext.ptzControlEnabledReceived(paused, false)
            verify(screen.unlocked)
            setAllowed(false)
        } else {
            setAllowed(false)
            serverContext.ptzControlEnabledReceived(paused, false)
        }
        verify(!screen.lockSwitch.enabled)
        verify(!screen.lockSwitch.checked)
        verify(!screen.unlocked)
        compare(mainForm.calls, data.replyFirst
                ? ["updatePtzConfigurationStatus(true)", "updatePtzConfigurationStatus(false)"] : [])
        var item = listed(screen, [gateCamera()])
        verify(!child(item, "cameraExpand").visible)

        mainForm.calls = []
        setAllowed(true)
        verify(screen.lockSwitch.enabled)
        verify(screen.unlocked)
        compare(mainForm.calls, ["updatePtzConfigurationStatus(true)"])
        verify(child(item, "cameraExpand").visible)
        compare(serverContext.calls, [])
    }

    // --- the add form ---

    function fillForm(screen, fields) {
        screen.nameField.text = fields.name
        screen.userField.text = fields.user
        screen.passwordField.text = fields.password
        screen.ipField.text = fields.ip
        screen.dnsField.text = fields.dns
    }

    function test_nextEnabled_data() {
        var full = { name: "ptz_new", user: "op", password: "pw", ip: "127.0.0.23", dns: "" }
        function with_(fields) {
            var row = {}
            for (var key in full)
                row[key] = full[key]
            for (key in fields)
                row[key] = fields[key]
            return row
        }
        return [
            { tag: "IP address", fields: full, enabled: true },
            { tag: "IPv6 address", fields: with_({ ip: "::1" }), enabled: true },
            { tag: "DNS name", fields: with_({ ip: "", dns: "cam.site" }), enabled: true },
            { tag: "refused IP with a DNS name", fields: with_({ ip: "10.0", dns: "cam.site" }), enabled: false },
            { tag: "refused IP", fields: with_({ ip: "10.0" }), enabled: false },
            { tag: "no address", fields: with_({ ip: "" }), enabled: false },
            { tag: "empty name", fields: with_({ name: "" }), enabled: false },
            { tag: "empty user", fields: with_({ user: "" }), enabled: false },
            { tag: "empty password", fields: with_({ password: "" }), enabled: false }
        ]
    }

    function test_nextEnabled(data) {
        var screen = makeScreen(true)
        mouseClick(screen.addButton)
        fillForm(screen, data.fields)
        compare(screen.nextButton.enabled, data.enabled)
    }

    function test_modelFillsUrls() {
        var screen = makeScreen(true)
        mouseClick(screen.addButton)
        compare(screen.modelBox.currentIndex, 0)
        screen.modelBox.currentIndex = 2
        compare(screen.activationField.text, "http://%ip/onvif/activate")
        compare(screen.videoField.url, "rtsp://%ip:8554/ptz")

        // A model without "video_stream_url" empties both; the password then
        // fills the video URL from the camera cache.
        screen.modelBox.currentIndex = 1
        compare(screen.activationField.text, "")
        compare(screen.videoField.text, "")
        screen.ipField.forceActiveFocus()
        keyClick(Qt.Key_1)
        compare(screen.videoField.text, "")
        screen.modelBox.currentIndex = 2
        screen.ipField.text = "127.0.0.23"
        screen.userField.forceActiveFocus()
        keyClick(Qt.Key_O)
        compare(screen.videoField.url, "rtsp://127.0.0.23:8554/ptz")
        screen.passwordField.forceActiveFocus()
        keyClick(Qt.Key_P)
        compare(screen.videoField.url, "rtsp://o:p@127.0.0.23:8554/ptz")
    }

    function test_next() {
        var screen = makeScreen(true)
        mouseClick(screen.addButton)
        screen.modelBox.currentIndex = 2
        fillForm(screen, { name: "ptz_new", user: "op", password: "pw", ip: "127.0.0.23", dns: "" })
        // The operator emptied the video URL: NEXT fills it without credentials.
        screen.videoField.setUrl("")
        waitForRendering(screen)
        mouseClick(screen.nextButton)
        verify(!screen.addForm.visible)
        verify(screen.addingPanel.visible)
        verify(!screen.addButton.enabled)
        compare(serverContext.calls, [
            "addPTZCamera(ONVIF,127.0.0.23,ptz_new,SIMCAM PTZ-20X,op,pw,rtsp://127.0.0.23:8554/ptz,http://%ip/onvif/activate)",
            "getPTZCameraList()"])
        serverContext.addCameraReplyReceived("{\"reply\":\"FAIL\"}", false)
        verify(!screen.addingPanel.visible)
        verify(screen.addButton.enabled)
    }

    // --- the camera list ---

    function test_listModel() {
        var screen = makeScreen(true)
        listed(screen, [gateCamera(), yardCamera(), { "other": {} }])
        compare(screen.camerasModel.count, 2)
        var gate = screen.camerasModel.get(0)
        compare(gate.fov_start, "-90.00")
        compare(gate.fov_stop, "90.00")
        compare(gate.fov_radius, "30.00")
        compare([gate.pos_x, gate.pos_y, gate.pos_z], ["1.50", "-13.00", "4.00"])
        compare([gate.yaw_value, gate.pitch_value, gate.roll_value], ["90.00", "5.73", "-45.00"])
        compare(gate.camera_model, "SimCam PTZ-20X 2.1.7")
        compare(gate.fov_shape, "sector")
        var yard = screen.camerasModel.get(1)
        compare(yard.fov_start, "41.07")
        compare(yard.camera_model, "NOURL")
        compare(yard.custom, "")

        // What the items show of it.
        var item = screen.cameraItem(0)
        compare(item.nameField.text, "ptz_gate")
        compare(item.general.ipField.text, "127.0.0.21")
        compare(item.general.dnsField.text, "")
        compare(item.general.modelBox.model, ["SimCam PTZ-20X 2.1.7"])
        compare(child(item.deviceInfo, "deviceInfo_manufacturer").text, "SimCam")
        compare(child(item.deviceInfo, "deviceInfo_ser_num").text, "None")
        compare(item.startBox.realValue, -90)
        var dnsCamera = gateCamera({ "ip": "cam.site", "camera_model": "" })
        item = listed(screen, [dnsCamera])
        compare(item.general.ipField.text, "")
        compare(item.general.dnsField.text, "cam.site")
        compare(item.general.modelBox.model, devInfo.modelNames)
        compare(child(item.deviceInfo, "deviceInfo_model").text, "None")
    }

    // --- change bits ---

    function test_changeBits() {
        var screen = makeScreen(true)
        var item = listed(screen, [gateCamera(), yardCamera()])
        verify(!screen.applyButton.enabled)

        setSpin(item.xBox, "2.5")
        compare(item.bits, 1)
        verify(screen.applyAllButtonStatus)
        verify(screen.applyButton.enabled)
        setSpin(item.xBox, "1.5")
        compare(item.bits, 0)
        verify(!screen.applyAllButtonStatus)
        verify(!screen.applyButton.enabled)

        // An address the validator refuses makes General's edits invalid.
        item.general.ipField.text = "10.0"
        verify(item.general.changed)
        verify(!item.general.valid)
        verify(!screen.applyAllButtonStatus)
        item.general.ipField.text = "127.0.0.25"
        verify(screen.applyAllButtonStatus)
        item.general.ipField.text = "127.0.0.21"
        verify(!screen.applyAllButtonStatus)

        // The name, and a field of view type that only sets its bit.
        item.nameField.text = "gate 2"
        item.nameField.textEdited()
        compare(item.bits, 1 << 10)
        item.choosePolygon()
        compare(item.bits, (1 << 10) | (1 << 6))
        verify(screen.applyAllButtonStatus)

        // A reply clears the status, and with it every item's own bits.
        serverContext.editCameraReplyReceived("{\"reply\":\"FAIL\"}")
        verify(screen.applyAllButtonStatus)
        serverContext.editCameraReplyReceived("{\"reply\":\"OK\"}")
        verify(!screen.applyAllButtonStatus)
        compare(item.bits, 0)

        setSpin(screen.cameraItem(1).rollBox, "10")
        verify(screen.applyAllButtonStatus)
        serverContext.getCamerasReplyReceived([gateCamera(), yardCamera()])
        verify(!screen.applyAllButtonStatus)
        compare(screen.cameraItem(1).bits, 0)
        compare(screen.cameraItem(1).rollBox.realValue, 0)
    }

    // --- custom settings ---

    function customRow(item, name) {
        var rows = item.custom.rows()
        for (var i = 0; i < rows.length; ++i) {
            if (rows[i].name === name)
                return rows[i]
        }
        return null
    }

    function test_customSettings() {
        var screen = makeScreen(true)
        var item = listed(screen, [gateCamera()])
        var names = item.custom.rows().map(function(row) { return row.name })
        // Model attributes but the URLs, "type" and "beta" included; lists
        // of two as two rows; objects as none.
        compare(names.slice().sort(), ["auto_flip", "beta", "focus_mode", "max_speed", "type",
                                       "zoom_range [from]", "zoom_range [to]"])
        // The camera's value wins over the model's.
        compare(customRow(item, "zoom_range [from]").value, 2)
        compare(customRow(item, "focus_mode").value, "fixed")
        compare(customRow(item, "beta"), { name: "beta", type: "bool", value: 1 })
        verify(!item.custom.changed)

        // A bool row edited from 1 to 0 in its row editor.
        item.expanded = true
        item.custom.expanded = true
        var rows = child(item.custom, "customRows")
        var betaEditor = null
        for (var i = 0; i < rows.count; ++i) {
            if (rows.itemAt(i).item.textLabel === "beta")
                betaEditor = rows.itemAt(i).item
        }
        verify(betaEditor !== null)
        // Below the window's edge: the click's own handler.
        betaEditor.choose(false)
        compare(customRow(item, "beta").value, 0)
        verify(item.custom.changed)
        verify(screen.applyAllButtonStatus)

        var sent = JSON.parse(item.custom.customJson())
        compare(sent["zoom_range"], [2, 8])
        compare(sent["beta"], false)
        compare(sent["auto_flip"], false)
        compare(sent["type"], "ONVIF")
        compare(sent["max_speed"], 60)

        // Back to 1: loosely equal to the start.
        betaEditor.choose(true)
        verify(!item.custom.changed)
        verify(!screen.applyAllButtonStatus)
    }

    // The spin boxes' accepted texts, through the boxes' own validators.
    function test_acceptedTexts_data() {
        return [
            { tag: "position", box: "xBox", good: ["-999.99", "1000", "1000.0", "1000.00", "0", "12.5"],
              bad: ["1000.01", "1001", "12.345", "--1"] },
            { tag: "angle", box: "yawBox", good: ["-179.99", "180", "180.00", "0.5", "-90"],
              bad: ["180.5", "181", "200", "1.234"] },
            { tag: "distance", box: "distanceBox", good: ["0", "199.99", "200", "200.0"],
              bad: ["-1", "200.01", "201"] }
        ]
    }

    function test_acceptedTexts(data) {
        var screen = makeScreen(true)
        var box = listed(screen, [gateCamera()])[data.box]
        var validator = box.textInput.validator
        for (var i = 0; i < data.good.length; ++i)
            verify(validator.regularExpression.test(data.good[i]), data.good[i])
        for (i = 0; i < data.bad.length; ++i)
            verify(!validator.regularExpression.test(data.bad[i]), data.bad[i])
        compare(box.realTo, data.box === "xBox" ? 1000 : data.box === "yawBox" ? 180 : 200)
    }

    // --- APPLY ALL ---

    function test_applyAll() {
        var screen = makeScreen(true)
        var item = listed(screen, [gateCamera(), yardCamera()])
        mainForm.rootVisualizer.zoneEdit = true
        setSpin(item.xBox, "3")
        setSpin(item.yawBox, "-90")
        setSpin(item.stopBox, "45")
        compare(sceneStandIn.calls.length, 2)
        compare(sceneStandIn.calls[1], ["sector", "127.0.0.21", "ptz_gate", 3, -13, 30, -90, 135])
        verify(!mainForm.rootVisualizer.zoneEdit)
        mainForm.rootVisualizer.zoneEdit = true
        serverContext.reset()

        mouseClick(screen.applyButton)
        verify(!mainForm.rootVisualizer.zoneEdit)
        compare(serverContext.ruleCalls.length, 2)
        var args = serverContext.ruleCalls[0][1]
        compare(args.slice(0, 10), ["ONVIF", "127.0.0.21", "127.0.0.21", "ptz_gate", "SimCam PTZ-20X 2.1.7",
                                    "operator", gatePassword,
                                    "rtsp://operator:g%40te%3Apa%2Fss@127.0.0.21:8554/ptz", "", false])
        compare(args.slice(10, 13), [3, -13, 4])
        fuzzyCompare(args[13], -Math.PI / 2, 1e-9)
        fuzzyCompare(args[14], 0.1, 1e-3)
        fuzzyCompare(args[15], -Math.PI / 4, 1e-9)
        compare(args[16].radius, 30)
        fuzzyCompare(args[16].start, -Math.PI / 2, 1e-9)
        fuzzyCompare(args[16].stop, Math.PI / 4, 1e-9)
        compare(JSON.parse(args[17])["zoom_range"], [2, 8])
        // Every camera, changed or not.
        compare(serverContext.ruleCalls[1][1][3], "ptz_yard")

        // Held for 2000 ms, then the list is asked for.
        verify(!screen.applyButton.enabled)
        verify(!serverContext.called("getPTZCameraList()"))
        compare(screen.applyHold.interval, 2000)
        tryVerify(function() { return serverContext.called("getPTZCameraList()") }, 5000)
        verify(screen.applyButton.enabled)

        // A camera without a field of view sends an empty map.
        var plain = gateCamera({ "FieldOfView": {} })
        item = listed(screen, [plain])
        setSpin(item.zBox, "5")
        serverContext.reset()
        mouseClick(screen.applyButton)
        compare(serverContext.ruleCalls[0][1][16], {})
        compare(serverContext.ruleCalls[0][1][12], 5)
    }

    function test_fieldOfView() {
        var screen = makeScreen(true)
        var item = listed(screen, [gateCamera({ "FieldOfView": {} })])
        item.expanded = true
        item.choosePolygon()
        verify(mainForm.rootVisualizer.zoneEdit)
        compare(mainForm.rootVisualizer.zoneType, Zone.FOV)
        compare(sceneStandIn.calls, [["polygon", "127.0.0.21", "ptz_gate"]])
        serverContext.reset()
        item.deleteFov()
        compare(sceneStandIn.calls[1], ["deleteFov", "127.0.0.21"])
        compare(serverContext.ruleCalls.length, 1)
        compare(serverContext.ruleCalls[0][1][16], {})
        compare(serverContext.calls.slice(-1), ["getPTZCameraList()"])
    }

    function test_deleteCamera() {
        var screen = makeScreen(true)
        var item = listed(screen, [gateCamera()])
        mouseClick(child(item, "deleteCamera"))
        compare(serverContext.calls, ["removePTZCamera(127.0.0.21)", "getPTZCameraList()"])
        compare(mainForm.calls, ["closeCameraStreamWindow(127.0.0.21)"])
    }

    // The scene root's field-of-view shapes are its own: drawing one from
    // QML and collecting garbage must leave it in place.
    function test_fovShapesStayTheScenes() {
        var root = zoneScene.root
        var sector = root.editTavrixCameraFovSector("127.0.0.31", "cam", 1, 2, 10, 0, 90)
        var polygon = root.editTavrixCameraFovPolygon("127.0.0.32", "cam2")
        verify(sector !== null && polygon !== null)
        sector = null
        polygon = null
        gc()
        wait(0)
        verify(root.editTavrixCameraFovSector("127.0.0.31", "cam", 1, 2, 12, 0, 90) !== null)
        root.deleteCameraFOVPolygon("127.0.0.31")
        root.deleteCameraFOVPolygon("127.0.0.32")
        zoneScene.reset()
        gc()
        wait(0)
    }

    // --- the calibration wizard ---

    function test_startCalibration() {
        var screen = makeScreen(true)
        var item = listed(screen, [gateCamera(), yardCamera()])
        verify(!item.startButton.enabled)
        sceneStandIn.onVifCameraStateChanged({ "ip": "127.0.0.21", "onvif_state": 0 })
        sceneStandIn.onVifCameraStateChanged({ "ip": "127.0.0.22", "onvif_state": 1 })
        verify(item.startButton.enabled)
        verify(!screen.cameraItem(1).startButton.enabled)
        // The state outlives a rebuilt list.
        item = listed(screen, [gateCamera(), yardCamera()])
        verify(item.startButton.enabled)

        item.expanded = true
        item.startButton.clicked()
        compare(calibrationStandIn.calls, ["setIpString(127.0.0.21)", "setUserNamePassword(operator," + gatePassword + ")",
                                           "startStopCalibration(true)"])
        compare(calibrationStandIn.cameraName, "ptz_gate")
        verify(screen.wizard.visible)
        verify(!child(screen, "cameraList").visible)
        verify(!child(screen, "applyBar").visible)
        verify(!screen.addButton.visible)
        verify(mainWindow.isPTZCalibrationEnabled)

        calibrationStandIn.calls = []
        mouseClick(screen.wizard.cancelButton)
        compare(calibrationStandIn.calls, ["startStopCalibration(false)"])
        verify(!screen.wizard.visible)
        verify(child(screen, "cameraList").visible)
        verify(child(screen, "applyBar").visible)
        verify(!mainWindow.isPTZCalibrationEnabled)

        // Locking while the wizard shows stops it.
        screen.cameraItem(0).startCalibration()
        verify(screen.wizard.visible)
        calibrationStandIn.calls = []
        mouseClick(screen.lockSwitch)
        verify(!screen.wizard.visible)
        compare(calibrationStandIn.calls, ["startStopCalibration(false)"])
        // A wizard that stops while hidden has nothing to end.
        serverContext.isCapturing = false
        compare(calibrationStandIn.calls, ["startStopCalibration(false)"])
    }

    // --- masked video URLs ---

    function test_maskedUrl_data() {
        return [
            { tag: "encoded password", url: "rtsp://op:g%40te%3Apa%2Fss@10.0.0.1:554/ptz", shown: "rtsp://op:*****@10.0.0.1:554/ptz" },
            { tag: "raw password with @", url: "rtsp://op:a@b@10.0.0.1/ptz", shown: "rtsp://op:*****@10.0.0.1/ptz" },
            { tag: "no credentials", url: "rtsp://10.0.0.1:554/ptz", shown: "rtsp://10.0.0.1:554/ptz" },
            { tag: "user only", url: "rtsp://op@10.0.0.1/ptz", shown: "rtsp://op@10.0.0.1/ptz" },
            { tag: "empty password", url: "rtsp://op:@10.0.0.1/ptz", shown: "rtsp://op:@10.0.0.1/ptz" },
            { tag: "template", url: "rtsp://%user:%pwd@%ip/ptz", shown: "rtsp://%user:*****@%ip/ptz" },
            { tag: "empty", url: "", shown: "" }
        ]
    }

    function test_maskedUrl(data) {
        compare(PTZLogic.maskedUrl(data.url), data.shown)
        compare(PTZLogic.unmaskedUrl(data.shown, data.url), data.url)
        // An edit elsewhere keeps the password; a typed password replaces it.
        var edited = data.shown.replace("/ptz", "/sub")
        compare(PTZLogic.unmaskedUrl(edited, data.url), data.url.replace("/ptz", "/sub"))
        compare(PTZLogic.unmaskedUrl("rtsp://op:new@h/x", data.url), "rtsp://op:new@h/x")
    }

    function test_maskedUrlFields() {
        var screen = makeScreen(true)
        mouseClick(screen.addButton)
        screen.modelBox.currentIndex = 2
        fillForm(screen, { name: "ptz_new", user: "op", password: "", ip: "127.0.0.23", dns: "" })
        screen.passwordField.forceActiveFocus()
        keyClick(Qt.Key_Z)
        compare(screen.videoField.text, "rtsp://op:*****@127.0.0.23:8554/ptz")
        compare(screen.videoField.url, "rtsp://op:z@127.0.0.23:8554/ptz")
        // The operator edits the shown URL: the password stays in what is sent.
        screen.videoField.forceActiveFocus()
        screen.videoField.cursorPosition = screen.videoField.text.length
        keyClick(Qt.Key_2)
        compare(screen.videoField.url, "rtsp://op:z@127.0.0.23:8554/ptz2")
        mouseClick(screen.nextButton)
        verify(serverContext.calls[0].indexOf(",rtsp://op:z@127.0.0.23:8554/ptz2,") > 0)

        var item = listed(screen, [gateCamera()])
        var field = item.general.videoField
        verify(field.text.indexOf("g%40te") < 0)
        compare(field.text, "rtsp://operator:*****@127.0.0.21:8554/ptz")
        field.forceActiveFocus()
        field.cursorPosition = field.text.length
        keyClick(Qt.Key_X)
        verify(item.general.changed)
        serverContext.reset()
        mouseClick(screen.applyButton)
        compare(serverContext.ruleCalls[0][1][7], "rtsp://operator:g%40te%3Apa%2Fss@127.0.0.21:8554/ptzx")
    }
}
