import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0

// The calibration wizard of one PTZ camera: per sample the operator clicks
// their track at a position A and turns the camera onto it, then the same at
// a position B; after enough samples the camera's pose is fitted and sent.
// The samples live in the calibration model; the wizard counts them.
Rectangle {
    id: wizard

    property var serverContext: null
    // The calibration model; tests hand a stand-in.
    property QtObject calibration: CalibrationCtxt

    property int sampleCount: 0
    property int minSampleCount: 3
    property bool liveLocationStatus: !!(serverContext && serverContext.isCapturing)
    // "A", "B", "enough", "calibrated" or "failed".
    property string phase: "A"
    // A track was taken for the current position: its diagram and texts
    // turn to adjusting the camera.
    property bool pointSelected: false
    property bool failed: false

    readonly property string imagePath: "qrc:/gui/images/"
    readonly property var phases: ({
        "A": {
            heading: "Position A",
            statement: "While standing at least 2 meters in front of the camera, click on the track box you are associated with in the visualizer.",
            adjust: "In the camera control window, adjust the camera to center on the track. Once the camera is in the correct position click NEXT.",
            confirm: "NEXT", cancel: "CANCEL", diagram: "PositionA.svg"
        },
        "B": {
            heading: "Position B",
            statement: "From position A, move left or right, perpendicular to the line made by the camera and you. The distance you will move should be approximately 25-100% of the distance from position A to the camera, depending on the space that is available. Once in position, click on the track box you are associated with in the visualizer.",
            adjust: "In the camera control window, adjust the camera to center on the track. Once the camera is in the correct position click SAMPLE.",
            confirm: "SAMPLE", cancel: "CANCEL", diagram: "PositionB.svg"
        },
        "enough": {
            heading: "Samples Created",
            statement: "The minimum sample requirement has been reached. To improve the accuracy, click ADD to include more samples or click CALIBRATE to proceed.",
            adjust: "", confirm: "CALIBRATE", cancel: "ADD", diagram: "Samples.svg"
        },
        "calibrated": {
            heading: "Calibration Complete ",
            statement: "Calibration is complete. To improve accuracy of calibration, click ADD to record more samples. If you are satisfied with the calibration, click COMPLETE.",
            adjust: "", confirm: "COMPLETE", cancel: "ADD", diagram: "Complete.svg"
        },
        "failed": {
            heading: "Calibration Failed",
            statement: "Camera calibration has failed. Based upon the samples gathered, the calibration tool was unable to establish an accurate position of the camera. You may add/remove samples to resolve the issue or click CANCEL to exit and then restart the calibration tool.",
            adjust: "", confirm: "ADD", cancel: "CANCEL", diagram: "Failure.svg"
        }
    })
    readonly property var current: phases[phase]
    readonly property bool positionPhase: phase === "A" || phase === "B"
    readonly property string diagram: imagePath
                                      + (positionPhase && pointSelected ? "AdjustCamera.svg"
                                                                        : current.diagram)
    readonly property alias confirmButton: confirmButton
    readonly property alias cancelButton: cancelButton
    readonly property alias progress: progressBar

    signal exitCalibration()

    color: Theme.darkBackgroundColor
    implicitWidth: 360
    implicitHeight: 640

    onLiveLocationStatusChanged: {
        if (!liveLocationStatus) {
            stopPTZCameraCalibration()
        }
    }

    Connections {
        target: wizard.serverContext
        ignoreUnknownSignals: true
        function onSwitchedToMonitorMode(switched, msg) { wizard.stopPTZCameraCalibration() }
    }

    Connections {
        target: wizard.calibration
        function onPositionSelectedA() {
            if (wizard.phase === "A") {
                wizard.pointSelected = true
                confirmButton.nextPhase = true
            }
        }
        function onPositionSelectedB() {
            if (wizard.phase === "B") {
                wizard.pointSelected = true
                confirmButton.nextPhase = true
            }
        }
    }

    function enterPhase(name) {
        phase = name
        pointSelected = false
        if (name === "enough") {
            confirmButton.nextPhase = true
            pointView.visible = false
            calibration.trackablePointSelectionDone(true)
        }
    }

    function stopPTZCameraCalibration() {
        failed = false
        confirmButton.nextPhase = false
        sampleCount = 0
        pointView.visible = true
        enterPhase("A")
        exitCalibration()
    }

    function add() {
        failed = false
        confirmButton.nextPhase = false
        pointView.visible = true
        enterPhase("A")
        calibration.trackablePointSelectionDone(false)
    }

    function confirm() {
        switch (confirmButton.text) {
        case "NEXT":
            enterPhase("B")
            confirmButton.nextPhase = false
            pointView.visible = true
            calibration.firstPointSelectionDone()
            calibration.trackablePointSelectionDone(false)
            break
        case "SAMPLE":
            sampleCount++
            confirmButton.nextPhase = false
            if (sampleCount <= minSampleCount) {
                enterPhase("A")
                calibration.updateSample()
                calibration.trackablePointSelectionDone(false)
                if (sampleCount === minSampleCount) {
                    enterPhase("enough")
                }
            } else {
                calibration.updateSample()
                calibration.trackablePointSelectionDone(false)
                enterPhase("enough")
            }
            break
        case "CALIBRATE":
            if (calibration.tryCalibrate()) {
                enterPhase("calibrated")
            } else {
                failed = true
                enterPhase("failed")
            }
            break
        case "ADD":
            add()
            break
        case "COMPLETE":
            sampleCount = 0
            failed = false
            enterPhase("A")
            calibration.calibrationCompleted()
            if (serverContext) {
                serverContext.getPTZCameraList()
            }
            exitCalibration()
            break
        }
    }

    function cancel() {
        if (cancelButton.text === "ADD") {
            add()
        } else {
            stopPTZCameraCalibration()
        }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Text {
            objectName: "calibrationHeading"
            width: parent.width
            text: "Calibrate Camera " + "\"" + wizard.calibration.cameraName + "\""
            color: "white"
            font.pixelSize: 18
            // The camera's whole name: the panel is narrower than most titles,
            // which shrink to fit and elide in the middle only past that.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 12
            elide: Text.ElideMiddle
        }

        Image {
            objectName: "diagram"
            width: parent.width
            height: width / 2
            fillMode: Image.PreserveAspectFit
            source: wizard.diagram
        }

        Text {
            objectName: "position"
            text: wizard.current.heading
            color: "white"
            font.pixelSize: 16
        }
        Text {
            objectName: "statement"
            width: parent.width
            wrapMode: Text.WordWrap
            text: wizard.current.statement
            color: "white"
            opacity: wizard.positionPhase && wizard.pointSelected ? 0.4 : 1
        }

        Column {
            objectName: "adjustStep"
            width: parent.width
            visible: wizard.positionPhase
            spacing: 4

            Row {
                spacing: 6
                Rectangle {
                    objectName: "adjustDot"
                    width: 8
                    height: 8
                    radius: 4
                    anchors.verticalCenter: parent.verticalCenter
                    color: "#d1162d"
                    visible: wizard.calibration.cameraInputAllowed
                    SequentialAnimation on opacity {
                        running: wizard.calibration.cameraInputAllowed
                        loops: Animation.Infinite
                        NumberAnimation { from: 1; to: 0; duration: 300 }
                    }
                }
                Text { text: "Adjust Camera"; color: "white"; font.pixelSize: 16 }
            }
            Text {
                objectName: "adjustStatement"
                width: parent.width
                wrapMode: Text.WordWrap
                text: wizard.current.adjust
                color: "white"
                opacity: wizard.pointSelected ? 1 : 0.4
            }
        }

        Column {
            id: pointView
            objectName: "pointView"
            spacing: 4
            enabled: wizard.calibration.currentPointEnabled
            opacity: enabled ? 1 : 0.5

            Text { text: "Calibration Point:"; color: "white" }
            Row {
                spacing: 12
                Repeater {
                    model: [["X:", "currentPointX"], ["Y:", "currentPointY"], ["Z:", "currentPointZ"]]
                    delegate: Text {
                        color: "white"
                        text: modelData[0] + " " + Number(wizard.calibration[modelData[1]]).toFixed(3)
                    }
                }
            }
        }

        Row {
            spacing: 12
            Button {
                id: cancelButton
                objectName: "cancelButton"
                text: wizard.current.cancel
                onClicked: wizard.cancel()
            }
            Button {
                id: confirmButton
                objectName: "confirmButton"
                property bool nextPhase: false
                text: wizard.current.confirm
                enabled: nextPhase && !wizard.calibration.cameraInputAllowed
                onClicked: wizard.confirm()
            }
        }

        Row {
            id: progressRow
            width: parent.width
            spacing: 8
            ProgressBar {
                id: progressBar
                objectName: "progressBar"
                // What the counter leaves: it shows whole beside the bar.
                width: progressRow.width - sampleCounter.width - sampleLabel.width
                       - 2 * progressRow.spacing
                anchors.verticalCenter: parent.verticalCenter
                from: 0
                to: wizard.minSampleCount
                value: Math.min(wizard.sampleCount, wizard.minSampleCount)
                readonly property color barColor: wizard.failed ? "#d1162d" : "#3a8fd6"
                contentItem: Item {
                    implicitHeight: 6
                    Rectangle {
                        width: progressBar.visualPosition * parent.width
                        height: parent.height
                        color: progressBar.barColor
                    }
                }
            }
            Text {
                id: sampleCounter
                objectName: "sampleCounter"
                anchors.verticalCenter: parent.verticalCenter
                text: wizard.sampleCount + "/3"
                color: "white"
            }
            Text {
                id: sampleLabel
                objectName: "sampleLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: "Sample"
                color: "white"
            }
        }
    }
}
