import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Korvanta 1.0
import "../Theme" 1.0
import "." as Screens
import "../lib" as Screens
import "../security" as Screens
import "../sensors" as Screens

// The "Server" tab: the server's sensor set-up, the sensor credentials, the
// security settings, the record settings and the TCP publishing, with one
// APPLY ALL for the sections that keep edits.
Item {
    id: root

    // Tests put a stand-in here.
    property var sensorCredentials: SecuredSensors

    property alias serverConfiguration: serverConfiguration
    property alias sensorCredentialsSection: sensorCredentialsSection
    property alias securitySettings: securitySettings
    property alias recordConfigurations: recordConfigurations
    property alias portConfiguration: portConfiguration
    property alias applyAllButton: applyAllButton

    readonly property bool applyEnabled: securitySettings.configChanged || portConfiguration.configChanged
                                         || recordConfigurations.configChanged
                                         || (sensorCredentials ? sensorCredentials.hasChanges === true : false)

    // Each section sends only its own changes; the order keeps the server's
    // publishing up before the recording and the security changes.
    function applyAll() {
        if (portConfiguration.configChanged)
            portConfiguration.applyChangesPortConfiguration()
        if (recordConfigurations.configChanged)
            recordConfigurations.applyChangesRecordConfig()
        if (securitySettings.configChanged)
            securitySettings.applyChanges()
        if (sensorCredentials && sensorCredentials.hasChanges)
            sensorCredentials.applyChanges()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.tabContentBackground
    }

    ScrollView {
        id: scroll
        objectName: "serverPageScroll"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: applyBar.top
        clip: true
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 2

            Screens.ServerConfiguration {
                id: serverConfiguration
                objectName: "serverConfiguration"
                Layout.fillWidth: true
            }
            Screens.SensorCredentialsConfiguration {
                id: sensorCredentialsSection
                objectName: "sensorCredentialsConfiguration"
                Layout.fillWidth: true
            }
            Screens.SecuritySettings {
                id: securitySettings
                objectName: "securitySettings"
                Layout.fillWidth: true
            }
            Screens.RecordConfigurations {
                id: recordConfigurations
                objectName: "recordConfigurations"
                Layout.fillWidth: true
            }
            Screens.PortConfiguration {
                id: portConfiguration
                objectName: "portConfiguration"
                Layout.fillWidth: true
            }
        }
    }

    Rectangle {
        id: applyBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 80
        color: Theme.darkBackgroundColor

        Text {
            x: 12
            y: 8
            text: qsTr("Apply Changes")
            textFormat: Text.PlainText
            color: Theme.headerTextColor
            font.pixelSize: Theme.mediumSize
        }

        Screens.QButton {
            id: applyAllButton
            objectName: "applyAllButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            width: 120
            height: 32
            text: qsTr("APPLY ALL")
            enabled: root.applyEnabled
            onClicked: root.applyAll()
        }
    }
}
