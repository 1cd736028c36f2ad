import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/zones" as Screens

// The "Zones/Lines" tab with its zone rows, over the real `Zone` and
// `CounterLineContext` singletons and the runner's real scene root
// (`zoneScene`), whose editor records the zone commands it would send.
// Stand-ins for the server context and the main form with its view. The
// row file shares its name with the singleton `Zone`: it is reached through
// the qualified import.
TestCase {
    id: testCase
    name: "ZoneScreens"
    when: windowShown
    visible: true
    width: 400
    height: 900

    ServerContextStandIn { id: serverContext }
    MainFormStandIn { id: mainForm }

    readonly property var view: mainForm.rootVisualizer
    readonly property var sceneRoot: zoneScene.root

    Component { id: rowComponent; Screens.Zone { width: 300 } }
    Component { id: tabComponent; Screens.ZoneConfiguration { width: 300; height: 880 } }
    // The tab as high as the panel makes it in the window a 1024 x 576
    // screen gives the client (0.8 of it, 819 x 461): less the top and
    // bottom bars (60 each) and the tab strip (40).
    Component { id: shortTabComponent; Screens.ZoneConfiguration { width: 300; height: 576 * 0.8 - 2 * 60 - 40 } }
    Component { id: plainComponent; TextEdit { textFormat: TextEdit.RichText; visible: false } }

    // Bits of the row's edits.
    readonly property var bits: ({ name: 0, max: 1, min: 2, enabled: 3, sensors: 4 })

    function init() {
        zoneScene.reset()
        serverContext.reset()
        serverContext.isCapturing = true
        serverContext.serverMode = 0
        mainForm.calls = []
        mainForm.counterLineStartDrawing = false
        view.rootQt3DEntity = sceneRoot
        view.zoneEdit = false
        view.zoneType = Zone.EVENT
        view.orthoProjection = true
        view.refreshZoneRequired = false
        zoneScene.setSensors(["Lidar:front", "Lidar:rear", "PTZCamera:dome"])
    }

    function entryOf(type, uuid) {
        var list = type === Zone.EVENT ? Zone.eventZoneList
                                       : type === Zone.EXCLUSION ? Zone.exclusionZoneList : Zone.inclusionZoneList
        for (var i = 0; i < list.length; ++i) {
            if (list[i]["uuid"] === uuid)
                return list[i]
        }
        return null
    }

    // A row over a zone the server delivered (height 0.5 to 3, enabled).
    function makeRow(type, name, sensors, extra) {
        var uuid = zoneScene.addZone(type, name, 0.5, 3.0, true, sensors ? sensors : [])
        var props = { uuid: uuid, modelName: name, modelMinZ: "0.50", modelMaxZ: "3.00", modelEnabled: true,
                      modelSensors: sensors ? sensors : [], zoneType: type, existingListItemsVisible: true }
        for (var key in extra)
            props[key] = extra[key]
        var row = createTemporaryObject(rowComponent, testCase, props)
        verify(row)
        return row
    }

    // An operator's edit of one item of a row.
    function edit(row, item, value) {
        if (item === "name") {
            row.nameField.text = value
            row.onNameEdited(value)
        } else if (item === "min") {
            row.minMax.minSpin.setRealValue(value)
        } else if (item === "max") {
            row.minMax.maxSpin.setRealValue(value)
        } else if (item === "enabled") {
            row.menu.enableChecked = value
            row.menu.zoneEnabled(value)
        } else if (item === "sensors") {
            row.sensorCombo.setItemSelected(0, value)
        } else if (item === "view") {
            row.menu.viewChecked = value
            row.menu.showZone(value)
        }
    }

    function plainText(richText) {
        var edit = createTemporaryObject(plainComponent, testCase, { text: richText })
        return edit.getText(0, edit.length)
    }

    // --- zone row ------------------------------------------------------------

    function test_editBits_data() {
        return [
            { tag: "name", item: "name", changed: "Dock", back: "Gate" },
            { tag: "max", item: "max", changed: 3.5, back: 3.0 },
            { tag: "min", item: "min", changed: 1.25, back: 0.5 },
            { tag: "enabled", item: "enabled", changed: false, back: true },
            { tag: "sensors", item: "sensors", changed: false, back: true }
        ]
    }

    function test_editBits(data) {
        var row = makeRow(Zone.EXCLUSION, "Gate")
        compare(row.editBits, 0)
        edit(row, data.item, data.changed)
        compare(row.editBits, 1 << bits[data.item])
        verify(row.zoneEdited)
        edit(row, data.item, data.back)
        compare(row.editBits, 0)
        verify(!row.zoneEdited)
    }

    function test_readyRule_data() {
        return [
            { tag: "an edit", ready: true },
            { tag: "zone hidden", hide: true, ready: false },
            { tag: "min above max", min: 3.5, ready: false },
            { tag: "duplicate name", name: "Tree", ready: false },
            { tag: "empty name", name: "", ready: false },
            { tag: "model marked edited", modelEdited: true, noEdit: true, ready: true },
            { tag: "marked edited but hidden", modelEdited: true, noEdit: true, hide: true, ready: false }
        ]
    }

    function test_readyRule(data) {
        zoneScene.addZone(Zone.EVENT, "Tree")
        var row = makeRow(Zone.EVENT, "Gate", [], { modelEdited: data.modelEdited === true })
        if (!data.noEdit)
            edit(row, "enabled", false)
        if (data.hide)
            edit(row, "view", false)
        if (data.min !== undefined)
            edit(row, "min", data.min)
        if (data.name !== undefined)
            edit(row, "name", data.name)
        compare(row.zoneEdited, data.ready)
    }

    function test_duplicateNamePopup() {
        zoneScene.addZone(Zone.INCLUSION, "Yard")
        var row = makeRow(Zone.INCLUSION, "Gate")
        edit(row, "name", "Yard")
        verify(!row.uniqueZoneName)
        tryCompare(row.duplicatePopup, "visible", true)
        compare(row.duplicatePopup.contentItem.text,
                "<p>An <b>Inclusion</b> by the name \"Yard\" already exists. Enter a <b>different</b> name.</p>")
        compare(row.duplicatePopup.background.source.toString(),
                "qrc:/gui/images/zones/zone-editing-duplicate-zone-name-error.svg")
        compare(entryOf(Zone.INCLUSION, row.uuid)["name"], "Gate", "a duplicate is not previewed")
        var page = createTemporaryObject(pageComponent, testCase)
        row.parent = page
        page.visible = false
        compare(row.duplicatePopup.visible, false)
        page.visible = true
        compare(row.duplicatePopup.visible, true)
        // Hidden with the details.
        mouseClick(row.expandButton)
        compare(row.duplicatePopup.visible, false)
    }

    function test_rangePopup() {
        var row = makeRow(Zone.EVENT, "Gate")
        edit(row, "min", 5)
        tryCompare(row.rangePopup, "visible", true)
        compare(row.rangePopup.contentItem.text, "<p><b>Min/Max Z</b> value is not within an <br/>appropriate"
                + " range. Enter a <br/> <b>different</b> value.</p>")
        compare(row.rangePopup.background.source.toString(),
                "qrc:/gui/images/zones/zone-editing-minZ-maxZ-error.svg")
        edit(row, "max", 6)
        compare(row.rangePopup.visible, false)
        edit(row, "max", 3)
        compare(row.rangePopup.visible, true)
        // A popup is drawn above every page: it goes with the row's page
        // (another configuration tab chosen) and comes back with it.
        var page = createTemporaryObject(pageComponent, testCase)
        row.parent = page
        page.visible = false
        compare(row.rangePopup.visible, false)
        page.visible = true
        compare(row.rangePopup.visible, true)
        row.detailsShown = false
        compare(row.rangePopup.visible, false)
    }

    Component { id: pageComponent; Item { width: 300; height: 400 } }

    function sceneRect(item, x, y, width, height) {
        var at = item.mapToItem(null, x, y)
        return Qt.rect(at.x, at.y, width, height)
    }

    function overlap(a, b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
    }

    function test_notesCoverNoField_data() {
        return [
            { tag: "duplicate name", name: "Yard" },
            { tag: "min above max", min: 5 },
            { tag: "both", name: "Yard", min: 5 }
        ]
    }

    // A note stands under what it speaks of, over none of the row's fields
    // and not over the other note.
    function test_notesCoverNoField(data) {
        zoneScene.addZone(Zone.EXCLUSION, "Yard")
        var row = makeRow(Zone.EXCLUSION, "Gate")
        if (data.name !== undefined)
            edit(row, "name", data.name)
        if (data.min !== undefined)
            edit(row, "min", data.min)
        waitForRendering(row)
        var notes = []
        for (var popup of [row.duplicatePopup, row.rangePopup]) {
            if (popup.visible)
                notes.push(sceneRect(row, popup.x, popup.y, popup.width, popup.height))
        }
        compare(notes.length, data.name !== undefined && data.min !== undefined ? 2 : 1)
        for (var field of [row.nameField, row.minMax.minSpin, row.minMax.maxSpin, row.sensorCombo]) {
            var rect = sceneRect(field, 0, 0, field.width, field.height)
            for (var i = 0; i < notes.length; ++i)
                verify(!overlap(notes[i], rect), field.objectName + " covered by note " + i)
        }
        if (notes.length === 2)
            verify(!overlap(notes[0], notes[1]), "the notes overlap")
        // The range note points at the heights.
        if (row.rangePopup.visible) {
            var heights = sceneRect(row.minMax, 0, 0, row.minMax.width, row.minMax.height)
            compare(notes[notes.length - 1].y, heights.y + heights.height)
        }
        // The row holds what it shows.
        var lowest = row.rangePopup.visible ? row.rangePopup : row.duplicatePopup
        verify(row.height >= lowest.y + lowest.height, "the next row lies under a note")
    }

    function test_renamingBackToItsOwnNameIsAccepted() {
        zoneScene.addZone(Zone.EVENT, "Tree")
        var row = makeRow(Zone.EVENT, "Gate")
        edit(row, "name", "Tree")
        verify(!row.uniqueZoneName)
        edit(row, "name", "Gate")
        verify(row.uniqueZoneName)
        compare(row.editBits, 0)
        compare(row.duplicatePopup.visible, false)
        edit(row, "name", "Gate 2")
        compare(entryOf(Zone.EVENT, row.uuid)["name"], "Gate 2")
    }

    function test_minAboveMaxPreviewsNeither() {
        var row = makeRow(Zone.EVENT, "Gate")
        edit(row, "min", 5)
        edit(row, "max", 4)
        compare(row.minZ, 5)
        compare(row.maxZ, 4)
        var entry = entryOf(Zone.EVENT, row.uuid)
        compare(entry["zMin"], 0.5)
        compare(entry["zMax"], 3.0)
        verify(!row.zoneEdited)
    }

    function test_collapsingRestoresTheModelAndPreviewsIt() {
        var row = makeRow(Zone.EXCLUSION, "Gate", ["front"])
        edit(row, "name", "Dock")
        edit(row, "min", 1)
        edit(row, "enabled", false)
        edit(row, "sensors", false)
        var previewed = entryOf(Zone.EXCLUSION, row.uuid)
        compare(previewed["name"], "Dock")
        compare(previewed["zMin"], 1)
        compare(previewed["enabled"], false)
        mouseClick(row.expandButton)
        compare(row.detailsShown, false)
        compare(row.editBits, 0)
        compare(row.name, "Gate")
        compare(row.minZ, 0.5)
        compare(row.zoneEnabled, true)
        compare(row.exclusionSensors, ["front"])
        var restored = entryOf(Zone.EXCLUSION, row.uuid)
        compare(restored["name"], "Gate")
        compare(restored["zMin"], 0.5)
        compare(restored["zMax"], 3.0)
        compare(restored["enabled"], true)
        compare(restored["associatedSensors"], ["front"])
    }

    function test_exclusionSensors() {
        var all = makeRow(Zone.EXCLUSION, "Gate")
        compare(all.sensorCombo.comboModel.count, 2, "lidars only")
        compare(all.sensorCombo.comboText, "All Sensors")
        compare(all.exclusionSensors, [])
        var some = makeRow(Zone.EXCLUSION, "Dock", ["rear"])
        compare(some.sensorCombo.comboText, "rear")
        compare(some.exclusionSensors, ["rear"])
        // The server's sensor list changes: the list is filled again.
        zoneScene.setSensors(["Lidar:front", "Lidar:rear", "Lidar:side"])
        compare(some.sensorCombo.comboModel.count, 3)
        compare(some.exclusionSensors, ["rear"])
    }

    function test_markupInANameIsShownAsText() {
        zoneScene.addZone(Zone.EVENT, "<b>x</b>")
        var row = makeRow(Zone.EVENT, "<b>x</b>")
        compare(row.nameField.text, "<b>x</b>")
        var other = makeRow(Zone.EVENT, "Gate")
        edit(other, "name", "<b>x</b>")
        compare(plainText(other.duplicatePopup.contentItem.text),
                "An Event by the name \"<b>x</b>\" already exists. Enter a different name.")
        edit(other, "name", "\"&<i>")
        compare(plainText(other.duplicateNameText),
                "An Event by the name \"\"&<i>\" already exists. Enter a different name.")
    }

    // --- the tab -------------------------------------------------------------

    function makeTab() {
        var tab = createTemporaryObject(tabComponent, testCase)
        verify(tab)
        Zone.eventZoneListChanged()
        Zone.exclusionZoneListChanged()
        Zone.inclusionZoneListChanged()
        tab.expandGroup(Zone.EVENT, true)
        tab.expandGroup(Zone.EXCLUSION, true)
        tab.expandGroup(Zone.INCLUSION, true)
        return tab
    }

    function rowNamed(group, name) {
        for (var i = 0; i < group.rowCount(); ++i) {
            if (group.rowAt(i).name === name)
                return group.rowAt(i)
        }
        return null
    }

    function test_applyButton_data() {
        return [
            { tag: "nothing to apply", text: "APPLY ALL", enabled: false },
            { tag: "a zone open", state: "zoneOpen", text: "CANCEL", enabled: true },
            { tag: "a counter line drawn", state: "drawing", text: "CANCEL", enabled: true },
            { tag: "a zone row ready", state: "zoneEdit", text: "APPLY ALL", enabled: true },
            { tag: "a counter line edited", state: "lineEdit", text: "APPLY ALL", enabled: true },
            { tag: "a counter line edited, lines hidden", state: "lineEdit", linesHidden: true,
              text: "APPLY ALL", enabled: false }
        ]
    }

    function test_applyButton(data) {
        zoneScene.addZone(Zone.EVENT, "Gate")
        CounterLineContext.counterLinesVisibilityStatus = true
        var tab = makeTab()
        if (data.state === "zoneOpen") {
            sceneRoot.openTavrixZone(Zone.EVENT)
        } else if (data.state === "drawing") {
            mainForm.counterLineStartDrawing = true
        } else if (data.state === "zoneEdit") {
            edit(tab.eventGroup.rowAt(0), "enabled", false)
        } else if (data.state === "lineEdit") {
            CounterLineContext.requestCounterLineData([{ name: "Line", direction: true, segmentIndex: 0,
                                                         enabled: true, visibleStatus: true }])
            tab.counterLineExpandButton.checked = true
            var line = tab.counterLineRows.itemAt(0)
            line.counterLineName = "Line 2"
            verify(tab.anyCounterLineEdited)
            tab.anyCounterLineVisible = data.linesHidden === true
            CounterLineContext.counterLinesVisibilityStatus = !data.linesHidden
        }
        compare(tab.applyButton.text, data.text)
        compare(tab.applyButton.enabled, data.enabled)
        CounterLineContext.counterLinesVisibilityStatus = true
    }

    function test_updateMaps() {
        zoneScene.addZone(Zone.EVENT, "Gate")
        zoneScene.addZone(Zone.EXCLUSION, "Tree", 0.5, 3.0, true, ["rear"])
        var tab = makeTab()
        var event = tab.eventGroup.rowAt(0)
        var exclusion = tab.exclusionGroup.rowAt(0)
        compare(tab.updateMap(Zone.EVENT, event), { name: "Gate", zMin: 0.5, zMax: 3, enabled: true })
        compare(tab.updateMap(Zone.EXCLUSION, exclusion),
                { name: "Tree", zMin: 0.5, zMax: 3, enabled: true, associatedSensors: ["rear"] })
    }

    // Applied event, exclusion, inclusion; an exclusion zone on every lidar
    // goes with an empty sensor list; the map is empty at the end.
    function test_applyAllOrderAndValues() {
        zoneScene.addZone(Zone.INCLUSION, "Yard")
        zoneScene.addZone(Zone.EXCLUSION, "Tree")
        zoneScene.addZone(Zone.EVENT, "Gate")
        var tab = makeTab()
        edit(tab.inclusionGroup.rowAt(0), "max", 4)
        edit(tab.exclusionGroup.rowAt(0), "enabled", false)
        edit(tab.eventGroup.rowAt(0), "name", "Gate 2")
        mouseClick(tab.applyButton)
        var sent = zoneScene.sentZones()
        compare(sent.length, 3)
        compare([sent[0].type, sent[1].type, sent[2].type], [0, 1, 2])
        compare(sent[0].name, "Gate 2")
        compare(sent[1].enabled, false)
        compare(sent[1].sensors, [])
        compare(sent[2].zMax, 4)
        compare(Object.keys(tab.zoneEditStatusMap).length, 0)
    }

    function test_invalidHeightSkipsOnlyItsRow() {
        zoneScene.addZone(Zone.EVENT, "Gate")
        zoneScene.addZone(Zone.INCLUSION, "Yard")
        var tab = makeTab()
        var gate = tab.eventGroup.rowAt(0)
        edit(gate, "enabled", false)
        gate.minMax.minSpin.spinText = "-"
        edit(tab.inclusionGroup.rowAt(0), "enabled", false)
        tab.applyAll()
        var sent = zoneScene.sentZones()
        compare(sent.length, 1)
        compare(sent[0].name, "Yard")
    }

    function test_refillKeepsPendingRowsMarked() {
        zoneScene.addZone(Zone.EVENT, "A")
        zoneScene.addZone(Zone.EVENT, "B")
        zoneScene.addZone(Zone.EVENT, "C")
        var tab = makeTab()
        edit(rowNamed(tab.eventGroup, "A"), "enabled", false)
        edit(rowNamed(tab.eventGroup, "B"), "enabled", false)
        tab.applyRow(Zone.EVENT, rowNamed(tab.eventGroup, "A"))
        tab.refill(Zone.EVENT)
        compare(rowNamed(tab.eventGroup, "A").modelEdited, false)
        compare(rowNamed(tab.eventGroup, "B").modelEdited, true)
        compare(rowNamed(tab.eventGroup, "C").modelEdited, false)
        verify(tab.anyEventZoneEdited)
        // A server update forgets them.
        Zone.eventZoneListServerUpdated()
        compare(Object.keys(tab.zoneEditStatusMap).length, 0)
    }

    function test_pendingRowBlocksTheOthers_data() {
        return [
            { tag: "applied", end: "apply" },
            { tag: "edited back", end: "revert" },
            { tag: "zone removed on the server", end: "removed" },
            { tag: "group collapsed", end: "collapse" },
            { tag: "row deleted", end: "delete" }
        ]
    }

    // A row with pending edits blocks the other rows and the add buttons
    // until its edits are gone, however they go.
    function test_pendingRowBlocksTheOthers(data) {
        zoneScene.addZone(Zone.EVENT, "A")
        zoneScene.addZone(Zone.EVENT, "B")
        zoneScene.addZone(Zone.INCLUSION, "Yard")
        var tab = makeTab()
        var a = rowNamed(tab.eventGroup, "A")
        edit(a, "enabled", false)
        compare(Zone.currentEdit, a.uuid)
        verify(a.inputAllowed)
        verify(!rowNamed(tab.eventGroup, "B").inputAllowed)
        verify(!tab.inclusionGroup.rowAt(0).inputAllowed)
        verify(!tab.eventGroup.addButton.enabled)
        verify(!tab.inclusionGroup.addButton.enabled)

        if (data.end === "apply") {
            mouseClick(tab.applyButton)
            compare(zoneScene.sentZones().length, 1)
        } else if (data.end === "revert") {
            edit(a, "enabled", true)
        } else if (data.end === "removed") {
            sceneRoot.removeZoneShape(Zone.EVENT, a.uuid)
        } else if (data.end === "collapse") {
            tab.expandGroup(Zone.EVENT, false)
            tab.expandGroup(Zone.EVENT, true)
        } else {
            a.menu.zoneDeleted()
        }
        compare(Zone.currentEdit, "")
        for (var i = 0; i < tab.eventGroup.rowCount(); ++i)
            verify(tab.eventGroup.rowAt(i).inputAllowed, tab.eventGroup.rowAt(i).name)
        verify(tab.inclusionGroup.rowAt(0).inputAllowed)
        verify(tab.eventGroup.addButton.enabled)
        verify(tab.inclusionGroup.addButton.enabled)
    }

    function test_addButtonEnabling_data() {
        return [
            { tag: "ready", enabled: true },
            { tag: "not capturing", capturing: false, enabled: false },
            { tag: "counter line drawn", drawing: true, enabled: false },
            { tag: "zone open", open: true, enabled: false }
        ]
    }

    function test_addButtonEnabling(data) {
        var tab = makeTab()
        serverContext.isCapturing = data.capturing !== false
        mainForm.counterLineStartDrawing = data.drawing === true
        if (data.open)
            sceneRoot.openTavrixZone(Zone.INCLUSION)
        var groups = [tab.eventGroup, tab.exclusionGroup, tab.inclusionGroup]
        for (var i = 0; i < groups.length; ++i)
            compare(groups[i].addButton.enabled, data.enabled, groups[i].kind)
        compare(tab.addCounterLineButton.enabled, data.open ? true : data.enabled)
    }

    function test_addZone() {
        zoneScene.addZone(Zone.EXCLUSION, "Tree")
        var tab = createTemporaryObject(tabComponent, testCase)
        Zone.exclusionZoneListChanged()
        view.orthoProjection = false
        // The groups' column is laid out on the next frame.
        tryVerify(function() { return tab.exclusionGroup.y > tab.eventGroup.y })
        mouseClick(tab.exclusionGroup.addButton)
        verify(mainForm.calls.indexOf("setOrthoProjection()") >= 0)
        verify(tab.exclusionGroup.expanded)
        compare(tab.exclusionAddedIdx, 1)
        verify(view.zoneEdit)
        compare(view.zoneType, Zone.EXCLUSION)
        verify(sceneRoot.zoneOpenMode)
        compare(tab.exclusionModel.count, 2)
        var added = tab.exclusionGroup.rowAt(1)
        verify(added.detailsShown)
        verify(!tab.exclusionGroup.rowAt(0).detailsShown)
        // Named while drawn, then cancelled: the operator's own doing,
        // nothing to tell.
        edit(added, "name", "Dock")
        compare(tab.applyButton.text, "CANCEL")
        mouseClick(tab.applyButton)
        verify(!sceneRoot.zoneOpenMode)
        verify(!view.zoneEdit)
        compare(tab.exclusionModel.count, 1)
        compare(tab.exclusionGroup.lostNote, "")
    }

    // A drawing closed with too few corners is dropped with the name typed
    // into its row meanwhile: the operator's own doing, nothing to tell.
    function test_abandonedDrawingTellsNothing() {
        var tab = makeTab()
        tab.addZone(Zone.INCLUSION)
        verify(sceneRoot.zoneOpenMode)
        var added = tab.inclusionGroup.rowAt(tab.inclusionAddedIdx)
        verify(added.detailsShown)
        edit(added, "name", "Dock")
        verify(added.editBits !== 0)
        sceneRoot.closeTavrixZone()
        verify(!sceneRoot.zoneOpenMode)
        compare(tab.inclusionModel.count, 0)
        compare(tab.inclusionGroup.lostNote, "")
        compare(zoneScene.sentZones().length, 0)
    }

    function test_addedRowDetailsFollowItsZone_data() {
        return [
            { tag: "renamed and applied", end: "rename" },
            { tag: "a row above deleted", end: "delete" }
        ]
    }

    // The list is sorted by name: when the added zone's row moves, after its
    // rename is applied or when a row above it goes, its details go with it
    // and no other zone's details open in its place.
    function test_addedRowDetailsFollowItsZone(data) {
        zoneScene.addZone(Zone.INCLUSION, "Yard", 0.5, 2.5)
        var added = zoneScene.addZone(Zone.INCLUSION, "Zoo")
        var tab = makeTab()
        // Where the add button leaves the group once the new zone is drawn.
        view.zoneType = Zone.INCLUSION
        tab.inclusionAddedIdx = 1
        compare(tab.inclusionGroup.rowAt(1).uuid, added)
        verify(tab.inclusionGroup.rowAt(1).detailsShown)
        verify(!tab.inclusionGroup.rowAt(0).detailsShown)

        if (data.end === "rename") {
            edit(tab.inclusionGroup.rowAt(1), "name", "Parking")
            mouseClick(tab.applyButton)
            compare(zoneScene.sentZones().length, 1)
        } else {
            tab.inclusionGroup.rowAt(0).menu.zoneDeleted()
        }
        var group = tab.inclusionGroup
        compare(group.rowCount(), data.end === "rename" ? 2 : 1)
        compare(group.rowAt(0).uuid, added)
        compare(group.rowAt(0).name, data.end === "rename" ? "Parking" : "Zoo")
        for (var i = 0; i < group.rowCount(); ++i)
            compare(group.rowAt(i).detailsShown, group.rowAt(i).uuid === added, group.rowAt(i).name)
    }

    // One row per signal and argument of the server context. The zone and
    // counter-line switches keep what the server said (all on here), and
    // take clicks exactly while the server captures.
    function test_serverContextReactions_data() {
        return [
            { tag: "liveStarted true", signal: "liveStarted", arg: true },
            { tag: "liveStarted false", signal: "liveStarted", arg: false },
            { tag: "playbackStarted true", signal: "playbackStarted", arg: true },
            { tag: "liveStopped true", signal: "liveStopped", arg: true, capturing: false },
            { tag: "liveStopped false", signal: "liveStopped", arg: false },
            { tag: "playbackStopped true", signal: "playbackStopped", arg: true, capturing: false },
            { tag: "serverState running", signal: "serverStateRecieved", arg: true, groups: true, lines: 1 },
            // The groups still open: their rows are read-only.
            { tag: "serverState stopped", signal: "serverStateRecieved", arg: false, capturing: false,
              groups: true, lines: 0 },
            // Live stopped: the server keeps its lines.
            { tag: "serverState stopped, connected", signal: "serverStateRecieved", arg: false,
              capturing: false, connected: true, groups: true, lines: 1 },
            { tag: "recordStarted", signal: "recordStarted", arg: "", groups: false },
            { tag: "recordStopped", signal: "recordStopped", arg: "", groups: true },
            { tag: "recording on", signal: "recordingStatusUpdate", arg: true, groups: false },
            { tag: "recording off", signal: "recordingStatusUpdate", arg: false, groups: true },
            { tag: "recording off, not capturing", signal: "recordingStatusUpdate", arg: false, capturing: false,
              groups: true }
        ]
    }

    function test_serverContextReactions(data) {
        var tab = makeTab()
        CounterLineContext.requestCounterLineData([{ name: "Line", direction: true, segmentIndex: 0,
                                                     enabled: true, visibleStatus: true }])
        var groups = [tab.eventGroup, tab.exclusionGroup, tab.inclusionGroup]
        for (var i = 0; i < groups.length; ++i)
            Zone.zonesEnabled(groups[i].zoneType, true)
        tab.counterLineSwitch.checked = true
        // A stop leaves the groups as they are: they start the other way to
        // show a change.
        tab.groupsEnabled = data.groups === undefined || !data.groups
                            || data.signal === "serverStateRecieved"
        var capturing = data.capturing !== false
        serverContext.isCapturing = capturing
        serverContext.isConnectedToCommands = data.connected === true
        if (data.signal.indexOf("record") === 0)
            serverContext[data.signal](data.arg)
        else
            serverContext[data.signal](data.arg, "")
        for (var j = 0; j < groups.length; ++j) {
            compare(groups[j].enableSwitch.enabled, capturing && tab.groupsEnabled, groups[j].kind)
            verify(groups[j].enableSwitch.checked, groups[j].kind)
        }
        compare(tab.counterLineSwitch.enabled, capturing && tab.groupsEnabled)
        verify(tab.counterLineSwitch.checked)
        if (data.groups !== undefined) {
            compare(tab.groupsEnabled, data.groups)
            compare(tab.eventGroup.enabled, data.groups)
        }
        if (data.lines !== undefined)
            compare(tab.counterLineModel.count, data.lines)
    }

    // A zone or counter line being drawn when live stops is abandoned: it
    // could no longer reach the server.
    function test_liveStopEndsDrawing_data() {
        return [{ tag: "a zone open", state: "zoneOpen" }, { tag: "a counter line drawn", state: "drawing" }]
    }

    function test_liveStopEndsDrawing(data) {
        var tab = makeTab()
        if (data.state === "zoneOpen") {
            sceneRoot.openTavrixZone(Zone.EVENT)
            view.zoneEdit = true
        } else {
            mainForm.counterLineStartDrawing = true
        }
        compare(tab.applyButton.text, "CANCEL")
        serverContext.isCapturing = false
        serverContext.liveStopped(true, "")
        verify(!sceneRoot.zoneOpenMode)
        verify(!view.zoneEdit)
        verify(!mainForm.counterLineStartDrawing)
        compare(tab.applyButton.text, "APPLY ALL")
        compare(zoneScene.sentZones().length, 0)
    }

    function test_zoneReactions() {
        var tab = makeTab()
        // A switch takes clicks once the server said its state.
        verify(!tab.exclusionGroup.enableSwitch.enabled)
        Zone.zonesEnabled(Zone.EXCLUSION, true)
        verify(tab.exclusionGroup.enableSwitch.enabled)
        verify(tab.exclusionGroup.enableSwitch.checked)
        verify(!tab.eventGroup.enableSwitch.enabled)
        Zone.zonesEnabled(Zone.EXCLUSION, false)
        verify(!tab.exclusionGroup.enableSwitch.checked)
        // The list of one kind is read again on its signal.
        zoneScene.addZone(Zone.INCLUSION, "Yard")
        compare(tab.inclusionModel.count, 0)
        Zone.inclusionZoneListChanged()
        compare(tab.inclusionModel.count, 1)
        compare(tab.eventModel.count, 0)
    }

    function test_deletingAZone() {
        var uuid = zoneScene.addZone(Zone.EVENT, "Gate")
        var tab = makeTab()
        var row = tab.eventGroup.rowAt(0)
        row.menu.open()
        tryCompare(row.menu, "opened", true)
        mouseClick(row.menu.deleteButton)
        compare(row.menu.opened, false)
        compare(tab.eventModel.count, 0)
        compare(zoneScene.removedZones(), [{ type: Zone.EVENT, uuid: uuid }])
    }

    function test_counterLineRenames() {
        var tab = makeTab()
        CounterLineContext.requestCounterLineData([{ name: "Line", direction: true, segmentIndex: 0,
                                                     enabled: true, visibleStatus: true }])
        CounterLineContext.counterLineRenamed()
        CounterLineContext.counterLineRemoved()
        compare(serverContext.calls, ["getRules()", "getRules()"])
    }

    // --- counter-line rows ---------------------------------------------------

    function makeLines(tab, lines) {
        var data = []
        for (var i = 0; i < lines.length; ++i)
            data.push({ name: lines[i], direction: true, segmentIndex: 0, enabled: true, visibleStatus: true })
        CounterLineContext.requestCounterLineData(data)
        tab.counterLineExpandButton.checked = true
        return tab.counterLineRows
    }

    // Layouts place newly shown items when they are polished; the window's
    // frame that polishes them scrolls what a click opened into view.
    function settle(item) {
        for (; item && item !== testCase; item = item.parent)
            waitForItemPolished(item)
    }

    // In a short window a group or a row opens below the tab's visible part:
    // the click that opens it brings it into view, whole or from its top.
    function test_openedGroupsComeIntoView_data() {
        return [
            { tag: "inclusion zones", open: "group" },
            { tag: "counter lines", open: "lines" },
            { tag: "the last inclusion zone's details", open: "row" }
        ]
    }

    function test_openedGroupsComeIntoView(data) {
        zoneScene.addZone(Zone.EVENT, "Gate")
        for (var i = 0; i < 4; ++i)
            zoneScene.addZone(Zone.INCLUSION, "Yard " + i)
        var tab = createTemporaryObject(shortTabComponent, testCase)
        Zone.eventZoneListChanged()
        Zone.inclusionZoneListChanged()
        CounterLineContext.requestCounterLineData(["A", "B", "C", "D"].map(function(name) {
            return { name: name, direction: true, segmentIndex: 0, enabled: true, visibleStatus: true }
        }))
        var view = findChild(tab, "zonesView")
        var opened = null
        var button = null
        if (data.open === "group") {
            opened = tab.inclusionGroup
            button = opened.expandButton
        } else if (data.open === "lines") {
            opened = findChild(tab, "counterLineGroup")
            button = tab.counterLineExpandButton
        } else {
            // Scrolled down to the row: its title at the view's bottom.
            tab.expandGroup(Zone.INCLUSION, true)
            opened = tab.inclusionGroup.rowAt(3)
            settle(opened)
            view.contentY = opened.mapToItem(view.contentItem, 0, 36).y - view.height
            button = opened.expandButton
        }
        settle(button)
        mouseClick(button)
        settle(opened)
        var box = view.mapToItem(null, 0, 0, view.width, view.height)
        var top = opened.mapToItem(null, 0, 0).y
        var bottom = opened.mapToItem(null, 0, opened.height).y
        verify(top >= box.y - 0.5 && (bottom <= box.y + box.height + 0.5 || Math.abs(top - box.y) < 0.5),
               "opened from " + top + " to " + bottom + " in a view " + box.y + "-" + (box.y + box.height))
    }

    function test_watchEdit_data() {
        return [
            { tag: "differs", newValue: false, oldValue: true, bit: 1, bits: 2, result: true },
            { tag: "equal", newValue: true, oldValue: true, bit: 1, bits: 0, result: false },
            { tag: "name differs", newValue: "B", oldValue: "A", bit: 2, bits: 4, result: true }
        ]
    }

    function test_watchEdit(data) {
        var rows = makeLines(makeTab(), ["A"])
        var row = rows.itemAt(0)
        compare(row.watchEdit(data.newValue, data.oldValue, data.bit), data.result)
        compare(row.editBits, data.bits)
        row.watchEdit(1, 1, data.bit)
        compare(row.editBits, 0)
    }

    function test_counterLineDuplicateName() {
        var rows = makeLines(makeTab(), ["A", "B"])
        // The model's table knows "B" once the list was drawn.
        CounterLineContext.editCounterLinePreview("B", "B")
        var row = rows.itemAt(0)
        row.expandButton.checked = true
        row.nameField.text = "B"
        row.onNameEdited("B")
        verify(row.duplicateName)
        tryCompare(row.duplicatePopup, "visible", true)
        compare(row.duplicatePopup.contentItem.text,
                "<p>A <b>Counter Line</b> by the name \"B\" already exists. Enter a <b>different</b> name.</p>")
        compare(row.editBits & 4, 0, "a duplicate is no edit")
        row.onNameFinished()
        compare(row.counterLineName, "A")
        compare(row.duplicatePopup.visible, false)
        verify(!row.counterLineEdited)
    }

    // The name typed is previewed on the line's 3-D label; collapsing the row
    // puts the model's name back in both.
    function test_collapsingACounterLineRestoresItsName() {
        // A line of the server, with its label in the scene.
        var line = { "name": "A", "enabled": true,
                     "Points": [{ "x": 0, "y": 0 }, { "x": 2, "y": 0 }],
                     "UserDirection": { "segmentIndex": 0, "direction": "FORWARD",
                                        "Point0": { "x": 0, "y": 0 }, "Point1": { "x": 0, "y": 1 } } }
        CounterLineContext.onCounterLineJsonPush(JSON.stringify(
            { "group": "COUNTERLINE", "command": { "id": "x", "mode": "AddCounterLine", "params": line } }))
        CounterLineContext.setCounterLines()
        compare(zoneScene.counterLineLabel("A"), "A")
        var rows = makeLines(makeTab(), ["A"])
        var row = rows.itemAt(0)
        mouseClick(row.expandButton)
        verify(row.expanded)
        row.nameField.text = "A 2"
        row.onNameEdited("A 2")
        verify(row.counterLineEdited)
        compare(zoneScene.counterLineLabel("A"), "A 2")
        mouseClick(row.expandButton)
        compare(row.counterLineName, "A")
        compare(zoneScene.counterLineLabel("A"), "A")
        CounterLineContext.clearLineEntities()
    }

    // The mend: the enable goes first under the model's name, then the
    // rename; rows without changes send nothing.
    function test_counterLineApplyOrder() {
        var tab = makeTab()
        var rows = makeLines(tab, ["A", "B", "C"])
        var a = rows.itemAt(0)
        a.counterLineName = "A 2"
        a.menu.enableChecked = false
        a.menu.zoneEnabled(false)
        var c = rows.itemAt(2)
        c.counterLineName = "C 2"
        var commands = tab.pendingCounterLineCommands()
        var calls = []
        for (var i = 0; i < commands.length; ++i)
            calls.push(commands[i].method + "(" + commands[i].args.join(",") + ")")
        compare(calls, ["setCounterLineEnabled(A,false)", "replaceCounterLineName(A,A 2)",
                        "replaceCounterLineName(C,C 2)"])
    }

    function test_counterLineVisibility() {
        var tab = makeTab()
        var rows = makeLines(tab, ["A", "B"])
        CounterLineContext.counterLinesVisibilityStatus = true
        // Hiding every line by itself hides counter lines.
        rows.itemAt(0).menu.viewChecked = false
        rows.itemAt(0).menu.showZone(false)
        verify(CounterLineContext.counterLinesVisibilityStatus)
        rows.itemAt(1).menu.viewChecked = false
        rows.itemAt(1).menu.showZone(false)
        verify(!CounterLineContext.counterLinesVisibilityStatus)
        // One shown again shows counter lines, without showing the others.
        rows.itemAt(1).menu.viewChecked = true
        rows.itemAt(1).menu.showZone(true)
        verify(CounterLineContext.counterLinesVisibilityStatus)
        compare(tab.counterLineModel.get(0).visibility, false)
        verify(!tab.anyCounterLineVisible)
        // The global switch shows them all.
        CounterLineContext.counterLinesVisibilityStatus = false
        CounterLineContext.counterLinesVisibilityStatus = true
        compare(tab.counterLineModel.get(0).visibility, true)
        compare(tab.counterLineModel.get(1).visibility, true)
    }

    // --- edits not yet applied, through a refill of their list ----------------

    function groupOf(tab, type) {
        return type === Zone.EVENT ? tab.eventGroup : type === Zone.EXCLUSION ? tab.exclusionGroup
                                                                               : tab.inclusionGroup
    }

    function rowOf(group, uuid) {
        for (var i = 0; i < group.rowCount(); ++i) {
            if (group.rowAt(i).uuid === uuid)
                return group.rowAt(i)
        }
        return null
    }

    // What is wrong with a row that should still hold the operator's rename
    // and max height, not yet sent; empty when nothing is.
    // The operator opens a row's details to edit it.
    function openRow(row) {
        settle(row.expandButton)
        mouseClick(row.expandButton)
        verify(row.detailsShown)
        return row
    }

    function pendingEditFault(tab, type, uuid, serverName, name) {
        var row = rowOf(groupOf(tab, type), uuid)
        if (!row)
            return "the row is gone"
        var faults = []
        if (row.name !== name)
            faults.push("name " + row.name)
        if (row.maxZ !== 3.5)
            faults.push("max " + row.maxZ)
        if (row.editBits !== ((1 << bits.name) | (1 << bits.max)))
            faults.push("edit bits " + row.editBits)
        if (!row.zoneEdited || !tab.applyButton.enabled)
            faults.push("not ready to apply")
        if (!row.detailsShown)
            faults.push("details closed")
        if (Zone.currentEdit !== uuid)
            faults.push("the other rows are not blocked")
        if (row.modelName !== serverName || row.modelMaxZ !== "3.00")
            faults.push("the row takes " + row.modelName + " " + row.modelMaxZ + " as the server's")
        if (zoneScene.sentZones().length !== 0)
            faults.push("sent " + JSON.stringify(zoneScene.sentZones()))
        return faults.join(", ")
    }

    function test_zoneEditSurvivesARefill_data() {
        return [
            { tag: "events hidden and shown", type: Zone.EVENT, name: "Gate", visibility: 14 },
            { tag: "inclusions hidden and shown", type: Zone.INCLUSION, name: "Yard", visibility: 11 },
            { tag: "the list read again", type: Zone.EVENT, name: "Gate", reread: true },
            { tag: "the server's push of the zone, unchanged", type: Zone.EXCLUSION, name: "Tree", push: true },
            { tag: "another zone created on the server", type: Zone.EVENT, name: "Gate", pushOther: true }
        ]
    }

    // A refill that brings the server's zone unchanged keeps the operator's
    // edit in its row, ready to apply, and the list keeps the server's
    // values; APPLY ALL then sends the edit.
    function test_zoneEditSurvivesARefill(data) {
        var uuid = zoneScene.addZone(data.type, data.name)
        zoneScene.addZone(data.type, "Zoo")
        var tab = makeTab()
        var row = openRow(rowOf(groupOf(tab, data.type), uuid))
        edit(row, "name", data.name + "X")
        edit(row, "max", 3.5)
        compare(pendingEditFault(tab, data.type, uuid, data.name, data.name + "X"), "")
        if (data.visibility !== undefined) {
            sceneRoot.zoneVisibility = data.visibility
            compare(pendingEditFault(tab, data.type, uuid, data.name, data.name + "X"), "", "kind hidden")
            sceneRoot.zoneVisibility = 15
        } else if (data.reread) {
            tab.emitListChanged(data.type)
        } else if (data.push) {
            zoneScene.pushZone(data.type, uuid, data.name)
        } else {
            zoneScene.pushZone(data.type, "5d0e3a9c-7b1f-4c2e-9a6d-1f2e3d4c5b6a", "Dock")
        }
        compare(pendingEditFault(tab, data.type, uuid, data.name, data.name + "X"), "")
        row = rowOf(groupOf(tab, data.type), uuid)
        compare(row.serverNote, "")
        verify(!findChild(row, "serverChangeNote").visible)
        compare(groupOf(tab, data.type).lostNote, "")
        mouseClick(tab.applyButton)
        var sent = zoneScene.sentZones()
        compare(sent.length, 1)
        compare(sent[0].uuid, uuid)
        compare(sent[0].name, data.name + "X")
        compare(sent[0].zMax, 3.5)
    }

    function test_zoneChangedOnTheServerUnderAnEdit_data() {
        return [
            { tag: "renamed", name: "Gate 2", zMax: 3.0, told: "name \"Gate 2\"", sentMin: 0.5 },
            { tag: "the edited height changed", name: "Gate", zMax: 5, told: "max Z 5.00", sentMin: 0.5 },
            { tag: "another height changed", name: "Gate", zMin: 1, zMax: 3.0, told: "min Z 1.00", sentMin: 1 }
        ]
    }

    // The server's own values change under an edit: the edit stays, the row
    // tells what the server now holds, and APPLY ALL sends the operator's
    // edits over the server's other values.
    function test_zoneChangedOnTheServerUnderAnEdit(data) {
        var uuid = zoneScene.addZone(Zone.EVENT, "Gate")
        var tab = makeTab()
        var row = openRow(tab.eventGroup.rowAt(0))
        edit(row, "name", "Dock")
        edit(row, "max", 3.5)
        zoneScene.pushZone(Zone.EVENT, uuid, data.name, data.zMin !== undefined ? data.zMin : 0.5, data.zMax)
        row = rowOf(tab.eventGroup, uuid)
        verify(row)
        compare(row.name, "Dock")
        compare(row.maxZ, 3.5)
        compare(row.minZ, data.sentMin)
        verify(row.zoneEdited)
        verify(tab.applyButton.enabled)
        verify(row.serverNote.indexOf(data.told) >= 0, row.serverNote)
        var note = findChild(row, "serverChangeNote")
        verify(note.visible)
        compare(row.modelName, data.name)
        compare(zoneScene.sentZones().length, 0)
        mouseClick(tab.applyButton)
        var sent = zoneScene.sentZones()
        compare(sent.length, 1)
        compare(sent[0].name, "Dock")
        compare(sent[0].zMax, 3.5)
        compare(sent[0].zMin, data.sentMin)
    }

    // Collapsing a row whose zone changed on the server takes the server's
    // values, and the note goes with the edit.
    function test_collapsingAfterAServerChangeTakesTheServersValues() {
        var uuid = zoneScene.addZone(Zone.EVENT, "Gate")
        var tab = makeTab()
        edit(openRow(tab.eventGroup.rowAt(0)), "name", "Dock")
        zoneScene.pushZone(Zone.EVENT, uuid, "Gate 2")
        var row = rowOf(tab.eventGroup, uuid)
        verify(row.serverNote !== "")
        mouseClick(row.expandButton)
        compare(row.name, "Gate 2")
        compare(row.editBits, 0)
        compare(row.serverNote, "")
        compare(entryOf(Zone.EVENT, uuid)["name"], "Gate 2")
        verify(!tab.applyButton.enabled)
    }

    // A zone removed on the server under an edit: its row goes, and the
    // group tells that the edit was not applied; nothing is sent.
    function test_zoneRemovedOnTheServerUnderAnEdit_data() {
        return [{ tag: "event", type: Zone.EVENT }, { tag: "inclusion", type: Zone.INCLUSION }]
    }

    function test_zoneRemovedOnTheServerUnderAnEdit(data) {
        var uuid = zoneScene.addZone(data.type, "Gate")
        zoneScene.addZone(data.type, "Zoo")
        var tab = makeTab()
        var group = groupOf(tab, data.type)
        edit(openRow(rowOf(group, uuid)), "name", "Dock")
        sceneRoot.removeZoneShape(data.type, uuid)
        compare(group.rowCount(), 1)
        compare(group.rowAt(0).name, "Zoo")
        verify(group.lostNote.indexOf("\"Dock\"") >= 0, group.lostNote)
        verify(findChild(group, "lostEditNote").visible)
        compare(Zone.currentEdit, "")
        verify(group.rowAt(0).inputAllowed)
        verify(!tab.applyButton.enabled)
        compare(zoneScene.sentZones().length, 0)
        // Read, the note goes.
        mouseClick(findChild(group, "lostEditNote"))
        compare(group.lostNote, "")
    }

    function test_zoneEditThroughTheSiteReadAgain_data() {
        return [{ tag: "the zone still there", kept: true }, { tag: "the zone gone meanwhile", kept: false },
                { tag: "its list not read", kept: true, failed: true }]
    }

    // The site read again (the lists cleared, then the server's delivered):
    // the edit comes back with its zone, or the group tells that its zone
    // is gone. A list that could not be read shows its zones again as the
    // server had them, the edit with its zone.
    function test_zoneEditThroughTheSiteReadAgain(data) {
        var uuid = zoneScene.addZone(Zone.EVENT, "Gate")
        var other = zoneScene.addZone(Zone.EVENT, "Zoo")
        var yard = zoneScene.addZone(Zone.INCLUSION, "Yard")
        var tab = makeTab()
        var row = openRow(rowOf(tab.eventGroup, uuid))
        edit(row, "name", "GateX")
        edit(row, "max", 3.5)
        var zones = [{ type: Zone.EVENT, uuid: other, name: "Zoo" },
                     { type: Zone.INCLUSION, uuid: yard, name: "Yard" }]
        if (data.kept && !data.failed)
            zones.push({ type: Zone.EVENT, uuid: uuid, name: "Gate" })
        zoneScene.readSiteAgain(zones, data.failed ? [Zone.EVENT] : [])
        compare(tab.eventGroup.rowCount(), data.kept ? 2 : 1)
        compare(tab.inclusionGroup.rowCount(), 1)
        if (data.kept) {
            compare(pendingEditFault(tab, Zone.EVENT, uuid, "Gate", "GateX"), "")
            compare(tab.eventGroup.lostNote, "")
        } else {
            verify(tab.eventGroup.lostNote.indexOf("\"GateX\"") >= 0, tab.eventGroup.lostNote)
            compare(Zone.currentEdit, "")
            verify(!tab.applyButton.enabled)
        }
        compare(tab.inclusionGroup.lostNote, "")
    }

    // What is wrong with the view and the list of a zone that should show
    // the server's name and heights while its row keeps the operator's
    // rename to "GateQ" and max height; empty when nothing is.
    function serverShownFault(tab, type, uuid, serverName) {
        var faults = []
        var label = zoneScene.zoneLabel(uuid)
        if (label !== serverName)
            faults.push("the view labels it \"" + label + "\"")
        var entry = entryOf(type, uuid)
        if (!entry || entry["name"] !== serverName || entry["zMax"] !== 3.0)
            faults.push("the list has " + JSON.stringify(entry))
        var row = rowOf(groupOf(tab, type), uuid)
        if (!row)
            faults.push("the row is gone")
        else if (row.name !== "GateQ")
            faults.push("the row's edit is gone: " + row.name)
        else if (row.maxZ !== 3.5 || row.editBits !== ((1 << bits.name) | (1 << bits.max)))
            faults.push("the row's edit is gone: max " + row.maxZ + ", bits " + row.editBits)
        if (zoneScene.sentZones().length !== 0)
            faults.push("sent " + JSON.stringify(zoneScene.sentZones()))
        return faults.join(", ")
    }

    function test_zoneEditOutOfConfigurationMode_data() {
        return [
            { tag: "nothing meanwhile", server: "Gate" },
            { tag: "renamed on the server meanwhile", server: "GateS", push: true },
            { tag: "the kind hidden and shown meanwhile", server: "Gate", visibility: 14 },
            { tag: "the list read again meanwhile", server: "Gate", reread: true },
            { tag: "the site read again meanwhile", server: "Gate", site: true }
        ]
    }

    // Out of configuration mode the view shows the zone as the server holds
    // it, whatever refills its list meanwhile; the operator's edit waits in
    // its row, nothing sent, and is shown again with configuration mode, a
    // server's change under it told.
    function test_zoneEditOutOfConfigurationMode(data) {
        var uuid = zoneScene.addZone(Zone.EVENT, "Gate")
        var tab = makeTab()
        var row = openRow(rowOf(tab.eventGroup, uuid))
        edit(row, "name", "GateQ")
        edit(row, "max", 3.5)
        compare(zoneScene.zoneLabel(uuid), "GateQ")
        serverContext.switchedToMonitorMode(true, "")
        compare(serverShownFault(tab, Zone.EVENT, uuid, "Gate"), "", "monitor mode")
        if (data.push) {
            zoneScene.pushZone(Zone.EVENT, uuid, data.server)
        } else if (data.visibility !== undefined) {
            sceneRoot.zoneVisibility = data.visibility
            sceneRoot.zoneVisibility = 15
        } else if (data.reread) {
            tab.emitListChanged(Zone.EVENT)
        } else if (data.site) {
            zoneScene.readSiteAgain([{ type: Zone.EVENT, uuid: uuid, name: "Gate" }])
        }
        compare(serverShownFault(tab, Zone.EVENT, uuid, data.server), "", "meanwhile")
        serverContext.switchedToConfigMode(true, "")
        compare(zoneScene.zoneLabel(uuid), "GateQ")
        compare(entryOf(Zone.EVENT, uuid)["zMax"], 3.5)
        compare(pendingEditFault(tab, Zone.EVENT, uuid, data.server, "GateQ"), "")
        row = rowOf(tab.eventGroup, uuid)
        if (data.push)
            verify(row.serverNote.indexOf("name \"GateS\"") >= 0, row.serverNote)
        else
            compare(row.serverNote, "")
        mouseClick(tab.applyButton)
        var sent = zoneScene.sentZones()
        compare(sent.length, 1)
        compare(sent[0].name, "GateQ")
        compare(sent[0].zMax, 3.5)
    }

    function test_zoneEditSetAsideGoesWithTheConnection_data() {
        return [{ tag: "the connection ended", forget: false }, { tag: "a server joined", forget: true }]
    }

    // An edit set aside while the lists are read again goes, told, when the
    // lists go with the server's connection before they came: it belongs to
    // that server's zone, and the lists read next (maybe another server's,
    // with a zone of the same uuid) never take it up.
    function test_zoneEditSetAsideGoesWithTheConnection(data) {
        var uuid = zoneScene.addZone(Zone.EVENT, "Gate")
        var tab = makeTab()
        var row = openRow(rowOf(tab.eventGroup, uuid))
        edit(row, "name", "GateX")
        edit(row, "max", 3.5)
        // Cleared to be read again: the edit waits for its zone.
        zoneScene.clearSiteForRead()
        compare(tab.eventGroup.rowCount(), 0)
        compare(tab.eventGroup.lostNote, "")
        if (data.forget)
            zoneScene.forgetServerScene()
        else
            zoneScene.clearSiteWithItsConnection()
        zoneScene.readSiteAgain([{ type: Zone.EVENT, uuid: uuid, name: "Gate" }])
        row = rowOf(tab.eventGroup, uuid)
        verify(row)
        compare(row.name, "Gate")
        compare(row.editBits, 0)
        verify(!row.zoneEdited)
        verify(!tab.applyButton.enabled)
        compare(Zone.currentEdit, "")
        compare(zoneScene.sentZones().length, 0)
        verify(tab.eventGroup.lostNote.indexOf("\"GateX\"") >= 0, "note: " + tab.eventGroup.lostNote)
    }

    // The refill after the tab's own APPLY ALL, and the server's answer to
    // it, show the values sent, with no edit and nothing to tell.
    function test_ownApplyShowsTheServersValues() {
        var uuid = zoneScene.addZone(Zone.EVENT, "Gate")
        var tab = makeTab()
        edit(openRow(tab.eventGroup.rowAt(0)), "name", "Dock")
        mouseClick(tab.applyButton)
        compare(zoneScene.sentZones().length, 1)
        zoneScene.pushZone(Zone.EVENT, uuid, "Dock")
        var row = rowOf(tab.eventGroup, uuid)
        compare(row.name, "Dock")
        compare(row.modelName, "Dock")
        compare(row.editBits, 0)
        compare(row.serverNote, "")
        compare(tab.eventGroup.lostNote, "")
        verify(!tab.applyButton.enabled)
    }

    // --- counter-line edits through a refill ---------------------------------

    function pushLine(mode, params) {
        CounterLineContext.onCounterLineJsonPush(JSON.stringify(
            { "group": "COUNTERLINE", "command": { "id": "x", "mode": mode, "params": params } }))
    }

    function lineOf(name, enabled, x) {
        return { "name": name, "enabled": enabled,
                 "Points": [{ "x": x, "y": 0 }, { "x": x + 2, "y": 0 }],
                 "UserDirection": { "segmentIndex": 0, "direction": "FORWARD",
                                    "Point0": { "x": x, "y": 0 }, "Point1": { "x": x, "y": 1 } } }
    }

    function lineRow(tab, name) {
        for (var i = 0; i < tab.counterLineRows.count; ++i) {
            var row = tab.counterLineRows.itemAt(i)
            if (row && row.counterLineModelName === name)
                return row
        }
        return null
    }

    // The server's line "Entrance" (and "Exit"), listed in an open group.
    function makeLineTab() {
        CounterLineContext.clearLineEntities()
        pushLine("AddCounterLine", lineOf("Entrance", true, 0))
        pushLine("AddCounterLine", lineOf("Exit", true, 10))
        var tab = makeTab()
        CounterLineContext.setCounterLines()
        tab.counterLineExpandButton.checked = true
        compare(tab.counterLineRows.count, 2)
        return tab
    }

    // The operator's rename of "Entrance", and its disabling when asked.
    function editLine(tab, disable) {
        var row = lineRow(tab, "Entrance")
        mouseClick(row.expandButton)
        row.nameField.text = "Entrance 2"
        row.onNameEdited("Entrance 2")
        if (disable) {
            row.menu.enableChecked = false
            row.menu.zoneEnabled(false)
        }
        verify(tab.applyButton.enabled)
    }

    function commandsOf(tab) {
        var commands = tab.pendingCounterLineCommands()
        var calls = []
        for (var i = 0; i < commands.length; ++i)
            calls.push(commands[i].method + "(" + commands[i].args.join(",") + ")")
        return calls
    }

    function test_counterLineEditSurvivesARefill_data() {
        return [
            { tag: "the list read again", refill: "reread" },
            { tag: "another client's new line", refill: "added" },
            { tag: "another line changed on the server", refill: "other" }
        ]
    }

    // A refill of the counter lines that brings the server's "Entrance"
    // unchanged (another tab's list request, another client's line) keeps
    // the operator's rename and disabling, on the row and the 3-D label.
    function test_counterLineEditSurvivesARefill(data) {
        var tab = makeLineTab()
        editLine(tab, true)
        if (data.refill === "reread")
            CounterLineContext.gotCounterLineData()
        else if (data.refill === "added")
            pushLine("AddCounterLine", lineOf("Dock", true, 20))
        else
            pushLine("EditCounterLine", lineOf("Exit", false, 10))
        var row = lineRow(tab, "Entrance")
        verify(row)
        compare(row.counterLineName, "Entrance 2")
        verify(row.counterLineEdited)
        verify(row.expanded)
        compare(row.menu.enableChecked, false)
        verify(tab.anyCounterLineEdited)
        verify(tab.applyButton.enabled)
        compare(zoneScene.counterLineLabel("Entrance"), "Entrance 2")
        compare(row.serverNote, "")
        compare(tab.counterLineLostNote, "")
        compare(commandsOf(tab), ["setCounterLineEnabled(Entrance,false)",
                                  "replaceCounterLineName(Entrance,Entrance 2)"])
        CounterLineContext.clearLineEntities()
    }

    function test_counterLineEditOutOfConfigurationMode_data() {
        return [
            { tag: "nothing meanwhile" },
            { tag: "the list read again meanwhile", refill: "reread" },
            { tag: "the line changed on the server meanwhile", refill: "changed" }
        ]
    }

    // Out of configuration mode the label shows the line's name on the
    // server, whatever refills the lines meanwhile; the rename waits in its
    // row, and the label shows it again with configuration mode.
    function test_counterLineEditOutOfConfigurationMode(data) {
        var tab = makeLineTab()
        editLine(tab, false)
        compare(zoneScene.counterLineLabel("Entrance"), "Entrance 2")
        serverContext.switchedToMonitorMode(true, "")
        compare(zoneScene.counterLineLabel("Entrance"), "Entrance", "monitor mode")
        if (data.refill === "reread")
            CounterLineContext.gotCounterLineData()
        else if (data.refill === "changed")
            pushLine("EditCounterLine", lineOf("Entrance", false, 0))
        compare(zoneScene.counterLineLabel("Entrance"), "Entrance", "meanwhile")
        var row = lineRow(tab, "Entrance")
        verify(row)
        compare(row.counterLineName, "Entrance 2")
        verify(row.counterLineEdited)
        serverContext.switchedToConfigMode(true, "")
        compare(zoneScene.counterLineLabel("Entrance"), "Entrance 2")
        row = lineRow(tab, "Entrance")
        compare(row.counterLineName, "Entrance 2")
        verify(tab.applyButton.enabled)
        if (data.refill === "changed")
            verify(row.serverNote.indexOf("disabled") >= 0, row.serverNote)
        compare(commandsOf(tab), ["replaceCounterLineName(Entrance,Entrance 2)"])
        CounterLineContext.clearLineEntities()
    }

    // The server's own "Entrance" changes under the rename: the rename
    // stays, the row tells what changed, and the commands go from the
    // server's values.
    function test_counterLineChangedOnTheServerUnderAnEdit() {
        var tab = makeLineTab()
        editLine(tab, false)
        pushLine("EditCounterLine", lineOf("Entrance", false, 0))
        var row = lineRow(tab, "Entrance")
        compare(row.counterLineName, "Entrance 2")
        verify(row.counterLineEdited)
        compare(row.counterLineModelEnabledStatus, false)
        verify(row.serverNote.indexOf("disabled") >= 0, row.serverNote)
        verify(findChild(row, "counterLineServerNote").visible)
        compare(commandsOf(tab), ["replaceCounterLineName(Entrance,Entrance 2)"])
        CounterLineContext.clearLineEntities()
    }

    function test_counterLineGoneUnderAnEdit_data() {
        return [{ tag: "removed", mode: "RemoveCounterLine" }, { tag: "renamed", mode: "EditCounterLine" }]
    }

    // "Entrance" removed or renamed on the server under the rename: its row
    // goes and the group tells that the edit was not applied.
    function test_counterLineGoneUnderAnEdit(data) {
        var tab = makeLineTab()
        editLine(tab, false)
        var params = lineOf("Entrance", true, 0)
        if (data.mode === "EditCounterLine")
            params["newName"] = "Gate line"
        pushLine(data.mode, params)
        compare(lineRow(tab, "Entrance"), null)
        verify(tab.counterLineLostNote.indexOf("\"Entrance\"") >= 0, tab.counterLineLostNote)
        verify(findChild(tab, "counterLineLostNote").visible)
        verify(!tab.applyButton.enabled)
        compare(commandsOf(tab), [])
        CounterLineContext.clearLineEntities()
    }

    // Closing the counter-line group drops its rows' edits not yet applied,
    // on the 3-D label too, as closing a zone group does: no name is left in
    // the view that the server does not hold, and nothing waits to be applied.
    function test_closingTheCounterLineGroupDropsItsEdits() {
        var tab = makeLineTab()
        editLine(tab, true)
        compare(zoneScene.counterLineLabel("Entrance"), "Entrance 2")
        settle(tab.counterLineExpandButton)
        mouseClick(tab.counterLineExpandButton)
        compare(tab.counterLineRows.count, 0)
        compare(zoneScene.counterLineLabel("Entrance"), "Entrance")
        verify(!tab.anyCounterLineEdited)
        verify(!tab.applyButton.enabled)
        // Opened again, the row shows the server's line, and the typed name
        // is free for another line.
        mouseClick(tab.counterLineExpandButton)
        compare(tab.counterLineRows.count, 2)
        var row = lineRow(tab, "Entrance")
        compare(row.counterLineName, "Entrance")
        verify(!row.counterLineEdited)
        compare(row.menu.enableChecked, true)
        compare(commandsOf(tab), [])
        verify(!CounterLineContext.checkCounterLineNameExist("Exit", "Entrance 2"))
        CounterLineContext.clearLineEntities()
    }

    // After the tab's own APPLY ALL the server's answer shows: the renamed
    // line under its new name, with nothing to tell.
    function test_ownCounterLineApplyShowsTheServersLines() {
        var tab = makeLineTab()
        editLine(tab, false)
        mouseClick(tab.applyButton)
        var params = lineOf("Entrance", true, 0)
        params["newName"] = "Entrance 2"
        pushLine("EditCounterLine", params)
        var row = lineRow(tab, "Entrance 2")
        verify(row)
        verify(!row.counterLineEdited)
        compare(tab.counterLineLostNote, "")
        verify(!tab.applyButton.enabled)
        CounterLineContext.clearLineEntities()
    }
}
