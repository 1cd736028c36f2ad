import QtQuick 2.15
import QtQuick.Controls 2.15
import "../zones"
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "RuleLogic.js" as RuleLogic

// The fields of a rule that the new-rule form and a rule row share: kind,
// track type, source, zone or counter line, the HTTP commands, PTZ start and
// stop, and the weekly schedule. Which fields show follows the kind.
Column {
    id: form

    // The counter-line model (CounterLineContext, or a stand-in in tests).
    property var counterLineContext: CounterLineContext
    // Whether a counter-line list delivered now is taken.
    property bool acceptLines: true

    property alias kindIndex: kindBox.currentIndex
    property alias trackTypeIndex: trackBox.currentIndex
    property alias sourceIndex: sourceBox.currentIndex
    property alias zoneIndex: zoneBox.currentIndex
    property alias counterLineIndex: lineBox.currentIndex
    property alias startIndex: startBox.currentIndex
    property alias stopIndex: stopBox.currentIndex
    property alias entryText: entryArea.text
    property alias exitText: exitArea.text
    property alias scheduleOn: scheduleSwitch.checked
    property int scheduleDays: 0

    // Event zones as Zone lists them, with the server's values:
    // [{ "name", "uuid", ... }].
    property var zoneList: []
    property var counterLineNames: []

    readonly property bool isPtz: kindIndex === RuleLogic.PTZ_CAMERA
    readonly property bool isNetwork: kindIndex === RuleLogic.NETWORK_ACTION
    readonly property string sourceType: isNetwork && sourceIndex === 1 ? RuleLogic.SOURCE_COUNTER_LINE
                                                                        : RuleLogic.SOURCE_ZONE
    readonly property bool lineSource: sourceType === RuleLogic.SOURCE_COUNTER_LINE
    readonly property string zoneName: zoneIndex >= 0 && zoneIndex < zoneList.length
                                       ? String(zoneList[zoneIndex].name) : ""
    readonly property string counterLineName: counterLineIndex >= 0 && counterLineIndex < counterLineNames.length
                                              ? counterLineNames[counterLineIndex] : ""
    readonly property int startMinutes: RuleLogic.minutesOf(startPicker.hour, startPicker.minutes)
    readonly property int stopMinutes: RuleLogic.minutesOf(stopPicker.hour, stopPicker.minutes)

    signal kindActivated()
    signal zonesRefilled()
    signal linesRefilled()
    // The operator chose a zone or counter line.
    signal zoneChosen()
    signal lineChosen()

    spacing: 6

    // A field beside its label takes the rest of the form's width.
    readonly property real fieldWidth: Math.max(80, width - 100 - 8)

    // What the rule commands take of the fields.
    function commandFields() {
        return { sourceType: sourceType, zoneUuid: RuleLogic.zoneUuidOf(zoneList, zoneName),
                 counterLineName: counterLineName, trackTypeIndex: trackTypeIndex,
                 startIndex: startIndex, stopIndex: stopIndex, entryText: entryText,
                 exitText: exitText }
    }

    function schedule() {
        return RuleLogic.scheduleMap(scheduleOn, startMinutes, stopMinutes, scheduleDays)
    }

    function setTimes(start, stop) {
        startPicker.hour = RuleLogic.hourOf(start)
        startPicker.minutes = RuleLogic.minuteOf(start)
        stopPicker.hour = RuleLogic.hourOf(stop)
        stopPicker.minutes = RuleLogic.minuteOf(stop)
    }

    function refillZones() {
        var previous = zoneName
        // A rule names a zone as the server holds it: a rename on the zone
        // screens is only previewed in the scene until it is applied.
        var list = Zone.eventZoneList
        var served = []
        for (var i = 0; i < list.length; ++i)
            served.push(Zone.serverEntry(list[i]))
        zoneList = served
        var index = RuleLogic.namesOf(zoneList).indexOf(previous)
        zoneIndex = index >= 0 ? index : (zoneList.length > 0 ? 0 : -1)
        zonesRefilled()
    }

    function selectCounterLine(name) {
        counterLineIndex = counterLineNames.indexOf(name)
    }

    Component.onCompleted: refillZones()

    Connections {
        target: Zone
        function onEventZoneListChanged() { form.refillZones() }
    }

    Connections {
        target: form.counterLineContext
        ignoreUnknownSignals: true
        function onRequestCounterLineData(items) {
            if (!form.acceptLines)
                return
            var previous = form.counterLineName
            var names = []
            for (var i = 0; i < items.length; ++i)
                names.push(String(items[i].name))
            form.counterLineNames = names
            var index = names.indexOf(previous)
            form.counterLineIndex = index >= 0 ? index : (names.length > 0 ? 0 : -1)
            form.linesRefilled()
        }
    }

    component FieldLabel: Text {
        width: 100
        height: 28
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: Theme.regularTextFontColor
        font.pixelSize: Theme.regularSize
        textFormat: Text.PlainText
    }

    Row {
        spacing: 8
        FieldLabel { text: qsTr("Rule Type") }
        QComboBox {
            id: kindBox
            objectName: "ruleType"
            width: form.fieldWidth
            model: RuleLogic.KIND_CHOICES
            currentIndex: 0
            onActivated: form.kindActivated()
        }
    }

    Row {
        spacing: 8
        visible: form.isPtz || form.isNetwork
        FieldLabel { text: qsTr("Track Type") }
        QComboBox {
            id: trackBox
            objectName: "trackType"
            width: form.fieldWidth
            model: RuleLogic.TRACK_TYPE_NAMES
            currentIndex: RuleLogic.TRACK_TYPE_HUMAN
        }
    }

    Row {
        spacing: 8
        visible: form.isNetwork
        FieldLabel { text: qsTr("Source Type") }
        QComboBox {
            id: sourceBox
            objectName: "sourceType"
            width: form.fieldWidth
            model: [qsTr("Zone"), qsTr("Counter Line")]
            currentIndex: 0
            onActivated: {
                if (index === 1 && form.counterLineNames.length === 0 && form.counterLineContext)
                    form.counterLineContext.getCounterLines()
            }
        }
    }

    Row {
        spacing: 8
        visible: !form.lineSource
        FieldLabel { text: qsTr("Zone") }
        QComboBox {
            id: zoneBox
            objectName: "zone"
            width: form.fieldWidth
            model: RuleLogic.namesOf(form.zoneList)
            onActivated: form.zoneChosen()
        }
    }

    Row {
        spacing: 8
        visible: form.lineSource
        FieldLabel { text: qsTr("Counter Line") }
        QComboBox {
            id: lineBox
            objectName: "counterLine"
            width: form.fieldWidth
            model: form.counterLineNames
            onActivated: form.lineChosen()
        }
    }

    component UrlArea: TextArea {
        height: 60
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.WrapAnywhere
        background: Rectangle { color: Theme.textEditBackgroundColor }
    }

    Column {
        visible: form.isNetwork
        spacing: 2
        Text {
            objectName: "entryTitle"
            text: form.lineSource ? qsTr("Forward Trigger") : qsTr("Entry Trigger")
            color: Theme.mainFontColor
            font.pixelSize: Theme.regularSize
        }
        FieldLabel { text: qsTr("HTTP/HTTPS Command:"); width: 200 }
        UrlArea { id: entryArea; objectName: "entryUrls"; width: form.width }
        Text {
            objectName: "exitTitle"
            text: form.lineSource ? qsTr("Backward Trigger") : qsTr("Exit Trigger")
            color: Theme.mainFontColor
            font.pixelSize: Theme.regularSize
        }
        FieldLabel { text: qsTr("HTTP/HTTPS Command:"); width: 200 }
        UrlArea { id: exitArea; objectName: "exitUrls"; width: form.width }
    }

    Row {
        spacing: 8
        visible: form.isPtz
        FieldLabel { text: qsTr("Start") }
        QComboBox {
            id: startBox
            objectName: "trackStart"
            width: form.fieldWidth
            model: RuleLogic.START_CHOICES
            currentIndex: 0
        }
    }

    Row {
        spacing: 8
        visible: form.isPtz
        FieldLabel { text: qsTr("Stop") }
        QComboBox {
            id: stopBox
            objectName: "trackStop"
            width: form.fieldWidth
            model: RuleLogic.STOP_CHOICES
            currentIndex: 0
        }
    }

    Row {
        spacing: 8
        OpenCloseButton {
            id: scheduleExpand
            objectName: "scheduleExpand"
            width: 20
            height: 20
            checked: true
            tooltip: checked ? qsTr("Collapse Schedule") : qsTr("Expand Schedule")
        }
        FieldLabel { text: qsTr("Schedule"); width: 120 }
        Switch {
            id: scheduleSwitch
            objectName: "scheduleSwitch"
            checked: false
            ToolTip.visible: hovered
            ToolTip.text: checked ? qsTr("Disable Rule Schedule") : qsTr("Enable Rule Schedule")
        }
    }

    Column {
        visible: scheduleExpand.checked
        spacing: 4
        Row {
            spacing: 8
            FieldLabel { text: qsTr("Start:"); width: 50 }
            QTimePicker { id: startPicker; objectName: "startPicker"; enabled: form.scheduleOn }
            FieldLabel { text: qsTr("Stop:"); width: 50 }
            QTimePicker { id: stopPicker; objectName: "stopPicker"; enabled: form.scheduleOn }
        }
        Grid {
            id: dayGrid
            columns: 2
            spacing: 2
            Repeater {
                model: RuleLogic.DAY_NAMES
                // The knob before the day: the knobs of a column stand in
                // line, and each column is as wide as its longest day.
                Row {
                    spacing: 6
                    Switch {
                        leftPadding: 0
                        rightPadding: 0
                        objectName: "day" + index
                        enabled: form.scheduleOn
                        checked: RuleLogic.hasDay(form.scheduleDays, index)
                        onToggled: form.scheduleDays = RuleLogic.withDay(form.scheduleDays, index, checked)
                        ToolTip.visible: hovered
                        ToolTip.text: checked ? qsTr("Disable") : qsTr("Enable")
                    }
                    FieldLabel { text: modelData; width: implicitWidth }
                }
            }
        }
    }
}
