import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/ptz"
import "qrc:/gui/qml/Theme" 1.0
import "qrc:/gui/qml/PTZCameraViewHost" 1.0
import "SensorScreens.js" as Sensors

// The PTZ camera window and its video area, driven through stand-ins of the
// calibration model, the camera control, the camera's store entry, the
// video output and the server context.
TestCase {
    id: testCase
    name: "PtzCamera"
    when: windowShown
    visible: true
    width: 800
    height: 600

    ServerContextStandIn { id: serverContext }

    QtObject {
        id: calibrationStandIn
        property bool cameraInputAllowed: false
        property var calls: []
        signal positionSelectedA()
        signal positionSelectedB()
        signal firstPointSelectionDoneChange()
        signal sampleCreated()
        function record(name, args) { calls = calls.concat([[name].concat(args)]) }
        function updatePTZPointA(p, t, z) { record("A", [p, t, z]) }
        function updatePTZPointB(p, t, z) { record("B", [p, t, z]) }
        function confirmLastCalibrationPoint() { record("confirm", []) }
        function reset() { cameraInputAllowed = false; calls = [] }
    }

    QtObject {
        id: controlStandIn
        property double pan: 0
        property double tilt: 0
        property double zoom: 0
        property string videoUrl: ""
        // What the URL becomes when it is worked out; empty: it stays.
        property string urlOnEvaluate: ""
        property var calls: []
        signal ptzChanged()
        function record(name, args) { calls = calls.concat([[name].concat(args)]) }
        function panIncrement(d) { record("pan", [d]) }
        function tiltIncrement(d) { record("tilt", [d]) }
        function zoomIncrement(d) { record("zoom", [d]) }
        function clickOn(x, y, w, h) { record("click", [x, y, w, h]) }
        function sync() { record("sync", []) }
        function evaluateVideoUrl() {
            record("evaluate", [])
            if (urlOnEvaluate !== "")
                videoUrl = urlOnEvaluate
            return videoUrl
        }
        function gotoCameraHomePos() { record("home", []) }
        function reset() { pan = 0; tilt = 0; zoom = 0; calls = []; videoUrl = ""; urlOnEvaluate = "" }
        function named(name) { return calls.filter(function(c) { return c[0] === name }) }
    }

    QtObject {
        id: outputStandIn
        property string videoUrl: ""
        property int state: VideoOutput.NothingSpecial
        property string errorString: ""
        property int stops: 0
        function stop() { stops++ }
        function start(url) { videoUrl = url }
        function reset() { stops = 0; state = VideoOutput.NothingSpecial; errorString = ""; videoUrl = "" }
    }

    QtObject {
        id: entryStandIn
        signal varNamesUpdated(var names)
    }

    Component {
        id: windowComponent
        PTZCameraPopup {
            tavrixContext: serverContext
            cameraName: "ptz_gate"
            cameraIP: "127.0.0.21"
            cameraUserName: "operator"
            cameraPassword: "secret"
            rectWidth: 640
            rectHeight: 400
            calibration: calibrationStandIn
        }
    }
    Component {
        id: areaComponent
        TavrixCalibration {
            width: 400
            height: 300
            control: controlStandIn
            videoOutput: outputStandIn
            configEntry: entryStandIn
        }
    }

    // With its own control, for a camera the store knows nothing of.
    Component {
        id: unknownCameraComponent
        TavrixCalibration {
            width: 400
            height: 300
            cameraIP: "127.0.0.99"
            cameraUserName: "operator"
            cameraPassword: "secret"
        }
    }
    Component {
        id: unknownCameraOfContextComponent
        TavrixCalibration {
            width: 400
            height: 300
            tavrixContext: serverContext
            cameraIP: "127.0.0.99"
            cameraUserName: "operator"
            cameraPassword: "secret"
        }
    }

    function findChild(item, objectName) { return Sensors.findChild(item, objectName) }

    function init() {
        calibrationStandIn.reset()
        controlStandIn.reset()
        outputStandIn.reset()
        serverContext.reset()
        serverContext.configMode = false
        serverContext.isCapturing = false
        serverContext.cameraListReceived = true
    }

    function openWindow(properties) {
        var window = createTemporaryObject(windowComponent, testCase, properties || {})
        window.videoArea.control = controlStandIn
        window.videoArea.videoOutput = outputStandIn
        window.videoArea.configEntry = entryStandIn
        window.show()
        tryCompare(window, "visible", true)
        controlStandIn.calls = []
        return window
    }

    function report(pan, tilt, zoom) {
        controlStandIn.pan = pan
        controlStandIn.tilt = tilt
        controlStandIn.zoom = zoom
        controlStandIn.ptzChanged()
    }

    // --- window ------------------------------------------------------------------

    function test_titleFollowsReports() {
        var window = openWindow()
        compare(window.title, "ptz_gate (127.0.0.21)  Pan 0.00  Tilt 0.00")
        report(30, -12.346, 1)
        compare(window.title, "ptz_gate (127.0.0.21)  Pan 30.00  Tilt -12.35")
        verify(window.minimumWidth >= Theme.windowMinimumWidth / 4)
        verify(window.minimumHeight >= Theme.windowMinimumHeight / 4)
    }

    function test_inputGuard_data() {
        return [
            { tag: "viewing", calibrating: false, allowed: false, guard: false },
            { tag: "calibrating, waiting", calibrating: true, allowed: false, guard: true },
            { tag: "calibrating, turning", calibrating: true, allowed: true, guard: false },
        ]
    }

    function test_inputGuard(data) {
        calibrationStandIn.cameraInputAllowed = data.allowed
        var window = openWindow({ bConfirmButtonRequired: data.calibrating })
        var guard = findChild(window.contentItem, "inputGuard")
        compare(guard.visible, data.guard)
        compare(findChild(window.contentItem, "inputGuardText").text,
                "Select the object in Pointcloud Visualizer\nor proceed with Next/Sample")
        compare(window.videoArea.enabled, !data.guard)
        compare(findChild(window.contentItem, "confirmPosition").visible,
                data.calibrating && data.allowed)
        // A guarded picture takes no click.
        mouseClick(window.videoArea, 300, 100)
        compare(controlStandIn.named("click").length, data.guard ? 0 : 1)
    }

    function test_routing_data() {
        return [
            { tag: "first report after opening", first: false, second: false, fresh: true, to: "A" },
            { tag: "later report, nothing selected", first: false, second: false, fresh: false, to: "" },
            { tag: "point A selected", first: true, second: false, fresh: false, to: "A" },
            { tag: "point B selected", first: false, second: true, fresh: false, to: "B" },
            { tag: "both selected", first: true, second: true, fresh: true, to: "B" },
        ]
    }

    function test_routing(data) {
        var window = openWindow({ bConfirmButtonRequired: true })
        window.isCameraStarted = data.fresh
        if (data.first)
            calibrationStandIn.positionSelectedA()
        if (data.second)
            calibrationStandIn.positionSelectedB()
        report(10.5, -4.25, 2)
        var expected = data.to === "" ? [] : [[data.to, 10.5, -4.25, 2]]
        compare(calibrationStandIn.calls, expected)
        // Only point A's route ends the window's fresh start.
        compare(window.isCameraStarted, data.fresh && data.to !== "A")
    }

    // Only a window in calibration mode feeds the calibration: another
    // camera's window, open beside it, must not. The operator's own window
    // of the calibrated camera is switched into calibration mode and out of
    // it again, starting as a window opened for the calibration does.
    function test_calibrationModeOfAnOpenWindow() {
        var window = openWindow()
        report(1, 2, 0)
        calibrationStandIn.positionSelectedA()
        report(3, 4, 0)
        calibrationStandIn.positionSelectedB()
        report(5, 6, 0)
        compare(calibrationStandIn.calls, [])

        window.setCalibrationMode(true)
        verify(window.bConfirmButtonRequired)
        compare(controlStandIn.named("sync").length, 1)
        report(7, 8, 0)
        calibrationStandIn.positionSelectedB()
        report(9, 10, 0)
        compare(calibrationStandIn.calls, [["A", 7, 8, 0], ["B", 9, 10, 0]])

        window.setCalibrationMode(false)
        verify(!window.bConfirmButtonRequired)
        calibrationStandIn.calls = []
        report(11, 12, 0)
        compare(calibrationStandIn.calls, [])
        verify(!window.openedForCalibration)
    }

    function test_calibrationFlagsFollowModel() {
        var window = openWindow({ bConfirmButtonRequired: true })
        calibrationStandIn.positionSelectedA()
        verify(window.firstPointSelected)
        calibrationStandIn.firstPointSelectionDoneChange()
        verify(!window.firstPointSelected)
        calibrationStandIn.positionSelectedB()
        verify(window.secondPointSelected)
        calibrationStandIn.sampleCreated()
        verify(!window.secondPointSelected)
    }

    function test_confirmPosition() {
        calibrationStandIn.cameraInputAllowed = true
        var window = openWindow({ bConfirmButtonRequired: true })
        var button = findChild(window.contentItem, "confirmPosition")
        verify(button.visible)
        compare(button.text, "CONFIRM POSITION")
        mouseClick(button)
        compare(calibrationStandIn.calls, [["confirm"]])
        calibrationStandIn.cameraInputAllowed = false
        verify(!button.visible)
    }

    function test_bottomBarAndPanel() {
        var window = openWindow()
        var bar = findChild(window.contentItem, "bottomBar")
        verify(!bar.visible)
        window.notifyConfigurationModeChanged(true)
        verify(bar.visible)
        var toggle = findChild(window.contentItem, "panelToggle")
        compare(toggle.text, "Open")
        var height = window.height
        mouseClick(toggle)
        verify(window.manualPanelOpen)
        compare(toggle.text, "Close")
        var panel = findChild(window.contentItem, "manualPanel")
        compare(window.height, height + panel.height)

        mouseClick(findChild(window.contentItem, "homeGo"))
        compare(controlStandIn.named("home").length, 1)
        mouseClick(findChild(window.contentItem, "homeSet"))
        verify(serverContext.called("setCameraHomePos(127.0.0.21)"), serverContext.calls)

        window.notifyConfigurationModeChanged(false)
        verify(!window.manualPanelOpen)
        verify(!bar.visible)
        compare(window.height, height)
    }

    function test_manualPanel_data() {
        return [
            { tag: "pan -5", item: "panRowStep-5", x: -1, call: "pan", value: -5 },
            { tag: "pan -2", item: "panRowStep-2", x: -1, call: "pan", value: -2 },
            { tag: "pan +5", item: "panRowStep+5", x: -1, call: "pan", value: 5 },
            { tag: "tilt +2", item: "tiltRowStep+2", x: -1, call: "tilt", value: 2 },
            { tag: "pan wrap low half", item: "panRowWrapLow", x: 2, call: "pan", value: -15 },
            { tag: "pan wrap high half", item: "panRowWrapHigh", x: 14, call: "pan", value: 15 },
            { tag: "tilt wrap low half", item: "tiltRowWrapLow", x: 2, call: "tilt", value: -10 },
            { tag: "tilt wrap high half", item: "tiltRowWrapHigh", x: 14, call: "tilt", value: 10 },
        ]
    }

    function openPanel() {
        var window = openWindow()
        window.notifyConfigurationModeChanged(true)
        window.setManualPanelOpen(true)
        var panel = findChild(window.contentItem, "manualPanel")
        // The rows are placed at the next polish.
        tryVerify(function() {
            return findChild(window.contentItem, "tiltRow").mapToItem(panel, 0, 0).y > 0
                   && panel.mapToItem(window.contentItem, 0, 0).y > 0
        })
        return window
    }

    function test_manualPanel(data) {
        var window = openPanel()
        var item = findChild(window.contentItem, data.item)
        verify(item, data.item)
        if (data.x < 0) {
            // The step's whole text shows, not elided.
            verify(item.implicitContentWidth <= item.availableWidth,
                   item.implicitContentWidth + " > " + item.availableWidth)
            mouseClick(item)
        } else {
            mouseClick(item, data.x, item.height / 2)
        }
        compare(controlStandIn.calls, [[data.call, data.value]])
    }

    function test_sliderClickCapped() {
        var window = openPanel()
        var slider = findChild(window.contentItem, "panRowSlider")
        // From pan 0 to pan 100: a move of 30 at most.
        mouseClick(slider, slider.width * 280 / 360, slider.height / 2)
        compare(controlStandIn.calls.length, 1)
        compare(controlStandIn.calls[0][0], "pan")
        compare(controlStandIn.calls[0][1], 30)
        // A small move goes whole: back to about 90.
        controlStandIn.calls = []
        mouseClick(slider, slider.width * 270 / 360, slider.height / 2)
        verify(controlStandIn.calls[0][1] < 0 && controlStandIn.calls[0][1] > -30, controlStandIn.calls[0][1])
    }

    function test_ctrlWClosesAndReports() {
        var window = openWindow()
        var closing = signalSpyOn(window)
        keySequence("Ctrl+W")
        tryCompare(window, "visible", false)
        compare(closing.count, 1)
        compare(closing.signalArguments[0][0], "127.0.0.21")
        verify(outputStandIn.stops >= 1)
    }

    SignalSpy { id: closingSpy; signalName: "windowIpClosing" }
    function signalSpyOn(window) {
        closingSpy.clear()
        closingSpy.target = window
        return closingSpy
    }

    // --- area --------------------------------------------------------------------

    function test_keysAndWheel() {
        var area = createTemporaryObject(areaComponent, testCase)
        area.forceActiveFocus()
        controlStandIn.calls = []
        keyClick(Qt.Key_Left)
        keyClick(Qt.Key_Right)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Down)
        compare(controlStandIn.calls, [["pan", -30], ["pan", 30], ["tilt", 15], ["tilt", -15]])
        controlStandIn.calls = []
        mouseWheel(area, 200, 150, 0, 120)
        compare(controlStandIn.calls, [["zoom", 0.05]])
        controlStandIn.calls = []
        mouseClick(area, 300, 100)
        compare(controlStandIn.calls, [["click", 300, 100, 400, 300]])
    }

    function test_areaForwardsAndSyncs() {
        var area = createTemporaryObject(areaComponent, testCase, { tavrixContext: serverContext })
        var spy = createTemporaryObject(spyComponent, testCase, { target: area })
        area.cameraIP = "127.0.0.21"
        report(1, 2, 3)
        compare(spy.count, 1)
        compare(Array.prototype.slice.call(spy.signalArguments[0]), ["127.0.0.21", 1, 2, 3])
        area.panValue = 45
        compare(controlStandIn.pan, 45)
        area.tiltValue = -5
        compare(controlStandIn.tilt, -5)
        controlStandIn.calls = []
        serverContext.isCapturing = true
        serverContext.switchedToConfigMode(true, "")
        serverContext.switchedToConfigMode(false, "failed")
        compare(controlStandIn.named("sync").length, 2)
        area.stop()
        compare(outputStandIn.stops, 1)
    }

    Component { id: spyComponent; SignalSpy { signalName: "ptzUpdate" } }

    function test_stateTable_data() {
        return [
            { tag: "opening", state: VideoOutput.Opening, suggestion: "...", overlay: false, busy: true },
            { tag: "buffering", state: VideoOutput.Buffering, suggestion: "...", overlay: true, busy: true },
            { tag: "playing", state: VideoOutput.Playing, suggestion: "", overlay: false, busy: false },
            { tag: "error", state: VideoOutput.Error, suggestion: " FAILED", overlay: true, busy: false },
            { tag: "stopped", state: VideoOutput.Stopped, suggestion: "", overlay: true, busy: false },
        ]
    }

    function test_stateTable(data) {
        var area = createTemporaryObject(areaComponent, testCase)
        verify(area.overlayVisible)
        outputStandIn.state = data.state
        compare(area.suggestion, data.suggestion)
        compare(area.overlayVisible, data.overlay)
        compare(area.busyTimer.running, data.busy)
        compare(area.busyTimer.interval, 10000)
        // Playing stops a running busy timer, and so does a failure: the
        // spinner would turn on under the failure text.
        outputStandIn.state = VideoOutput.Opening
        verify(area.busyTimer.running)
        outputStandIn.state = VideoOutput.Playing
        verify(!area.busyTimer.running)
        verify(!area.overlayVisible)
        outputStandIn.state = VideoOutput.Opening
        verify(area.busyTimer.running)
        outputStandIn.state = VideoOutput.Error
        verify(!area.busyTimer.running)
    }

    // The last frame stays shown once the stream stops playing: it is marked
    // as not live until frames come again. A stream that fails says why.
    function test_notLiveAndReason_data() {
        var refused = [VideoOutput.Error, "Connection refused"]
        var played = [[VideoOutput.Opening], [VideoOutput.Buffering], [VideoOutput.Playing]]
        return [
            { tag: "opening", steps: [[VideoOutput.Opening]], notLive: false, reason: "" },
            { tag: "refused, never played", steps: [[VideoOutput.Opening], refused],
              notLive: false, reason: "Connection refused" },
            { tag: "playing", steps: played, notLive: false, reason: "" },
            { tag: "frames stopped", steps: played.concat([[VideoOutput.Buffering]]),
              notLive: true, reason: "" },
            { tag: "opened again", steps: played.concat([[VideoOutput.Buffering], [VideoOutput.Opening]]),
              notLive: true, reason: "" },
            { tag: "camera gone",
              steps: played.concat([[VideoOutput.Buffering], [VideoOutput.Opening], refused]),
              notLive: true, reason: "Connection refused" },
            { tag: "camera back",
              steps: played.concat([[VideoOutput.Buffering], refused, [VideoOutput.Playing]]),
              notLive: false, reason: "" },
        ]
    }

    function test_notLiveAndReason(data) {
        var area = createTemporaryObject(areaComponent, testCase)
        for (var i = 0; i < data.steps.length; ++i) {
            outputStandIn.errorString = data.steps[i][1] || ""
            outputStandIn.state = data.steps[i][0]
        }
        compare(area.notLiveShown, data.notLive)
        compare(area.reasonShown, data.reason)
        compare(area.overlayVisible, data.reason !== "")
        // White texts over the last frame (often white itself) need their
        // dark backdrop.
        compare(findChild(area, "videoOverlayBackdrop").visible, data.reason !== "")
    }

    function test_videoUrlChange() {
        var area = createTemporaryObject(areaComponent, testCase)
        controlStandIn.calls = []
        entryStandIn.varNamesUpdated({ "pan_limit": true })
        compare(outputStandIn.stops, 0)
        entryStandIn.varNamesUpdated({ "video_url": true, "pan_limit": true })
        compare(outputStandIn.stops, 1)
        compare(controlStandIn.named("evaluate").length, 1)
        compare(area.suggestion, " FAILED")
        verify(area.overlayVisible)
        // The new configuration gave no address: the window says so.
        compare(area.reasonShown, "No video address is known for this camera")
        controlStandIn.videoUrl = "rtsp://127.0.0.21:8554/stream"
        compare(outputStandIn.videoUrl, "rtsp://127.0.0.21:8554/stream")
        compare(area.reasonShown, "")
    }

    // A camera without a model or address in the store has no URL: nothing
    // starts, and the window shows the failure rather than "Video stream
    // connect" alone, with no busy indicator turning.
    function test_cameraWithoutAddressShowsTheFailure() {
        var area = createTemporaryObject(unknownCameraComponent, testCase)
        tryCompare(area, "complete", true)
        compare(area.control.videoUrl, "")
        compare(area.suggestion, " FAILED")
        verify(area.overlayVisible)
        compare(area.reasonShown, "No video address is known for this camera")
        verify(!area.busyTimer.running)
        verify(findChild(area, "videoOverlayBackdrop").visible)
    }

    // Opened before the server sent its camera list, which brings the
    // camera's address, the window asks for the list, whether the server
    // captures or not (nothing else asks while live is stopped, and the
    // context's request at a start may have failed), and says that it waits
    // for it, with no busy indicator turning; once the list came, a camera
    // still without an address fails as any does.
    // A failed request for the list is told, with the error, and the list
    // that comes later is still taken; the window asks for it once.
    function test_waitsForTheCameraList_data() {
        return [
            { tag: "capturing", capturing: true, error: null },
            { tag: "live stopped", capturing: false, error: null },
            { tag: "request failed", capturing: false, error: "Deadline Exceeded",
              reason: "The camera list did not come from the server: Deadline Exceeded" },
            { tag: "request failed without a message", capturing: true, error: "",
              reason: "The camera list did not come from the server" }
        ]
    }

    function test_waitsForTheCameraList(data) {
        serverContext.cameraListReceived = false
        serverContext.isCapturing = data.capturing
        var area = createTemporaryObject(unknownCameraOfContextComponent, testCase)
        tryCompare(area, "complete", true)
        compare(serverContext.calls, ["getPTZCameraList()"])
        compare(area.suggestion, "...")
        compare(area.reasonShown, "Waiting for the camera list from the server")
        verify(area.overlayVisible)
        verify(findChild(area, "videoOverlayBackdrop").visible)
        verify(!area.busyTimer.running)
        if (data.error !== null) {
            serverContext.ptzCameraListFailed(data.error)
            compare(area.suggestion, " FAILED")
            compare(area.reasonShown, data.reason)
            verify(area.overlayVisible)
            verify(!area.busyTimer.running)
        }
        serverContext.cameraListReceived = true
        tryCompare(area, "reasonShown", "No video address is known for this camera")
        compare(area.suggestion, " FAILED")
        verify(area.overlayVisible)
        verify(!area.busyTimer.running)
        compare(serverContext.calls, ["getPTZCameraList()"])
    }

    // The list came with the camera's entry and no new credentials (those
    // the window had): the window works out its URL again, and plays; also
    // after a request for the list failed (another request's answer, a
    // capture start brings it). An address known before the list (from the
    // list kept from an earlier session, without the password) is not tried
    // meanwhile: the window waits as it does without one.
    function test_playsWithTheCameraListsEntry_data() {
        var kept = "rtsp://127.0.0.21:8554/kept"
        return [{ tag: "list came", failedFirst: false, kept: "" },
                { tag: "after a failed request", failedFirst: true, kept: "" },
                { tag: "address kept", failedFirst: false, kept: kept },
                { tag: "address kept, after a failed request", failedFirst: true, kept: kept }]
    }

    function test_playsWithTheCameraListsEntry(data) {
        serverContext.cameraListReceived = false
        controlStandIn.videoUrl = data.kept
        var area = createTemporaryObject(areaComponent, testCase, { tavrixContext: serverContext })
        area.askUrl()
        compare(area.reasonShown, "Waiting for the camera list from the server")
        compare(area.suggestion, "...")
        verify(area.overlayVisible)
        verify(!area.busyTimer.running)
        compare(outputStandIn.videoUrl, "")
        if (data.failedFirst) {
            serverContext.ptzCameraListFailed("Deadline Exceeded")
            compare(area.reasonShown,
                    "The camera list did not come from the server: Deadline Exceeded")
            compare(area.suggestion, " FAILED")
            verify(area.overlayVisible)
        }
        // The camera's entry changed in the server's list: still nothing
        // plays before the list is taken.
        entryStandIn.varNamesUpdated({ "video_url": true })
        compare(outputStandIn.videoUrl, "")
        compare(outputStandIn.stops, 0)
        controlStandIn.calls = []
        controlStandIn.urlOnEvaluate = "rtsp://127.0.0.21:8554/stream"
        serverContext.cameraListReceived = true
        tryCompare(outputStandIn, "videoUrl", "rtsp://127.0.0.21:8554/stream")
        compare(controlStandIn.named("evaluate").length, 1)
        compare(area.reasonShown, "")
        outputStandIn.state = VideoOutput.Playing
        compare(area.suggestion, "")
        verify(!area.overlayVisible)
        compare(area.reasonShown, "")
    }

    // --- host --------------------------------------------------------------------

    function test_hostSecondWindowClosesFirst() {
        var ip = "127.0.0.21"
        var open = function() {
            PTZCameraViewHost.createCameraView(serverContext, "ptz_gate", ip, "operator", "secret",
                                               0, 0, 320, 240, "qrc:/gui/qml/ptz/PTZCameraPopup.qml",
                                               false)
        }
        open()
        tryVerify(function() { return PTZCameraViewHost.isCameraWindowOpen(ip) })
        var first = PTZCameraViewHost.getCameraWindowsList()[ip]
        signalSpyOn(first)
        open()
        tryVerify(function() {
            var current = PTZCameraViewHost.getCameraWindowsList()[ip]
            return current && current !== first
        })
        compare(closingSpy.count, 1)
        verify(!first.visible)
        verify(PTZCameraViewHost.getCameraWindowsList()[ip].visible)
        PTZCameraViewHost.closeAll()
        verify(!PTZCameraViewHost.isCameraWindowOpen(ip))
    }

    // A second request while the first window is still being made (two
    // quick clicks on the camera's button) leaves one window, the second.
    function test_hostRequestWhileMaking() {
        var ip = "127.0.0.21"
        var open = function(name) {
            PTZCameraViewHost.createCameraView(serverContext, name, ip, "operator", "secret",
                                               0, 0, 320, 240, "qrc:/gui/qml/ptz/PTZCameraPopup.qml",
                                               false)
        }
        open("first")
        open("second")
        // Windows are made in the order asked: the first is settled once the
        // second shows.
        tryVerify(function() { return testSupport.visibleWindows("second (" + ip + ")") === 1 })
        compare(PTZCameraViewHost.getCameraWindowsList()[ip].cameraName, "second")
        compare(testSupport.visibleWindows("first (" + ip + ")"), 0)
        PTZCameraViewHost.closeAll()
    }
}
