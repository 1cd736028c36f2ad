import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../zones"
import Korvanta 1.0
import "../Theme" 1.0
import "../ptz"
import "../rules"
import "../security"
import "../sensors"
import "../server"

// The settings side panel of configuration mode: six tabs over the
// configuration pages. A zone or field of view picked in the 3-D view brings
// its page forward.
Item {
    id: root

    // The 3-D view lies beside the panel: tooltips of its pages open inside it.
    readonly property bool keepsToolTipsInside: true

    readonly property int profileTab: 0
    readonly property int serverTab: 1
    readonly property int zonesTab: 2
    readonly property int sensorTab: 3
    readonly property int ptzTab: 4
    readonly property int rulesTab: 5

    property var httpClient: HTTP_Client
    readonly property bool profileAllowed: httpClient.securedConfirmed === true
                                           && httpClient.currentUserName !== undefined
                                           && httpClient.currentUserName !== ""
    property alias currentIndex: tabStrip.currentIndex
    property alias tabStrip: tabStrip
    property alias zoneConfiguration: zoneConfiguration

    function onZoneTypePicked(type) {
        if (type === Zone.EVENT || type === Zone.EXCLUSION)
            currentIndex = zonesTab
        else if (type === Zone.FOV)
            currentIndex = ptzTab
    }

    // The 3-D view lies beneath: no click, wheel or hover may pass through.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel.accepted = true
    }

    Connections {
        target: root.httpClient
        ignoreUnknownSignals: true

        function onSecuredState(secured) {
            if (!secured)
                root.currentIndex = root.serverTab
        }
    }

    Connections {
        target: Zone

        function onZoneTypeSelected(zoneType) {
            root.onZoneTypePicked(zoneType)
        }
    }

    SettingsTabStrip {
        id: tabStrip
        objectName: "settingsTabStrip"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        currentIndex: root.serverTab
        tabs: [
            { title: qsTr("Profile"), enabled: root.profileAllowed },
            { title: qsTr("Server"), enabled: true },
            { title: qsTr("Zones/Lines"), enabled: true },
            { title: qsTr("Sensor"), enabled: true },
            { title: qsTr("PTZ"), enabled: true },
            { title: qsTr("Rules"), enabled: true }
        ]
    }

    StackLayout {
        id: pages
        anchors.top: tabStrip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: tabStrip.currentIndex

        ProfileConfiguration { objectName: "profileConfiguration" }
        ServerSettings { objectName: "serverSettings" }
        ZoneConfiguration {
            id: zoneConfiguration
            objectName: "zoneConfiguration"
        }
        SensorConfiguration { objectName: "sensorConfiguration" }
        PTZConfiguration { objectName: "ptzConfiguration" }
        RulesConfiguration { objectName: "rulesConfiguration" }
    }
}
