import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"

// A PTZ camera's live video with its steering: arrow keys, a click into the
// picture and the wheel move the camera through its control; the camera's
// reported position leaves as ptzUpdate. The control, the camera's entry in
// the camera store and the video output are properties so that tests can
// hand stand-ins; by default the area owns its own.
FocusScope {
    id: area

    property var tavrixContext: null
    property string cameraIP: ""
    property string cameraUserName: ""
    property string cameraPassword: ""

    // Written to the control's pan, tilt and zoom whenever they change.
    property double panValue: 0
    property double tiltValue: 0
    property double zoomValue: 0

    property QtObject control: ownControl
    property QtObject configEntry: ownEntry
    property QtObject videoOutput: ownOutput

    readonly property bool overlayVisible: overlay.visible
    readonly property string suggestion: suggestionText.text
    readonly property alias busyTimer: busyTimer
    // Set once a frame has played: the surface keeps showing the last one,
    // which is no longer live while the stream does not play.
    property bool pictureShown: false
    readonly property bool pictureLive: videoOutput.state === VideoOutput.Playing
    readonly property bool notLiveShown: notLiveMark.visible
    readonly property string reasonShown: reasonText.visible ? reasonText.text : ""
    // Set once the control was asked for the video URL and had none (no data
    // or no model known for the camera): nothing would ever start, and the
    // window would say "Video stream connect" and nothing more.
    property bool urlAsked: false
    readonly property bool addressMissing: urlAsked && !control.videoUrl
    // Set while the server has not sent its camera list, which brings the
    // camera's address and credentials: the window asks for it and waits for
    // it rather than failing. No address is tried meanwhile: one known before
    // is that of the list kept from an earlier session, without the password
    // and maybe no longer the server's. Set until the area is complete, which
    // takes the context's word. Cleared a moment after the list came, once
    // the credentials it brought have reached the window (they follow it in a
    // later call).
    property bool cameraListAwaited: true
    // Set when a request for the list failed while the window waited for it:
    // the window tells so, with the error, rather than waiting on. A list
    // that comes later is still taken.
    property bool cameraListFailed: false
    property string cameraListError: ""
    readonly property bool contextAwaitsCameraList: !!tavrixContext
                                                    && tavrixContext.cameraListReceived === false
    // The video waits for the list, or has no address: the window says why.
    readonly property bool addressPending: cameraListAwaited || addressMissing

    // Degrees per arrow key press.
    readonly property double keyPanStep: 30
    readonly property double keyTiltStep: 15
    // Angle delta of a wheel's turn for one zoom unit: a step of 120 gives 0.05.
    readonly property double wheelDeltaPerZoom: 2400

    signal ptzUpdate(string ip, double pan, double tilt, double zoom)
    signal stop()

    readonly property bool capturing: !!(tavrixContext && tavrixContext.isCapturing)

    focus: true

    // Set once the area is complete. The control asks the camera for its
    // position as soon as it has an address, and the camera answers once:
    // an answer that came while the area was still being made (windows are
    // made in slices, between which replies are handled) would find the
    // position's forwarding below not yet connected, and the window would
    // show 0 until the camera moves.
    property bool complete: false

    PtzCameraControl {
        id: ownControl
        // A stand-in control leaves this one without a camera: it sends nothing.
        ip: area.complete && area.control === ownControl ? area.cameraIP : ""
        username: area.cameraUserName
        password: area.cameraPassword
    }

    CameraConfigUpdateEntry {
        id: ownEntry
        ip: area.configEntry === ownEntry ? area.cameraIP : ""
    }

    VideoOutput {
        id: ownOutput
        camera: area.cameraIP
    }

    Binding {
        target: area.videoOutput
        property: "videoUrl"
        value: area.control.videoUrl
        when: !area.cameraListAwaited
        restoreMode: Binding.RestoreNone
    }

    onPanValueChanged: control.pan = panValue
    onTiltValueChanged: control.tilt = tiltValue
    onZoomValueChanged: control.zoom = zoomValue
    onStop: videoOutput.stop()
    onCapturingChanged: control.sync()

    Connections {
        target: area.control
        function onPtzChanged() {
            area.ptzUpdate(area.cameraIP, area.control.pan, area.control.tilt, area.control.zoom)
        }
    }

    Connections {
        target: area.tavrixContext
        ignoreUnknownSignals: true
        function onSwitchedToConfigMode(switched) {
            if (switched) {
                area.control.sync()
            }
        }
        function onPtzCameraListFailed(error) {
            area.takeCameraListFailure(error)
        }
    }

    Connections {
        target: area.configEntry
        function onVarNamesUpdated(names) {
            // While the list is awaited nothing plays: the list, once
            // taken, works the address out.
            if (names["video_url"] === undefined || area.cameraListAwaited) {
                return
            }
            // The camera's own address changed: the new one restarts the
            // video through the control's URL.
            suggestionText.text = " FAILED"
            overlay.visible = true
            area.videoOutput.stop()
            area.askUrl()
        }
    }

    onAddressMissingChanged: {
        if (addressMissing) {
            showAddressMissing()
        }
    }

    onContextAwaitsCameraListChanged: {
        if (contextAwaitsCameraList) {
            cameraListAwaited = true
            cameraListFailed = false
        } else {
            Qt.callLater(area.takeCameraList)
        }
    }

    function showAddressMissing() {
        suggestionText.text = cameraListAwaited && !cameraListFailed ? "..." : " FAILED"
        overlay.visible = true
        busyTimer.stop()
    }

    // The list came: the address is worked out again from the camera's
    // entry in it, which may have come with no new credentials, and only
    // then given to the video; an address still missing is a failure.
    function takeCameraList() {
        if (contextAwaitsCameraList || !cameraListAwaited) {
            return
        }
        cameraListFailed = false
        cameraListError = ""
        if (urlAsked) {
            askUrl()
        }
        cameraListAwaited = false
        if (addressMissing) {
            showAddressMissing()
        }
    }

    function takeCameraListFailure(error) {
        if (!cameraListAwaited) {
            return
        }
        cameraListError = error
        cameraListFailed = true
        showAddressMissing()
    }

    function askUrl() {
        control.evaluateVideoUrl()
        urlAsked = true
    }

    Connections {
        target: area.videoOutput
        function onStateChanged() { area.showState(area.videoOutput.state) }
    }

    function showState(state) {
        switch (state) {
        case VideoOutput.NothingSpecial:
            console.debug("VideoOutput STATE UNKNOWN:", state)
            break
        case VideoOutput.Opening:
            console.debug("VideoOutput STATE OPENING:", state)
            suggestionText.text = "..."
            overlay.visible = false
            busyTimer.restart()
            break
        case VideoOutput.Buffering:
            console.debug("VideoOutput STATE BUFFERING:", state)
            suggestionText.text = "..."
            busyTimer.restart()
            break
        case VideoOutput.Playing:
            console.debug("VideoOutput STATE PLAYING:", state)
            suggestionText.text = ""
            overlay.visible = false
            busyTimer.stop()
            pictureShown = true
            break
        case VideoOutput.Paused:
            console.debug("VideoOutput STATE PAUSED:", state)
            suggestionText.text = "..."
            break
        case VideoOutput.Stopped:
            console.debug("VideoOutput STATE STOPPED:", state)
            break
        case VideoOutput.Ended:
            console.debug("VideoOutput STATE ENDED:", state)
            break
        case VideoOutput.Error:
            console.debug("VideoOutput STATE ERROR:", state)
            suggestionText.text = " FAILED"
            overlay.visible = true
            // Nothing loads any more: the spinner would turn for nothing.
            busyTimer.stop()
            break
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    VideoSurface {
        id: surface
        objectName: "videoSurface"
        anchors.fill: parent
    }

    // Crosshair: the centre and the middle of each edge, under the texts
    // drawn over the picture.
    Repeater {
        model: [
            { x: 0.5, y: 0.5, w: 24, h: 2 }, { x: 0.5, y: 0.5, w: 2, h: 24 },
            { x: 0.5, y: 0, w: 2, h: 16 }, { x: 0.5, y: 1, w: 2, h: 16 },
            { x: 0, y: 0.5, w: 16, h: 2 }, { x: 1, y: 0.5, w: 16, h: 2 }
        ]
        delegate: Rectangle {
            width: modelData.w
            height: modelData.h
            x: Math.min(Math.max(area.width * modelData.x - width / 2, 0), area.width - width)
            y: Math.min(Math.max(area.height * modelData.y - height / 2, 0), area.height - height)
            color: "#80ffffff"
        }
    }

    Timer {
        id: busyTimer
        interval: 10000
    }

    QBusyIndicator {
        anchors.centerIn: parent
        running: busyTimer.running
    }

    // The overlay's texts stay readable over the last frame still shown, the
    // crosshair and the busy indicator: nothing shows through.
    Rectangle {
        objectName: "videoOverlayBackdrop"
        anchors.centerIn: overlay
        width: overlay.width + 16
        // At least the busy indicator's 60, which it covers.
        height: Math.max(overlay.height + 16, 64)
        visible: overlay.visible && overlay.width > 0
        color: "black"
        radius: 3
    }

    Column {
        id: overlay
        objectName: "videoOverlay"
        anchors.centerIn: parent
        spacing: 4

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Video stream connect"
            color: "white"
            font.pixelSize: 16
        }
        Text {
            id: suggestionText
            objectName: "videoSuggestion"
            anchors.horizontalCenter: parent.horizontalCenter
            color: "white"
            font.pixelSize: 14
        }
        // Why the stream failed ("Connection refused"), while it does, or
        // what it waits for.
        Text {
            id: reasonText
            objectName: "videoFailureReason"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text !== "" &&
                     (area.addressPending || area.videoOutput.state === VideoOutput.Error)
            text: {
                if (!area.addressPending)
                    return area.videoOutput.errorString || ""
                if (!area.cameraListAwaited)
                    return qsTr("No video address is known for this camera")
                if (!area.cameraListFailed)
                    return qsTr("Waiting for the camera list from the server")
                const failed = qsTr("The camera list did not come from the server")
                return area.cameraListError ? failed + ": " + area.cameraListError : failed
            }
            color: "white"
            font.pixelSize: 14
        }
    }

    // Marks the last frame, still shown, as no longer live.
    Rectangle {
        id: notLiveMark
        objectName: "notLiveMark"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 8
        width: notLiveText.implicitWidth + 12
        height: notLiveText.implicitHeight + 6
        visible: area.pictureShown && !area.pictureLive
        color: "#b0000000"
        radius: 3

        Text {
            id: notLiveText
            anchors.centerIn: parent
            text: "NOT LIVE"
            color: "white"
            font.pixelSize: 12
            font.bold: true
        }
    }

    MouseArea {
        id: pointer
        objectName: "videoMouseArea"
        anchors.fill: parent
        cursorShape: Qt.CrossCursor
        onClicked: {
            area.forceActiveFocus()
            area.control.clickOn(mouse.x, mouse.y, area.width, area.height)
        }
        onWheel: area.control.zoomIncrement(wheel.angleDelta.y / area.wheelDeltaPerZoom)
    }

    Keys.onPressed: {
        switch (event.key) {
        case Qt.Key_Left: control.panIncrement(-keyPanStep); break
        case Qt.Key_Right: control.panIncrement(keyPanStep); break
        case Qt.Key_Up: control.tiltIncrement(keyTiltStep); break
        case Qt.Key_Down: control.tiltIncrement(-keyTiltStep); break
        default: return
        }
        event.accepted = true
    }

    Component.onCompleted: {
        surface.source = ownOutput
        overlay.visible = true
        cameraListAwaited = contextAwaitsCameraList
        // Asked for here, whatever the server's capture: the context asks
        // for the list when the server starts capturing or is joined while
        // it captures, not while live is stopped, and its request may have
        // failed; the window would wait for nothing. A second request on its
        // way does no harm.
        if (cameraListAwaited) {
            tavrixContext.getPTZCameraList()
        }
        if (control === ownControl) {
            // Its address connects it to the camera's reports and syncs;
            // the URL, worked out when the credentials came, needed it too.
            complete = true
            askUrl()
        } else {
            control.sync()
        }
        if (cameraListAwaited) {
            showAddressMissing()
        }
    }
    Component.onDestruction: videoOutput.stop()
}
