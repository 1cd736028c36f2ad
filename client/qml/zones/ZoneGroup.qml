import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "." as Screens

// One zone group of the "Zones/Lines" tab: header (expand, title, enable
// switch, add) and the zone rows of `model`. The tab owns the state; the
// group shows it and reports the operator's clicks. Opened by its expand
// button, the group comes into view.
Column {
    id: root

    property int zoneType: Zone.EVENT
    property string kind: qsTr("Event")
    property ListModel model
    property bool expanded: false
    property bool existingListItemsVisible: false
    property int addedIdx: -1
    property bool addAllowed: false
    // The switch shows the server's answer once there is one, and takes
    // clicks while the tab allows edits.
    property bool switchAllowed: false
    property bool switchKnown: false
    property bool anyEdited: false
    // Edits of the group's rows that were not applied because their zones
    // left the server; read (a click), the note goes.
    property string lostNote: ""
    property int currentIndex: -1
    property bool editsPreviewed: true
    property alias enableSwitch: enableSwitch
    property alias expandButton: expandButton
    property alias addButton: addButton
    property alias rows: rows
    property alias header: headerLoader.sourceComponent
    readonly property alias headerItem: headerLoader.item

    signal expandClicked(bool expand)
    signal addClicked()
    signal switchToggled(bool on)
    signal deleteRequested(int index, string uuid)

    function rowAt(i) {
        return rows.itemAt(i)
    }

    function rowCount() {
        return rows.count
    }

    function updateAnyEdited() {
        var any = false
        for (var i = 0; i < rows.count; ++i) {
            var row = rows.itemAt(i)
            if (row && row.zoneEdited)
                any = true
        }
        anyEdited = any
    }

    width: parent ? parent.width : 300

    Rectangle {
        width: root.width
        height: 36
        color: Theme.headerBackgroundColor

        OpenCloseButton {
            id: expandButton
            objectName: "groupExpandButton"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            checked: root.expanded
            tooltip: (checked ? qsTr("Collapse ") : qsTr("Expand ")) + root.kind + qsTr(" Zones")
            onClicked: {
                root.expandClicked(checked)
                if (root.expanded)
                    reveal.reveal(root)
            }
        }

        Text {
            anchors.left: expandButton.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: root.kind + qsTr(" Zones")
            color: Theme.headerTextColor
            font: Theme.textFont
        }

        ZoneSwitch {
            id: enableSwitch
            objectName: "groupEnableSwitch"
            anchors.right: addButton.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            subject: root.kind + qsTr(" Zones")
            enabled: root.switchKnown && root.switchAllowed
            onToggled: root.switchToggled(on)
        }

        QButton {
            id: addButton
            objectName: "groupAddButton"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 26
            height: 24
            text: "+"
            enabled: root.addAllowed
            property string tooltip: qsTr("Add New ") + root.kind + qsTr(" Zone")
            ToolTip.visible: hovering
            ToolTip.text: tooltip
            onClicked: root.addClicked()
        }
    }

    Rectangle {
        objectName: "lostEditNote"
        width: root.width
        height: lostText.implicitHeight + 8
        visible: root.lostNote !== ""
        color: Theme.lightBackgroundColor

        Text {
            id: lostText
            x: 28
            y: 4
            width: parent.width - x - 8
            text: root.lostNote
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.errorTextColor
            font: Theme.smallFont
        }

        MouseArea {
            anchors.fill: parent
            onClicked: root.lostNote = ""
        }
    }

    // Sized by its item: the column leaves it out while collapsed.
    Loader {
        id: headerLoader
        width: root.width
        visible: root.expanded && item !== null
    }

    RevealInView { id: reveal }

    Repeater {
        id: rows
        model: root.expanded ? root.model : null

        delegate: Screens.Zone {
            width: root.width
            uuid: model.uuid
            modelName: model.zoneName
            modelEnabled: model.enabled
            modelMinZ: model.minZ
            modelMaxZ: model.maxZ
            modelSensors: model.exclusionSensors === "" ? [] : JSON.parse(model.exclusionSensors)
            modelEdited: model.zoneEdited
            zoneType: root.zoneType
            indexOfThisDelegate: index
            existingListItemsVisible: root.existingListItemsVisible
            addedIdx: root.addedIdx
            editsPreviewed: root.editsPreviewed
            onZoneEditedChanged: root.updateAnyEdited()
            onDeleteRequested: root.deleteRequested(index, uuid)
            Component.onCompleted: root.updateAnyEdited()
        }
    }
}
