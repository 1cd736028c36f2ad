import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "../lib/QMLUtils.js" as QMLUtils

// One row of the counter-line group: a header strip (expand, name, menu) and,
// while expanded, the direction strip. It keeps no state of the counter-line
// model: a rename or an enable is only marked in `editBits` and sent by the
// tab's APPLY ALL.
Item {
    id: root

    readonly property int kBitCounterLineEnabled: 1
    readonly property int kBitCounterLineNameChanged: 2

    property bool inputControlVisibility: true
    property alias counterLineName: nameField.text
    property alias counterLineEnabledStatus: menu.enableChecked
    property alias setCounterLineVisibilityStatus: menu.viewChecked
    property int editBits: 0
    property bool duplicateName: false
    // What the server changed of the line under the pending edits; it goes
    // with them.
    property string serverNote: ""
    // The pending edits went to the server with APPLY ALL: a refill does not
    // bring them back.
    property bool applied: false
    // The 3-D label shows a typed name only in configuration mode; out of it
    // the label shows the line's name on the server, and the edits wait in
    // the row.
    property bool editsPreviewed: true
    readonly property bool counterLineEdited: counterLineName !== ""
        && (counterLineName !== counterLineModelName || editBits !== 0)

    // Mirrors of the model's row.
    property bool counterLineVisibility: true
    property bool counterLineModelEnabledStatus: false
    property string counterLineModelName: ""
    property bool directionType: true

    property alias nameField: nameField
    property alias menu: menu
    property alias duplicatePopup: duplicatePopup
    property alias expandButton: expandButton
    property alias directionButton: directionButton
    property alias editButton: editButton
    readonly property bool expanded: expandButton.checked
    readonly property string duplicateNameText: "<p>A <b>Counter Line</b> by the name" + " \""
        + QMLUtils.escapeRichText(nameField.text) + "\" already exists. Enter a <b>different</b> name.</p>"

    signal showMenu(bool show)
    signal zoneDeleted()
    signal zoneEnabled(bool enabled)
    signal showZone(bool show)
    signal showCounterLine(bool show)
    signal sendCounterLineNameChanged()

    function watchEdit(newValue, oldValue, bitIndex) {
        var mask = 1 << bitIndex
        var differs = newValue !== oldValue
        editBits = differs ? (editBits | mask) : (editBits & ~mask)
        return differs
    }

    function counterLineNameAlreadyExist() {
        duplicatePopup.open()
        editBits &= ~(1 << kBitCounterLineNameChanged)
    }

    // The pending edits, for the row that a refill of the list builds for
    // the same line (resume), with the server's values they were made over.
    function draft() {
        return { name: counterLineName, enabled: menu.enableChecked,
                 enabledEdited: (editBits & (1 << kBitCounterLineEnabled)) !== 0,
                 baseEnabled: counterLineModelEnabledStatus, baseDirection: directionType, note: serverNote }
    }

    // Takes up the edits of a draft over the model's values, which are the
    // server's as the list has them now, as the operator's own edits are
    // taken (the typed name on the 3-D label too). A server's change under
    // the edits is told in the row.
    function resume(d) {
        var changes = []
        if (d.baseEnabled !== counterLineModelEnabledStatus)
            changes.push(counterLineModelEnabledStatus ? qsTr("enabled") : qsTr("disabled"))
        if (d.baseDirection !== directionType)
            changes.push(qsTr("direction turned"))
        expandButton.checked = true
        if (d.name !== counterLineModelName) {
            nameField.text = d.name
            onNameEdited(d.name)
        }
        if (d.enabledEdited) {
            menu.enableChecked = d.enabled
            watchEdit(menu.enableChecked, counterLineModelEnabledStatus, kBitCounterLineEnabled)
        }
        if (!counterLineEdited)
            return
        serverNote = QMLUtils.serverChangeNote(changes, qsTr(". Your edits stay until APPLY ALL sends them."), d.note)
    }

    // Drops the edits not yet applied, the name typed on the 3-D label too,
    // as collapsing a zone row does. Edits sent wait for the server's answer.
    function restore() {
        if (applied || (editBits === 0 && !counterLineEdited && !duplicateName))
            return
        nameField.text = counterLineModelName
        menu.enableChecked = counterLineModelEnabledStatus
        duplicateName = false
        duplicatePopup.close()
        editBits = 0
        CounterLineContext.editCounterLinePreview(counterLineModelName, counterLineModelName)
        CounterLineContext.checkCounterLineNameExist(counterLineModelName, counterLineModelName)
    }

    function onNameEdited(text) {
        applied = false
        if (editsPreviewed)
            CounterLineContext.editCounterLinePreview(counterLineModelName, text)
        if (CounterLineContext.checkCounterLineNameExist(counterLineModelName, text)) {
            duplicateName = true
            counterLineNameAlreadyExist()
        } else {
            duplicatePopup.close()
            duplicateName = false
            watchEdit(text, counterLineModelName, kBitCounterLineNameChanged)
        }
    }

    function onNameFinished() {
        if (duplicateName) {
            nameField.text = counterLineModelName
            duplicateName = false
            watchEdit(nameField.text, counterLineModelName, kBitCounterLineNameChanged)
        }
        if (!counterLineEdited)
            CounterLineContext.editCounterLinePreview(counterLineModelName, counterLineModelName)
        nameField.focus = false
        duplicatePopup.close()
    }

    width: parent ? parent.width : 280
    height: header.height + (expanded ? serverChangeNote.height + directionStrip.height : 0)
    clip: true

    Component.onCompleted: {
        nameField.text = counterLineModelName
        menu.enableChecked = counterLineModelEnabledStatus
        menu.viewChecked = counterLineVisibility
    }

    onCounterLineVisibilityChanged: menu.viewChecked = counterLineVisibility
    onEditsPreviewedChanged: {
        if (counterLineEdited && !applied)
            CounterLineContext.editCounterLinePreview(counterLineModelName,
                                                      editsPreviewed ? counterLineName : counterLineModelName)
    }
    onCounterLineEditedChanged: {
        if (!counterLineEdited)
            serverNote = ""
    }

    Rectangle {
        id: header
        width: parent.width
        height: 36
        color: Theme.lightBackgroundColor

        OpenCloseButton {
            id: expandButton
            objectName: "counterLineExpandButton"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            tooltip: checked ? qsTr("Collapse Counter Line") : qsTr("Expand Counter Line")
            onClicked: {
                if (!checked) {
                    nameField.text = root.counterLineModelName
                    CounterLineContext.editCounterLinePreview(root.counterLineModelName,
                                                              root.counterLineModelName)
                } else {
                    // Opened, the direction strip comes into view.
                    reveal.reveal(root)
                }
            }
        }

        TextField {
            id: nameField
            objectName: "counterLineNameField"
            anchors.left: expandButton.right
            anchors.leftMargin: 6
            anchors.right: editButton.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            height: 26
            enabled: root.expanded
            selectByMouse: true
            font: Theme.textFont
            color: enabled ? Theme.textEditingColor : Theme.textEditColor
            background: Rectangle {
                color: nameField.enabled ? Theme.textEditBackgroundColor : "transparent"
                radius: 3
            }
            onTextEdited: root.onNameEdited(text)
            onEditingFinished: root.onNameFinished()
        }

        // Counter lines are edited in the 3-D view only while drawn.
        ImageButton {
            id: editButton
            anchors.right: menuButton.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            visible: false
            regularSrc: "qrc:/gui/images/edit.svg"
        }

        ImageButton {
            id: menuButton
            objectName: "counterLineMenuButton"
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
            objectName: "counterLineMenu"
            componentText: qsTr("Counter Line")
            x: parent.width - width - 4
            y: parent.height
            onZoneDeleted: CounterLineContext.removeCounterLine(root.counterLineModelName)
            onShowZone: {
                root.showCounterLine(show)
                CounterLineContext.counterLineVisibilityChanged(root.counterLineModelName, show)
            }
            onZoneEnabled: {
                root.applied = false
                root.watchEdit(menu.enableChecked, root.counterLineModelEnabledStatus,
                               root.kBitCounterLineEnabled)
            }
        }
    }

    Text {
        id: serverChangeNote
        objectName: "counterLineServerNote"
        anchors.top: header.bottom
        x: 28
        width: parent.width - x - 8
        height: visible ? implicitHeight + 4 : 0
        visible: root.serverNote !== "" && root.expanded
        text: root.serverNote
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: Theme.errorTextColor
        font: Theme.smallFont
    }

    Row {
        id: directionStrip
        anchors.top: serverChangeNote.bottom
        height: 40
        visible: root.expanded
        leftPadding: 28
        spacing: 10

        ImageButton {
            id: directionButton
            objectName: "directionButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            checked: root.directionType
            color: root.directionType ? Theme.headerBackgroundColor : "transparent"
            regularSrc: "qrc:/gui/images/arrow_direction_1.svg"
            hoverSrc: regularSrc
            activeSrc: regularSrc
            tooltip: qsTr("Change user direction")
            onClicked: CounterLineContext.changeUserDirection(nameField.text)
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Direction")
            color: Theme.headerTextColor
            font: Theme.textFont
        }
    }

    Popup {
        id: duplicatePopup
        objectName: "counterLineDuplicatePopup"
        x: 20
        y: header.height
        width: 240
        height: 70
        closePolicy: Popup.NoAutoClose
        background: Image { source: "qrc:/gui/images/zones/zone-editing-duplicate-zone-name-error.svg" }
        contentItem: Text {
            objectName: "counterLineDuplicateText"
            text: root.duplicateNameText
            textFormat: Text.RichText
            wrapMode: Text.WordWrap
            leftPadding: 36
            color: Theme.textEditColor
            font: Theme.smallFont
        }
    }

    ItemInputControl {
        allow: root.inputControlVisibility
    }

    RevealInView { id: reveal }
}
