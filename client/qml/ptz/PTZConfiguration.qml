import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "PTZLogic.js" as PTZLogic

// The "PTZ" tab: the server's PTZ cameras. Unlocking makes the server pause
// its own camera control while the operator adds cameras, edits them, draws
// their fields of view and calibrates them; "APPLY ALL" sends every camera.
// The camera list is rebuilt from every list the server sends, which drops
// the edits not sent.
Item {
    id: root

    // Native peers; tests hand stand-ins.
    property var cameraDevInfo: CameraDevInfo
    property var calibration: CalibrationCtxt
    property var view: mainForm.rootVisualizer
    // The wizard's own property of this name would hide the context's id.
    readonly property var context: serverContext

    property bool ptzEnabled: false
    // What the server last said of its own camera control (paused: the
    // cameras are unlocked for configuration). The switch shows it while the
    // switch can be used; a disabled switch reads locked, so a reply that
    // comes while it is disabled waits here.
    property bool serverUnlocked: false
    readonly property bool ptzAllowed: ptzEnabled && serverContext.serverMode === 0 && serverContext.isCapturing
    property bool applyAllButtonStatus: false
    // The model data of the model chosen in the add form.
    property var cameraData: ({})
    // By address: the last camera state reported "onvif_state" 0.
    property var activatedByIp: ({})
    property bool wizardShown: false

    readonly property bool unlocked: lockSwitch.checked
    readonly property string lockTooltip: unlocked
        ? qsTr("Lock PTZ Cameras")
        : qsTr("<p>Click unlock PTZ Cameras to add and <br/>edit cameras.</p> <p>All camera functionality temporarily <br/>stops during configuration and <br/>restarts when configuration is <br/>complete.</p>")
    readonly property string addHost: ipField.text !== "" ? ipField.text : dnsField.text
    // An IP field holding text the validator refuses blocks NEXT, even with
    // a DNS name.
    readonly property bool nextEnabled: addHost !== "" && nameField.text !== "" && userField.text !== ""
                                        && passwordField.text !== ""
                                        && (ipField.text !== "" ? ipField.acceptableInput : dnsField.text !== "")
    readonly property bool applyEnabled: unlocked && applyAllButtonStatus && !applyHold.running

    property alias lockSwitch: lockSwitch
    property alias camerasModel: camerasModel
    property alias cameraItems: cameraRepeater
    property alias addButton: addButton
    property alias addForm: addForm
    property alias addingPanel: addingPanel
    property alias nextButton: nextButton
    property alias nameField: nameField
    property alias userField: userField
    property alias passwordField: passwordField
    property alias ipField: ipField
    property alias dnsField: dnsField
    property alias modelBox: modelBox
    property alias activationField: activationField
    property alias videoField: videoField
    property alias applyButton: applyButton
    property alias applyHold: applyHold
    property alias wizard: wizard

    function cameraItem(index) {
        return cameraRepeater.itemAt(index)
    }

    function requestStates() {
        serverContext.requestPTZEnabledState()
        serverContext.getPTZControlEnabled()
    }

    function hideAddPanels() {
        addForm.visible = false
        addingPanel.visible = false
    }

    // A click on the lock switch, which has toggled already.
    function lockClicked() {
        if (!unlocked) {
            addForm.visible = false
            if (wizardShown)
                wizard.stopPTZCameraCalibration()
        } else if (!ptzEnabled) {
            console.warn("UNEXPECTED: ptzCameraRoot.ptzEnabled == false")
            serverContext.requestPTZEnabledState()
        }
        serverUnlocked = unlocked
        serverContext.setPTZControlEnabled(!unlocked)
    }

    function replyOf(json) {
        return PTZLogic.parseObject(json)
    }

    // --- the add form ---

    function modelText() {
        return PTZLogic.withoutBetaMark(modelBox.currentText)
    }

    function openAddForm() {
        nameField.clear()
        userField.clear()
        passwordField.clear()
        ipField.clear()
        dnsField.clear()
        videoField.setUrl("")
        modelBox.currentIndex = 0
        addForm.visible = true
        reveal.reveal(addForm)
    }

    function modelChosen(model) {
        cameraData = cameraDevInfo.cameraDataByModel(model, true)
        activationField.text = ""
        videoField.setUrl("")
        if (cameraData["activation_url"] !== undefined)
            activationField.text = PTZLogic.firstText(cameraData["activation_url"])
        if (cameraData["video_stream_url"] !== undefined)
            videoField.setUrl(PTZLogic.firstText(cameraData["video_stream_url"]))
    }

    function fillVideoUrl(host, withPassword) {
        videoField.setUrl(withPassword
                          ? cameraDevInfo.getVideoStreamUrlAuth(host, modelText(), userField.text, passwordField.text)
                          : cameraDevInfo.getVideoStreamUrl(host, modelText()))
    }

    function next() {
        addForm.visible = false
        addingPanel.visible = true
        if (videoField.url === "")
            fillVideoUrl(addHost, false)
        var type = cameraData["type"]
        serverContext.addPTZCamera(type === undefined || type === null ? "" : String(type), addHost,
                                   nameField.text, modelBox.currentText, userField.text, passwordField.text,
                                   videoField.url, activationField.text)
        serverContext.getPTZCameraList()
    }

    // --- the camera list ---

    function fillCameras(cameraList) {
        camerasModel.clear()
        for (var i = 0; i < cameraList.length; ++i) {
            var camera = cameraList[i] ? cameraList[i]["PTZCamera"] : undefined
            if (camera === undefined || camera === null)
                continue
            var host = PTZLogic.text(camera["ip"])
            camerasModel.append(PTZLogic.cameraRow(camera, cameraDevInfo.cameraModelNameByIp(host)))
        }
        applyAllButtonStatus = false
    }

    function updateApplyStatus() {
        var any = false
        for (var i = 0; i < cameraRepeater.count; ++i) {
            var item = cameraRepeater.itemAt(i)
            if (item && item.configured)
                any = true
        }
        applyAllButtonStatus = any
    }

    function editCamera(item) {
        serverContext.editPTZCamera.apply(serverContext, item.editArguments())
    }

    function applyAll() {
        if (view)
            view.zoneEdit = false
        for (var i = 0; i < cameraRepeater.count; ++i)
            editCamera(cameraRepeater.itemAt(i))
        applyHold.restart()
    }

    function deleteCamera(item) {
        var host = item.camera.host
        mainForm.closeCameraStreamWindow(host)
        serverContext.removePTZCamera(host)
        serverContext.getPTZCameraList()
    }

    // --- the calibration wizard ---

    function showWizard() {
        hideAddPanels()
        wizardShown = true
        mainWindow.isPTZCalibrationEnabled = true
        calibration.startStopCalibration(true)
    }

    function exitWizard() {
        if (!wizardShown)
            return
        mainWindow.isPTZCalibrationEnabled = false
        calibration.startStopCalibration(false)
        wizardShown = false
    }

    onApplyAllButtonStatusChanged: {
        if (applyAllButtonStatus)
            return
        for (var i = 0; i < cameraRepeater.count; ++i) {
            var item = cameraRepeater.itemAt(i)
            if (item)
                item.clearBits()
        }
    }
    onUnlockedChanged: {
        mainForm.updatePtzConfigurationStatus(unlocked)
        if (!unlocked)
            addForm.visible = false
    }

    Connections {
        target: serverContext
        ignoreUnknownSignals: true

        function onLiveStarted(started, error) {
            if (started)
                root.requestStates()
        }
        function onSwitchedToConfigMode(switched, error) {
            if (switched && serverContext.isCapturing)
                root.requestStates()
        }
        function onPtzEnabledStateDelivered(success, on) {
            root.ptzEnabled = success && on
        }
        function onPtzControlEnabledReceived(jsonReply, error) {
            if (error)
                return
            var reply = root.replyOf(jsonReply)
            var result = reply["result"]
            if (reply["reply"] === "OK" && result && result["enabled"] !== undefined) {
                root.serverUnlocked = !result["enabled"]
                lockSwitch.checked = lockSwitch.enabled && root.serverUnlocked
            }
        }
        function onSetPtzControlEnabledCompleted(jsonReply, error) {
            if (error || root.replyOf(jsonReply)["reply"] !== "OK")
                serverContext.getPTZControlEnabled()
        }
        function onAddCameraReplyReceived(jsonReply, error) {
            addingPanel.visible = false
            if (!error && root.replyOf(jsonReply)["reply"] === "OK") {
                console.log("Camera added on server")
                root.applyAllButtonStatus = false
            }
        }
        function onEditCameraReplyReceived(jsonReply) {
            if (root.replyOf(jsonReply)["reply"] === "OK") {
                console.log("Camera configuration edited on server")
                root.applyAllButtonStatus = false
            }
        }
        function onRemoveCameraReplyReceived(jsonReply) {
            if (root.replyOf(jsonReply)["reply"] === "OK") {
                console.log("Camera removed from server")
                root.applyAllButtonStatus = false
            }
        }
        function onGetCamerasReplyReceived(camera_list) {
            root.fillCameras(camera_list)
        }
    }

    Connections {
        target: root.view ? root.view.rootQt3DEntity : null
        ignoreUnknownSignals: true

        function onOnVifCameraStateChanged(cameraState) {
            var states = root.activatedByIp
            states[String(cameraState["ip"])] = cameraState["onvif_state"] === 0
            root.activatedByIp = states
        }
    }

    ListModel { id: camerasModel }

    // Holds APPLY ALL for 2000 ms and then asks for the camera list, which
    // by then holds what the server made of the edits.
    Timer {
        id: applyHold
        interval: 2000
        onTriggered: serverContext.getPTZCameraList()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        // The cameras follow live objects: they are edited while live runs.
        LiveNeededNote {
            Layout.fillWidth: true
            leftPadding: 0
            visible: !(serverContext.serverMode === 0 && serverContext.isCapturing)
            subject: qsTr("PTZ Cameras")
        }

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: qsTr("PTZ Cameras")
                color: Theme.regularTextFontColor
                font.pixelSize: Theme.mediumSize
                Layout.fillWidth: true
            }
            Switch {
                id: lockSwitch
                objectName: "ptzLockSwitch"
                // Checked: unlocked.
                checked: false
                enabled: root.ptzAllowed
                opacity: enabled ? 1.0 : 0.4
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: root.lockTooltip
                onToggled: root.lockClicked()
                onEnabledChanged: {
                    if (!enabled) {
                        checked = false
                        root.hideAddPanels()
                    } else {
                        checked = root.serverUnlocked
                    }
                }
            }
        }

        QButton {
            id: addButton
            objectName: "addCameraButton"
            text: qsTr("ADD CAMERA")
            visible: root.ptzAllowed && root.unlocked && !root.wizardShown
            enabled: !addForm.visible && !addingPanel.visible
            onClicked: root.openAddForm()
        }

        Flickable {
            id: listArea
            objectName: "cameraList"
            visible: !root.wizardShown
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: cameraColumn.height
            ScrollBar.vertical: ScrollBar {}

            // The add form scrolls with the cameras, above them: outside the
            // list it ran on below the page in a short window, over the
            // bottom bar and out of the window.
            Column {
                id: cameraColumn
                width: listArea.width
                spacing: 6

                Rectangle {
                    id: addForm
                    objectName: "addCameraForm"
                    visible: false
                    color: Theme.lightBackgroundColor
                    width: cameraColumn.width
                    height: formGrid.implicitHeight + 16

                    GridLayout {
                        id: formGrid
                        x: 8
                        y: 8
                        width: parent.width - 16
                        columns: 3
                        columnSpacing: 6

                        Text {
                            text: qsTr("Add PTZ Camera")
                            color: Theme.regularTextFontColor
                            Layout.columnSpan: 3
                        }

                        Text { text: qsTr("Name"); color: Theme.regularTextFontColor }
                        TextField { id: nameField; objectName: "addName"; Layout.fillWidth: true; selectByMouse: true }
                        Item { width: 1; height: 1 }

                        Text { text: qsTr("User"); color: Theme.regularTextFontColor }
                        TextField {
                            id: userField
                            objectName: "addUser"
                            Layout.fillWidth: true
                            selectByMouse: true
                            onTextEdited: root.fillVideoUrl(root.addHost, false)
                        }
                        Item { width: 1; height: 1 }

                        Text { text: qsTr("Password"); color: Theme.regularTextFontColor }
                        TextField {
                            id: passwordField
                            objectName: "addPassword"
                            Layout.fillWidth: true
                            echoMode: TextInput.Password
                            selectByMouse: true
                            onTextEdited: root.fillVideoUrl(root.addHost, true)
                        }
                        Item { width: 1; height: 1 }

                        Text { text: qsTr("IP Address"); color: Theme.regularTextFontColor }
                        TextField {
                            id: ipField
                            objectName: "addIp"
                            Layout.fillWidth: true
                            enabled: dnsField.text === ""
                            selectByMouse: true
                            validator: IPv4v6Validator {}
                            onTextEdited: root.fillVideoUrl(text, true)
                        }
                        QButton { objectName: "addIpClear"; text: qsTr("Clear"); onClicked: ipField.clear() }

                        Text { text: qsTr("OR"); color: Theme.regularTextFontColor; Layout.columnSpan: 3 }

                        Text { text: qsTr("DNS Name"); color: Theme.regularTextFontColor }
                        TextField {
                            id: dnsField
                            objectName: "addDns"
                            Layout.fillWidth: true
                            enabled: ipField.text === ""
                            selectByMouse: true
                            onTextEdited: root.fillVideoUrl(text, true)
                        }
                        QButton { objectName: "addDnsClear"; text: qsTr("Clear"); onClicked: dnsField.clear() }

                        Text { text: qsTr("Model"); color: Theme.regularTextFontColor }
                        QComboBox {
                            id: modelBox
                            objectName: "addModel"
                            Layout.fillWidth: true
                            model: root.cameraDevInfo ? root.cameraDevInfo.modelNames : []
                            // currentText still names the previous model here.
                            onCurrentIndexChanged: root.modelChosen(currentIndex >= 0 ? model[currentIndex] : "")
                        }
                        Item { width: 1; height: 1 }

                        Text { text: qsTr("Activation URL"); color: Theme.regularTextFontColor }
                        TextField { id: activationField; objectName: "addActivationUrl"; Layout.fillWidth: true; selectByMouse: true }
                        Item { width: 1; height: 1 }

                        Text { text: qsTr("Video URL"); color: Theme.regularTextFontColor }
                        PTZVideoUrlField { id: videoField; objectName: "addVideoUrl"; Layout.fillWidth: true }
                        Item { width: 1; height: 1 }

                        Row {
                            Layout.columnSpan: 3
                            spacing: 10
                            QButton { objectName: "addCancel"; text: qsTr("CANCEL"); onClicked: addForm.visible = false }
                            QButton {
                                id: nextButton
                                objectName: "addNext"
                                text: qsTr("NEXT")
                                enabled: root.nextEnabled
                                onClicked: root.next()
                            }
                        }
                    }
                }

                Rectangle {
                    id: addingPanel
                    objectName: "addingPanel"
                    visible: false
                    color: Theme.lightBackgroundColor
                    width: cameraColumn.width
                    height: 60
                    Column {
                        anchors.centerIn: parent
                        spacing: 6
                        Text { text: qsTr("Adding PTZ Camera"); color: Theme.regularTextFontColor }
                        WaitingAnimation { running: addingPanel.visible }
                    }
                }

                Repeater {
                    id: cameraRepeater
                    model: camerasModel
                    delegate: PTZCamera {
                        width: cameraColumn.width
                        camera: model
                        ptzEnabled: root.ptzAllowed && root.unlocked
                        capturing: serverContext.isCapturing
                        activated: root.activatedByIp[model.host] === true
                        cameraDevInfo: root.cameraDevInfo
                        calibration: root.calibration
                        view: root.view
                        onPtzConfiguredChanged: {
                            if (changed)
                                root.applyAllButtonStatus = true
                            else
                                root.updateApplyStatus()
                        }
                        onDeleteRequested: root.deleteCamera(this)
                        onCalibrationRequested: root.showWizard()
                        onFovDeleted: {
                            root.editCamera(this)
                            serverContext.getPTZCameraList()
                        }
                    }
                }
            }
        }

        PTZCameraCalibration {
            id: wizard
            objectName: "calibrationWizard"
            visible: root.wizardShown
            Layout.fillWidth: true
            Layout.fillHeight: true
            serverContext: root.context
            calibration: root.calibration
            onExitCalibration: root.exitWizard()
        }

        RowLayout {
            objectName: "applyBar"
            visible: !root.wizardShown
            Layout.fillWidth: true
            Text {
                text: qsTr("Apply Changes")
                color: Theme.regularTextFontColor
                Layout.fillWidth: true
            }
            QButton {
                id: applyButton
                objectName: "applyAllButton"
                text: qsTr("APPLY ALL")
                enabled: root.applyEnabled
                onClicked: root.applyAll()
            }
        }
    }

    RevealInView { id: reveal }
}
