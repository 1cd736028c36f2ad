import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/ptz"
import "SensorScreens.js" as Sensors

// The PTZ calibration wizard driven through stand-ins of the calibration
// model and the server context: its phases, buttons and stop triggers.
TestCase {
    id: testCase
    name: "PtzWizard"
    when: windowShown
    visible: true
    width: 400
    height: 700

    ServerContextStandIn { id: contextStandIn }

    QtObject {
        id: calibrationStandIn
        property bool cameraInputAllowed: false
        property bool currentPointEnabled: false
        property double currentPointX: 0
        property double currentPointY: 0
        property double currentPointZ: 0
        property string cameraName: "ptz_gate"
        property bool calibrates: true
        property var calls: []
        signal positionSelectedA()
        signal positionSelectedB()
        function record(name) { calls = calls.concat([name]) }
        function firstPointSelectionDone() { record("firstPointSelectionDone") }
        function trackablePointSelectionDone(value) { record("trackable " + value) }
        function updateSample() { record("updateSample") }
        function tryCalibrate() { record("tryCalibrate"); return calibrates }
        function calibrationCompleted() { record("calibrationCompleted") }
        function reset() { cameraInputAllowed = false; calibrates = true; calls = [] }
    }

    Component {
        id: wizardComponent
        PTZCameraCalibration {
            width: 400
            height: 700
            serverContext: contextStandIn
            calibration: calibrationStandIn
        }
    }
    SignalSpy { id: exitSpy; signalName: "exitCalibration" }

    function findChild(item, objectName) { return Sensors.findChild(item, objectName) }

    function init() {
        calibrationStandIn.reset()
        contextStandIn.reset()
        contextStandIn.isCapturing = true
    }

    function makeWizard() {
        var wizard = createTemporaryObject(wizardComponent, testCase)
        exitSpy.clear()
        exitSpy.target = wizard
        return wizard
    }

    // In the settings panel, a longer camera name shows whole in the title and
    // the sample counter whole beside its bar.
    function test_titleAndCounterShowWhole() {
        calibrationStandIn.cameraName = "ptz_gate_north"
        var wizard = makeWizard()
        wizard.width = 300
        waitForItemPolished(wizard)
        var heading = findChild(wizard, "calibrationHeading")
        verify(!heading.truncated, heading.text + " cut")
        var row = findChild(wizard, "sampleCounter").parent
        for (var i = 0; i < row.children.length; ++i) {
            var item = row.children[i]
            var right = item.mapToItem(wizard, item.width, 0).x
            verify(right <= wizard.width - 16 + 0.5, item + " ends at " + Math.round(right))
        }
        calibrationStandIn.cameraName = "ptz_gate"
    }

    // The operator's part of one position: a track clicked, the camera
    // turned and its position confirmed in the camera window.
    function selectAndConfirm(wizard, selected) {
        calibrationStandIn.cameraInputAllowed = true
        selected()
        calibrationStandIn.cameraInputAllowed = false
        verify(wizard.confirmButton.enabled)
    }

    function takeSample(wizard) {
        selectAndConfirm(wizard, calibrationStandIn.positionSelectedA)
        mouseClick(wizard.confirmButton)
        selectAndConfirm(wizard, calibrationStandIn.positionSelectedB)
        mouseClick(wizard.confirmButton)
    }

    function check(wizard, heading, confirm, cancel, diagram) {
        compare(findChild(wizard, "position").text, heading)
        compare(wizard.confirmButton.text, confirm)
        compare(wizard.cancelButton.text, cancel)
        compare(findChild(wizard, "diagram").source, "qrc:/gui/images/" + diagram)
    }

    function test_phases() {
        var wizard = makeWizard()
        compare(findChild(wizard, "calibrationHeading").text, "Calibrate Camera \"ptz_gate\"")
        check(wizard, "Position A", "NEXT", "CANCEL", "PositionA.svg")
        verify(findChild(wizard, "statement").text.indexOf("While standing at least 2 meters") === 0)
        verify(findChild(wizard, "adjustStatement").text.indexOf("click NEXT.") > 0)
        compare(findChild(wizard, "sampleCounter").text, "0/3")

        // NEXT waits for both the track and the confirmed camera position.
        verify(!wizard.confirmButton.enabled)
        calibrationStandIn.cameraInputAllowed = true
        calibrationStandIn.positionSelectedA()
        check(wizard, "Position A", "NEXT", "CANCEL", "AdjustCamera.svg")
        verify(!wizard.confirmButton.enabled)
        calibrationStandIn.cameraInputAllowed = false
        verify(wizard.confirmButton.enabled)
        mouseClick(wizard.confirmButton)
        compare(calibrationStandIn.calls, ["firstPointSelectionDone", "trackable false"])
        check(wizard, "Position B", "SAMPLE", "CANCEL", "PositionB.svg")
        verify(!wizard.confirmButton.enabled)
        verify(findChild(wizard, "adjustStatement").text.indexOf("click SAMPLE.") > 0)

        selectAndConfirm(wizard, calibrationStandIn.positionSelectedB)
        mouseClick(wizard.confirmButton)
        compare(findChild(wizard, "sampleCounter").text, "1/3")
        check(wizard, "Position A", "NEXT", "CANCEL", "PositionA.svg")
        takeSample(wizard)
        calibrationStandIn.calls = []
        takeSample(wizard)
        check(wizard, "Samples Created", "CALIBRATE", "ADD", "Samples.svg")
        compare(calibrationStandIn.calls.slice(-3), ["updateSample", "trackable false", "trackable true"])
        verify(!findChild(wizard, "pointView").visible)
        compare(wizard.progress.value, 3)

        // ADD keeps the samples: a fourth one returns here directly.
        mouseClick(wizard.cancelButton)
        check(wizard, "Position A", "NEXT", "CANCEL", "PositionA.svg")
        takeSample(wizard)
        compare(wizard.sampleCount, 4)
        check(wizard, "Samples Created", "CALIBRATE", "ADD", "Samples.svg")

        calibrationStandIn.calibrates = false
        mouseClick(wizard.confirmButton)
        check(wizard, "Calibration Failed", "ADD", "CANCEL", "Failure.svg")
        compare(String(wizard.progress.barColor), "#d1162d")
        mouseClick(wizard.confirmButton)
        check(wizard, "Position A", "NEXT", "CANCEL", "PositionA.svg")
        verify(String(wizard.progress.barColor) !== "#d1162d")
        compare(wizard.sampleCount, 4)
        takeSample(wizard)

        calibrationStandIn.calibrates = true
        mouseClick(wizard.confirmButton)
        check(wizard, "Calibration Complete ", "COMPLETE", "ADD", "Complete.svg")
        calibrationStandIn.calls = []
        mouseClick(wizard.confirmButton)
        compare(calibrationStandIn.calls, ["calibrationCompleted"])
        verify(contextStandIn.called("getPTZCameraList()"))
        compare(exitSpy.count, 1)
        compare(wizard.sampleCount, 0)
        check(wizard, "Position A", "NEXT", "CANCEL", "PositionA.svg")
    }

    function test_stopTriggers_data() {
        return [
            { tag: "CANCEL", stop: function(w) { mouseClick(w.cancelButton) } },
            { tag: "monitor mode", stop: function(w) { contextStandIn.switchedToMonitorMode(true, "") } },
            { tag: "capturing ends", stop: function(w) { contextStandIn.isCapturing = false } },
            { tag: "screen locked", stop: function(w) { w.stopPTZCameraCalibration() } },
        ]
    }

    function test_stopTriggers(data) {
        var wizard = makeWizard()
        takeSample(wizard)
        selectAndConfirm(wizard, calibrationStandIn.positionSelectedA)
        mouseClick(wizard.confirmButton)
        data.stop(wizard)
        compare(exitSpy.count, 1)
        compare(wizard.sampleCount, 0)
        compare(wizard.progress.value, 0)
        check(wizard, "Position A", "NEXT", "CANCEL", "PositionA.svg")
        verify(!wizard.confirmButton.enabled)
        verify(findChild(wizard, "pointView").visible)
    }
}
