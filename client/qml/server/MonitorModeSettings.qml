import QtQuick 2.15
import QtQuick.Layouts 1.15
import Korvanta 1.0
import "../Theme" 1.0
import "../security"
import "../window"

// The settings side panel outside configuration mode: the profile page and
// the page that asks to enter configuration mode.
Item {
    id: root

    // The 3-D view lies beside the panel: tooltips of its pages open inside it.
    readonly property bool keepsToolTipsInside: true

    readonly property int profileTab: 0
    readonly property int configTab: 1

    property var httpClient: HTTP_Client
    readonly property bool profileAllowed: httpClient.securedConfirmed === true
                                           && httpClient.currentUserName !== undefined
                                           && httpClient.currentUserName !== ""
    property alias configConfirm: configConfirm
    property alias currentIndex: tabStrip.currentIndex
    property alias tabStrip: tabStrip

    Connections {
        target: root.httpClient
        ignoreUnknownSignals: true

        function onSecuredState(secured) {
            if (!secured)
                root.currentIndex = root.configTab
        }
    }

    Connections {
        target: serverContext
        ignoreUnknownSignals: true

        function onSwitchedToMonitorMode(switched, msg) {
            root.currentIndex = root.configTab
        }
    }

    SettingsTabStrip {
        id: tabStrip
        objectName: "monitorTabStrip"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        currentIndex: root.configTab
        tabs: [
            { title: qsTr("Profile"), enabled: root.profileAllowed },
            { title: qsTr("Config"), enabled: true }
        ]
    }

    StackLayout {
        anchors.top: tabStrip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: tabStrip.currentIndex

        ProfileConfiguration { objectName: "monitorProfileConfiguration" }

        ConfigConfirmDlg {
            id: configConfirm
            objectName: "configConfirm"
            httpClient: root.httpClient
        }
    }
}
