import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0
import "../lib"
import "RuleLogic.js" as RuleLogic

// The form of a new rule, shown by the rules tab's "ADD". CONFIRM adds the
// rule with the order of the kind's count and asks for the rule list again.
Rectangle {
    id: newRule

    // The rules tab: names in use, the groups' counts.
    property var tab
    property alias counterLineContext: fields.counterLineContext
    property alias nameText: nameField.text
    property bool nameUnique: true
    property string defaultName: ""
    property alias fields: fields
    readonly property bool canConfirm: nameUnique && nameField.text !== ""

    color: Theme.lightBackgroundColor
    implicitWidth: 340
    implicitHeight: content.height + 16

    // A default name of the current kind, unique by construction.
    function takeDefaultName() {
        defaultName = tab.defaultName(fields.kindIndex)
        nameField.text = defaultName
        nameUnique = true
    }

    // What "ADD" clears; kind, track type, source, zone and stop stay.
    function clear() {
        fields.entryText = ""
        fields.exitText = ""
        fields.scheduleOn = false
        fields.scheduleDays = 0
        fields.setTimes(0, 0)
    }

    function cancel() {
        visible = false
        takeDefaultName()
    }

    function confirm() {
        visible = false
        var kind = fields.kindIndex
        var args = RuleLogic.addRuleArguments(kind, tab.groupCount(kind), nameField.text,
                                              fields.commandFields(), fields.schedule())
        serverContext.addRule.apply(serverContext, args)
        serverContext.getRules()
    }

    Column {
        id: content
        x: 8
        y: 8
        width: newRule.width - 2 * x
        spacing: 6

        Row {
            spacing: 8
            OpenCloseButton {
                id: expand
                objectName: "expandButton"
                width: 20
                height: 20
                checked: true
                tooltip: checked ? qsTr("Collapse Rule") : qsTr("Expand Rule")
            }
            TextField {
                id: nameField
                objectName: "ruleName"
                width: content.width - expand.width - parent.spacing
                selectByMouse: true
                onTextEdited: newRule.nameUnique = text === newRule.defaultName || newRule.tab.isUniqueName(text)
            }
        }

        RuleForm {
            id: fields
            width: content.width
            visible: expand.checked
            onKindActivated: newRule.takeDefaultName()
        }

        Row {
            spacing: 10
            QButton {
                objectName: "cancelButton"
                text: qsTr("CANCEL")
                onClicked: newRule.cancel()
            }
            QButton {
                objectName: "confirmButton"
                text: qsTr("CONFIRM")
                enabled: newRule.canConfirm
                onClicked: newRule.confirm()
            }
        }
    }

    DuplicateNamePopup {
        objectName: "duplicatePopup"
        x: nameField.x + 28
        y: expand.y + 36
        visible: newRule.visible && !newRule.nameUnique
        name: nameField.text
    }
}
