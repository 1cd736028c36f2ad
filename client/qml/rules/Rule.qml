import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0
import "../lib"
import "../lib/QMLUtils.js" as QMLUtils
import "RuleLogic.js" as RuleLogic

// One row of a rule group: the rule's fields, filled from its model row,
// with a bit per field that differs from the model. The tab counts the rows
// that are edited (bits set, name unique and not empty) and applies them.
Rectangle {
    id: row

    property var tab
    // The group's model row (ruleName, trackType, ruleType, entry_url,
    // exit_url, enabled, trackStart, trackStop, sourceType, zone_uuid, order,
    // scheduleEnabled, intervalStart, intervalEnd, scheduleDays).
    property var rule
    property int rowIndex: -1
    property bool allowed: false
    property bool selectable: false
    property bool selected: false
    property alias counterLineContext: fields.counterLineContext
    property alias fields: fields
    property alias expanded: expand.checked
    property alias nameText: nameField.text
    property alias ruleEnabled: enableSwitch.checked

    readonly property bool modelOnCounterLine: rule.sourceType === RuleLogic.SOURCE_COUNTER_LINE
    readonly property bool nameUnique: nameField.text === rule.ruleName || tab.isUniqueName(nameField.text)
    readonly property int editBits: computeEditBits()
    readonly property bool edited: editBits !== 0 && nameUnique && nameField.text !== ""
    // What the server changed of the rule under the pending edits; it goes
    // with them.
    property string serverNote: ""
    // The controls as APPLY ALL last took them: a refill does not bring back
    // edits that went to the server.
    property string appliedState: ""
    // The zone or counter line the operator chose, also in edits taken up
    // again: lists that come later select it instead of the rule's.
    property string draftZone: ""
    property string draftLine: ""

    signal selectRequested()
    signal deleteRequested()

    color: selected ? Theme.headerBackgroundColor : Theme.lightBackgroundColor
    // Within the tab's page (its column stands 10 in from either side), so
    // that the switch and "Delete Rule" stay in the side panel.
    width: tab ? Math.min(340, tab.width - 20) : 340
    height: content.height + 8

    function computeEditBits() {
        var bits = 0
        var f = fields
        var ptz = f.kindIndex === RuleLogic.PTZ_CAMERA
        bits = RuleLogic.withBit(bits, 0, nameField.text !== rule.ruleName)
        bits = RuleLogic.withBit(bits, 1, f.kindIndex !== rule.ruleType)
        bits = RuleLogic.withBit(bits, 2, f.trackTypeIndex !== RuleLogic.trackTypeIndex(rule.trackType))
        bits = RuleLogic.withBit(bits, 3, ptz && f.startIndex !== RuleLogic.startIndex(rule.trackStart))
        bits = RuleLogic.withBit(bits, 4, ptz && f.stopIndex !== RuleLogic.stopIndex(rule.trackStop))
        // Before the counter lines arrive the choice is not loaded yet. A
        // line the lists no longer hold (renamed or removed) shows as no
        // choice: the row is edited only once the operator picks one, and
        // an untouched rule is not sent with its line emptied.
        var lineShown = f.counterLineNames.indexOf(rule.zone_uuid) >= 0 ? rule.zone_uuid : ""
        bits = RuleLogic.withBit(bits, 5, f.lineSource ? f.counterLineNames.length > 0 && f.counterLineName !== lineShown
                                                          : f.zoneIndex !== RuleLogic.zoneIndexOf(f.zoneList, rule.zone_uuid))
        bits = RuleLogic.withBit(bits, 6, enableSwitch.checked !== rule.enabled)
        bits = RuleLogic.withBit(bits, 7, f.entryText !== rule.entry_url)
        bits = RuleLogic.withBit(bits, 8, f.exitText !== rule.exit_url)
        bits = RuleLogic.withBit(bits, 9, f.scheduleOn !== rule.scheduleEnabled)
        bits = RuleLogic.withBit(bits, 10, f.scheduleOn && f.startMinutes !== rule.intervalStart)
        bits = RuleLogic.withBit(bits, 11, f.scheduleOn && f.stopMinutes !== rule.intervalEnd)
        bits = RuleLogic.withBit(bits, 12, f.scheduleDays !== rule.scheduleDays)
        bits = RuleLogic.withBit(bits, 13, f.sourceType !== (modelOnCounterLine ? RuleLogic.SOURCE_COUNTER_LINE
                                                                              : RuleLogic.SOURCE_ZONE))
        return bits
    }

    // editRule's arguments as the row's controls stand.
    function applyArguments() {
        return RuleLogic.editRuleArguments(fields.kindIndex, rule.order, nameField.text,
                                           fields.commandFields(), enableSwitch.checked,
                                           fields.schedule())
    }

    // The operator's choice while the list has it, else the rule's.
    function selectModelZone() {
        var chosen = draftZone !== "" ? RuleLogic.zoneIndexOf(fields.zoneList, draftZone) : -1
        fields.zoneIndex = chosen >= 0 ? chosen : RuleLogic.zoneIndexOf(fields.zoneList, rule.zone_uuid)
    }

    function selectModelLine() {
        fields.selectCounterLine(draftLine !== "" && fields.counterLineNames.indexOf(draftLine) >= 0
                                 ? draftLine : rule.zone_uuid)
    }

    function controlsState() {
        return JSON.stringify(applyArguments())
    }

    function markApplied() {
        appliedState = controlsState()
    }

    // Edits that a refill of the list is to keep: made and not sent as
    // they stand.
    function hasPendingEdits() {
        return editBits !== 0 && controlsState() !== appliedState
    }

    // The pending edits, for the row that a refill of the list builds for
    // the same rule (resume), with the server's values they were made over.
    function draft() {
        var f = fields
        return { bits: editBits, expanded: expanded, name: nameField.text, enabled: enableSwitch.checked,
                 kind: f.kindIndex, trackType: f.trackTypeIndex, sourceIndex: f.sourceIndex,
                 start: f.startIndex, stop: f.stopIndex,
                 zone: f.zoneIndex >= 0 && f.zoneIndex < f.zoneList.length ? String(f.zoneList[f.zoneIndex].uuid) : "",
                 line: f.counterLineName, entry: f.entryText, exit: f.exitText, scheduleOn: f.scheduleOn,
                 startMinutes: f.startMinutes, stopMinutes: f.stopMinutes, days: f.scheduleDays,
                 base: RuleLogic.copyRow(rule), note: serverNote }
    }

    // Takes up a draft's edited fields over the model's values, which are
    // the server's as the list has them now; a server's change under the
    // edits is told in the row.
    function resume(d) {
        var f = fields
        var has = function(bit) { return (d.bits & (1 << bit)) !== 0 }
        // The kind and source first: they decide which fields count.
        if (has(1))
            f.kindIndex = d.kind
        if (has(13))
            f.sourceIndex = d.sourceIndex
        if (has(2))
            f.trackTypeIndex = d.trackType
        if (has(3))
            f.startIndex = d.start
        if (has(4))
            f.stopIndex = d.stop
        if (has(6))
            enableSwitch.checked = d.enabled
        if (has(7))
            f.entryText = d.entry
        if (has(8))
            f.exitText = d.exit
        if (has(9))
            f.scheduleOn = d.scheduleOn
        if (has(10) || has(11))
            f.setTimes(has(10) ? d.startMinutes : f.startMinutes, has(11) ? d.stopMinutes : f.stopMinutes)
        if (has(12))
            f.scheduleDays = d.days
        if (has(5) && f.lineSource) {
            draftLine = d.line
            selectModelLine()
        } else if (has(5)) {
            draftZone = d.zone
            selectModelZone()
        }
        if (has(0)) {
            nameField.text = d.name
            nameField.cursorPosition = 0
        }
        if (allowed)
            expanded = d.expanded
        // The lines come only when asked for; a row made on a zone rule
        // does not ask.
        if (f.lineSource && f.counterLineNames.length === 0 && !modelOnCounterLine && f.counterLineContext)
            f.counterLineContext.getCounterLines()
        if (editBits === 0)
            return
        var changes = RuleLogic.serverChanges(d.base, rule)
        serverNote = QMLUtils.serverChangeNote(changes, qsTr(". Your edits stay until APPLY ALL sends them."), d.note)
    }

    function load() {
        nameField.text = rule.ruleName
        // A name longer than the field shows its beginning.
        nameField.cursorPosition = 0
        enableSwitch.checked = rule.enabled
        fields.kindIndex = rule.ruleType
        fields.trackTypeIndex = RuleLogic.trackTypeIndex(rule.trackType)
        fields.sourceIndex = modelOnCounterLine ? 1 : 0
        fields.startIndex = RuleLogic.startIndex(rule.trackStart)
        fields.stopIndex = RuleLogic.stopIndex(rule.trackStop)
        fields.entryText = rule.entry_url
        fields.exitText = rule.exit_url
        fields.scheduleOn = rule.scheduleEnabled
        fields.scheduleDays = rule.scheduleDays
        fields.setTimes(rule.intervalStart, rule.intervalEnd)
        selectModelZone()
        if (modelOnCounterLine)
            fields.selectCounterLine(rule.zone_uuid)
    }

    property int generation: -1

    Component.onCompleted: {
        generation = tab.fillGeneration
        load()
        if (modelOnCounterLine && fields.counterLineContext)
            fields.counterLineContext.getCounterLines()
    }
    // A row that goes while edited is no longer counted (the counter of a
    // new fill starts from 0 anyway).
    Component.onDestruction: if (edited && generation === tab.fillGeneration) tab.rowEdited(false)
    onEditedChanged: if (generation === tab.fillGeneration) tab.rowEdited(edited)
    onEditBitsChanged: if (editBits === 0) serverNote = ""
    // The tab drops the selection itself.
    onAllowedChanged: if (!allowed) expanded = false

    Connections {
        target: fields
        function onZonesRefilled() { row.selectModelZone() }
        function onZoneChosen() {
            row.draftZone = fields.zoneIndex >= 0 && fields.zoneIndex < fields.zoneList.length
                ? String(fields.zoneList[fields.zoneIndex].uuid) : ""
        }
        function onLineChosen() { row.draftLine = fields.counterLineName }
        function onLinesRefilled() { row.selectModelLine() }
        // Back to the model's window, which the bits compare again once the
        // schedule is on.
        function onScheduleOnChanged() {
            if (!fields.scheduleOn)
                fields.setTimes(rule.intervalStart, rule.intervalEnd)
        }
    }

    Column {
        id: content
        x: 4
        y: 4
        width: row.width - 2 * x
        spacing: 6

        Row {
            spacing: 6
            OpenCloseButton {
                id: expand
                objectName: "expandButton"
                width: 20
                height: 20
                enabled: row.allowed
                checked: false
                tooltip: checked ? qsTr("Collapse Rule") : qsTr("Expand Rule")
            }
            Item {
                width: Math.max(60, row.width - content.x * 2 - expand.width - enableSwitch.width
                                    - deleteButton.width - 3 * 6)
                height: 28
                TextField {
                    id: nameField
                    objectName: "ruleName"
                    anchors.fill: parent
                    visible: row.expanded
                    readOnly: !row.expanded
                    selectByMouse: true
                }
                // A collapsed row names its rule whole or elided in the middle,
                // so that names that share a beginning stay apart; the whole
                // name shows on hover.
                Text {
                    id: nameTitle
                    objectName: "ruleTitle"
                    anchors.fill: parent
                    visible: !row.expanded
                    verticalAlignment: Text.AlignVCenter
                    leftPadding: 4
                    elide: Text.ElideMiddle
                    text: nameField.text
                    textFormat: Text.PlainText
                    font: Theme.textFont
                    color: Theme.textEditColor
                }
                MouseArea {
                    // A click on a collapsed row's title selects it.
                    id: titleArea
                    objectName: "titleArea"
                    anchors.fill: parent
                    enabled: !row.expanded
                    hoverEnabled: true
                    onClicked: if (row.selectable && row.allowed) row.selectRequested()
                    ToolTip.visible: containsMouse && nameTitle.truncated
                    ToolTip.text: nameField.text
                }
            }
            // Only its indicator: the name takes the room the style's padding
            // would leave empty.
            Switch {
                id: enableSwitch
                objectName: "enableSwitch"
                padding: 0
                spacing: 0
                implicitWidth: implicitIndicatorWidth
                enabled: row.allowed
                ToolTip.visible: hovered
                ToolTip.text: checked ? qsTr("Disable") : qsTr("Enable")
            }
            QButton {
                id: deleteButton
                objectName: "deleteButton"
                text: qsTr("Delete Rule")
                enabled: row.allowed
                onClicked: row.deleteRequested()
            }
        }

        Text {
            objectName: "ruleServerNote"
            x: 24
            width: content.width - x
            visible: row.serverNote !== ""
            text: row.serverNote
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.errorTextColor
            font: Theme.smallFont
        }

        RuleForm {
            id: fields
            width: content.width
            visible: row.expanded
            acceptLines: lineSource
        }
    }

    DuplicateNamePopup {
        objectName: "duplicatePopup"
        x: 30
        y: 34
        visible: row.expanded && !row.nameUnique
        name: nameField.text
    }
}
