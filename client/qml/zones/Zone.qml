import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "../lib/QMLUtils.js" as QMLUtils
import "../view"

// One row of a zone group: title line (expand, name, edit, menu) and, while
// its details show, the height band and, for exclusion zones, the lidars the
// zone applies to. Edits are previewed in the 3-D view and kept as bits in
// `editBits` until the tab's APPLY ALL sends them.
//
// This file shares its name with the singleton `Zone`: screens create it
// through a qualified import of this folder, and `Zone.` below reaches the
// singleton.
Item {
    id: root

    readonly property int kBitName: 0
    readonly property int kBitMax: 1
    readonly property int kBitMin: 2
    readonly property int kBitEnabled: 3
    readonly property int kBitSensors: 4

    // From the group's model.
    property string uuid: ""
    property string modelName: ""
    property bool modelEnabled: false
    property string modelMinZ: "0.00"
    property string modelMaxZ: "4.00"
    property var modelSensors: []
    property bool modelEdited: false

    property int zoneType: Zone.EXCLUSION
    property int indexOfThisDelegate: -1
    property bool existingListItemsVisible: false
    property int addedIdx: -1
    property bool uniqueZoneName: true
    property int editBits: 0
    // What the server changed of the zone under the pending edits; it goes
    // with them.
    property string serverNote: ""
    // The 3-D view shows the pending edits only in configuration mode; out
    // of it the view shows the zone as the server holds it, and the edits
    // wait in the row.
    property bool editsPreviewed: true

    readonly property alias name: nameField.text
    readonly property alias minZ: minMax.minZ
    readonly property alias maxZ: minMax.maxZ
    readonly property alias zoneEnabled: menu.enableChecked
    readonly property var exclusionSensors: sensorCombo.selected_items_list
    readonly property bool zoneShown: menu.viewChecked
    readonly property bool zoneEdited: zoneShown && (modelEdited
        || (editBits !== 0 && minZ <= maxZ && uniqueZoneName && name !== ""))

    readonly property var view: mainForm.rootVisualizer
    readonly property var sceneRoot: view ? view.rootQt3DEntity : null
    readonly property bool isAddedRow: addedIdx === indexOfThisDelegate && view.zoneType === zoneType
    property bool detailsShown: existingListItemsVisible || isAddedRow
    readonly property bool inputAllowed: !mainForm.counterLineStartDrawing
        && (!(sceneRoot && sceneRoot.zoneOpenMode) || isAddedRow)
        && serverContext.isCapturing
        && (Zone.currentEdit === "" || Zone.currentEdit === uuid)

    readonly property string kindText: zoneType === Zone.EVENT ? qsTr("Event")
                                       : zoneType === Zone.INCLUSION ? qsTr("Inclusion")
                                                                     : qsTr("Exclusion")
    readonly property string duplicateNameText: "<p>An <b>" + kindText + "</b> by the name \""
        + QMLUtils.escapeRichText(name) + "\" already exists. Enter a <b>different</b> name.</p>"
    readonly property string rangeText: "<p><b>Min/Max Z</b> value is not within an <br/>appropriate"
        + " range. Enter a <br/> <b>different</b> value.</p>"

    property alias nameField: nameField
    property alias minMax: minMax
    property alias menu: menu
    property alias sensorCombo: sensorCombo
    property alias duplicatePopup: duplicatePopup
    property alias rangePopup: rangePopup
    property alias expandButton: expandButton

    // Loading the model's values is no edit.
    property bool loading: true

    signal deleteRequested(string uuid)

    function watchEdit(changed, bit) {
        var mask = 1 << bit
        editBits = changed ? (editBits | mask) : (editBits & ~mask)
        return changed
    }

    function sameSensors(a, b) {
        if (a.length !== b.length)
            return false
        for (var i = 0; i < a.length; ++i) {
            if (b.indexOf(a[i]) < 0)
                return false
        }
        return true
    }

    function preview(map) {
        if (editsPreviewed)
            Zone.previewZoneEdited(zoneType, uuid, map)
    }

    function serverValues() {
        var map = { "name": modelName, "zMin": parseFloat(modelMinZ), "zMax": parseFloat(modelMaxZ),
                    "enabled": modelEnabled }
        if (zoneType === Zone.EXCLUSION)
            map["associatedSensors"] = modelSensors ? modelSensors : []
        return map
    }

    // All pending edits at once, over what the view shows: the server's
    // values, or a preview of them.
    function previewEdits() {
        var map = {}
        if (editBits & (1 << kBitName)) {
            uniqueZoneName = name === modelName || Zone.isUniqueNameFor(uuid, name)
            if (uniqueZoneName)
                map["name"] = name
        }
        if ((editBits & ((1 << kBitMin) | (1 << kBitMax))) && minZ < maxZ) {
            map["zMin"] = minZ
            map["zMax"] = maxZ
        }
        if (editBits & (1 << kBitEnabled))
            map["enabled"] = zoneEnabled
        if (zoneType === Zone.EXCLUSION && (editBits & (1 << kBitSensors)))
            map["associatedSensors"] = exclusionSensors
        preview(map)
    }

    function lidarNames() {
        var names = []
        var sensors = sceneRoot ? sceneRoot.sensorIdData : []
        for (var i = 0; i < sensors.length; ++i) {
            if (sensors[i]["sensor_type"] === "Lidar")
                names.push(sensors[i]["name"])
        }
        return names
    }

    // Every lidar ticked (and "All Sensors" shown) when the zone names none.
    function fillSensors(selected) {
        sensorModel.clear()
        var names = lidarNames()
        for (var i = 0; i < names.length; ++i)
            sensorModel.append({ name: names[i], selected: false })
        if (!selected || selected.length === 0) {
            sensorCombo.updateAllItems(true)
            sensorCombo.updateComboText()
        } else {
            sensorCombo.selectItems(selected)
        }
    }

    function loadFromModel() {
        loading = true
        nameField.text = modelName
        minMax.minSpin.setRealValue(parseFloat(modelMinZ))
        minMax.maxSpin.setRealValue(parseFloat(modelMaxZ))
        menu.enableChecked = modelEnabled
        uniqueZoneName = true
        if (zoneType === Zone.EXCLUSION)
            fillSensors(modelSensors)
        loading = false
    }

    // Collapsing drops the row's pending edits, in the row and in the view.
    function restore() {
        if (editBits === 0)
            return
        loadFromModel()
        preview(serverValues())
        editBits = 0
    }

    function onNameEdited(text) {
        watchEdit(text !== modelName, kBitName)
        uniqueZoneName = text === modelName || Zone.isUniqueNameFor(uuid, text)
        if (uniqueZoneName)
            preview({ "name": text })
    }

    function onMinZEdited() {
        var changed = watchEdit(minZ.toFixed(2) !== modelMinZ, kBitMin)
        if (changed && minZ < maxZ)
            preview({ "zMin": minZ })
    }

    function onMaxZEdited() {
        var changed = watchEdit(maxZ.toFixed(2) !== modelMaxZ, kBitMax)
        if (changed && minZ < maxZ)
            preview({ "zMax": maxZ })
    }

    function onSensorsEdited() {
        var selection = sensorCombo.selected_items_list
        var model = modelSensors ? modelSensors : []
        var all = sensorCombo.allSelected
        watchEdit(all ? model.length !== 0 : !sameSensors(selection, model), kBitSensors)
        preview({ "associatedSensors": selection })
    }

    function onShowZoneChanged(show) {
        if (sceneRoot)
            sceneRoot.setZoneHidden(uuid, !show)
        if (show && !view.orthoProjection)
            view.refreshZoneRequired = true
        if (editBits !== 0)
            preview({})
    }

    function onEnabledEdited(state) {
        watchEdit(state !== modelEnabled, kBitEnabled)
        preview({ "enabled": state })
    }

    function selectSensors(all, names) {
        for (var i = 0; i < sensorModel.count; ++i)
            sensorModel.setProperty(i, "selected", all || names.indexOf(sensorModel.get(i).name) >= 0)
        sensorCombo.allSelected = all
        sensorCombo.updateComboText()
    }

    // The pending edits, for the row that a refill of the list builds for
    // the same zone (resume), with the server's values they were made over.
    function draft() {
        return {
            bits: editBits, name: name, minZ: minZ, maxZ: maxZ, enabled: zoneEnabled,
            allSensors: sensorCombo.allSelected, sensors: exclusionSensors.slice(), shown: zoneShown,
            note: serverNote,
            base: { name: modelName, minZ: modelMinZ, maxZ: modelMaxZ, enabled: modelEnabled,
                    sensors: modelSensors ? modelSensors.slice() : [] }
        }
    }

    // Takes up the edits of a draft over the model's values, which are the
    // server's as the list has them now: each edited item comes back as the
    // operator left it and is marked against the server's value as an edit
    // is. A server's change under the edits is told in the row; the edits
    // stay until they are applied, or the row is collapsed, which takes the
    // server's values.
    function resume(d) {
        var changes = []
        var sensors = modelSensors ? modelSensors : []
        if (d.base.name !== modelName)
            changes.push(qsTr("name \"") + modelName + "\"")
        if (d.base.minZ !== modelMinZ)
            changes.push(qsTr("min Z ") + modelMinZ)
        if (d.base.maxZ !== modelMaxZ)
            changes.push(qsTr("max Z ") + modelMaxZ)
        if (d.base.enabled !== modelEnabled)
            changes.push(modelEnabled ? qsTr("enabled") : qsTr("disabled"))
        if (zoneType === Zone.EXCLUSION && !sameSensors(d.base.sensors, sensors))
            changes.push(qsTr("sensors ") + (sensors.length > 0 ? sensors.join(", ") : qsTr("all")))
        detailsShown = true
        menu.viewChecked = d.shown
        if (d.bits & (1 << kBitName)) {
            nameField.text = d.name
            onNameEdited(d.name)
        }
        if (d.bits & (1 << kBitMin))
            minMax.minSpin.setRealValue(d.minZ)
        if (d.bits & (1 << kBitMax))
            minMax.maxSpin.setRealValue(d.maxZ)
        if (d.bits & (1 << kBitEnabled)) {
            menu.enableChecked = d.enabled
            onEnabledEdited(d.enabled)
        }
        if (zoneType === Zone.EXCLUSION && (d.bits & (1 << kBitSensors))) {
            selectSensors(d.allSensors, d.sensors)
            onSensorsEdited()
        }
        // The heights as one: the first set alone may have been above the
        // other's old value.
        if ((editBits & ((1 << kBitMin) | (1 << kBitMax))) && minZ < maxZ)
            preview({ "zMin": minZ, "zMax": maxZ })
        if (editBits === 0)
            return
        serverNote = QMLUtils.serverChangeNote(changes, qsTr(". Your edits stay: APPLY ALL sends them; collapse the zone to take the server's values."), d.note)
    }

    function leaveZoneEdit() {
        if (sceneRoot)
            sceneRoot.cancelTavrixZoneEdit()
        view.zoneEdit = false
        Zone.currentEdit = ""
    }

    width: parent ? parent.width : 280
    height: titleLine.height + (detailsShown ? details.height : 0)
    clip: true

    Component.onCompleted: {
        loadFromModel()
        menu.viewChecked = !(sceneRoot && sceneRoot.isZoneHidden(uuid))
    }

    // Out of configuration mode the view takes the server's values again;
    // back in it the edits are shown again and block the other rows as
    // before.
    onEditsPreviewedChanged: {
        if (editBits === 0)
            return
        if (editsPreviewed) {
            previewEdits()
            Zone.currentEdit = uuid
        } else {
            Zone.previewZoneEdited(zoneType, uuid, serverValues())
        }
    }
    onEditBitsChanged: {
        Zone.currentEdit = editBits !== 0 ? uuid : ""
        if (editBits === 0)
            serverNote = ""
    }
    // A row rebuilt by a refill (also after APPLY ALL) or dropped with its
    // collapsed group takes its edits along: it must not go on blocking the
    // other rows.
    Component.onDestruction: {
        if (editBits !== 0 && Zone.currentEdit === uuid)
            Zone.currentEdit = ""
    }

    Connections {
        target: root.sceneRoot
        ignoreUnknownSignals: true

        function onSensorIdDataChanged() {
            if (root.zoneType === Zone.EXCLUSION)
                root.fillSensors(root.exclusionSensors)
        }
    }

    Connections {
        target: serverContext
        ignoreUnknownSignals: true

        function onRecordStarted(msg) {
            root.detailsShown = false
        }

        function onRecordingStatusUpdate(on) {
            if (on)
                root.detailsShown = false
        }

        function onPlaybackCompleted(msg) {
            if (!root.inputAllowed)
                root.leaveZoneEdit()
        }

        function onSwitchedToMonitorMode(switched, msg) {
            if (root.sceneRoot && root.sceneRoot.zoneOpenMode) {
                root.sceneRoot.cancelTavrixZoneEdit()
                root.view.zoneEdit = false
            }
            Zone.currentEdit = ""
        }
    }

    Rectangle {
        id: titleLine
        width: parent.width
        height: 36
        color: Theme.lightBackgroundColor

        OpenCloseButton {
            id: expandButton
            objectName: "zoneExpandButton"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            checked: root.detailsShown
            tooltip: checked ? qsTr("Collapse Zone") : qsTr("Expand Zone")
            onClicked: {
                var show = checked
                if (!show)
                    root.restore()
                root.detailsShown = show
                checked = Qt.binding(function() { return root.detailsShown })
                // Opened, the details come into view.
                if (show)
                    reveal.reveal(root)
            }
        }

        TextField {
            id: nameField
            objectName: "zoneNameField"
            anchors.left: expandButton.right
            anchors.leftMargin: 6
            anchors.right: editButton.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            height: 26
            enabled: root.detailsShown
            selectByMouse: true
            font: Theme.textFont
            color: enabled ? Theme.textEditingColor : Theme.textEditColor
            background: Rectangle {
                color: nameField.enabled ? Theme.textEditBackgroundColor : "transparent"
                radius: 3
            }
            onTextEdited: root.onNameEdited(text)
            onEditingFinished: focus = false
        }

        ImageButton {
            id: editButton
            objectName: "zoneEditButton"
            anchors.right: menuButton.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            regularSrc: "qrc:/gui/images/edit.svg"
            hoverSrc: "qrc:/gui/images/editActive.svg"
            activeSrc: "qrc:/gui/images/editActive.svg"
            tooltip: qsTr("Edit Zone")
            onClicked: {
                if (root.sceneRoot)
                    root.sceneRoot.selectTavrixZoneByName(nameField.text)
            }
        }

        ImageButton {
            id: menuButton
            objectName: "zoneMenuButton"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            regularSrc: "qrc:/gui/images/zones/icon-menuExpand.svg"
            hoverSrc: regularSrc
            activeSrc: regularSrc
            tooltip: qsTr("Show Menu")
            onClicked: menu.opened ? menu.close() : menu.open()
        }

        ZoneItemMenuPopup {
            id: menu
            objectName: "zoneMenu"
            x: parent.width - width - 4
            y: parent.height
            onShowZone: root.onShowZoneChanged(show)
            onZoneEnabled: root.onEnabledEdited(enabled)
            onZoneDeleted: {
                Zone.currentEdit = ""
                root.deleteRequested(root.uuid)
            }
        }
    }

    Column {
        id: details
        anchors.top: titleLine.bottom
        width: parent.width
        visible: root.detailsShown
        topPadding: 8
        bottomPadding: 8
        leftPadding: 28
        spacing: 8

        Text {
            id: serverChangeNote
            objectName: "serverChangeNote"
            width: details.width - details.leftPadding - 8
            visible: root.serverNote !== ""
            text: root.serverNote
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.errorTextColor
            font: Theme.smallFont
        }

        // The notes stand under what they speak of and push the fields below
        // them down, so that no note covers a field.
        Item {
            objectName: "duplicateNameRoom"
            width: 1
            height: duplicatePopup.visible ? duplicatePopup.height - parent.spacing : 0
            visible: height > 0
        }

        MinMaxZ {
            id: minMax
            onMinZChanged: {
                if (!root.loading)
                    root.onMinZEdited()
            }
            onMaxZChanged: {
                if (!root.loading)
                    root.onMaxZEdited()
            }
        }

        Item {
            objectName: "rangeRoom"
            width: 1
            height: rangePopup.visible ? rangePopup.height - parent.spacing : 0
            visible: height > 0
        }

        Text {
            visible: root.zoneType === Zone.EXCLUSION
            text: qsTr("Associated Sensors")
            color: Theme.headerTextColor
            font: Theme.textFont
        }

        QMultiSelectComboBox {
            id: sensorCombo
            objectName: "sensorCombo"
            visible: root.zoneType === Zone.EXCLUSION
            width: 220
            comboModel: ListModel { id: sensorModel }
            onSelectedItemsChanged: {
                if (!root.loading)
                    root.onSensorsEdited()
            }
        }
    }

    Popup {
        id: duplicatePopup
        objectName: "duplicateNamePopup"
        x: 20
        y: titleLine.height
        width: 240
        height: 70
        // A popup is drawn above every page, whatever its parent shows: it
        // goes with the row's page (another configuration tab chosen).
        visible: !root.uniqueZoneName && root.detailsShown && root.visible
        closePolicy: Popup.NoAutoClose
        background: Image { source: "qrc:/gui/images/zones/zone-editing-duplicate-zone-name-error.svg" }
        contentItem: Text {
            objectName: "duplicateNameText"
            text: root.duplicateNameText
            textFormat: Text.RichText
            wrapMode: Text.WordWrap
            leftPadding: 36
            color: Theme.textEditColor
            font: Theme.smallFont
        }
    }

    Popup {
        id: rangePopup
        objectName: "rangePopup"
        x: 20
        y: details.y + minMax.y + minMax.height
        width: 240
        height: 70
        visible: root.minZ > root.maxZ && root.detailsShown && root.visible
        closePolicy: Popup.NoAutoClose
        background: Image { source: "qrc:/gui/images/zones/zone-editing-minZ-maxZ-error.svg" }
        contentItem: Text {
            objectName: "rangeText"
            text: root.rangeText
            textFormat: Text.RichText
            wrapMode: Text.WordWrap
            leftPadding: 36
            color: Theme.textEditColor
            font: Theme.smallFont
        }
    }

    ItemInputControl {
        allow: root.inputAllowed
    }

    RevealInView { id: reveal }
}
