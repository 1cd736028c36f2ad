import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// Starts and stops the server's recording of the live cloud and shows how
// long it has run. A recording the server makes by itself (event recording)
// shows no time: the box fades instead.
Item {
    id: root

    property bool eventRecordingEnabled: false
    property bool recording: false
    property alias allow: recordBox.enabled
    property double recordingStartTime: 0
    property double elapsedTime: 0
    property alias timeText: timeText.text
    readonly property bool fading: fade.running
    readonly property bool timerRunning: clock.running

    signal clicked()

    width: 218
    height: 34

    // The time without whole days, as hh:mm:ss:zzz.
    function formatElapsed(ms) {
        var rest = Math.max(0, Math.floor(ms)) % 86400000
        var hours = Math.floor(rest / 3600000)
        var minutes = Math.floor(rest / 60000) % 60
        var seconds = Math.floor(rest / 1000) % 60
        var millis = rest % 1000
        function pad(value, size) {
            var text = "" + value
            while (text.length < size)
                text = "0" + text
            return text
        }
        return pad(hours, 2) + ":" + pad(minutes, 2) + ":" + pad(seconds, 2) + ":" + pad(millis, 3)
    }

    function refreshTime() {
        elapsedTime = Date.now() - recordingStartTime
        timeText.text = formatElapsed(elapsedTime)
    }

    function resetTime() {
        recordingStartTime = 0
        timeText.text = "00:00:00:00"
    }

    Connections {
        target: serverContext

        function onRecordStarted(msg) {
            root.recording = true
            if (!root.eventRecordingEnabled) {
                root.recordingStartTime = Date.now()
                clock.restart()
            }
        }

        function onRecordStopped(msg) {
            root.recording = false
            if (!root.eventRecordingEnabled)
                root.resetTime()
        }

        function onSwitchedToConfigMode(switched, error) {
            if (switched)
                serverContext.requestRecordingStatus()
        }

        function onRecordingStatusUpdate(on) {
            if (!root.eventRecordingEnabled) {
                if (root.recordingStartTime === 0 && on) {
                    root.recordingStartTime = Date.now()
                    clock.restart()
                } else if (!on) {
                    root.resetTime()
                }
            }
            root.recording = on
        }
    }

    Timer {
        id: clock
        interval: 500
        repeat: true
        running: root.recording && !root.eventRecordingEnabled
        onTriggered: root.refreshTime()
    }

    Image {
        objectName: "timerBox"
        width: 117
        height: 30
        anchors.verticalCenter: parent.verticalCenter
        visible: root.recording && !root.eventRecordingEnabled
        source: "qrc:/gui/images/RecordingTimer-container.svg"

        Text {
            id: timeText
            objectName: "timeText"
            anchors.centerIn: parent
            text: "00:00:00:00"
            color: Theme.timerTextColor
            font.pixelSize: 14
        }
    }

    Rectangle {
        id: recordBox
        objectName: "recordBox"
        x: 127
        width: 91
        height: 34
        radius: 3
        color: "transparent"
        opacity: enabled ? 1 : 0.4
        border.color: root.recording ? Theme.recodingBorderColor
                      : (enabled ? Theme.regularBorderColor : Theme.recordDisabledColor)

        SequentialAnimation on opacity {
            id: fade
            running: root.eventRecordingEnabled && root.recording
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 0.3; duration: 1500 }
            // The fade leaves the box at its own opacity again.
            onRunningChanged: {
                if (!running)
                    recordBox.opacity = Qt.binding(function() { return recordBox.enabled ? 1 : 0.4 })
            }
        }

        Row {
            anchors.centerIn: parent
            spacing: 8

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                source: root.recording ? "qrc:/gui/images/recording-active.svg"
                                       : "qrc:/gui/images/start-recording.svg"
            }

            Text {
                objectName: "recordLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("RECORD")
                font.pixelSize: 13
                color: root.recording ? Theme.recordingTextColor
                       : (recordBox.enabled ? Theme.regularTextColor : Theme.recordDisabledColor)
            }
        }

        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (!root.recording)
                    serverContext.startPointCloudRecording()
                else
                    serverContext.stopPointCloudRecording()
            }
        }
    }
}
