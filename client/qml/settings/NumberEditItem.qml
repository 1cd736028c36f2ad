import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0
import "RangeCheck.js" as RangeCheck

// The number row editor behind IntEditItem and FloatEditItem: a short field
// checked against the row's range on every change. Nothing out of range or
// unreadable reaches the model; the bubble stays until the text is fixed.
SettingRow {
    id: root

    // The delegate's model object of the row: read for "validator" and
    // "value", written through "value".
    property var modelData: null
    property string textValue
    property bool rangeDefined: false
    property bool integer: true
    readonly property var range: RangeCheck.rangeOf(modelData ? modelData.validator : null)
    readonly property bool inError: bubble.wanted
    property string errorMessage: ""
    property alias field: field
    property alias bubble: bubble

    signal inputInError(bool error)
    // An edit by the operator, with the field's text.
    signal operatorEdited(string text)

    level: modelData && modelData.level !== undefined ? modelData.level : 1

    function showError(message, visible) {
        errorMessage = message
        bubble.wanted = visible
    }

    function check(text, byOperator) {
        if (text === "") {
            showError(qsTr("Value entered is invalid"), byOperator || bubble.wanted)
            return
        }
        var value = integer ? parseInt(text, 10) : parseFloat(text)
        if (isNaN(value)) {
            showError(qsTr("Value entered is invalid"), true)
            return
        }
        if (!RangeCheck.inRange(range, value)) {
            var v = modelData ? modelData.validator : null
            showError(rangeDefined ? qsTr("Value entered is out of range '") + v.min + qsTr(" to ") + v.max + "'"
                                   : qsTr("Value entered is invalid"), true)
            return
        }
        if (byOperator && modelData)
            modelData.value = value
        showError("", false)
    }

    onInErrorChanged: inputInError(inError)
    // The list destroys delegates that scroll away: the count of editors in
    // error must not keep one that is gone.
    Component.onDestruction: {
        if (inError)
            inputInError(false)
    }

    onTextValueChanged: {
        if (!field.activeFocus)
            field.text = textValue
    }
    Component.onCompleted: field.text = textValue

    TextField {
        id: field
        objectName: "valueField"
        width: Math.min(parent.width, 160)
        height: parent.height
        maximumLength: 6
        selectByMouse: true
        inputMethodHints: root.integer ? Qt.ImhDigitsOnly : Qt.ImhFormattedNumbersOnly
        validator: root.integer ? intValidator : doubleValidator
        font.pixelSize: 12
        color: Theme.textEditingColor
        background: Rectangle {
            color: Theme.textEditBackgroundColor
            border.color: root.inError ? Theme.errorTextColor : Theme.textEditBackgroundColor
            radius: 2
        }
        onTextChanged: root.check(text, activeFocus)
        onTextEdited: root.operatorEdited(text)

        IntValidator { id: intValidator }
        DoubleValidator {
            id: doubleValidator
            locale: "C"
            notation: DoubleValidator.StandardNotation
        }
    }

    Popup {
        id: bubble
        objectName: "errorBubble"
        property bool wanted: false
        // Placed by the row, not by the field's holder it is declared in.
        parent: root
        x: root.indent + 20
        y: 62
        width: 240
        height: 70
        // A popup is drawn above every page, whatever its parent shows: it
        // goes with the row's page (another settings tab chosen).
        visible: wanted && root.visible
        closePolicy: Popup.NoAutoClose
        background: Image { source: "qrc:/gui/images/zones/zone-editing-duplicate-zone-name-error.svg" }
        contentItem: Text {
            objectName: "errorText"
            text: root.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            verticalAlignment: Text.AlignVCenter
            topPadding: 8
            leftPadding: 36
            color: Theme.textEditColor
            font: Theme.smallFont
        }
    }
}
