import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/status"
import "qrc:/gui/qml/window"

// The source switch, the recording list and the record button of the top
// bar, driven through stand-ins of the server context and the main form.
TestCase {
    id: testCase
    name: "SourceScreens"
    when: windowShown
    visible: true
    width: 900
    height: 500

    ServerContextStandIn { id: serverContext }
    MainFormStandIn { id: mainForm }

    Component { id: formComponent; SourceSwitchForm { width: 700; height: 60 } }
    Component { id: recordComponent; RecordButton { y: 100 } }
    Component { id: spyComponent; SignalSpy {} }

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

    // Clicks a control of the form's rows once they are laid out again.
    function click(form, name) {
        findChild(form, "playbackRow").forceLayout()
        mouseClick(findChild(form, name))
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function init() {
        serverContext.reset()
        serverContext.serverMode = 0
        serverContext.isCapturing = false
        serverContext.isPaused = false
        serverContext.isConnectedToCommands = false
        mainForm.calls = []
        mainForm.playBackOn = false
        mainForm.enabled = true
    }

    // A form in configuration mode with PLAYBACK chosen and recording "rec1"
    // selected (state 3).
    function playbackForm() {
        var form = createTemporaryObject(formComponent, testCase)
        serverContext.switchedToConfigMode(true, "")
        serverContext.serverMode = 1
        compare(form.currentIndex, form.kSelectionPlayback)
        verify(mainForm.playBackOn)
        form.recordingList.recordingSelected("rec1")
        compare(form.playbackControlState, form.stateValidRecordingSelected)
        serverContext.reset()
        mainForm.calls = []
        return form
    }

    function controls(form) {
        return {
            play: findChild(form, "playButton").visible,
            pause: findChild(form, "pauseButton").visible,
            next: findChild(form, "nextButton").visible,
            replay: findChild(form, "replayButton").visible,
            select: form.selectEnabled,
            download: findChild(form, "downloadCell").visible
        }
    }

    // --- source switch -------------------------------------------------------

    function test_playbackStates_data() {
        return [
            { tag: "0 recording played", drive: function(f) { serverContext.playbackResumed(true, "") },
              state: 0, play: false, pause: true, next: false, replay: false, select: false, download: true },
            { tag: "1 playback paused", drive: function(f) { serverContext.playbackPaused(true, "") },
              state: 1, play: true, pause: false, next: true, replay: true, select: true, download: true },
            { tag: "2 step forward keeps the paused controls", drive: function(f) {
                  serverContext.playbackPaused(true, ""); f.changePlaybackState(f.stateStepForward) },
              state: 2, play: true, pause: false, next: true, replay: true, select: true, download: true },
            { tag: "3 valid recording selected", drive: function(f) {
                  serverContext.playbackResumed(true, ""); f.recordingList.recordingSelected("rec2") },
              state: 3, play: true, pause: false, next: false, replay: false, select: true, download: true },
            { tag: "4 invalid recording selected", drive: function(f) { serverContext.playbackStopped(true, "") },
              state: 4, play: false, pause: false, next: false, replay: false, select: true, download: false },
            { tag: "5 playback completed", drive: function(f) { serverContext.playbackCompleted("") },
              state: 5, play: false, pause: false, next: false, replay: true, select: true, download: true },
            { tag: "failed reports change nothing", drive: function(f) {
                  serverContext.playbackPaused(false, ""); serverContext.playbackStopped(false, "") },
              state: 3, play: true, pause: false, next: false, replay: false, select: true, download: true }
        ]
    }

    function test_playbackStates(data) {
        var form = playbackForm()
        data.drive(form)
        compare(form.playbackControlState, data.state)
        compare(controls(form), { play: data.play, pause: data.pause, next: data.next, replay: data.replay,
                                  select: data.select, download: data.download })
    }

    function test_playStartsInState3AndResumesInState1() {
        var form = playbackForm()
        click(form, "playButton")
        compare(serverContext.calls, ["startPlayback(rec1)"])
        serverContext.playbackPaused(true, "")
        serverContext.reset()
        click(form, "playButton")
        compare(serverContext.calls, ["resumePlayback()"])
    }

    function test_aStepAddsExactly100ms() {
        var form = playbackForm()
        serverContext.playbackPaused(true, "")
        click(form, "nextButton")
        compare(serverContext.calls, ["stepPlayback(0,100000000)"])
        serverContext.playbackStepped(true, "")
        compare(form.elapsedTime, 100)
        compare(form.timeText, "00:00:00:100")
        serverContext.playbackStepped(false, "")
        compare(form.elapsedTime, 100)
        serverContext.playbackStepped(true, "")
        compare(form.timeText, "00:00:00:200")
    }

    function test_choosingARecording() {
        var form = playbackForm()
        form.recordingList.recordingSelected("rec1")
        compare(serverContext.calls, [])
        serverContext.playbackStepped(true, "")
        form.recordingList.recordingSelected("rec2")
        compare(serverContext.calls, ["setBrec(rec2)"])
        compare(form.timeText, "00:00:00:000")
        compare(findChild(form, "recordingName").text, "rec2")
        compare(findChild(form, "recordingName").textFormat, Text.PlainText)
    }

    function test_liveStopsAPlayingRecordingOnly_data() {
        return [
            { tag: "playing", drive: function() { serverContext.playbackResumed(true, "") }, stops: true },
            { tag: "paused", drive: function() { serverContext.playbackPaused(true, "") }, stops: true },
            { tag: "selected", drive: function() {}, stops: false },
            { tag: "completed", drive: function() { serverContext.playbackCompleted("") }, stops: false },
            { tag: "stopped", drive: function() { serverContext.playbackStopped(true, "") }, stops: false }
        ]
    }

    function test_liveStopsAPlayingRecordingOnly(data) {
        var form = playbackForm()
        data.drive()
        serverContext.isCapturing = true
        serverContext.reset()
        serverContext.serverMode = 0
        compare(form.currentIndex, form.kSelectionLive)
        compare(serverContext.called("stopPlayback()"), data.stops)
        verify(serverContext.called("requestPublishSetting()"))
        compare(mainForm.calls, ["showRecordingButton(true)"])
        verify(!mainForm.playBackOn)
        compare(form.recordingList.selectedRecording, "")
        compare(form.playbackControlState, form.stateInvalidRecordingSelected)
        verify(form.start)
    }

    // LIVE chosen by the operator stops a server that reports its playback,
    // also where the controls show no playback running: one paused before
    // another recording was chosen, or played to its end. Not through a
    // connection that has gone.
    function test_liveChosenStopsAServerInItsPlayback_data() {
        return [
            { tag: "paused, another recording chosen", drive: function(f) {
                  serverContext.playbackPaused(true, ""); f.recordingList.recordingSelected("rec2") },
              connected: true, stops: true },
            { tag: "played to its end", drive: function(f) { serverContext.playbackCompleted("") },
              connected: true, stops: true },
            { tag: "played to its end, connection gone", drive: function(f) {
                  serverContext.playbackCompleted("") },
              connected: false, stops: false }
        ]
    }

    function test_liveChosenStopsAServerInItsPlayback(data) {
        var form = playbackForm()
        data.drive(form)
        serverContext.isConnectedToCommands = data.connected
        serverContext.reset()
        form.currentIndex = form.kSelectionLive
        compare(serverContext.serverMode, 1)
        compare(serverContext.called("stopPlayback()"), data.stops)
        compare(form.playbackControlState, form.stateInvalidRecordingSelected)
        compare(form.recordingList.selectedRecording, "")
    }

    function test_failedDownloadShowsTheErrorThreeTimes_data() {
        return [
            { tag: "while playing", drive: function() { serverContext.playbackResumed(true, "") }, select: false },
            { tag: "when completed", drive: function() { serverContext.playbackCompleted("") }, select: true }
        ]
    }

    function test_failedDownloadShowsTheErrorThreeTimes(data) {
        var form = playbackForm()
        data.drive()
        click(form, "downloadButton")
        compare(serverContext.calls, ["downloadDataset(rec1)"])
        verify(form.downloading)
        verify(!form.selectEnabled)
        verify(findChild(form, "disabledSelectButton").visible)
        compare(findChild(form, "disabledSelectButton").tooltip,
                "Cancel Downloading and Pause the Playback to Select BRec")

        serverContext.datasetDownloaded(false, "no space")
        verify(!form.downloading)
        verify(form.downloadError)
        var errorImage = findChild(form, "downloadErrorImage")
        verify(errorImage.visible)
        verify(!findChild(form, "downloadButton").enabled)
        var shown = 0
        var bright = false
        // Real time, not a count of waits: on a busy machine a wait(50) lasts longer,
        // and the blinking's animation falls behind: the limit is the error's own
        // seven seconds several times over.
        var started = Date.now()
        while (form.downloadError && Date.now() - started < 30000) {
            wait(50)
            if (!bright && errorImage.opacity > 0.9)
                ++shown
            bright = errorImage.opacity > 0.9
        }
        verify(!form.downloadError)
        compare(shown, 3)
        verify(Date.now() - started >= 7000)
        compare(form.selectEnabled, data.select)
    }

    function test_downloadCanBeCancelled() {
        var form = playbackForm()
        var download = findChild(form, "downloadButton")
        mouseClick(download)
        compare(download.tooltip, "<b>Click</b> to cancel dataset download.")
        serverContext.reset()
        mouseClick(download)
        compare(serverContext.calls, ["requestCancelDatasetDownload()"])
        verify(form.cancellingDownload)
        verify(!download.enabled)
        serverContext.datasetDownloaded(true, "")
        verify(!form.cancellingDownload)
        verify(form.selectEnabled)
        verify(!form.downloadError)
    }

    function test_cancelOnCloseOnlyWhileDownloading() {
        var form = playbackForm()
        form.cancelBRecDownloading()
        compare(serverContext.calls, [])
        verify(mainForm.enabled)
        click(form, "downloadButton")
        serverContext.reset()
        form.cancelBRecDownloading()
        compare(serverContext.calls, ["requestCancelDatasetDownload()"])
        verify(!mainForm.enabled)
    }

    function test_timeShowsOnlyThePartBeyondWholeDays_data() {
        return [
            { tag: "zero", ms: 0, text: "00:00:00:000" },
            { tag: "under a day", ms: 23 * 3600000 + 59 * 60000 + 59 * 1000 + 999, text: "23:59:59:999" },
            { tag: "one day and a bit", ms: 86400000 + 3600000 + 60000 + 1000 + 1, text: "01:01:01:001" },
            { tag: "three days", ms: 3 * 86400000 + 500, text: "00:00:00:500" }
        ]
    }

    function test_timeShowsOnlyThePartBeyondWholeDays(data) {
        var form = createTemporaryObject(formComponent, testCase)
        form.updateTimerText(data.ms)
        compare(form.timeText, data.text)
        var button = createTemporaryObject(recordComponent, testCase)
        compare(button.formatElapsed(data.ms), data.text)
    }

    function test_leavingTheConnectionResetsTheForm() {
        var form = playbackForm()
        serverContext.isCapturing = true
        serverContext.playbackResumed(true, "")
        verify(form.playTimerRunning)
        serverContext.playbackStepped(true, "")
        form.start = true
        serverContext.connectedToCommands(false, "lab", "10.0.0.1", "17177")
        compare(form.currentIndex, form.kSelectionLive)
        compare(form.recordingList.selectedRecording, "")
        compare(form.playbackControlState, form.stateInvalidRecordingSelected)
        verify(mainForm.calls.indexOf("showRecordingButton(false)") >= 0)
        verify(!form.configMode)
        verify(!form.playTimerRunning)
        compare(form.timeText, "00:00:00:000")
        verify(!form.start)
        verify(!findChild(form, "sourceCombo").enabled)
    }

    function test_liveStartAndStop() {
        var form = createTemporaryObject(formComponent, testCase)
        serverContext.switchedToConfigMode(true, "")
        var startButton = findChild(form, "startButton")
        verify(startButton.visible)
        compare(startButton.tooltip, "Connect")
        mouseClick(startButton)
        compare(serverContext.calls, ["startLive()"])
        verify(findChild(form, "liveBusy").visible)
        verify(!startButton.visible)

        serverContext.liveStarted(true, "")
        serverContext.sensorSpunUp()
        verify(form.start)
        verify(startButton.visible)
        verify(!findChild(form, "liveBusy").visible)
        compare(mainForm.calls, ["enableRecordingButton(true)"])
        compare(startButton.tooltip, "Disconnect")

        serverContext.reset()
        mainForm.calls = []
        mouseClick(startButton)
        compare(serverContext.calls, ["stopLive()"])
        compare(mainForm.calls, ["stopRecording()", "enableRecordingButton(false)"])
        serverContext.liveStopped(true, "")
        verify(!form.start)
    }

    // The box takes clicks exactly when the controls beside it show the
    // source stopped or paused, whichever of the answer to the operator's
    // command and the server's report of its state comes first.
    function test_sourceBoxFollowsTheShownState_data() {
        function live(capturing) {
            return function() {
                var form = createTemporaryObject(formComponent, testCase)
                serverContext.isCapturing = capturing
                serverContext.switchedToConfigMode(true, "")
                return form
            }
        }
        function playing(paused) {
            return function() {
                var form = playbackForm()
                serverContext.isCapturing = true
                serverContext.isPaused = paused
                if (paused)
                    serverContext.playbackPaused(true, "")
                else
                    serverContext.playbackResumed(true, "")
                return form
            }
        }
        // What the operator sees: stopped (Connect) or paused (no Pause).
        function liveShowsStopped(form) { return findChild(form, "startButton").tooltip === "Connect" }
        function playbackShowsStopped(form) { return !findChild(form, "pauseButton").visible }
        return [
            { tag: "live stop answered first", form: live(true), shows: liveShowsStopped,
              drive: function() { serverContext.liveStopped(true, "") }, enabled: true },
            { tag: "live stop reported first", form: live(true), shows: liveShowsStopped, drive: function() {
                  serverContext.isCapturing = false; serverContext.serverStateRecieved(false, "") },
              enabled: true },
            { tag: "live start answered first", form: live(false), shows: liveShowsStopped,
              drive: function() { serverContext.liveStarted(true, "") }, enabled: false },
            { tag: "pause answered first", form: playing(false), shows: playbackShowsStopped,
              drive: function() { serverContext.playbackPaused(true, "") }, enabled: true },
            { tag: "resume answered first", form: playing(true), shows: playbackShowsStopped,
              drive: function() { serverContext.playbackResumed(true, "") }, enabled: false },
            // No control shows the state: the server's report holds.
            { tag: "a playback no control shows", form: playbackForm, shows: null, drive: function(form) {
                  form.clearSelection(); serverContext.isCapturing = true
                  serverContext.playbackStarted(true, "") }, enabled: false },
            { tag: "monitor mode", form: live(false), shows: null,
              drive: function() { serverContext.switchedToMonitorMode(true, "") }, enabled: false }
        ]
    }

    function test_sourceBoxFollowsTheShownState(data) {
        var form = data.form()
        data.drive(form)
        compare(findChild(form, "sourceCombo").enabled, data.enabled)
        if (data.shows)
            compare(data.shows(form), data.enabled)
    }

    // Leaving configuration mode while a recording plays: no controls, and
    // no clock left running beside them.
    function test_monitorModeHidesThePlaybackRow() {
        var form = playbackForm()
        serverContext.isCapturing = true
        serverContext.playbackResumed(true, "")
        verify(form.playTimerRunning)
        tryVerify(function() { return form.elapsedTime >= 500 }, 2000)
        verify(findChild(form, "playbackRow").visible)
        verify(findChild(form, "timeText").visible)
        serverContext.switchedToMonitorMode(true, "")
        verify(!findChild(form, "playbackRow").visible)
        verify(!findChild(form, "startButton").visible)
        compare(form.playbackControlState, form.stateInvalidRecordingSelected)
        verify(!form.playTimerRunning)
        compare(form.timeText, "00:00:00:000")
        verify(!findChild(form, "timeText").visible)
        // The server still plays: the box names the recording.
        verify(findChild(form, "detailsBox").visible)
    }

    // --- recording list ------------------------------------------------------

    function test_recordingListAsksAndPicks() {
        var form = playbackForm()
        var list = form.recordingList
        var picked = spy(list, "recordingSelected")
        click(form, "selectButton")
        tryVerify(function() { return list.popup.opened })
        compare(serverContext.calls, ["requestBrecList()"])
        compare(list.count, 0)
        serverContext.bRecListReceived({ "b.bag": 1, "<i>a</i>.bag": 2 })
        compare(list.count, 2)
        tryVerify(function() { return list.view.itemAtIndex(1) !== null })
        var row = list.view.itemAtIndex(1)
        compare(findChild(row, "recordingName").text, "<i>a</i>.bag")
        compare(findChild(row, "recordingName").textFormat, Text.PlainText)
        mouseClick(row)
        compare(picked.count, 1)
        compare(picked.signalArguments[0][0], "<i>a</i>.bag")
        tryVerify(function() { return !list.popup.visible })
        compare(form.recordingList.selectedRecording, "<i>a</i>.bag")

        // Reopened: empty until the server answers.
        click(form, "selectButton")
        tryVerify(function() { return list.popup.opened })
        compare(list.count, 0)
    }

    // The list opens under the select button and ends above the bottom bar:
    // with its full 404 where there is room, shorter in the window a
    // 1024 x 576 screen gives the client (0.8 of it, 819 x 461, the bar's top
    // at 401), where its rows scroll.
    function test_recordingListEndsAboveTheBar_data() {
        return [
            { tag: "full-size window", barTop: 830 - 60, height: 404 },
            { tag: "1024 x 576 screen", barTop: 576 * 0.8 - 60, height: 576 * 0.8 - 60 - 60 }
        ]
    }

    function test_recordingListEndsAboveTheBar(data) {
        var form = playbackForm()
        form.popupBottom = data.barTop
        var list = form.recordingList
        click(form, "selectButton")
        tryVerify(function() { return list.popup.opened })
        var recordings = {}
        for (var i = 0; i < 20; ++i)
            recordings["rec" + (i < 10 ? "0" : "") + i + ".brec"] = i
        serverContext.bRecListReceived(recordings)
        var view = list.view
        var box = view.mapToItem(null, 0, 0, view.width, view.height)
        compare(box.y, 60)
        fuzzyCompare(list.popup.height, data.height, 0.5)
        verify(box.y + box.height <= data.barTop + 0.5,
               "the list ends at " + (box.y + box.height) + ", the bar begins at " + data.barTop)
        // The last row is reached by scrolling the list.
        view.positionViewAtEnd()
        tryVerify(function() { return view.itemAtIndex(19) !== null })
        var last = view.itemAtIndex(19).mapToItem(null, 0, 0, 220, 34)
        verify(last.y + last.height <= data.barTop + 0.5)
    }

    // --- record button -------------------------------------------------------

    function test_recordStartedAndStopped() {
        var button = createTemporaryObject(recordComponent, testCase)
        button.allow = true
        serverContext.recordStarted("")
        verify(button.recording)
        verify(button.timerRunning)
        verify(button.recordingStartTime > 0)
        verify(findChild(button, "timerBox").visible)
        tryVerify(function() { return button.timeText !== "00:00:00:00" && button.elapsedTime >= 500 }, 2000)
        mouseClick(findChild(button, "recordBox"))
        compare(serverContext.calls, ["stopPointCloudRecording()"])
        serverContext.recordStopped("")
        verify(!button.recording)
        compare(button.recordingStartTime, 0)
        compare(button.timeText, "00:00:00:00")
        verify(!findChild(button, "timerBox").visible)
        serverContext.reset()
        mouseClick(findChild(button, "recordBox"))
        compare(serverContext.calls, ["startPointCloudRecording()"])
    }

    function test_eventRecordingFadesWithoutATimer() {
        var button = createTemporaryObject(recordComponent, testCase)
        button.eventRecordingEnabled = true
        serverContext.recordStarted("")
        verify(button.recording)
        verify(!button.timerRunning)
        compare(button.recordingStartTime, 0)
        verify(!findChild(button, "timerBox").visible)
        verify(button.fading)
        var box = findChild(button, "recordBox")
        tryVerify(function() { return box.opacity < 0.9 }, 2000)
        serverContext.recordStopped("")
        verify(!button.fading)
        tryCompare(box, "opacity", 1)
    }

    function test_recordingStatusUpdate() {
        var button = createTemporaryObject(recordComponent, testCase)
        serverContext.switchedToConfigMode(true, "")
        compare(serverContext.calls, ["requestRecordingStatus()"])
        serverContext.recordingStatusUpdate(true)
        verify(button.recording)
        var started = button.recordingStartTime
        verify(started > 0)
        serverContext.recordingStatusUpdate(true)
        compare(button.recordingStartTime, started)
        serverContext.recordingStatusUpdate(false)
        verify(!button.recording)
        compare(button.recordingStartTime, 0)
        compare(button.timeText, "00:00:00:00")
    }

    function test_aRecordButtonNotAllowedIgnoresClicks() {
        var button = createTemporaryObject(recordComponent, testCase)
        button.allow = false
        var box = findChild(button, "recordBox")
        compare(box.opacity, 0.4)
        mouseClick(box)
        compare(serverContext.calls, [])
    }
}
