import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"

// The "Zones/Lines" tab: the event, exclusion and inclusion zone groups, the
// counter-line group and one APPLY ALL for every pending edit.
Item {
    id: root

    property bool zonesEnabled: true
    readonly property bool zonesAllowed: zonesEnabled && serverContext.isCapturing
    readonly property var view: mainForm.rootVisualizer
    readonly property var sceneRoot: view ? view.rootQt3DEntity : null
    readonly property bool zoneOpenMode: sceneRoot ? sceneRoot.zoneOpenMode : false
    readonly property bool counterLineDrawing: mainForm.counterLineStartDrawing
    property var zoneEditStatusMap: ({})
    // Edits whose zones a clearing of the lists took out (the site is read
    // again), by uuid: they come back with their zones.
    property var zoneDraftsAside: ({})
    // The next refill of a kind follows a list the server delivered.
    property var zoneListsDelivered: ({})
    // Edits of counter lines that were not applied because their lines were
    // renamed or removed on the server; read (a click), the note goes.
    property string counterLineLostNote: ""
    property alias eventAddedIdx: eventGroup.addedIdx
    property alias exclusionAddedIdx: exclusionGroup.addedIdx
    property alias inclusionAddedIdx: inclusionGroup.addedIdx
    property alias existingEventListViewItemsVisible: eventGroup.existingListItemsVisible
    property alias existingExclusionListViewItemsVisible: exclusionGroup.existingListItemsVisible
    property alias existingInclusionListViewItemsVisible: inclusionGroup.existingListItemsVisible
    property alias anyEventZoneEdited: eventGroup.anyEdited
    property alias anyExclusionZoneEdited: exclusionGroup.anyEdited
    property alias anyInclusionZoneEdited: inclusionGroup.anyEdited
    readonly property bool counterLineEnabledStatus: counterLineSwitch.checked
    property bool anyCounterLineEdited: false
    // The counter-line rows are shown: their group is open.
    property bool counterLineRowsShown: false
    property bool anyCounterLineVisible: false
    // The groups' availability, which recording changes. A stopped server's
    // groups still open, read-only: every edit control asks zonesAllowed.
    property bool groupsEnabled: true
    // Out of configuration mode the 3-D view shows the site as the server
    // holds it: the zone and counter-line edits not yet applied wait in
    // their rows, and are shown again when configuration mode is.
    property bool editsPreviewed: true

    readonly property bool zoneAddAllowed: serverContext.isCapturing && !counterLineDrawing
                                           && Zone.currentEdit === "" && !zoneOpenMode
    readonly property bool counterLineAddAllowed: serverContext.isCapturing && !counterLineDrawing
                                                  && !view.zoneEdit
    readonly property string applyText: zoneOpenMode || counterLineDrawing ? qsTr("CANCEL")
                                                                           : qsTr("APPLY ALL")
    readonly property bool applyEnabled: zoneOpenMode || anyEventZoneEdited || anyExclusionZoneEdited
                                         || anyInclusionZoneEdited || counterLineDrawing
                                         || (anyCounterLineEdited
                                             && CounterLineContext.counterLinesVisibilityStatus)

    property alias eventGroup: eventGroup
    property alias exclusionGroup: exclusionGroup
    property alias inclusionGroup: inclusionGroup
    property alias eventModel: eventModel
    property alias exclusionModel: exclusionModel
    property alias inclusionModel: inclusionModel
    property alias counterLineModel: counterLineModel
    property alias counterLineRows: counterLineRows
    property alias counterLineSwitch: counterLineSwitch
    property alias counterLineExpandButton: counterLineExpandButton
    property alias addCounterLineButton: addCounterLineButton
    property alias applyButton: applyButton
    readonly property var violationLogRow: eventGroup.headerItem

    function groupOf(type) {
        return type === Zone.EVENT ? eventGroup : type === Zone.EXCLUSION ? exclusionGroup
                                                                           : inclusionGroup
    }

    function zoneList(type) {
        return type === Zone.EVENT ? Zone.eventZoneList
                                   : type === Zone.EXCLUSION ? Zone.exclusionZoneList
                                                             : Zone.inclusionZoneList
    }

    function emitListChanged(type) {
        if (type === Zone.EVENT)
            Zone.eventZoneListChanged()
        else if (type === Zone.EXCLUSION)
            Zone.exclusionZoneListChanged()
        else
            Zone.inclusionZoneListChanged()
    }

    function listDelivered(type) {
        zoneEditStatusMap = {}
        zoneListsDelivered[type] = true
    }

    function requestZoneSwitches() {
        Zone.requestZonesEnabledStatus(Zone.EVENT)
        Zone.requestZonesEnabledStatus(Zone.EXCLUSION)
        Zone.requestZonesEnabledStatus(Zone.INCLUSION)
    }

    function rowOf(group, uuid) {
        for (var i = 0; i < group.rowCount(); ++i) {
            var row = group.rowAt(i)
            if (row && row.uuid === uuid)
                return row
        }
        return null
    }

    function lostZoneText(drafts) {
        var names = []
        for (var i = 0; i < drafts.length; ++i) {
            var d = drafts[i]
            names.push("\"" + d.base.name + "\""
                       + (d.name !== d.base.name ? qsTr(" (renamed \"") + d.name + "\")" : ""))
        }
        return (names.length > 1 ? qsTr("The zones ") : qsTr("The zone ")) + names.join(", ")
            + (names.length > 1 ? qsTr(" are") : qsTr(" is"))
            + qsTr(" no longer listed by the server; your edits were not sent.")
    }

    // The rows are rebuilt over the server's values of the zones (the
    // `Zone` lists show previewed edits as drawn). A row's edits not yet
    // applied come back in the row rebuilt for its zone; where the zone is
    // gone the group tells so. An edit applied is the zone's value then, and
    // comes back as no edit.
    function refill(type) {
        var group = groupOf(type)
        var model = group.model
        var delivered = zoneListsDelivered[type] === true
        zoneListsDelivered[type] = false
        var clearing = Zone.clearingZones()
        var drafts = {}
        for (var r = 0; r < group.rowCount(); ++r) {
            var edited = group.rowAt(r)
            if (edited && edited.editBits !== 0)
                drafts[edited.uuid] = edited.draft()
        }
        // The list is sorted by name, so a rename or a new zone moves rows:
        // the added row's details stay with its zone, not with its place.
        var addedUuid = group.addedIdx >= 0 && group.addedIdx < model.count ? model.get(group.addedIdx).uuid : ""
        model.clear()
        group.anyEdited = false
        var list = zoneList(type)
        if (addedUuid !== "") {
            group.addedIdx = -1
            for (var k = 0; k < list.length; ++k) {
                if (list[k]["uuid"] === addedUuid)
                    group.addedIdx = k
            }
        }
        for (var i = 0; i < list.length; ++i) {
            // A row's model holds the server's values, not an edit previewed.
            var entry = Zone.serverEntry(list[i])
            var sensors = type === Zone.EXCLUSION && entry["associatedSensors"] ? entry["associatedSensors"] : []
            model.append({
                uuid: entry["uuid"],
                zoneName: entry["name"],
                enabled: entry["enabled"] === true,
                minZ: Number(entry["zMin"]).toFixed(2),
                maxZ: Number(entry["zMax"]).toFixed(2),
                exclusionSensors: JSON.stringify(sensors),
                zoneEdited: zoneEditStatusMap[entry["uuid"]] === true
            })
        }
        var lost = []
        var aside = zoneDraftsAside
        for (var uuid in aside) {
            if (aside[uuid].type !== type)
                continue
            var back = rowOf(group, uuid)
            if (back) {
                back.resume(aside[uuid])
                delete aside[uuid]
            } else if (delivered && !clearing) {
                // The server's list, read again, has it no more.
                lost.push(aside[uuid])
                delete aside[uuid]
            }
        }
        for (var id in drafts) {
            var row = rowOf(group, id)
            if (row) {
                row.resume(drafts[id])
            } else if (clearing) {
                drafts[id].type = type
                aside[id] = drafts[id]
            } else if (id !== addedUuid) {
                // The zone being added goes when its drawing is abandoned
                // or cancelled, the operator's own doing.
                lost.push(drafts[id])
            }
        }
        zoneDraftsAside = aside
        if (lost.length > 0)
            group.lostNote = lostZoneText(lost)
        if (zoneOpenMode) {
            Zone.currentEdit = ""
            group.currentIndex = model.count - 1
        }
    }

    function addZone(type) {
        var group = groupOf(type)
        if (!view.orthoProjection)
            mainForm.setOrthoProjection()
        group.expanded = true
        group.addedIdx = group.model.count
        view.zoneEdit = true
        view.zoneType = type
        sceneRoot.openTavrixZone(type)
        emitListChanged(type)
    }

    function expandGroup(type, expand) {
        var group = groupOf(type)
        // Collapsing the group drops its rows' edits, in the view too, as
        // collapsing a row does.
        if (!expand) {
            for (var i = 0; i < group.rowCount(); ++i) {
                if (group.rowAt(i))
                    group.rowAt(i).restore()
            }
        }
        group.expanded = expand
        group.existingListItemsVisible = !expand
        group.addedIdx = -1
    }

    function deleteZone(type, index, uuid) {
        var group = groupOf(type)
        if (index === group.addedIdx)
            group.addedIdx = -1
        else if (index < group.addedIdx)
            --group.addedIdx
        group.model.remove(index)
        Zone.deleteZoneItem(type, uuid)
        sceneRoot.dismissTavrixZone()
        if (type === Zone.EVENT) {
            Zone.requestZoneViolationEnabledState()
            Zone.requestZonesLogToFileEnabledStatus()
        }
    }

    function heightTextValid(text) {
        return text !== "" && text !== "-"
    }

    function updateMap(type, row) {
        var map = { "name": row.name, "zMin": row.minZ, "zMax": row.maxZ, "enabled": row.zoneEnabled }
        if (type === Zone.EXCLUSION)
            map["associatedSensors"] = row.exclusionSensors
        return map
    }

    function applyRow(type, row) {
        if (!heightTextValid(row.minMax.minSpin.spinText) || !heightTextValid(row.minMax.maxSpin.spinText)) {
            console.log("MinZ / MaxZ Values are invalid for Zone: " + row.name)
            return
        }
        var map = updateMap(type, row)
        // The refill that follows rebuilds the rows: their pending state
        // must outlive them.
        var group = groupOf(type)
        var status = zoneEditStatusMap
        for (var i = 0; i < group.rowCount(); ++i) {
            var other = group.rowAt(i)
            // A mark makes a row ready whatever it holds: only a ready one
            // gets it (the edits themselves come back in the rebuilt rows).
            status[other.uuid] = other === row ? false : other.zoneEdited
        }
        zoneEditStatusMap = status
        Zone.updateZoneItem(type, row.uuid, map)
    }

    function refreshZones() {
        if (zoneOpenMode) {
            sceneRoot.cancelTavrixZoneEdit()
            view.zoneEdit = false
            Zone.currentEdit = ""
        } else {
            var types = [Zone.EVENT, Zone.EXCLUSION, Zone.INCLUSION]
            for (var t = 0; t < types.length; ++t) {
                var group = groupOf(types[t])
                // By zone: applying a row refills its list, whose rows are
                // new ones then.
                var ready = []
                for (var i = 0; i < group.rowCount(); ++i) {
                    if (group.rowAt(i).zoneEdited)
                        ready.push(group.rowAt(i).uuid)
                }
                for (var j = 0; j < ready.length; ++j) {
                    var row = rowOf(group, ready[j])
                    if (row && row.zoneEdited)
                        applyRow(types[t], row)
                }
            }
        }
        refill(Zone.EXCLUSION)
        refill(Zone.EVENT)
        refill(Zone.INCLUSION)
    }

    // The counter-line commands of the edited rows, in sending order. The
    // enable goes first, under the name the server still knows; the rename
    // then carries the new flag.
    function pendingCounterLineCommands() {
        var commands = []
        for (var i = 0; i < counterLineRows.count; ++i) {
            var row = counterLineRows.itemAt(i)
            if (!row || !row.counterLineEdited)
                continue
            var model = row.counterLineModelName
            if (row.counterLineEnabledStatus !== row.counterLineModelEnabledStatus)
                commands.push({ method: "setCounterLineEnabled", args: [model, row.counterLineEnabledStatus] })
            if (row.counterLineName !== "" && row.counterLineName !== model)
                commands.push({ method: "replaceCounterLineName", args: [model, row.counterLineName] })
        }
        return commands
    }

    function refreshCounterLines() {
        if (counterLineDrawing) {
            mainForm.newCounterLineStarted = false
            mainForm.counterLineStartDrawing = false
            CounterLineContext.counterLineStartCreating = false
            CounterLineContext.removeIncompleteCounterline()
            return
        }
        anyCounterLineEdited = false
        var commands = pendingCounterLineCommands()
        for (var r = 0; r < counterLineRows.count; ++r) {
            var row = counterLineRows.itemAt(r)
            if (row && row.counterLineEdited)
                row.applied = true
        }
        for (var i = 0; i < commands.length; ++i)
            CounterLineContext[commands[i].method](commands[i].args[0], commands[i].args[1])
    }

    function applyAll() {
        refreshCounterLines()
        refreshZones()
        zoneEditStatusMap = {}
        eventGroup.lostNote = ""
        exclusionGroup.lostNote = ""
        inclusionGroup.lostNote = ""
        counterLineLostNote = ""
    }

    // The counter-line rows' edits not yet applied, by the line's name.
    function counterLineDrafts() {
        var drafts = {}
        for (var i = 0; i < counterLineRows.count; ++i) {
            var row = counterLineRows.itemAt(i)
            if (row && row.counterLineEdited && !row.applied)
                drafts[row.counterLineModelName] = row.draft()
        }
        return drafts
    }

    // Back in the rows rebuilt for their lines; a line the server renamed or
    // removed takes its edits along, and the group tells so.
    function resumeCounterLines(drafts) {
        var lost = []
        for (var name in drafts) {
            var row = null
            for (var i = 0; i < counterLineRows.count; ++i) {
                var each = counterLineRows.itemAt(i)
                if (each && each.counterLineModelName === name)
                    row = each
            }
            if (row)
                row.resume(drafts[name])
            else
                lost.push("\"" + name + "\"" + (drafts[name].name !== name
                                                 ? qsTr(" (renamed \"") + drafts[name].name + "\")" : ""))
        }
        if (lost.length > 0)
            counterLineLostNote = (lost.length > 1 ? qsTr("The counter lines ") : qsTr("The counter line "))
                + lost.join(", ") + (lost.length > 1 ? qsTr(" were") : qsTr(" was"))
                + qsTr(" renamed or removed on the server before your edits were applied; they were not sent.")
    }

    // Closing the group drops its rows' edits, in the view too, as closing a
    // zone group does: the rows go, and with them what they held.
    function showCounterLineRows(show) {
        if (!show) {
            for (var i = 0; i < counterLineRows.count; ++i) {
                if (counterLineRows.itemAt(i))
                    counterLineRows.itemAt(i).restore()
            }
        }
        counterLineRowsShown = show
    }

    function updateAnyCounterLineEdited() {
        var any = false
        for (var i = 0; i < counterLineRows.count; ++i) {
            var row = counterLineRows.itemAt(i)
            if (row && row.counterLineEdited)
                any = true
        }
        anyCounterLineEdited = any
    }

    function anyCounterLineRowVisible() {
        for (var i = 0; i < counterLineRows.count; ++i) {
            var row = counterLineRows.itemAt(i)
            if (row && row.setCounterLineVisibilityStatus)
                return true
        }
        return false
    }

    function onCounterLineRowShown(show) {
        if (show && !CounterLineContext.counterLinesVisibilityStatus) {
            anyCounterLineVisible = true
            CounterLineContext.counterLinesVisibilityStatus = true
        } else if (!show && !anyCounterLineRowVisible()) {
            CounterLineContext.counterLinesVisibilityStatus = false
        }
    }

    onVisibleChanged: {
        if (visible) {
            requestZoneSwitches()
            CounterLineContext.getAllCounterLinesEnabled()
        }
    }

    Connections {
        target: serverContext
        ignoreUnknownSignals: true

        function onLiveStarted(started, error) {
            if (!started)
                return
            root.requestZoneSwitches()
            Zone.requestZoneViolationEnabledState()
        }

        function onPlaybackStarted(success, error) {
            if (!success)
                return
            root.requestZoneSwitches()
            Zone.requestZoneViolationEnabledState()
        }

        // The switches keep what the server said of its zones and lines,
        // which stay as they are while nothing is captured; zonesAllowed
        // makes them read-only. A zone or line being drawn could no longer
        // be sent: it is abandoned as CANCEL does.
        function onLiveStopped(stopped, error) {
            if (!stopped)
                return
            root.anyCounterLineEdited = false
            if (root.counterLineDrawing)
                root.refreshCounterLines()
            if (root.zoneOpenMode)
                root.refreshZones()
        }

        function onSwitchedToMonitorMode(switched, msg) {
            if (switched)
                root.editsPreviewed = false
        }

        function onSwitchedToConfigMode(switched, error) {
            if (switched)
                root.editsPreviewed = true
            if (switched && serverContext.serverMode === 0 && serverContext.isCapturing) {
                Zone.requestZoneViolationEnabledState()
                Zone.requestZonesLogToFileEnabledStatus()
            }
            if (switched && serverContext.isCapturing) {
                if (root.sceneRoot)
                    root.sceneRoot.refreshZonesOnUi()
                CounterLineContext.getCounterLines()
            }
        }

        function onServerStateRecieved(running, error) {
            if (serverContext.serverMode === 0 && serverContext.isCapturing)
                Zone.requestZoneViolationEnabledState()
            if (serverContext.isCapturing)
                Zone.requestZonesLogToFileEnabledStatus()
            if (running) {
                CounterLineContext.getCounterLines()
                CounterLineContext.getAllCounterLinesEnabled()
            } else if (!serverContext.isConnectedToCommands) {
                // The server keeps its lines while live is stopped; they go
                // with its connection.
                counterLineModel.clear()
                CounterLineContext.clearLineEntities()
            }
        }

        function onRecordStarted(msg) {
            root.groupsEnabled = false
        }

        function onRecordStopped(msg) {
            root.groupsEnabled = true
        }

        function onRecordingStatusUpdate(on) {
            root.groupsEnabled = !on
        }
    }

    Connections {
        target: Zone

        function onEventZoneListChanged() { root.refill(Zone.EVENT) }
        function onExclusionZoneListChanged() { root.refill(Zone.EXCLUSION) }
        function onInclusionZoneListChanged() { root.refill(Zone.INCLUSION) }
        function onEventZoneListServerUpdated() { root.listDelivered(Zone.EVENT) }
        function onExclusionZoneListServerUpdated() { root.listDelivered(Zone.EXCLUSION) }
        function onInclusionZoneListServerUpdated() { root.listDelivered(Zone.INCLUSION) }

        function onZonesEnabled(zoneType, on) {
            if (zoneType > Zone.INCLUSION)
                return
            var group = root.groupOf(zoneType)
            group.switchKnown = true
            group.enableSwitch.checked = on
        }
    }

    Connections {
        target: root.sceneRoot
        ignoreUnknownSignals: true

        function onZoneCancelled(yes) {
            if (yes)
                root.refreshZones()
        }
    }

    Connections {
        target: CounterLineContext

        // The operator's edits not yet applied come back in the rebuilt
        // rows (the refill after the tab's own APPLY ALL shows the server's).
        function onRequestCounterLineData(counterLineData) {
            var drafts = root.counterLineDrafts()
            root.anyCounterLineEdited = false
            counterLineModel.clear()
            for (var i = 0; i < counterLineData.length; ++i) {
                var line = counterLineData[i]
                counterLineModel.append({ name: line["name"], directionType: line["direction"] === true,
                                          enabled: line["enabled"] === true,
                                          visibility: line["visibleStatus"] === true })
            }
            root.resumeCounterLines(drafts)
        }

        function onGotCounterLineData() { CounterLineContext.setCounterLines() }
        function onAddCounterLineStateChanged() { CounterLineContext.setCounterLines() }
        function onEnabledAllCounterLinesChanged(status) { counterLineSwitch.checked = status }

        function onCounterLinesVisibilityStatusChanged(status) {
            if (!root.anyCounterLineVisible) {
                for (var i = 0; i < counterLineModel.count; ++i) {
                    counterLineModel.setProperty(i, "visibility", status)
                    CounterLineContext.counterLineVisibilityChanged(counterLineModel.get(i).name, status)
                }
            }
            root.anyCounterLineVisible = false
        }

        function onCounterLineRenamed() { serverContext.getRules() }
        function onCounterLineRemoved() { serverContext.getRules() }
    }

    ListModel { id: eventModel }
    ListModel { id: exclusionModel }
    ListModel { id: inclusionModel }
    ListModel { id: counterLineModel }

    Flickable {
        id: scroller
        objectName: "zonesView"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: applyArea.top
        contentHeight: content.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: content
            width: scroller.width
            spacing: 2

            LiveNeededNote {
                topPadding: 8
                subject: qsTr("Zones and Counter Lines")
            }

            Text {
                height: 36
                leftPadding: 10
                verticalAlignment: Text.AlignVCenter
                text: qsTr("Zones")
                color: Theme.headerTextColor
                font: Theme.headerFont
                opacity: root.zonesAllowed ? 1.0 : 0.5
            }

            ZoneGroup {
                id: eventGroup
                objectName: "eventGroup"
                editsPreviewed: root.editsPreviewed
                zoneType: Zone.EVENT
                kind: qsTr("Event")
                model: eventModel
                enabled: root.groupsEnabled
                addAllowed: root.zoneAddAllowed
                switchAllowed: root.zonesAllowed
                onExpandClicked: root.expandGroup(Zone.EVENT, expand)
                onAddClicked: root.addZone(Zone.EVENT)
                onSwitchToggled: Zone.setZonesEnabledStatus(Zone.EVENT, on)
                onDeleteRequested: root.deleteZone(Zone.EVENT, index, uuid)
                header: Rectangle {
                    width: eventGroup.width
                    height: 36
                    color: Theme.lightBackgroundColor

                    property alias logSwitch: logSwitch
                    property alias downloadButton: downloadButton

                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 28
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Zone Violation Log")
                        color: Theme.regularTextFontColor
                        font: Theme.textFont
                    }

                    ZoneSwitch {
                        id: logSwitch
                        objectName: "violationLogSwitch"
                        anchors.right: downloadButton.left
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: root.zonesAllowed
                        checked: Zone.zonesLogToFileEnabled
                        subject: qsTr("Zone Violation Log")
                        onToggled: Zone.setZonesLogToFileEnabledStatus(on)
                    }

                    ImageButton {
                        id: downloadButton
                        objectName: "violationLogDownload"
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        noImplicitSizingByImage: true
                        enabled: Zone.zonesLogToFileEnabled
                        regularSrc: "qrc:/gui/images/button_download_regular.svg"
                        hoverSrc: "qrc:/gui/images/button_download_hover.svg"
                        activeSrc: "qrc:/gui/images/button_download_active.svg"
                        tooltip: qsTr("Download Zone Violation Log")
                        onClicked: serverContext.downloadZoneViolationLog()
                    }
                }
            }

            ZoneGroup {
                id: exclusionGroup
                objectName: "exclusionGroup"
                editsPreviewed: root.editsPreviewed
                zoneType: Zone.EXCLUSION
                kind: qsTr("Exclusion")
                model: exclusionModel
                enabled: root.groupsEnabled
                addAllowed: root.zoneAddAllowed
                switchAllowed: root.zonesAllowed
                onExpandClicked: root.expandGroup(Zone.EXCLUSION, expand)
                onAddClicked: root.addZone(Zone.EXCLUSION)
                onSwitchToggled: Zone.setZonesEnabledStatus(Zone.EXCLUSION, on)
                onDeleteRequested: root.deleteZone(Zone.EXCLUSION, index, uuid)
            }

            ZoneGroup {
                id: inclusionGroup
                objectName: "inclusionGroup"
                editsPreviewed: root.editsPreviewed
                zoneType: Zone.INCLUSION
                kind: qsTr("Inclusion")
                model: inclusionModel
                enabled: root.groupsEnabled
                addAllowed: root.zoneAddAllowed
                switchAllowed: root.zonesAllowed
                onExpandClicked: root.expandGroup(Zone.INCLUSION, expand)
                onAddClicked: root.addZone(Zone.INCLUSION)
                onSwitchToggled: Zone.setZonesEnabledStatus(Zone.INCLUSION, on)
                onDeleteRequested: root.deleteZone(Zone.INCLUSION, index, uuid)
            }

            Column {
                id: counterLineGroup
                objectName: "counterLineGroup"
                width: content.width
                enabled: root.groupsEnabled

                Rectangle {
                    width: parent.width
                    height: 36
                    color: Theme.headerBackgroundColor

                    OpenCloseButton {
                        id: counterLineExpandButton
                        objectName: "counterLineGroupExpandButton"
                        anchors.left: parent.left
                        anchors.leftMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        tooltip: checked ? qsTr("Collapse Counter Lines") : qsTr("Expand Counter Lines")
                        onCheckedChanged: root.showCounterLineRows(checked)
                        // Opened, the lines come into view.
                        onClicked: {
                            if (checked)
                                counterLineReveal.reveal(counterLineGroup)
                        }
                    }

                    Text {
                        anchors.left: counterLineExpandButton.right
                        anchors.leftMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Counter Lines")
                        color: Theme.headerTextColor
                        font: Theme.textFont
                    }

                    ZoneSwitch {
                        id: counterLineSwitch
                        objectName: "counterLineSwitch"
                        anchors.right: addCounterLineButton.left
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: root.zonesAllowed
                        checked: true
                        subject: qsTr("Counter Lines")
                        onToggled: CounterLineContext.setAllCounterLinesEnabled(on)
                    }

                    QButton {
                        id: addCounterLineButton
                        objectName: "addCounterLineButton"
                        property string tooltip: qsTr("Add Counter Line")
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: 26
                        height: 24
                        text: "+"
                        enabled: root.counterLineAddAllowed
                        ToolTip.visible: hovering
                        ToolTip.text: tooltip
                        onClicked: {
                            mainForm.counterLineStartDrawing = true
                            mainForm.newCounterLineStarted = true
                            CounterLineContext.counterLineStartCreating = true
                        }
                    }
                }

                Rectangle {
                    objectName: "counterLineLostNote"
                    width: parent.width
                    height: counterLineLostText.implicitHeight + 8
                    visible: root.counterLineLostNote !== ""
                    color: Theme.lightBackgroundColor

                    Text {
                        id: counterLineLostText
                        x: 28
                        y: 4
                        width: parent.width - x - 8
                        text: root.counterLineLostNote
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        color: Theme.errorTextColor
                        font: Theme.smallFont
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.counterLineLostNote = ""
                    }
                }

                RevealInView { id: counterLineReveal }

                Repeater {
                    id: counterLineRows
                    model: root.counterLineRowsShown ? counterLineModel : null

                    delegate: CounterLine {
                        width: counterLineGroup.width
                        counterLineModelName: model.name
                        counterLineModelEnabledStatus: model.enabled
                        counterLineVisibility: model.visibility
                        directionType: model.directionType
                        inputControlVisibility: addCounterLineButton.enabled
                        editsPreviewed: root.editsPreviewed
                        onCounterLineEditedChanged: root.updateAnyCounterLineEdited()
                        onShowCounterLine: root.onCounterLineRowShown(show)
                    }
                }
            }
        }
    }

    Rectangle {
        id: applyArea
        objectName: "applyArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 90
        color: Theme.tabLayoutColor
        enabled: root.zonesAllowed
        opacity: enabled ? 1.0 : 0.5

        Text {
            x: 10
            y: 8
            text: qsTr("Apply Changes")
            color: Theme.headerTextColor
            font: Theme.headerFont
        }

        QButton {
            id: applyButton
            objectName: "applyAllButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 14
            width: 120
            height: 32
            text: root.applyText
            enabled: root.applyEnabled
            onClicked: root.applyAll()
        }
    }
}
