import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/sensors"
import "qrc:/gui/qml/view"
import "qrc:/gui/qml/Theme" 1.0
import "SensorScreens.js" as Sensors

// The sensor details and the track list, driven through stand-ins of the
// scene root, the server context and the main form.
TestCase {
    id: testCase
    name: "SensorPopups"
    when: windowShown
    visible: true
    width: 800
    height: 600

    SensorRootStandIn { id: rootEntity }
    SensorContextStandIn { id: serverContext }
    CameraFormStandIn { id: mainForm }

    Component { id: infoComponent; SensorInfoPopup { x: 20; y: 20 } }
    Component { id: trackComponent; TrackListPopup { x: 300; y: 40 } }
    SignalSpy { id: videoOpened; target: mainForm; signalName: "showCameraStreamWindow" }

    function args(spied, i) {
        return Array.prototype.slice.call(spied.signalArguments[i])
    }

    function lidarState(ip, fields) { return Sensors.lidarState(ip, fields) }
    function findChild(item, objectName) { return Sensors.findChild(item, objectName) }

    function init() {
        rootEntity.reset()
        serverContext.reset()
        mainForm.openWindows = []
        videoOpened.clear()
    }

    // --- details -------------------------------------------------------------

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
