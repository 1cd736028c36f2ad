import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// A spin box on real numbers: the base counts integers, `realValue` x
// `factor` (10 to the power `decimals`), and the field shows `realValue`.
SpinBox {
    id: control

    property alias textInput: input
    property alias spinText: input.text
    property bool calibRegExpApplied: false
    property string tooltip: ""
    property int decimals: 2
    property real diff: 0
    property real realValue: 0.0
    property real realFrom: -100.0
    property real realTo: 100.0
    property real realStepSize: 1.0
    property real factor: Math.pow(10, decimals)
    property string unit: qsTr("m")
    property bool isSpinning: false

    signal spinBoxValueChanged()

    function formatNumber(number) {
        // Shortest form, without the noise digits of binary fractions.
        return Number(Number(number).toPrecision(15)).toString()
    }

    function setRealValue(rv) {
        diff = rv - realValue
        realValue = rv
    }

    // The base's integer for a real value: written with `decimals` places,
    // the fraction then dropped.
    function scaled(rv) {
        return parseInt((rv * factor).toFixed(decimals))
    }

    function takeText() {
        if (input.text !== "" && input.text !== "-") {
            var typed = parseFloat(input.text)
            // The text that shows realValue itself is no new value: taking
            // it again would zero `diff`.
            if (typed !== realValue)
                setRealValue(typed)
        }
        isSpinning = false
    }

    // The base reads the field again when editing ends: the text is a real
    // value, not the base's integer count.
    valueFromText: function(text, locale) {
        var typed = parseFloat(text)
        return isNaN(typed) ? value : scaled(typed)
    }
    textFromValue: function(count, locale) {
        return formatNumber(count / factor)
    }

    from: realFrom * factor
    to: realTo * factor
    stepSize: realStepSize * factor
    editable: true
    implicitHeight: 23

    // `value` follows realValue by assignment rather than by binding: the
    // base's change feeds back into realValue through the text.
    Component.onCompleted: value = scaled(realValue)
    onFactorChanged: value = scaled(realValue)
    onRealValueChanged: {
        input.text = formatNumber(realValue)
        value = scaled(realValue)
        spinBoxValueChanged()
    }
    onValueChanged: {
        if (realValue !== value / factor)
            input.text = formatNumber(value / factor)
        spinBoxValueChanged()
    }

    Connections {
        target: control.up
        function onPressedChanged() {
            if (control.up.pressed)
                control.isSpinning = true
        }
    }
    Connections {
        target: control.down
        function onPressedChanged() {
            if (control.down.pressed)
                control.isSpinning = true
        }
    }

    contentItem: TextInput {
        id: input
        text: control.formatNumber(control.realValue)
        leftPadding: 6
        topPadding: 4
        rightPadding: 15
        font.pixelSize: Theme.mediumSize
        color: Theme.textEditingColor
        selectByMouse: true
        verticalAlignment: Qt.AlignVCenter
        validator: RegularExpressionValidator {
            regularExpression: /^(\-)?100([.][0]{1,2})?$|^(\-)?\d{1,2}$|^(\-)?\d{1,2}([.]\d{1,2})$|^(\-)?([.]\d{1,2})$/
        }
        onTextChanged: {
            if (!control.calibRegExpApplied || control.isSpinning)
                control.takeText()
        }
        onEditingFinished: {
            if (control.calibRegExpApplied)
                control.takeText()
        }

        MouseArea {
            id: wheelArea
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            hoverEnabled: true
            onWheel: {
                control.isSpinning = true
                if (wheel.angleDelta.y > 0)
                    control.increase()
                else
                    control.decrease()
                control.valueModified()
            }
        }

        ToolTip.visible: wheelArea.containsMouse && control.tooltip !== ""
        ToolTip.text: control.tooltip
    }

    background: Rectangle {
        color: Theme.textEditBackgroundColor
        radius: 3

        Text {
            anchors.right: parent.right
            anchors.rightMargin: 20
            y: 5
            text: control.unit
            font.pixelSize: 12
            color: Theme.textEditingColor
        }
    }

    up.indicator: Image {
        x: control.width - width - 5
        y: 2
        width: 10
        height: 8
        source: "qrc:/gui/images/zones/up.svg"
        sourceSize: Qt.size(10, 8)
    }
    down.indicator: Image {
        x: control.width - width - 5
        y: control.height - height - 2
        width: 10
        height: 8
        source: "qrc:/gui/images/zones/down.svg"
        sourceSize: Qt.size(10, 8)
    }
}
