import QtQuick 2.15
import QtTest 1.15
import "qrc:/gui/qml/lib"

TestCase {
    id: testCase
    name: "QSpinBox"
    when: windowShown
    visible: true
    width: 200
    height: 100

    Component {
        id: spinComponent
        QSpinBox {
            width: 120
        }
    }

    Component {
        id: spyComponent
        SignalSpy { signalName: "spinBoxValueChanged" }
    }

    function makeSpin(properties) {
        var spin = createTemporaryObject(spinComponent, testCase, properties || {})
        verify(spin)
        return spin
    }

    function test_scalesRealValues_data() {
        return [
            { tag: "1.5 at two decimals", decimals: 2, real: 1.5, value: 150, text: "1.5" },
            { tag: "whole number", decimals: 2, real: 2, value: 200, text: "2" },
            { tag: "negative", decimals: 2, real: -0.25, value: -25, text: "-0.25" },
            { tag: "binary fraction", decimals: 2, real: 0.29, value: 29, text: "0.29" },
            { tag: "fraction dropped", decimals: 1, real: 1.26, value: 12, text: "1.2" },
            { tag: "no decimals", decimals: 0, real: 7, value: 7, text: "7" }
        ]
    }

    function test_scalesRealValues(data) {
        var spin = makeSpin({ decimals: data.decimals, realValue: data.real })
        compare(spin.factor, Math.pow(10, data.decimals))
        compare(spin.value, data.value)
        compare(spin.spinText, data.text)
        compare(spin.from, -100 * spin.factor)
        compare(spin.to, 100 * spin.factor)
        compare(spin.stepSize, spin.factor)
    }

    function test_setRealValueKeepsTheDifference() {
        var spin = makeSpin({ realValue: 1.5 })
        var spy = createTemporaryObject(spyComponent, testCase, { target: spin })
        spin.setRealValue(4)
        compare(spin.diff, 2.5)
        compare(spin.realValue, 4)
        compare(spin.value, 400)
        compare(spin.spinText, "4")
        verify(spy.count >= 1)
    }

    function test_typing() {
        var spin = makeSpin({ realValue: 1.5 })
        spin.textInput.forceActiveFocus()
        spin.textInput.selectAll()
        keyClick(Qt.Key_Minus)
        // "-" alone is no number yet: nothing changes.
        compare(spin.spinText, "-")
        compare(spin.realValue, 1.5)
        compare(spin.value, 150)
        keyClick(Qt.Key_2)
        compare(spin.realValue, -2)
        keyClick(Qt.Key_Period)
        keyClick(Qt.Key_5)
        compare(spin.realValue, -2.5)
        compare(spin.value, -250)
        keyClick(Qt.Key_1)
        compare(spin.realValue, -2.51)
        compare(spin.value, -251)
        // A third decimal does not fit the field's pattern.
        keyClick(Qt.Key_7)
        compare(spin.spinText, "-2.51")
        compare(spin.realValue, -2.51)
    }

    function test_patternRefusesOutOfRange() {
        var spin = makeSpin({ realValue: 0 })
        spin.textInput.forceActiveFocus()
        spin.textInput.selectAll()
        keyClick(Qt.Key_1)
        keyClick(Qt.Key_0)
        keyClick(Qt.Key_1) // 101 is beyond the pattern
        compare(spin.spinText, "10")
        compare(spin.realValue, 10)
        keyClick(Qt.Key_A)
        compare(spin.spinText, "10")
    }

    function test_calibrationFieldTakesTextWhenEditingEnds() {
        var spin = makeSpin({ realValue: 1, calibRegExpApplied: true })
        spin.textInput.forceActiveFocus()
        spin.textInput.selectAll()
        keyClick(Qt.Key_3)
        compare(spin.spinText, "3")
        compare(spin.realValue, 1)
        keyClick(Qt.Key_Return)
        compare(spin.realValue, 3)
        compare(spin.diff, 2)
    }

    function test_wheelSpins() {
        var spin = makeSpin({ realValue: 1.5 })
        mouseWheel(spin.textInput, 10, 10, 0, 120)
        compare(spin.value, 250)
        compare(spin.realValue, 2.5)
        compare(spin.spinText, "2.5")
        verify(!spin.isSpinning)
        mouseWheel(spin.textInput, 10, 10, 0, -120)
        compare(spin.realValue, 1.5)
    }

    function test_arrowSpinsInCalibrationField() {
        var spin = makeSpin({ realValue: 1, calibRegExpApplied: true })
        mouseClick(spin, spin.width - 10, 5)
        compare(spin.value, 200)
        compare(spin.realValue, 2)
        mouseClick(spin, spin.width - 10, spin.height - 5)
        compare(spin.realValue, 1)
    }

    // Typed, then left: the spin box takes the typed number as a real value
    // again when editing ends, not as its own integer count.
    function test_typedValueSurvivesLeavingTheField_data() {
        return [
            { tag: "whole", typed: "30", real: 30 },
            { tag: "negative", typed: "-30", real: -30 },
            { tag: "fraction", typed: "2.5", real: 2.5 }
        ]
    }

    function test_typedValueSurvivesLeavingTheField(data) {
        var spin = makeSpin()
        mouseClick(spin.textInput)
        spin.textInput.selectAll()
        verify(spin.textInput.activeFocus)
        for (var i = 0; i < data.typed.length; ++i)
            keyClick(data.typed[i])
        compare(spin.realValue, data.real)
        keyClick(Qt.Key_Return)
        testCase.forceActiveFocus()
        compare(spin.realValue, data.real)
        compare(spin.value, Math.round(data.real * spin.factor))
        compare(spin.spinText, data.typed)
    }
}
