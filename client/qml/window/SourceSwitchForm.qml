import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0
import "../lib"
import "../connection"
import "../status"

// LIVE or PLAYBACK: starts and stops live processing, and picks, plays,
// pauses, steps, replays and downloads a recording with its playback time.
// The controls follow the server context's reports, not the button presses.
Item {
    id: root

    readonly property int kSelectionLive: 0
    readonly property int kSelectionPlayback: 1

    readonly property int stateRecordingPlayed: 0
    readonly property int statePlaybackPaused: 1
    readonly property int stateStepForward: 2
    readonly property int stateValidRecordingSelected: 3
    readonly property int stateInvalidRecordingSelected: 4
    readonly property int statePlaybackCompleted: 5

    property int playbackControlState: stateValidRecordingSelected
    property alias currentIndex: sourceCombo.currentIndex
    property bool start: false
    property bool downloading: false
    property bool downloadError: false
    property bool cancellingDownload: false
    property bool configMode: false
    property double elapsedTime: 0
    property bool selectEnabled: true
    property alias recordingList: recordingList
    // The window's y above which pop-ups opening downwards from the form
    // end (the bottom bar's top; unbounded unless set).
    property real popupBottom: Infinity
    property alias timeText: timeText.text
    readonly property alias playTimerRunning: playTimer.running
    // Whether the source runs as the controls beside the box show it: the
    // start button in LIVE, Pause or Play in PLAYBACK (the server's report
    // where they show neither). The box takes clicks from the same state, as
    // the answer to the operator's command and the server's report of its
    // state arrive in either order.
    readonly property bool sourceRunning: currentIndex === kSelectionLive
                                          ? start
                                          : playbackControlState === stateRecordingPlayed
                                            || (playbackControlState !== statePlaybackPaused
                                                && playbackControlState !== stateStepForward
                                                && serverContext.isCapturing && !serverContext.isPaused)

    implicitWidth: 400
    implicitHeight: 60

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

    // Shows diff milliseconds, whole days left out.
    function updateTimerText(diff) {
        timeText.text = formatElapsed(diff)
    }

    function resetTime() {
        elapsedTime = 0
        updateTimerText(0)
    }

    function changePlaybackState(newState) {
        switch (newState) {
        case stateRecordingPlayed:
            setButtons(false, true, false, false, true)
            selectEnabled = false
            break
        case statePlaybackPaused:
            setButtons(true, false, true, true, true)
            selectEnabled = !downloading
            break
        case stateStepForward:
            break
        case stateValidRecordingSelected:
            setButtons(true, false, false, false, true)
            selectEnabled = true
            downloadError = false
            break
        case stateInvalidRecordingSelected:
            setButtons(false, false, false, false, false)
            selectEnabled = true
            break
        case statePlaybackCompleted:
            setButtons(false, false, false, true, true)
            selectEnabled = !downloading
            break
        }
        playbackControlState = newState
    }

    function setButtons(play, pause, next, replay, download) {
        playButton.visible = play
        pauseButton.visible = pause
        nextButton.visible = next
        replayButton.visible = replay
        downloadCell.visible = download
    }

    function hasSelection() {
        return recordingList.selectedRecording !== ""
    }

    function clearSelection() {
        recordingList.selectedRecording = ""
    }

    function updatePlaybackState() {
        changePlaybackState(playbackControlState)
        var paused = serverContext.isPaused
        var capturing = serverContext.isCapturing
        if (paused && capturing) {
            changePlaybackState(statePlaybackPaused)
            playTimer.stop()
        } else if (!paused && capturing && hasSelection()) {
            changePlaybackState(stateRecordingPlayed)
            if (configMode) {
                elapsedTime = 0
                playTimer.restart()
            }
        } else if (!capturing && hasSelection() && !paused) {
            changePlaybackState(statePlaybackCompleted)
            resetTime()
        }
    }

    function cancelBRecDownloading() {
        if (!downloading)
            return
        cancellingDownload = true
        serverContext.requestCancelDatasetDownload()
        mainForm.enabled = false
    }

    Connections {
        target: serverContext

        function onLiveStarted(started, error) {
            root.start = started
            if (!started) {
                liveBusy.visible = false
                if (root.configMode)
                    startButton.visible = true
            }
            if (!root.configMode)
                sourceCombo.currentIndex = root.kSelectionLive
        }

        function onLiveStopped(stopped, error) {
            root.start = !stopped
            if (stopped) {
                mainForm.stopRecording()
                mainForm.enableRecordingButton(false)
                if (root.configMode)
                    startButton.visible = true
            }
            liveBusy.visible = false
        }

        function onSwitchedToConfigMode(switched, error) {
            startButton.visible = switched
            root.configMode = switched
            root.start = serverContext.isCapturing
            if (switched && root.currentIndex === root.kSelectionPlayback)
                root.updatePlaybackState()
            if (!switched) {
                root.changePlaybackState(root.stateInvalidRecordingSelected)
                root.resetTime()
            }
            if (switched && serverContext.isCapturing)
                serverContext.requestRecordingParameters()
        }

        function onSwitchedToMonitorMode(switched, msg) {
            startButton.visible = false
            liveBusy.visible = false
            root.configMode = false
            root.changePlaybackState(root.stateInvalidRecordingSelected)
            // The clock counts only what this client plays; without the
            // controls it would run on beside a server it no longer drives.
            playTimer.stop()
            root.resetTime()
        }

        function onServerStateRecieved(running, error) {
            if (root.currentIndex === root.kSelectionLive)
                root.start = running
            else
                root.updatePlaybackState()
        }

        function onSensorSpunUp() {
            if (root.configMode)
                startButton.visible = true
            liveBusy.visible = false
            if (root.configMode && root.start && root.currentIndex === root.kSelectionLive)
                mainForm.enableRecordingButton(true)
        }

        function onDatasetDownloaded(success, error) {
            root.downloading = false
            root.selectEnabled = root.playbackControlState !== root.stateRecordingPlayed
            root.cancellingDownload = false
            if (!success)
                root.downloadError = true
        }

        function onPlaybackStarted(success, error) {
            if (success && root.hasSelection()) {
                root.updatePlaybackState()
                if (!root.configMode) {
                    sourceCombo.currentIndex = root.kSelectionPlayback
                } else {
                    root.elapsedTime = 0
                    playTimer.restart()
                }
            } else if (!root.hasSelection()) {
                root.changePlaybackState(root.stateInvalidRecordingSelected)
                root.clearSelection()
                root.resetTime()
            }
        }

        function onPlaybackStopped(success, error) {
            if (success) {
                root.changePlaybackState(root.stateInvalidRecordingSelected)
                root.resetTime()
            }
        }

        function onPlaybackPaused(success, error) {
            if (success) {
                root.changePlaybackState(root.statePlaybackPaused)
                playTimer.stop()
            }
        }

        function onPlaybackResumed(success, error) {
            if (success) {
                root.changePlaybackState(root.stateRecordingPlayed)
                playTimer.restart()
            }
        }

        function onPlaybackReplayed(success, error) {
            if (success) {
                root.changePlaybackState(root.stateRecordingPlayed)
                root.elapsedTime = 0
                playTimer.restart()
            }
        }

        function onPlaybackStepped(success, error) {
            if (success) {
                root.elapsedTime += 100
                root.updateTimerText(root.elapsedTime)
            }
        }

        function onPlaybackCompleted(msg) {
            root.changePlaybackState(root.statePlaybackCompleted)
            playTimer.stop()
            root.resetTime()
        }

        function onConnectedToCommands(connected, name, ip, port) {
            if (connected)
                return
            sourceCombo.currentIndex = root.kSelectionLive
            root.clearSelection()
            root.changePlaybackState(root.stateInvalidRecordingSelected)
            mainForm.showRecordingButton(false)
            root.configMode = false
            playTimer.stop()
            root.resetTime()
            root.start = false
        }

        function onPlaybackPausedOnServer(paused) {
            if (root.currentIndex !== root.kSelectionPlayback || !root.configMode)
                return
            if (paused)
                root.changePlaybackState(root.statePlaybackPaused)
            else if (serverContext.isCapturing)
                root.changePlaybackState(root.stateRecordingPlayed)
        }

        function onBrecFileChanged(brecFileName) {
            if (brecFileName !== "" && brecFileName !== recordingList.selectedRecording)
                recordingList.selectedRecording = brecFileName
        }

        // The mode is read back from the context: it is set before the signal.
        function onServerModeChanged() {
            sourceCombo.currentIndex = serverContext.serverMode
        }
    }

    Timer {
        id: playTimer
        interval: 500
        repeat: true
        onTriggered: {
            root.elapsedTime += 500
            root.updateTimerText(root.elapsedTime)
        }
    }

    ComboBox {
        id: sourceCombo
        objectName: "sourceCombo"
        anchors.verticalCenter: parent.verticalCenter
        width: 115
        height: 36
        model: [qsTr("LIVE"), qsTr("PLAYBACK")]
        font: Theme.headerFont
        currentIndex: serverContext.serverMode

        background: Rectangle {
            radius: 3
            color: Theme.lightBackgroundColor
            opacity: sourceCombo.enabled ? 1 : 0.6
        }

        contentItem: Text {
            leftPadding: 10
            text: sourceCombo.displayText
            font.family: Theme.headerFont.family
            font.pixelSize: 14
            color: sourceCombo.enabled ? Theme.mainFontColor : Theme.headerTextColor
            verticalAlignment: Text.AlignVCenter
        }
        enabled: root.configMode && !root.sourceRunning

        onCurrentIndexChanged: {
            if (currentIndex === root.kSelectionPlayback) {
                mainForm.playBackOn = true
                mainForm.showRecordingButton(false)
                serverContext.requestPublishSetting()
            } else if (currentIndex === root.kSelectionLive) {
                mainForm.playBackOn = false
                if (root.configMode) {
                    mainForm.showRecordingButton(true)
                    serverContext.requestPublishSetting()
                }
                if (root.hasSelection()) {
                    root.clearSelection()
                    var state = root.playbackControlState
                    // The server's mode decides as well as the last click: a
                    // playback paused before another recording was chosen, or
                    // played to its end, holds the server in the recording
                    // until it is stopped. A recording only chosen leaves a
                    // server that reports live as it is.
                    var serverInPlayback = serverContext.isConnectedToCommands
                                           && serverContext.serverMode === root.kSelectionPlayback
                    if (serverInPlayback || (state !== root.stateValidRecordingSelected
                                             && state !== root.stateInvalidRecordingSelected
                                             && state !== root.statePlaybackCompleted)) {
                        serverContext.stopPlayback()
                    }
                    root.changePlaybackState(root.stateInvalidRecordingSelected)
                }
                root.start = serverContext.isCapturing
            }
        }
    }

    // LIVE: start and stop live processing.
    Item {
        id: liveRow
        objectName: "liveRow"
        anchors.left: sourceCombo.right
        anchors.leftMargin: 25
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 34
        visible: root.currentIndex === root.kSelectionLive

        MouseArea {
            objectName: "liveCell"
            anchors.fill: parent
            enabled: liveBusy.visible
            onClicked: {
                if (root.start)
                    serverContext.stopLive()
                liveBusy.visible = false
                startButton.visible = true
            }
        }

        ConnectBusyIndiactor {
            id: liveBusy
            objectName: "liveBusy"
            anchors.fill: parent
            visible: false
            running: visible
        }

        ImageButton {
            id: startButton
            objectName: "startButton"
            anchors.fill: parent
            visible: false
            round: true
            noImplicitSizingByImage: true
            activeSrc: root.start ? "qrc:/gui/images/Location_startStop_DISCONNECTED_CLICK.svg"
                                  : "qrc:/gui/images/Location_startStop_START_CLICK.svg"
            hoverSrc: root.start ? "qrc:/gui/images/Location_startStop_DISCONNECTED_HOVER.svg"
                                 : "qrc:/gui/images/Location_startStop_START_HOVER.svg"
            regularSrc: root.start ? "qrc:/gui/images/Location_startStop_START_REGULAR.svg"
                                   : "qrc:/gui/images/Location_startStop_DISCONNECTED_REGULAR.svg"
            tooltip: root.start ? qsTr("Disconnect") : qsTr("Connect")
            onClicked: {
                if (root.start) {
                    mainForm.stopRecording()
                    serverContext.stopLive()
                    mainForm.enableRecordingButton(false)
                } else {
                    liveBusy.visible = true
                    startButton.visible = false
                    serverContext.startLive()
                }
            }
        }
    }

    // PLAYBACK: the recording's controls.
    Row {
        id: playbackRow
        objectName: "playbackRow"
        anchors.left: sourceCombo.right
        anchors.leftMargin: 25
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        visible: root.currentIndex === root.kSelectionPlayback && root.configMode

        ImageButton {
            id: selectButton
            objectName: "selectButton"
            width: 34
            height: 34
            noImplicitSizingByImage: true
            enabled: root.selectEnabled
            visible: enabled
            activeSrc: "qrc:/gui/images/RecordingActive.svg"
            regularSrc: "qrc:/gui/images/RecordingRegular.svg"
            hoverSrc: "qrc:/gui/images/RecordingHover.svg"
            tooltip: qsTr("Select Recording")
            onClicked: {
                recordingList.openPopupRecording()
                root.downloadError = false
            }
        }

        ImageButton {
            objectName: "disabledSelectButton"
            width: 34
            height: 34
            noImplicitSizingByImage: true
            visible: !selectButton.enabled
            activeSrc: "qrc:/gui/images/RecordingActive.svg"
            regularSrc: "qrc:/gui/images/RecordingRegular.svg"
            hoverSrc: "qrc:/gui/images/RecordingHover.svg"
            tooltip: qsTr("Cancel Downloading and Pause the Playback to Select BRec")
        }

        Item {
            id: downloadCell
            objectName: "downloadCell"
            width: 34
            height: 34
            visible: false

            ImageButton {
                id: downloadButton
                objectName: "downloadButton"
                anchors.fill: parent
                round: true
                noImplicitSizingByImage: true
                enabled: !root.downloadError && !root.cancellingDownload
                opacity: enabled ? 1 : 0.4
                activeSrc: root.downloading ? "qrc:/gui/images/download_cancel_active.svg"
                                            : "qrc:/gui/images/button_download_active.svg"
                regularSrc: root.downloading ? "qrc:/gui/images/download_cancel_regular.svg"
                                             : "qrc:/gui/images/button_download_regular.svg"
                hoverSrc: root.downloading ? "qrc:/gui/images/download_cancel_hover.svg"
                                           : "qrc:/gui/images/button_download_hover.svg"
                tooltip: root.downloading ? qsTr("<b>Click</b> to cancel dataset download.")
                                          : qsTr("Download Selected Recording")
                onClicked: {
                    if (root.downloading) {
                        serverContext.requestCancelDatasetDownload()
                        root.cancellingDownload = true
                    } else {
                        root.downloading = true
                        root.downloadError = false
                        root.selectEnabled = false
                        serverContext.downloadDataset(recordingList.selectedRecording)
                    }
                }
            }

            Image {
                id: errorImage
                objectName: "downloadErrorImage"
                anchors.fill: parent
                source: "qrc:/gui/images/DownloadStatus_Error.svg"
                visible: root.downloadError
                opacity: 0

                SequentialAnimation {
                    id: errorAnimation
                    running: root.downloadError
                    loops: 3
                    NumberAnimation { target: errorImage; property: "opacity"; from: 0; to: 1; duration: 500 }
                    PauseAnimation { duration: 1000 }
                    NumberAnimation { target: errorImage; property: "opacity"; from: 1; to: 0; duration: 1000 }
                    onFinished: {
                        root.downloadError = false
                        root.selectEnabled = root.playbackControlState !== root.stateRecordingPlayed
                    }
                }
            }

            DownloadBusyIndicator {
                objectName: "downloadBusy"
                anchors.centerIn: parent
                width: 50
                height: 50
                running: root.downloading
                visible: root.downloading
            }
        }

        ImageButton {
            id: playButton
            objectName: "playButton"
            width: 34
            height: 34
            round: true
            noImplicitSizingByImage: true
            activeSrc: "qrc:/gui/images/button-play-active.svg"
            regularSrc: "qrc:/gui/images/button-play-regular.svg"
            hoverSrc: "qrc:/gui/images/button-play-hover.svg"
            tooltip: qsTr("Play")
            onClicked: {
                if (root.playbackControlState !== root.statePlaybackPaused)
                    serverContext.startPlayback(recordingList.selectedRecording)
                else
                    serverContext.resumePlayback()
            }
        }

        ImageButton {
            id: pauseButton
            objectName: "pauseButton"
            width: 34
            height: 34
            round: true
            visible: false
            noImplicitSizingByImage: true
            activeSrc: "qrc:/gui/images/button-pause-active.svg"
            regularSrc: "qrc:/gui/images/button-pause-regular.svg"
            hoverSrc: "qrc:/gui/images/button-pause-hover.svg"
            tooltip: qsTr("Pause")
            onClicked: serverContext.pausePlayback()
        }

        ImageButton {
            id: nextButton
            objectName: "nextButton"
            width: 34
            height: 34
            round: true
            visible: false
            noImplicitSizingByImage: true
            activeSrc: "qrc:/gui/images/button-next-active.svg"
            regularSrc: "qrc:/gui/images/button-next-regular.svg"
            hoverSrc: "qrc:/gui/images/button-next-hover.svg"
            tooltip: qsTr("Next")
            // One tenth of a second.
            onClicked: serverContext.stepPlayback(0, 100000000)
        }

        ImageButton {
            id: replayButton
            objectName: "replayButton"
            width: 34
            height: 34
            round: true
            visible: false
            noImplicitSizingByImage: true
            activeSrc: "qrc:/gui/images/button-replay-active.svg"
            regularSrc: "qrc:/gui/images/button-replay-regular.svg"
            hoverSrc: "qrc:/gui/images/button-replay-hover.svg"
            tooltip: qsTr("Replay")
            onClicked: serverContext.replayPlayback()
        }
    }

    Rectangle {
        id: detailsBox
        objectName: "detailsBox"
        anchors.left: playbackRow.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 191
        height: 30
        radius: Theme.titleRadius
        color: Theme.datasetPlayDetailsBackgroud
        visible: root.currentIndex === root.kSelectionPlayback && root.hasSelection()

        Text {
            id: recordingName
            objectName: "recordingName"
            x: 8
            width: 72
            anchors.verticalCenter: parent.verticalCenter
            text: recordingList.selectedRecording
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.datasetPlayDetailsTooltipColor
            font.pixelSize: 12

            MouseArea {
                id: nameHover
                anchors.fill: parent
                hoverEnabled: true
            }

            ToolTip {
                visible: nameHover.containsMouse
                contentItem: Text { text: recordingName.text; textFormat: Text.PlainText }
            }
        }

        Text {
            id: timeText
            objectName: "timeText"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 90
            horizontalAlignment: Text.AlignRight
            // Counted only in configuration mode, where the playback is
            // controlled; in monitor mode the box names the recording alone.
            visible: root.configMode
            text: "00:00:00:000"
            color: Theme.textEditColor
            font.pixelSize: 12
        }
    }

    RecordingList {
        id: recordingList
        objectName: "recordingList"
        property string selectedRecording: ""
        x: 105
        y: 60
        width: 234
        height: 0
        bottomLimit: root.popupBottom

        onRecordingSelected: {
            if (recording === selectedRecording)
                return
            root.changePlaybackState(root.stateValidRecordingSelected)
            selectedRecording = recording
            serverContext.setBrec(recording)
            root.resetTime()
        }
    }
}
