import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../Theme" 1.0
import "../lib" as Screens

// "Record Settings": the folder the server records into and whether it
// compresses its recordings. Editable only while live runs and nothing is
// being recorded.
ColumnLayout {
    id: root

    readonly property int kBitFolderName: 0
    readonly property int kBitCompression: 1

    property string folderName
    property bool compress: false
    property int editBits: 0
    property bool showMessage: false
    property bool expanded: false
    readonly property bool formEnabled: mainForm.enableRecording && !mainForm.isRecording
    readonly property bool configChanged: formEnabled && editBits !== 0
    readonly property string messageText: qsTr("<p><b>Location</b> must be <b>started</b> and <b>Recording</b> must be <b>stopped</b> to edit Record Settings</p>")
    property alias folderField: folderField
    property alias compressionSwitch: compressionSwitch

    spacing: 0

    function setBit(bit, on) {
        editBits = on ? (editBits | (1 << bit)) : (editBits & ~(1 << bit))
    }

    function receive(folder, compressOn) {
        var text = folder
        if (text === "") {
            // The server records nowhere until it has a folder.
            text = "Recordings"
            serverContext.setRecordingParameters(text, compressOn)
        }
        folderField.text = text
        folderName = text
        compressionSwitch.checked = compressOn
        compress = compressOn
        editBits = 0
    }

    function applyChangesRecordConfig() {
        setRecordingConfiguration()
    }

    function setRecordingConfiguration() {
        folderName = folderField.text
        compress = compressionSwitch.checked
        serverContext.setRecordingParameters(folderName, compress)
        editBits = 0
    }

    onVisibleChanged: {
        expanded = false
        showMessage = false
    }
    onFormEnabledChanged: showMessage = false

    Connections {
        target: serverContext
        function onLiveStarted(started, error) {
            if (started)
                serverContext.requestRecordingParameters()
        }
        function onRecordingParametersUpdate(recordingDir, compressOn) {
            root.receive(recordingDir, compressOn)
        }
    }

    Screens.ServerSectionHeader {
        objectName: "recordHeader"
        Layout.fillWidth: true
        title: qsTr("Record Settings")
        expanded: root.expanded
        onToggled: {
            root.expanded = !root.expanded
            if (!root.expanded)
                root.showMessage = false
        }
    }

    Item {
        visible: root.expanded
        Layout.fillWidth: true
        implicitHeight: form.implicitHeight + 12

        GridLayout {
            id: form
            x: 12
            y: 6
            // The fields reach as far right as the section headers' buttons.
            width: parent.width - x - 6
            columns: 2
            enabled: root.formEnabled

            Text { text: qsTr("Folder:"); color: Theme.regularTextFontColor; font.pixelSize: Theme.regularSize }
            TextField {
                id: folderField
                objectName: "folderField"
                Layout.fillWidth: true
                placeholderText: qsTr("Folder")
                selectByMouse: true
                onTextEdited: root.setBit(root.kBitFolderName, text !== root.folderName)
            }
            Text { text: qsTr("Compression:"); color: Theme.regularTextFontColor; font.pixelSize: Theme.regularSize }
            Switch {
                id: compressionSwitch
                objectName: "compressionSwitch"
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: checked ? qsTr("Switch it Off") : qsTr("Switch it On")
                onToggled: root.setBit(root.kBitCompression, checked !== root.compress)
            }
        }

        MouseArea {
            objectName: "recordOverlay"
            anchors.fill: parent
            visible: !root.formEnabled
            onClicked: root.showMessage = !root.showMessage
        }
    }

    Rectangle {
        objectName: "recordMessage"
        visible: root.showMessage && root.expanded
        Layout.fillWidth: true
        implicitHeight: recordMessageText.implicitHeight + 16
        color: Theme.darkBackgroundColor
        border.color: Theme.buttonBorderColor

        Text {
            id: recordMessageText
            objectName: "recordMessageText"
            anchors.centerIn: parent
            width: parent.width - 16
            wrapMode: Text.WordWrap
            text: root.messageText
            textFormat: Text.StyledText
            color: Theme.regularTextFontColor
        }
    }
}
