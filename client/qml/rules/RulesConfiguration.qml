import QtQuick 2.15
import QtQuick.Controls 2.15
import "../zones"
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "RuleLogic.js" as RuleLogic

// The "Rules" tab of the configuration panel: a new rule, the server's PTZ
// time switching and object stitching parameters, the four rule groups and
// "APPLY ALL". Rules live on the server: the groups show its last rule list.
Item {
    id: root

    property var counterLineContext: CounterLineContext

    // The server reports rules enabled; with capturing, rules are allowed.
    property bool rulesEnabled: false
    readonly property bool rulesAllowed: rulesEnabled && serverContext.isCapturing
    readonly property bool recordRulesAllowed: rulesAllowed && !mainForm.isRecording
    // The names of all rules of the last list, as keys.
    property var rulesNameMap: ({})
    // The last list as the server sent it: [rules, entry URLs, exit URLs].
    property var lastList: null
    property int editCounter: 0
    // Counts the fills: a row of an earlier fill that goes later is no
    // longer counted.
    property int fillGeneration: 0
    property int selectedPtzIndex: -1

    // The global settings as last read from the server; the edit bits
    // compare the controls with them.
    property bool serverTimeSwitching: false
    property int serverTrackCount: RuleLogic.TRACK_COUNT_MIN
    property int serverFollowTime: RuleLogic.FOLLOW_TIME_MIN
    property real serverDistance: RuleLogic.DISTANCE_PLACEHOLDER
    property int serverDeadTime: RuleLogic.DEAD_TIME_PLACEHOLDER
    property bool serverAddDead: false
    property int serverClassIndex: 0
    // The stitching values shown came from the server since rules were last
    // enabled; until then they are placeholders, which must not overwrite the
    // server's values.
    property bool stitchingFromServer: false

    readonly property real distanceValue: distanceBox.value / 10
    readonly property int globalEditBits: {
        var bits = 0
        bits = RuleLogic.withBit(bits, 0, timeSwitch.checked !== serverTimeSwitching)
        bits = RuleLogic.withBit(bits, 1, trackCountBox.value !== serverTrackCount)
        bits = RuleLogic.withBit(bits, 2, followTimeBox.value !== serverFollowTime)
        bits = RuleLogic.withBit(bits, 3, Math.round(distanceValue * 10) !== Math.round(serverDistance * 10))
        bits = RuleLogic.withBit(bits, 4, deadTimeBox.value !== serverDeadTime)
        bits = RuleLogic.withBit(bits, 5, addDeadTrue.selected !== serverAddDead)
        bits = RuleLogic.withBit(bits, 6, classBox.currentIndex !== serverClassIndex)
        return bits
    }
    readonly property bool globalInputValid: RuleLogic.timingInputValid(trackCountBox.contentItem.text,
                                                                        followTimeBox.contentItem.text)
    readonly property bool canApply: editCounter > 0 || (globalEditBits !== 0 && globalInputValid)

    property alias newRule: newRuleForm
    property alias ptzModel: ptzModel
    property alias networkModel: networkModel
    property alias recordModel: recordModel
    property alias stitchingModel: stitchingModel

    ListModel { id: ptzModel }
    ListModel { id: networkModel }
    ListModel { id: recordModel }
    ListModel { id: stitchingModel }

    // --- names and counts, asked by the form and the rows ---

    function isUniqueName(name) {
        return RuleLogic.isUniqueName(name, rulesNameMap)
    }

    function defaultName(kind) {
        return RuleLogic.defaultName(kind, rulesNameMap)
    }

    function modelOf(kind) {
        return [recordModel, ptzModel, networkModel, stitchingModel][kind]
    }

    function groupOf(kind) {
        return [recordGroup, ptzGroup, networkGroup, stitchingGroup][kind]
    }

    function repeaterOf(kind) {
        return groupOf(kind).rows
    }

    function groupCount(kind) {
        return modelOf(kind).count
    }

    function rowEdited(edited) {
        editCounter = Math.max(0, editCounter + (edited ? 1 : -1))
    }

    // --- the groups ---

    // The groups go, the notes of edits not sent with them.
    function clearGroups() {
        for (var kind = 0; kind < 4; ++kind)
            groupOf(kind).lostNote = ""
        clearRows()
    }

    function clearRows() {
        ++fillGeneration
        selectedPtzIndex = -1
        recordModel.clear()
        ptzModel.clear()
        networkModel.clear()
        stitchingModel.clear()
        rulesNameMap = {}
        editCounter = 0
        lastList = null
    }

    // The rows' edits not yet applied, by the rule's name on the server.
    function ruleDrafts() {
        var drafts = {}
        for (var kind = 0; kind < 4; ++kind) {
            var rows = repeaterOf(kind)
            for (var i = 0; i < rows.count; ++i) {
                var row = rows.itemAt(i)
                if (row && row.hasPendingEdits())
                    drafts[row.rule.ruleName] = { kind: kind, draft: row.draft() }
            }
        }
        return drafts
    }

    function rowNamed(name) {
        for (var kind = 0; kind < 4; ++kind) {
            var rows = repeaterOf(kind)
            for (var i = 0; i < rows.count; ++i) {
                var row = rows.itemAt(i)
                if (row && row.rule.ruleName === name)
                    return row
            }
        }
        return null
    }

    // Back in the rows rebuilt for their rules; a rule the server no longer
    // lists takes its edits along, and its group tells so.
    function resumeRules(drafts) {
        var lost = [[], [], [], []]
        for (var name in drafts) {
            var row = rowNamed(name)
            if (row) {
                row.resume(drafts[name].draft)
            } else {
                var typed = drafts[name].draft.name
                lost[drafts[name].kind].push("\"" + name + "\""
                                             + (typed !== name ? qsTr(" (renamed \"") + typed + "\")" : ""))
            }
        }
        for (var kind = 0; kind < 4; ++kind) {
            if (lost[kind].length > 0)
                groupOf(kind).lostNote = (lost[kind].length > 1 ? qsTr("The rules ") : qsTr("The rule "))
                    + lost[kind].join(", ") + qsTr(" left the server before your edits were applied; they were not sent.")
        }
    }

    // A refill keeps the operator's edits not yet applied (the tab's own
    // APPLY ALL marks what it sent), unless they are to go.
    function fillGroups(rules, entryUrls, exitUrls, dropEdits) {
        var drafts = dropEdits ? ({}) : ruleDrafts()
        clearRows()
        lastList = [rules, entryUrls, exitUrls]
        var names = {}
        var ptzOrders = []
        for (var i = 0; i < rules.length; ++i) {
            var row = RuleLogic.ruleRow(rules[i], entryUrls[i], exitUrls[i])
            names[String(rules[i]["name"])] = true
            if (row === null)
                continue
            if (row.ruleType === RuleLogic.PTZ_CAMERA) {
                var at = RuleLogic.ptzInsertIndex(ptzOrders, row.order)
                ptzOrders.splice(at, 0, row.order)
                ptzModel.insert(at, row)
            } else {
                modelOf(row.ruleType).append(row)
            }
        }
        rulesNameMap = names
        if (newRuleForm.visible)
            newRuleForm.takeDefaultName()
        editCounter = 0
        resumeRules(drafts)
    }

    function deleteRow(kind, index) {
        var model = modelOf(kind)
        // The rule as the server holds it: the row's name field may show an
        // edited name the server does not know.
        var args = RuleLogic.removeRuleArguments(kind, model.get(index))
        if (kind === RuleLogic.PTZ_CAMERA)
            selectedPtzIndex = -1
        model.remove(index)
        serverContext.removeRule.apply(serverContext, args)
        serverContext.getRules()
    }

    // Swaps the selected PTZ row with its neighbour and has the server swap
    // their orders.
    function movePtz(up) {
        var i = selectedPtzIndex
        var j = up ? i - 1 : i + 1
        if (i < 0 || j < 0 || j >= ptzModel.count)
            return
        var orderI = ptzModel.get(i).order
        var orderJ = ptzModel.get(j).order
        ptzModel.move(i, j, 1)
        ptzModel.setProperty(j, "order", orderJ)
        ptzModel.setProperty(i, "order", orderI)
        selectedPtzIndex = j
        serverContext.editRule.apply(serverContext, RuleLogic.ptzMoveArguments(ptzModel.get(j), orderJ))
        serverContext.editRule.apply(serverContext, RuleLogic.ptzMoveArguments(ptzModel.get(i), orderI))
    }

    // --- "APPLY ALL" ---

    // The global values as the server last sent them: what a tab that may
    // not edit shows.
    function restoreGlobals() {
        timeSwitch.checked = serverTimeSwitching
        trackCountBox.value = serverTrackCount
        followTimeBox.value = serverFollowTime
        distanceBox.value = Math.round(serverDistance * 10)
        deadTimeBox.value = serverDeadTime
        addDeadTrue.selected = serverAddDead
        classBox.currentIndex = serverClassIndex
    }

    function clearGlobalEdits() {
        serverTimeSwitching = timeSwitch.checked
        serverTrackCount = trackCountBox.value
        serverFollowTime = followTimeBox.value
        serverDistance = distanceValue
        serverDeadTime = deadTimeBox.value
        serverAddDead = addDeadTrue.selected
        serverClassIndex = classBox.currentIndex
    }

    function applyAll() {
        var kinds = [RuleLogic.PTZ_CAMERA, RuleLogic.NETWORK_ACTION, RuleLogic.RECORDING, RuleLogic.STITCHING]
        for (var k = 0; k < kinds.length; ++k) {
            var rows = repeaterOf(kinds[k])
            for (var i = 0; i < rows.count; ++i) {
                var row = rows.itemAt(i)
                if (row && row.edited)
                    serverContext.editRule.apply(serverContext, row.applyArguments())
                // Also an edit that could not be sent (a taken name): the
                // refill shows the server's rules.
                if (row && row.editBits !== 0)
                    row.markApplied()
            }
        }
        editCounter = 0
        if (globalEditBits !== 0 && globalInputValid)
            serverContext.editCameraTiming(timeSwitch.checked, Math.round(followTimeBox.value),
                                           Math.round(trackCountBox.value))
        if (stitchingFromServer || (globalEditBits & 0x78) !== 0) {
            serverContext.editObjectStitchingParams(distanceValue, Math.round(deadTimeBox.value),
                                                    addDeadTrue.selected,
                                                    RuleLogic.classificationValue(classBox.currentIndex))
            stitchingFromServer = true
        }
        clearGlobalEdits()
        serverContext.getRules()
        serverContext.getCameraTiming()
    }

    // --- what the server and the zone backend report ---

    function requestRulesState() {
        serverContext.requestRulesEnabledState()
    }

    function onRulesEnabledState(success, on) {
        stitchingFromServer = false
        if (success && on) {
            rulesEnabled = true
            serverContext.getRules()
            serverContext.getCameraTiming()
            serverContext.getObjectStitchingParams()
        } else {
            clearGroups()
            rulesEnabled = false
        }
    }

    function onCaptureStopped(stopped) {
        if (!stopped)
            return
        recordSwitch.checked = false
        clearGroups()
    }

    // The server keeps its rules while live is stopped: the groups show them
    // as it last sent them (edits not applied go, as they cannot be applied
    // now), not allowed (read-only) until live runs again.
    function onLiveStopped(stopped) {
        if (!stopped)
            return
        recordSwitch.checked = false
        if (lastList !== null)
            fillGroups(lastList[0], lastList[1], lastList[2], true)
    }

    function onCameraTiming(text) {
        var timing = RuleLogic.readTiming(text, trackCountBox.value, followTimeBox.value)
        if (timing !== null) {
            timeSwitch.checked = timing.switching
            trackCountBox.value = timing.trackCount
            followTimeBox.value = timing.followTime
        }
        clearGlobalEdits()
    }

    function onStitchingParams(text) {
        var stitching = RuleLogic.readStitching(text)
        if (stitching === null)
            return
        distanceBox.value = Math.round(stitching.distance * 10)
        deadTimeBox.value = stitching.deadTime
        addDeadTrue.selected = stitching.addDead
        classBox.currentIndex = stitching.classIndex
        serverDistance = distanceValue
        serverDeadTime = deadTimeBox.value
        serverAddDead = stitching.addDead
        serverClassIndex = stitching.classIndex
        stitchingFromServer = true
    }

    function logReply(text, line) {
        if (RuleLogic.isOk(RuleLogic.parseReply(text)))
            console.log(line)
    }

    onRulesAllowedChanged: {
        if (!rulesAllowed) {
            newRuleForm.visible = false
            selectedPtzIndex = -1
            restoreGlobals()
        }
    }

    Connections {
        target: serverContext
        ignoreUnknownSignals: true
        function onLiveStarted(started, error) { if (started) root.requestRulesState() }
        function onPlaybackStarted(success, error) { if (success) root.requestRulesState() }
        function onSwitchedToConfigMode(switched, error) {
            if (switched && serverContext.isCapturing)
                root.requestRulesState()
        }
        function onRulesEnabledStateDelivered(success, on) { root.onRulesEnabledState(success, on) }
        function onLiveStopped(stopped, error) { root.onLiveStopped(stopped) }
        // The groups are the rules of the connection before: they go with it.
        function onConnectedToCommands(connected, name, ip, port) { root.clearGroups() }
        // The groups go with the recording they showed: the context also
        // tells every report of the live mode as a stopped playback, and
        // back from one it reads the live site's rules.
        function onPlaybackStopped(success, error) {
            if (serverContext.serverMode === 1)
                root.onCaptureStopped(success)
        }
        function onPlaybackCompleted() { root.clearGroups() }
        function onPlaybackReplayed(success, error) {
            if (success) {
                serverContext.getRules()
                serverContext.getCameraTiming()
            }
        }
        function onGetRulesReplyReceived(rules, entryUrls, exitUrls) { root.fillGroups(rules, entryUrls, exitUrls) }
        function onEditObjectStitchingComplete(ok) { if (ok) serverContext.getObjectStitchingParams() }
        function onCameraTimingReceived(text) { root.onCameraTiming(text) }
        function onObjectStitchingParamReceived(text) { root.onStitchingParams(text) }
        function onAddRuleReplyReceived(text) { root.logReply(text, "AddRule OK") }
        function onEditRuleReplyReceived(text) { root.logReply(text, "EditRule OK") }
        function onRemoveRuleReplyReceived(text) { root.logReply(text, "RemoveRule OK") }
    }

    Connections {
        target: Zone
        function onZoneViolationEnabledChanged(on) {
            recordSwitch.checked = on
            mainForm.eventRecordingEnabled(on)
        }
    }

    // --- pieces of the layout ---

    component SectionTitle: Text {
        color: Theme.mainFontColor
        font.pixelSize: Theme.mediumSize
        height: 24
        verticalAlignment: Text.AlignVCenter
    }

    component Caption: Text {
        color: Theme.regularTextFontColor
        font.pixelSize: Theme.regularSize
        height: 28
        verticalAlignment: Text.AlignVCenter
    }

    // A global setting: its caption takes what its controls leave of the
    // section's width and wraps there, so that both fit the side panel.
    component GlobalSetting: Row {
        property alias caption: settingCaption.text
        default property alias controls: controlRow.data
        width: parent ? parent.width : 0
        spacing: 6
        Caption {
            id: settingCaption
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - controlRow.width - parent.spacing
            height: Math.max(28, implicitHeight)
            wrapMode: Text.WordWrap
        }
        Row {
            id: controlRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
        }
    }

    // The unit after a spin box, of one width for all, so that the spin boxes
    // stand in line.
    component UnitCaption: Caption {
        width: 54
        elide: Text.ElideRight
    }

    // A whole-number spin box with its range as tooltip; typed text must be
    // one of its values.
    component SpinButton: Rectangle {
        property string sign
        property bool pressed: false
        implicitWidth: 22
        implicitHeight: 40
        height: parent ? parent.height : implicitHeight
        color: pressed ? Theme.pressedColor : Theme.textEditBackgroundColor
        border.color: Theme.rectangleBorderColor
        Text {
            anchors.centerIn: parent
            text: parent.sign
            color: parent.enabled ? Theme.textEditingColor : Theme.buttonDisabledTextColor
            font.pixelSize: Theme.largeSize
        }
    }

    // Its buttons are narrower than the style's, so that a value of several
    // digits shows between them in the side panel.
    component RangeSpinBox: SpinBox {
        id: spin
        width: 90
        editable: true
        down.indicator: SpinButton { x: spin.mirrored ? spin.width - width : 0; sign: "\u2212"; pressed: spin.down.pressed }
        up.indicator: SpinButton { x: spin.mirrored ? 0 : spin.width - width; sign: "+"; pressed: spin.up.pressed }
        readonly property string rangeText: "Min Value: " + textFromValue(from, locale)
                                            + "    Max Value: " + textFromValue(to, locale)
        ToolTip.visible: hovered
        ToolTip.text: rangeText
        textFromValue: function(value, locale) { return String(value) }
        valueFromText: function(text, locale) { return parseInt(text, 10) }
    }

    // An information icon whose text opens above it and closes after five
    // seconds unless the pointer rests on it.
    component InfoIcon: Item {
        id: info
        property string text
        property alias popupShown: infoPopup.visible
        // The page the text must stay within.
        property Item page
        width: 18
        height: 18
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.headerBackgroundColor
            Text { anchors.centerIn: parent; text: "i"; color: "white"; font.bold: true }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: { infoPopup.visible = true; closeTimer.restart() }
        }
        Rectangle {
            id: infoPopup
            visible: false
            z: 20
            width: 240
            height: infoText.implicitHeight + 10
            y: -height - 4
            // Leftwards as far as needed to end inside the page.
            onVisibleChanged: {
                if (visible && info.page)
                    x = Math.min(0, info.page.width - 4 - width - info.mapToItem(info.page, 0, 0).x)
            }
            color: Theme.textEditBackgroundColor
            Text {
                id: infoText
                x: 5
                y: 5
                width: parent.width - 10
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: info.text
                color: Theme.textEditingColor
                font.pixelSize: Theme.smallSize
            }
            MouseArea {
                id: infoHover
                anchors.fill: parent
                hoverEnabled: true
                onExited: infoPopup.visible = false
            }
        }
        Timer {
            id: closeTimer
            interval: 5000
            onTriggered: if (!infoHover.containsMouse) infoPopup.visible = false
        }
    }

    // A titled, expandable list of rule rows.
    component RuleGroup: Column {
        id: group
        // Inline components do not see the file's ids: the tab comes in.
        property var tab
        property string title
        property string kindWord
        property int kind
        property ListModel rules
        property bool rowsAllowed
        property bool selectableRows: false
        property alias rows: repeater
        property alias expanded: groupExpand.checked
        // Edits of the group's rows that were not sent because their rules
        // left the server; read (a click), the note goes.
        property string lostNote: ""
        default property alias headerItems: header.data
        spacing: 4
        Row {
            id: header
            spacing: 8
            OpenCloseButton {
                id: groupExpand
                width: 20
                height: 20
                checked: true
                tooltip: (checked ? qsTr("Collapse ") : qsTr("Expand ")) + group.kindWord + qsTr(" Rules")
            }
            SectionTitle { text: group.title }
        }
        Rectangle {
            objectName: "lostEditNote"
            width: group.tab ? Math.min(340, group.tab.width - 20) : 340
            height: lostText.implicitHeight + 8
            visible: group.lostNote !== ""
            color: Theme.lightBackgroundColor
            Text {
                id: lostText
                x: 24
                y: 4
                width: parent.width - x - 8
                text: group.lostNote
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.errorTextColor
                font: Theme.smallFont
            }
            MouseArea {
                anchors.fill: parent
                onClicked: group.lostNote = ""
            }
        }
        Column {
            visible: group.expanded
            spacing: 4
            Repeater {
                id: repeater
                model: group.rules
                Rule {
                    tab: group.tab
                    rule: model
                    rowIndex: index
                    counterLineContext: group.tab.counterLineContext
                    allowed: group.rowsAllowed
                    selectable: group.selectableRows
                    selected: selectable && group.tab.selectedPtzIndex === index
                    onSelectRequested: group.tab.selectedPtzIndex = index
                    onDeleteRequested: group.tab.deleteRow(group.kind, index)
                }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: page.height + 20
        clip: true

        Column {
            id: page
            x: 10
            y: 10
            width: root.width - 20
            spacing: 10

            LiveNeededNote {
                leftPadding: 0
                subject: qsTr("Rules")
            }

            SectionTitle { text: qsTr("Add Rule") }
            QButton {
                objectName: "addButton"
                text: qsTr("ADD")
                enabled: root.rulesAllowed
                onClicked: {
                    newRuleForm.clear()
                    newRuleForm.visible = true
                    newRuleForm.takeDefaultName()
                }
            }
            NewRule {
                id: newRuleForm
                objectName: "newRule"
                width: page.width
                visible: false
                tab: root
                counterLineContext: root.counterLineContext
            }

            SectionTitle { text: qsTr("Rules") }

            Row {
                spacing: 8
                OpenCloseButton {
                    id: globalExpand
                    objectName: "globalExpand"
                    width: 20
                    height: 20
                    checked: true
                    tooltip: checked ? qsTr("Collapse Global Rule") : qsTr("Expand Global Rule")
                }
                SectionTitle { text: qsTr("Global") }
            }

            Column {
                objectName: "globalSection"
                visible: globalExpand.checked
                spacing: 6
                x: 20
                width: page.width - x

                Row {
                    spacing: 8
                    OpenCloseButton {
                        id: timingExpand
                        width: 20
                        height: 20
                        checked: true
                        tooltip: checked ? qsTr("Collapse") : qsTr("Expand")
                    }
                    SectionTitle { text: qsTr("PTZ Time Switching") }
                    Switch {
                        id: timeSwitch
                        objectName: "timeSwitch"
                        enabled: root.rulesAllowed
                        ToolTip.visible: hovered
                        ToolTip.text: checked ? qsTr("Disable  PTZ Time Switching") : qsTr("Enable PTZ Time Switching")
                    }
                }
                Column {
                    visible: timingExpand.checked
                    width: parent.width
                    spacing: 4
                    GlobalSetting {
                        caption: qsTr("Alternate Between Last")
                        RangeSpinBox {
                            id: trackCountBox
                            objectName: "trackCount"
                            enabled: root.rulesAllowed && timeSwitch.checked
                            from: RuleLogic.TRACK_COUNT_MIN
                            to: RuleLogic.TRACK_COUNT_MAX
                            value: RuleLogic.TRACK_COUNT_MIN
                        }
                        UnitCaption { text: qsTr("Tracks") }
                        // In line with the rows that end in an information icon.
                        Item { width: 18; height: 18 }
                    }
                    GlobalSetting {
                        caption: qsTr("Follow Time Per Object")
                        RangeSpinBox {
                            id: followTimeBox
                            objectName: "followTime"
                            enabled: root.rulesAllowed && timeSwitch.checked
                            from: RuleLogic.FOLLOW_TIME_MIN
                            to: RuleLogic.FOLLOW_TIME_MAX
                            value: RuleLogic.FOLLOW_TIME_MIN
                        }
                        UnitCaption { text: qsTr("Seconds") }
                        // In line with the rows that end in an information icon.
                        Item { width: 18; height: 18 }
                    }
                }

                Row {
                    spacing: 8
                    OpenCloseButton {
                        id: stitchingExpand
                        width: 20
                        height: 20
                        checked: true
                        tooltip: checked ? qsTr("Collapse") : qsTr("Expand")
                    }
                    SectionTitle { text: qsTr("Object Stitching Parameters") }
                }
                Column {
                    visible: stitchingExpand.checked
                    width: parent.width
                    spacing: 4
                    GlobalSetting {
                        caption: qsTr("Distance Threshold")
                        RangeSpinBox {
                            id: distanceBox
                            objectName: "distance"
                            enabled: root.rulesAllowed
                            from: Math.round(RuleLogic.DISTANCE_MIN * 10)
                            to: Math.round(RuleLogic.DISTANCE_MAX * 10)
                            value: Math.round(RuleLogic.DISTANCE_PLACEHOLDER * 10)
                            stepSize: 1
                            textFromValue: function(value, locale) { return (value / 10).toFixed(1) }
                            valueFromText: function(text, locale) { return Math.round(parseFloat(text) * 10) }
                            validator: DoubleValidator { bottom: RuleLogic.DISTANCE_MIN; top: RuleLogic.DISTANCE_MAX; decimals: 1 }
                        }
                        UnitCaption { text: qsTr("meters") }
                        InfoIcon {
                            page: root
                            objectName: "distanceInfo"
                            text: qsTr("This parameter is the distance threshold in meters. Any new appeared id with a distance.")
                        }
                    }
                    GlobalSetting {
                        caption: qsTr("Disappearing Time Threshold")
                        RangeSpinBox {
                            id: deadTimeBox
                            objectName: "deadTime"
                            enabled: root.rulesAllowed
                            from: RuleLogic.DEAD_TIME_MIN
                            to: RuleLogic.DEAD_TIME_MAX
                            value: RuleLogic.DEAD_TIME_PLACEHOLDER
                            stepSize: 10
                        }
                        UnitCaption { text: qsTr("seconds") }
                        InfoIcon {
                            page: root
                            objectName: "deadTimeInfo"
                            text: qsTr("This parameter is the time threshold in seconds to remember the disappeared objects, after this time, we throw away the disappeared objects and never consider stitching.")
                        }
                    }
                    GlobalSetting {
                        caption: qsTr("Track Disappeared Objects")
                        QButton {
                            id: addDeadTrue
                            objectName: "addDeadTrue"
                            enabled: root.rulesAllowed
                            text: qsTr("True")
                            onClicked: selected = true
                        }
                        QButton {
                            objectName: "addDeadFalse"
                            enabled: root.rulesAllowed
                            text: qsTr("False")
                            selected: !addDeadTrue.selected
                            onClicked: addDeadTrue.selected = false
                        }
                        InfoIcon {
                            page: root
                            objectName: "addDeadInfo"
                            text: qsTr("This boolean if set to true, adds disappeared objects in the trackable_map.")
                        }
                    }
                    GlobalSetting {
                        caption: qsTr("Classification Type")
                        QComboBox {
                            id: classBox
                            objectName: "classification"
                            enabled: root.rulesAllowed
                            width: 140
                            model: RuleLogic.CLASSIFICATION_NAMES
                            currentIndex: 0
                        }
                        InfoIcon {
                            page: root
                            objectName: "classificationInfo"
                            text: qsTr("This parameter is a bitset that specifies which classes are considered for stitching. Currently, we support {any, human, vehicle, human&vehicle, unknown}")
                        }
                    }
                }
            }

            RuleGroup {
                id: ptzGroup
                objectName: "ptzGroup"
                tab: root
                title: qsTr("PTZ Cameras")
                kindWord: qsTr("PTZ")
                kind: RuleLogic.PTZ_CAMERA
                selectableRows: true
                rules: ptzModel
                rowsAllowed: root.rulesAllowed
                QButton {
                    objectName: "moveUpButton"
                    text: qsTr("Move Up")
                    enabled: root.rulesAllowed && root.selectedPtzIndex > 0
                    onClicked: root.movePtz(true)
                }
                QButton {
                    objectName: "moveDownButton"
                    text: qsTr("Move Down")
                    enabled: root.rulesAllowed && root.selectedPtzIndex >= 0
                             && root.selectedPtzIndex < ptzModel.count - 1
                    onClicked: root.movePtz(false)
                }
            }
            RuleGroup {
                id: networkGroup
                objectName: "networkGroup"
                tab: root
                title: qsTr("Network Actions")
                kindWord: qsTr("Network Action")
                kind: RuleLogic.NETWORK_ACTION
                rules: networkModel
                rowsAllowed: root.rulesAllowed
            }
            RuleGroup {
                id: recordGroup
                objectName: "recordGroup"
                tab: root
                title: qsTr("Record")
                kindWord: qsTr("Record")
                kind: RuleLogic.RECORDING
                rules: recordModel
                rowsAllowed: root.recordRulesAllowed
                Switch {
                    id: recordSwitch
                    objectName: "recordSwitch"
                    enabled: root.recordRulesAllowed
                    ToolTip.visible: hovered
                    ToolTip.text: checked ? qsTr("Disable Event Recording") : qsTr("Enable Event Recording")
                    onToggled: Zone.setEventZoneViolationEnabledState(checked)
                }
            }
            RuleGroup {
                id: stitchingGroup
                objectName: "stitchingGroup"
                tab: root
                title: qsTr("Object Stitching")
                kindWord: qsTr("Object Stitching")
                kind: RuleLogic.STITCHING
                rules: stitchingModel
                rowsAllowed: root.recordRulesAllowed
            }

            SectionTitle { text: qsTr("Apply Changes") }
            QButton {
                objectName: "applyButton"
                text: qsTr("APPLY ALL")
                enabled: root.rulesAllowed && root.canApply
                onClicked: root.applyAll()
            }
        }
    }
}
