import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Korvanta 1.0
import "Theme" 1.0
import "PTZCameraViewHost" 1.0
import "lib"
import "window"

// The client's main window: creates the one server context and the list of
// known servers, keeps the title in step with the connection, carries the
// shared message dialog and runs the closing flow that protects a running
// recording download.
ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"

    property bool screenInit: false
    property bool isPTZCalibrationEnabled: false
    // The operator confirmed quitting during a download: quit once it ends.
    property bool quit: false
    property alias messageDialog: messageDialog

    signal windowResized()

    visible: true
    visibility: Window.Windowed
    color: Theme.gridFillColor
    title: Qt.application.version
    height: Screen.desktopAvailableHeight > Theme.windowHeight ? Theme.windowHeight
                                                               : Screen.desktopAvailableHeight * 0.8
    width: Screen.desktopAvailableWidth > Theme.windowWidth ? Theme.windowWidth
                                                            : Screen.desktopAvailableWidth * 0.8
    minimumWidth: Theme.windowMinimumWidth
    minimumHeight: Theme.windowMinimumHeight

    function centreOnScreen() {
        if (screenInit || !screen) {
            return
        }
        x = screen.virtualX + screen.desktopAvailableWidth / 2 - width / 2
        y = screen.virtualY + screen.desktopAvailableHeight / 2 - height / 2
        screenInit = true
    }

    function closeCamerasAndDisconnect() {
        PTZCameraViewHost.closeAll()
        serverContext.disconnectFromCommandServer()
    }

    function quitLater() {
        Qt.callLater(Qt.quit)
    }

    onScreenChanged: centreOnScreen()
    Component.onCompleted: {
        centreOnScreen()
        if (initError === "INCORRECT_LOGGER_PATH") {
            messageDialog.title = qsTr("Closing Tavrix Client")
            messageDialog.text = qsTr("<p>Tavrix Client has encountered an error upon starting.<br>Error: tavrix.client.logging.properties has an incorrect <br>logging path.")
            messageDialog.button1Caption = qsTr("CONFIRM")
            messageDialog.button2Caption = ""
            messageDialog.open()
        }
    }

    onWidthChanged: resizeTimer.restart()
    onHeightChanged: resizeTimer.restart()

    onClosing: {
        if (mainForm.isDownloadingBRec) {
            close.accepted = false
            messageDialog.title = qsTr("Want to quit Tavrix Client?")
            messageDialog.text = qsTr("<p> The recording dataset is being downloaded now.<br>Click <b>confirm</b> to quit the app.</p>")
            messageDialog.button1Caption = qsTr("CANCEL")
            messageDialog.button2Caption = qsTr("CONFIRM")
            messageDialog.open()
            return
        }
        closeCamerasAndDisconnect()
    }

    Timer {
        id: resizeTimer
        interval: 100
        repeat: false
        onTriggered: mainWindow.windowResized()
    }

    Shortcut {
        sequence: "Ctrl+W"
        onActivated: mainWindow.close()
    }

    // Typing goes only to what the operator sees. A field that leaves the
    // screen with the keyboard (its tab left, its section collapsed, the
    // settings panel closed) would otherwise go on taking keys unseen: Qt
    // takes the focus from a disabled item and from a closed pop-up, not from
    // a hidden one. The main form takes it: it holds every screen and is no
    // focus scope, so the focus leaves the hidden field's scopes as a whole
    // (a spin box handed the focus as a scope gives it straight back to its
    // field).
    Connections {
        target: mainWindow.activeFocusItem
        ignoreUnknownSignals: true

        function onVisibleChanged() {
            var item = mainWindow.activeFocusItem
            if (item && !item.visible)
                mainForm.forceActiveFocus()
        }
    }

    MainForm {
        id: mainForm
        anchors.fill: parent

        PointcloudContext {
            id: serverContext
            objectName: "serverContext"
            onInternalComponentComplete: mainForm.openVlcTestWindow()
        }

        ServerInfoModel {
            id: serverInfoModel
            objectName: "serverInfoModel"
        }
    }

    Connections {
        target: serverContext

        function onServerVersionChanged(server_version) {
            mainWindow.title = Qt.application.version + " Server v" + server_version
        }

        function onConnectedToCommands(connected, name, ip, port) {
            if (!connected) {
                mainWindow.title = Qt.application.version
            }
        }

        function onDatasetDownloaded(success, error) {
            mainWindow.quitAfterDownload()
        }

        function onDatasetDownloadCancelled(cancelled, fileName) {
            mainWindow.quitAfterDownload()
        }
    }

    function quitAfterDownload() {
        if (!quit) {
            return
        }
        closeCamerasAndDisconnect()
        quitLater()
    }

    QMessageBox {
        id: messageDialog
        objectName: "messageDialog"
        anchors.centerIn: Overlay.overlay

        onButton1Clicked: messageDialog.close()
        onButton2Clicked: {
            if (mainForm.isDownloadingBRec) {
                mainForm.cancelBRecDownloading()
                mainWindow.quit = true
            } else {
                mainWindow.quitLater()
            }
        }
    }
}
