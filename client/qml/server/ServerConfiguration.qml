import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.15
import "../Theme" 1.0
import "../lib/QMLUtils.js" as QMLUtils
import "../lib" as Screens

// "Server Configuration": gives the perception server its sensor location,
// one sensor typed in by hand or the lidars of a calibration file, with a
// location template the server offers. The screen only collects and checks
// the input; the server context sends it.
ColumnLayout {
    id: root

    property bool file_name_is_valid: false
    property string calibrationFilePath
    property bool showMessage: false
    property bool enableServerConfig: true
    property var sensorDataCache: null
    property bool expanded: false
    property bool singleMode: false
    property bool statusShown: false
    property bool resultIn: false
    property bool resultSuccess: false
    property string statusText: qsTr("Adding")
    property string fileNameText: qsTr("No file chosen")
    property bool fileNameError: false
    readonly property string worldLidarName: "world_reference_frame"
    readonly property var sensorTypes: [qsTr("Morlin A"), qsTr("Morlin B"), qsTr("Morlin C"),
                                        qsTr("Velor Series (legacy)")]
    readonly property bool showLidarList: calibrationFilePath !== "" && !calibrationFilePath.endsWith(".ini")
    readonly property string liveMessage: qsTr("<b>  Server Location</b> must be <b>stopped</b><br/>  to edit Server Configuration")
    readonly property string playbackMessage: qsTr("<b>  Playback Dataset</b> must be <b>stopped</b><br/>  to edit Server Configuration")
    readonly property string messageText: serverContext.serverMode === 0 ? liveMessage : playbackMessage
    // Only the "Morlin A" and "Morlin B" lidars send to a chosen target.
    readonly property bool targetIpAllowed: sensorTypeBox.currentIndex === 0 || sensorTypeBox.currentIndex === 1
    readonly property bool enableOKButton: okRule(singleMode, sensorNameField.text, ipField.text, dnsField.text,
                                                  targetIpAllowed, targetIpField.text,
                                                  templateBox.currentIndex, file_name_is_valid,
                                                  keepLocationSwitch.checked)

    // The whole text, blanks around it allowed: an IPv4 dotted quad without
    // leading zeros, or IPv6 in full or any "::" form, also with an IPv4
    // tail, with an optional zone suffix. Host names are not resolved here.
    readonly property string addressPattern: {
        var v4 = "(?:(?:25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])\\.){3}"
                 + "(?:25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])"
        var h = "[0-9a-fA-F]{1,4}"
        var forms = ["(?:" + h + ":){7}" + h, "(?:" + h + ":){6}" + v4]
        for (var left = 0; left <= 7; ++left) {
            var head = left === 0 ? "" : h + "(?::" + h + "){" + (left - 1) + "}"
            var rest = 7 - left
            forms.push(head + "::" + (rest === 0 ? "" : "(?:" + h + "(?::" + h + "){0," + (rest - 1) + "})?"))
            var restTail = 5 - left
            if (restTail >= 0)
                forms.push(head + "::" + (restTail === 0 ? "" : "(?:" + h + ":){0," + restTail + "}") + v4)
        }
        return "^\\s*(?:" + v4 + "|(?:" + forms.join("|") + ")(?:%.+)?)\\s*$"
    }
    readonly property var addressRegExp: new RegExp(addressPattern)

    property alias templateBox: templateBox
    property alias sensorNameField: sensorNameField
    property alias sensorTypeBox: sensorTypeBox
    property alias ipField: ipField
    property alias dnsField: dnsField
    property alias targetIpField: targetIpField
    property alias keepLocationSwitch: keepLocationSwitch
    property alias keepCalibrationSwitch: keepCalibrationSwitch
    property alias selectAllBox: selectAllBox
    property alias lidarModel: lidarModel
    property alias okButton: okButton
    property alias statusOkButton: statusOkButton
    property alias fileDialog: fileDialog

    spacing: 0

    function isValidAddress(text) {
        return addressRegExp.test(text)
    }

    function okRule(single, name, ip, dns, targetEnabled, target, templateIndex, fileValid, keepLocation) {
        if (!single)
            return fileValid && (keepLocation || templateIndex > 0)
        if (templateIndex <= 0 || name === "")
            return false
        var hostGiven = ip !== "" ? isValidAddress(ip) : dns !== ""
        return hostGiven && (!targetEnabled || isValidAddress(target))
    }

    function chooseFile(fileUrl) {
        calibrationFilePath = QMLUtils.urlToPath(fileUrl.toString())
        fileNameText = calibrationFilePath.substring(calibrationFilePath.lastIndexOf("/") + 1)
        fileNameError = false
        file_name_is_valid = true
        keepLocationSwitch.checked = false
        keepCalibrationSwitch.checked = false
        serverContext.calibrationFilePathChanged(calibrationFilePath)
    }

    function rebuildLidarList(selected) {
        lidarModel.clear()
        if (sensorDataCache) {
            for (var key in sensorDataCache) {
                var entry = sensorDataCache[key]
                lidarModel.append({ name: String(entry["name"]), ip: String(entry["ip"]), selected: selected })
            }
        }
        updateSelectAll()
    }

    function updateSelectAll() {
        var count = 0
        for (var i = 0; i < lidarModel.count; ++i) {
            if (lidarModel.get(i).selected)
                ++count
        }
        if (count > 0 && count === lidarModel.count)
            selectAllBox.checkState = Qt.Checked
        else
            selectAllBox.checkState = count > 0 ? Qt.PartiallyChecked : Qt.Unchecked
    }

    function setLidarSelected(row, selected) {
        lidarModel.setProperty(row, "selected", selected)
        updateSelectAll()
    }

    function sendRequest() {
        var templateName = templateBox.currentText
        if (singleMode) {
            // Blanks around an address are allowed in the field, not in the request.
            var ip = ipField.text.trim()
            var host = ip !== "" ? ip : dnsField.text
            serverContext.addSingleSensorSettings(templateName, sensorNameField.text, host,
                                                  sensorTypeBox.currentText, targetIpField.text.trim())
        } else {
            var ini = calibrationFilePath.endsWith(".ini")
            var names = []
            var ips = []
            if (!ini) {
                for (var i = 0; i < lidarModel.count; ++i) {
                    var row = lidarModel.get(i)
                    if (row.selected) {
                        names.push(row.name)
                        ips.push(row.ip)
                    }
                }
            }
            serverContext.addMultiSensorSettings(templateName, names, ips, ini ? "" : calibrationFilePath,
                                                 ini ? calibrationFilePath : "", worldLidarName,
                                                 keepLocationSwitch.checked, keepCalibrationSwitch.checked)
        }
        statusText = qsTr("Adding")
        resultIn = false
        statusShown = true
    }

    function setConfigured(success, error) {
        resultSuccess = success
        statusText = success ? qsTr("Success") : error
        resultIn = true
        if (success)
            serverContext.requestPublishSetting()
    }

    function closeStatus() {
        statusShown = false
        resultIn = false
    }

    // Enabled by the form's lock as well, so the field's own enabled state
    // would empty it on every lock.
    onTargetIpAllowedChanged: targetIpField.text = ""
    onVisibleChanged: {
        expanded = false
        showMessage = false
    }

    Connections {
        target: serverContext
        function onServerConfigurationTemplateListChanged(list) {
            templateBox.model = list
        }
        function onLidarInfoListChanged(sensorData) {
            root.sensorDataCache = sensorData
            root.rebuildLidarList(selectAllBox.checkState === Qt.Checked)
        }
        function onCalibrationPathRejected(error_message) {
            root.fileNameText = error_message
            root.fileNameError = true
            root.file_name_is_valid = false
            lidarModel.clear()
            root.updateSelectAll()
        }
        function onCalibrationPathAccepted(path) {
            root.fileNameError = false
        }
        function onAddSingleSensorSettingsCompleted(success, error) {
            root.setConfigured(success, error)
        }
        function onAddMultiSensorSettingsCompleted(success, error) {
            root.setConfigured(success, error)
        }
        function onServerStateRecieved(running, error) {
            root.enableServerConfig = !running
            root.showMessage = false
        }
        function onConnectedToCommands() {
            ipField.text = ""
            dnsField.text = ""
            sensorNameField.text = ""
        }
        function onSwitchedToConfigMode(switched, error) {
            root.enableServerConfig = !serverContext.isCapturing
        }
    }

    ListModel {
        id: lidarModel
    }

    FileDialog {
        id: fileDialog
        title: qsTr("Please Choose A Calibration File")
        nameFilters: [qsTr("Calibration files (*.xml *.ini)")]
        folder: shortcuts.home
        selectExisting: true
        selectMultiple: false
        selectFolder: false
        onAccepted: root.chooseFile(fileUrl)
    }

    // The form is disabled while live data or a playback runs: its controls
    // are then drawn as the client's other disabled controls (the style's
    // light blocks with light labels stood out on the dark panel), with the
    // height of the style's controls that the rows are laid out for.

    // A text of the form, dimmed with it.
    component FormText: Text {
        font.pixelSize: Theme.regularSize
        color: Theme.regularTextFontColor
        opacity: enabled ? 1.0 : 0.3
    }

    // A caption beside controls in a row: it takes what the controls leave
    // of the panel's width. Elided, not wrapped: a wrapped text's height
    // would follow the width the layout gives it.
    component Caption: FormText {
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        elide: Text.ElideRight
    }

    // A button as wide as its text, so that a row of them fits the panel.
    component FitButton: Screens.QButton {
        id: fitButton
        implicitWidth: fitMetrics.advanceWidth + 24
        implicitHeight: 40
        TextMetrics {
            id: fitMetrics
            font: Theme.textFont
            text: fitButton.text
        }
    }

    component FormField: TextField {
        color: enabled ? palette.text : Theme.buttonDisabledTextColor
        background: Rectangle {
            implicitWidth: 200
            implicitHeight: 40
            color: parent.enabled ? parent.palette.base : Theme.disabledButtonColor
            border.width: parent.activeFocus ? 2 : 1
            border.color: !parent.enabled ? Theme.buttonDisabledColor
                                          : parent.activeFocus ? parent.palette.highlight : parent.palette.mid
        }
    }

    Screens.ServerSectionHeader {
        objectName: "serverConfigurationHeader"
        Layout.fillWidth: true
        title: qsTr("Server Configuration")
        expanded: root.expanded
        onToggled: {
            root.expanded = !root.expanded
            if (!root.expanded)
                root.showMessage = false
        }
    }

    Item {
        id: body
        visible: root.expanded
        Layout.fillWidth: true
        implicitHeight: bodyLayout.implicitHeight + 12

        // The status panel takes the form's place; the layout, not a binding
        // on either height, picks the one shown.
        ColumnLayout {
            id: bodyLayout
            x: 12
            y: 6
            width: parent.width - 24

            ColumnLayout {
                id: form
                objectName: "serverConfigurationForm"
                Layout.fillWidth: true
                visible: !root.statusShown
                enabled: root.enableServerConfig
                spacing: 6

                RowLayout {
                    Layout.fillWidth: true
                    Caption { text: qsTr("Sensor Setup:") }
                    // The two modes share what the caption leaves.
                    Screens.QCheckedButton {
                        id: singleButton
                        objectName: "singleButton"
                        Layout.fillWidth: true
                        implicitHeight: 40
                        text: qsTr("Single")
                        checked: root.singleMode
                        onClicked: root.singleMode = true
                    }
                    Screens.QCheckedButton {
                        id: multipleButton
                        objectName: "multipleButton"
                        Layout.fillWidth: true
                        implicitHeight: 40
                        text: qsTr("Multiple")
                        checked: !root.singleMode
                        onClicked: root.singleMode = false
                    }
                }

                ColumnLayout {
                    objectName: "multipleContainer"
                    visible: !root.singleMode
                    Layout.fillWidth: true

                    RowLayout {
                        Layout.fillWidth: true
                        Caption { text: qsTr("Import Calibration:") }
                        FitButton {
                            objectName: "browseButton"
                            text: qsTr("Browse")
                            onClicked: fileDialog.open()
                        }
                    }
                    // Below the button: a path needs the panel's whole width.
                    FormText {
                        objectName: "fileNameText"
                        Layout.fillWidth: true
                        elide: Text.ElideMiddle
                        text: root.fileNameText
                        textFormat: Text.PlainText
                        color: root.fileNameError ? Theme.errorTextColor : Theme.regularTextFontColor
                    }

                    ColumnLayout {
                        objectName: "lidarList"
                        visible: root.showLidarList
                        Layout.fillWidth: true

                        CheckBox {
                            id: selectAllBox
                            objectName: "selectAllBox"
                            text: qsTr("Select All")
                            tristate: true
                            opacity: enabled ? 1.0 : 0.4
                            nextCheckState: function() {
                                return checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked
                            }
                            // Light on the dark page, as the lidar rows below.
                            contentItem: Text {
                                leftPadding: selectAllBox.indicator.width + selectAllBox.spacing
                                verticalAlignment: Text.AlignVCenter
                                text: selectAllBox.text
                                textFormat: Text.PlainText
                                color: Theme.regularTextFontColor
                            }
                            // The list follows the box only when the operator releases it.
                            onClicked: root.rebuildLidarList(checkState === Qt.Checked)
                        }
                        Repeater {
                            id: lidarRepeater
                            model: lidarModel
                            delegate: CheckBox {
                                objectName: "lidarRow"
                                opacity: enabled ? 1.0 : 0.4
                                Layout.fillWidth: true
                                text: model.name
                                checked: model.selected
                                contentItem: Text {
                                    leftPadding: parent.indicator.width + parent.spacing
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                    text: parent.text
                                    textFormat: Text.PlainText
                                    color: Theme.regularTextFontColor
                                }
                                onToggled: root.setLidarSelected(index, checked)
                            }
                        }
                    }

                    RowLayout {
                        visible: root.showLidarList
                        Layout.fillWidth: true
                        Caption { text: qsTr("Keep Location Settings:") }
                        Switch {
                            id: keepLocationSwitch
                            objectName: "keepLocationSwitch"
                            opacity: enabled ? 1.0 : 0.4
                            hoverEnabled: true
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("<p>When importing a new sensor calibration, set to <br/>OFF to use selected location settings template or <br/>ON to retain current location settings.</p>")
                        }
                    }
                    RowLayout {
                        visible: root.showLidarList
                        Layout.fillWidth: true
                        Caption { text: qsTr("Keep LiDAR-PTZ Calibration:") }
                        Switch {
                            id: keepCalibrationSwitch
                            objectName: "keepCalibrationSwitch"
                            opacity: enabled ? 1.0 : 0.4
                            enabled: keepLocationSwitch.checked
                            hoverEnabled: true
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("<p>When importing a new sensor calibration, <br/>set to OFF to recalibrate LiDAR-PTZ or <br/>ON to retain current LiDAR-PTZ calibration. <br/>Only select ON if the world coordinate has <br/>remained the same in the new sensor calibration.</p>")
                        }
                    }
                }

                GridLayout {
                    objectName: "singleContainer"
                    visible: root.singleMode
                    columns: 3
                    Layout.fillWidth: true

                    FormText { text: qsTr("Sensor Name:") }
                    FormField {
                        id: sensorNameField
                        objectName: "sensorNameField"
                        Layout.fillWidth: true
                        selectByMouse: true
                    }
                    Item { width: 1; height: 1 }

                    FormText { text: qsTr("Sensor Type:") }
                    Screens.QComboBox {
                        id: sensorTypeBox
                        objectName: "sensorTypeBox"
                        Layout.fillWidth: true
                        model: root.sensorTypes
                    }
                    Item { width: 1; height: 1 }

                    FormText { text: qsTr("IP Address:") }
                    FormField {
                        id: ipField
                        objectName: "ipField"
                        Layout.fillWidth: true
                        enabled: dnsField.text === ""
                        selectByMouse: true
                        validator: RegularExpressionValidator { regularExpression: root.addressRegExp }
                    }
                    // Keeps its grid cell while the button is hidden.
                    Item {
                        implicitWidth: ipClearButton.implicitWidth
                        implicitHeight: ipClearButton.implicitHeight
                        FitButton {
                            id: ipClearButton
                            objectName: "ipClear"
                            text: qsTr("Clear")
                            visible: ipField.text !== ""
                            onClicked: ipField.text = ""
                        }
                    }

                    FormText { text: qsTr("OR") }
                    Item { width: 1; height: 1 }
                    Item { width: 1; height: 1 }

                    FormText { text: qsTr("DNS Name:") }
                    FormField {
                        id: dnsField
                        objectName: "dnsField"
                        Layout.fillWidth: true
                        enabled: ipField.text === ""
                        selectByMouse: true
                    }
                    Item {
                        implicitWidth: dnsClearButton.implicitWidth
                        implicitHeight: dnsClearButton.implicitHeight
                        FitButton {
                            id: dnsClearButton
                            objectName: "dnsClear"
                            text: qsTr("Clear")
                            visible: dnsField.text !== ""
                            onClicked: dnsField.text = ""
                        }
                    }

                    FormText { text: qsTr("Target IP:") }
                    FormField {
                        id: targetIpField
                        objectName: "targetIpField"
                        Layout.fillWidth: true
                        enabled: root.targetIpAllowed
                        selectByMouse: true
                        hoverEnabled: true
                        validator: RegularExpressionValidator { regularExpression: root.addressRegExp }
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Target IP can be either unicast or multicast.")
                    }
                    Item {
                        implicitWidth: targetIpClearButton.implicitWidth
                        implicitHeight: targetIpClearButton.implicitHeight
                        FitButton {
                            id: targetIpClearButton
                            objectName: "targetIpClear"
                            text: qsTr("Clear")
                            visible: targetIpField.text !== ""
                            onClicked: targetIpField.text = ""
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Caption { text: qsTr("Location Template:"); Layout.fillWidth: false }
                    // The server names the templates: its entries show as plain text.
                    Screens.QComboBox {
                        id: templateBox
                        objectName: "templateBox"
                        Layout.fillWidth: true
                        enabled: root.singleMode || !keepLocationSwitch.checked
                        model: [qsTr("Select Template")]
                    }
                }

                Screens.QButton {
                    id: okButton
                    objectName: "okButton"
                    implicitWidth: 100
                    implicitHeight: 40
                    text: qsTr("OK")
                    enabled: root.enableOKButton
                    onClicked: root.sendRequest()
                }
            }

            Column {
                id: statusPanel
                objectName: "statusPanel"
                Layout.fillWidth: true
                visible: root.statusShown
                spacing: 6

                Image {
                    objectName: "resultIcon"
                    visible: root.resultIn
                    source: root.resultSuccess ? "qrc:/gui/images/ServerConnected.svg"
                                               : "qrc:/gui/images/FailedConnection.svg"
                }
                BusyIndicator {
                    objectName: "busyIndicator"
                    running: root.statusShown && !root.resultIn
                    visible: running
                }
                Text {
                    text: qsTr("Server Configuration Status:")
                    color: Theme.regularTextFontColor
                }
                Text {
                    objectName: "statusText"
                    width: statusPanel.width
                    wrapMode: Text.Wrap
                    text: root.statusText
                    textFormat: Text.PlainText
                    color: Theme.regularTextFontColor
                }
                Screens.QButton {
                    id: statusOkButton
                    objectName: "statusOkButton"
                    implicitWidth: 100
                    implicitHeight: 40
                    text: qsTr("  OK  ")
                    visible: root.resultIn
                    onClicked: root.closeStatus()
                }
            }
        }

        MouseArea {
            objectName: "serverConfigurationOverlay"
            x: bodyLayout.x + form.x
            y: bodyLayout.y + form.y
            width: form.width
            height: form.height
            visible: !root.enableServerConfig && !root.statusShown
            onClicked: root.showMessage = !root.showMessage
        }
    }

    Rectangle {
        objectName: "serverConfigurationMessage"
        visible: root.showMessage && root.expanded
        Layout.fillWidth: true
        implicitHeight: serverMessageText.implicitHeight + 16
        color: Theme.darkBackgroundColor
        border.color: Theme.buttonBorderColor

        Text {
            id: serverMessageText
            objectName: "serverConfigurationMessageText"
            anchors.centerIn: parent
            text: root.messageText
            textFormat: Text.StyledText
            color: Theme.regularTextFontColor
        }
    }
}
