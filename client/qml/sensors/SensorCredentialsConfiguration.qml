import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib" as Screens

// "Sensor Credentials" of the "Server" tab: which lidars are secured or
// failed to authenticate, the import of a credentials vault, and the way
// into the credentials popup. The edits are staged in the control and sent
// by the tab's "APPLY ALL".
ColumnLayout {
    id: root

    property var securedSensors: SecuredSensors
    property bool expanded: false
    // The row whose popup was opened last; it is made current again when
    // the staged credentials change.
    property int rememberedRow: -1

    property alias importButton: importButton
    property alias fileDialog: fileDialog
    property alias fileNameText: fileNameText
    property alias lidarList: lidarList
    property alias listTimer: listTimer

    spacing: 0

    function openPopup(name, row) {
        rememberedRow = row
        mainForm.openSensorCredentialsPopup(name)
    }

    // A secured lidar's lock stages the removal of its credentials at once.
    function lockClicked(sensor, row) {
        if (sensor.secured)
            securedSensors.editRemoveSensorCredentialsByName(sensor.name)
        else
            openPopup(sensor.name, row)
    }

    function importVault(fileUrl) {
        securedSensors.readVault(fileUrl.toString())
    }

    Timer {
        id: listTimer
        interval: 700
        repeat: false
        onTriggered: root.securedSensors.sendGetSecuredSensorsList()
    }

    Connections {
        target: serverContext
        ignoreUnknownSignals: true
        function onConnectedToCommands(connected, name, ip, port) {
            if (connected)
                root.securedSensors.sendGetSecuredSensorsList()
        }
        function onLiveStarted(started, error) {
            if (started)
                root.enabled = false
            listTimer.restart()
        }
        function onLiveStopped(stopped, error) {
            if (stopped)
                root.enabled = true
        }
        function onSensorAuthFailed(host) { root.securedSensors.notifyHostAuthFailed(host) }
    }

    Connections {
        target: root.securedSensors
        ignoreUnknownSignals: true
        function onCredsChanged() { lidarList.currentIndex = root.rememberedRow }
    }

    FileDialog {
        id: fileDialog
        title: qsTr("Please Choose a Lidar Credentials File")
        folder: shortcuts.home
        nameFilters: [qsTr("Credentials files (*.vault)")]
        selectExisting: true
        selectMultiple: false
        selectFolder: false
        onAccepted: root.importVault(fileUrl)
    }

    Screens.ServerSectionHeader {
        objectName: "sensorCredentialsHeader"
        Layout.fillWidth: true
        title: qsTr("Sensor Credentials")
        expanded: root.expanded
        onToggled: root.expanded = !root.expanded
    }

    Column {
        objectName: "sensorCredentialsBody"
        visible: root.expanded
        Layout.fillWidth: true
        leftPadding: 12
        rightPadding: 12
        topPadding: 8
        bottomPadding: 8
        spacing: 8

        Row {
            spacing: 12
            Screens.QButton {
                id: importButton
                objectName: "importCredentialsButton"
                width: 160
                height: 30
                text: qsTr("Import credentials")
                onClicked: fileDialog.open()
            }
            Text {
                id: fileNameText
                objectName: "vaultFileName"
                anchors.verticalCenter: parent.verticalCenter
                text: root.securedSensors.fileName === "" ? qsTr("No file imported") : root.securedSensors.fileName
                textFormat: Text.PlainText
                color: Theme.regularTextFontColor
            }
        }

        ListView {
            id: lidarList
            objectName: "lidarCredentialsList"
            width: parent.width - 24
            height: Math.min(contentHeight, 400)
            clip: true
            model: root.securedSensors.sensorNameList
            currentIndex: -1
            ScrollBar.vertical: ScrollBar {}

            delegate: Rectangle {
                id: row
                objectName: "lidarRow_" + modelData.name
                // Red for a failed authentication, closed for a secured lidar.
                readonly property bool lockRed: modelData.authFailed
                readonly property bool lockClosed: modelData.secured
                property alias lockButton: lockButton
                width: lidarList.width
                height: 34
                color: ListView.isCurrentItem ? Theme.lightBackgroundColor : Theme.darkBackgroundColor

                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: lidarList.currentIndex = index
                    onDoubleClicked: root.openPopup(modelData.name, index)
                }

                Text {
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.name
                    textFormat: Text.PlainText
                    color: Theme.regularTextFontColor
                }

                AbstractButton {
                    id: lockButton
                    objectName: "lockButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 26
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Change sensor credentials")
                    onClicked: root.lockClicked(modelData, index)

                    contentItem: Item {
                        readonly property color lockColor: row.lockRed ? "red" : Theme.mainFontColor
                        // The shackle: lifted to one side when open.
                        Rectangle {
                            x: 6
                            y: row.lockClosed ? 3 : 0
                            width: 12
                            height: 14
                            radius: 6
                            color: "transparent"
                            border.width: 2
                            border.color: parent.lockColor
                            transform: Translate { x: row.lockClosed ? 0 : 5 }
                        }
                        Rectangle {
                            y: 11
                            width: 24
                            height: 15
                            radius: 2
                            color: parent.lockColor
                        }
                    }
                }
            }
        }
    }
}
