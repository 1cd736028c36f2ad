import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0

// The "Visibility" popup of the view's control bar: which zone kinds, track
// ids and counter lines the 3-D view draws. The choices are kept in the UI
// settings and applied again at start.
Item {
    id: root

    readonly property int kEvents: 1
    readonly property int kExclusions: 2
    readonly property int kInclusions: 4

    readonly property var view: mainForm.rootVisualizer
    readonly property var sceneRoot: view ? view.rootQt3DEntity : null
    readonly property bool hasZones: sceneRoot !== null && sceneRoot !== undefined
                                     && sceneRoot.zoneVisibility !== undefined
    property alias popup: popup
    property alias rows: rowRepeater

    signal popup1Clicked()

    function zoneKindShown(bit) {
        return hasZones && (sceneRoot.zoneVisibility & bit) !== 0
    }

    function setZoneKindShown(bit, shown) {
        if (!hasZones)
            return
        var flags = sceneRoot.zoneVisibility
        sceneRoot.zoneVisibility = shown ? (flags | bit) : (flags & ~bit)
    }

    function storeZoneKind(bit, shown) {
        if (bit === kEvents)
            UISettings.setEventZonesVisibility(shown)
        else if (bit === kExclusions)
            UISettings.setExclusionZonesVisibility(shown)
        else
            UISettings.setInclusionZonesVisibility(shown)
    }

    function toggleZoneKind(bit) {
        var shown = !zoneKindShown(bit)
        setZoneKindShown(bit, shown)
        storeZoneKind(bit, shown)
        if (shown && !view.orthoProjection)
            view.refreshZoneRequired = true
    }

    function toggleTrackId() {
        if (!hasZones)
            return
        sceneRoot.trackIdShow = !sceneRoot.trackIdShow
        UISettings.setShowTrackId(sceneRoot.trackIdShow)
    }

    function toggleCounterLines() {
        var shown = !CounterLineContext.counterLinesVisibilityStatus
        CounterLineContext.counterLinesVisibilityStatus = shown
        UISettings.setCounterLinesVisibility(shown)
    }

    function applyStoredChoices() {
        if (hasZones) {
            sceneRoot.trackIdShow = UISettings.getShowTrackId()
            setZoneKindShown(kEvents, UISettings.getEventZonesVisibility())
            setZoneKindShown(kExclusions, UISettings.getExclusionZonesVisibility())
            setZoneKindShown(kInclusions, UISettings.getInclusionZonesVisibility())
        }
        CounterLineContext.counterLinesVisibilityStatus = UISettings.getCounterLinesVisibility()
    }

    function toggle(key) {
        if (key === "trackId")
            toggleTrackId()
        else if (key === "counterLine")
            toggleCounterLines()
        else
            toggleZoneKind(key)
    }

    implicitWidth: 34
    implicitHeight: 34

    Component.onCompleted: applyStoredChoices()
    onPopup1Clicked: popup.visible ? popup.close() : popup.open()

    Popup {
        id: popup
        objectName: "zoneVisibilityPopup"
        x: (root.width - width) / 2
        y: -height - 21
        width: 160
        // Over the tooltips of the bar's buttons, which would otherwise cover
        // its lower buttons and keep the pointer from them.
        z: 300
        height: 30 + 5 * 30 + 6
        padding: 0
        modal: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        background: Rectangle {
            color: Theme.darkBackgroundColor
            radius: Theme.buttonRadius
        }

        contentItem: Column {
            Text {
                width: popup.width
                height: 30
                text: qsTr("Visibility")
                leftPadding: 12
                verticalAlignment: Text.AlignVCenter
                font: Theme.textFont
                color: Theme.statusHeaderTextColor
            }

            Repeater {
                id: rowRepeater
                model: [
                    { title: qsTr("Exclusions"), key: root.kExclusions },
                    { title: qsTr("Events"), key: root.kEvents },
                    { title: qsTr("Inclusions"), key: root.kInclusions },
                    { title: qsTr("Track ID"), key: "trackId" },
                    { title: qsTr("Counter Line"), key: "counterLine" }
                ]

                delegate: Rectangle {
                    readonly property bool checked: modelData.key === "trackId"
                        ? root.hasZones && root.sceneRoot.trackIdShow
                        : modelData.key === "counterLine"
                          ? CounterLineContext.counterLinesVisibilityStatus
                          : root.hasZones && (root.sceneRoot.zoneVisibility & modelData.key) !== 0

                    objectName: "visibilityRow_" + modelData.title
                    width: popup.width
                    height: 30
                    color: area.containsMouse ? Theme.lightBackgroundColor : "transparent"

                    Image {
                        id: tick
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        source: parent.checked ? "qrc:/gui/images/Combo-checkbox-on.svg"
                                               : "qrc:/gui/images/Combo-checkbox-off.svg"
                        sourceSize: Qt.size(18, 18)
                    }

                    Text {
                        anchors.left: tick.right
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.title
                        font: Theme.textFont
                        color: Theme.statusHeaderTextColor
                    }

                    MouseArea {
                        id: area
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: root.toggle(modelData.key)
                    }
                }
            }
        }
    }
}
