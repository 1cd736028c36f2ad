import QtQuick 2.15
import QtTest 1.15
import "qrc:/gui/qml/lib"
import "qrc:/gui/qml/view"
import "qrc:/gui/qml/Theme" 1.0

TestCase {
    id: testCase
    name: "SmallControls"
    when: windowShown
    visible: true
    width: 400
    height: 300

    Component { id: spyComponent; SignalSpy {} }

    function create(source) {
        var item = Qt.createQmlObject('import QtQuick 2.15; import "qrc:/gui/qml/lib"; import "qrc:/gui/qml/view"; ' + source, testCase)
        verify(item, source)
        return item
    }

    // Every control loads from the bundle on its own.
    function test_loads_data() {
        return [
            { tag: "QBusyIndicator", source: "QBusyIndicator { running: true }" },
            { tag: "WaitingAnimation", source: "WaitingAnimation { running: true }" },
            { tag: "QScrollableTextBox", source: "Item { width: 100; height: 50; QScrollableTextBox { text: 'a b c' } }" },
            { tag: "QMessagePopup", source: "QMessagePopup { messageText: 'Check the address' }" },
            { tag: "RoundedTopTitleBar", source: "Item { width: 200; height: 30; RoundedTopTitleBar { title: 'Camera' } }" },
            { tag: "QConfigureWindowResizable", source: "Item { width: 100; height: 100; QConfigureWindowResizable {} }" },
            { tag: "QCheckedButton", source: "QCheckedButton { text: 'ON' }" },
            { tag: "QRadioButton", source: "QRadioButton {}" },
            { tag: "QComboBox", source: "QComboBox { model: ['a', 'b'] }" }
        ]
    }

    function test_loads(data) {
        var item = create(data.source)
        verify(item.width >= 0)
        item.destroy()
    }

    function test_busyIndicatorSize() {
        var busy = create("QBusyIndicator { running: true }")
        compare(busy.implicitWidth, 60)
        compare(busy.implicitHeight, 60)
        busy.destroy()
    }

    // The running animations among an object's items and the objects they
    // hold.
    function runningAnimations(object) {
        var count = object.alwaysRunToEnd !== undefined && object.running ? 1 : 0
        var lists = [object.children, object.resources]
        for (var l = 0; l < lists.length; ++l) {
            for (var i = 0; lists[l] !== undefined && i < lists[l].length; ++i)
                count += runningAnimations(lists[l][i])
        }
        return count
    }

    // A busy indicator that is hidden draws nothing, and runs nothing: each
    // step of an animation draws the whole window again.
    function test_hiddenBusyIndicatorsRest_data() {
        return [
            { tag: "QBusyIndicator", source: "QBusyIndicator { running: true }" },
            { tag: "WaitingAnimation", source: "WaitingAnimation { running: true }" },
            { tag: "ConnectBusyIndiactor",
              source: "import \"qrc:/gui/qml/connection\"; ConnectBusyIndiactor { running: true }" },
            { tag: "DownloadBusyIndicator",
              source: "import \"qrc:/gui/qml/status\"; DownloadBusyIndicator { running: true }" }
        ]
    }

    function test_hiddenBusyIndicatorsRest(data) {
        var busy = create(data.source)
        tryVerify(function() { return runningAnimations(busy) > 0 }, 5000, "shown, it turns")
        busy.visible = false
        compare(runningAnimations(busy), 0)
        busy.visible = true
        tryVerify(function() { return runningAnimations(busy) > 0 }, 5000, "shown again, it turns")
        busy.destroy()
    }

    function test_radioButtonDefaults() {
        var radio = create("QRadioButton {}")
        compare(radio.text, "RadioButton")
        verify(radio.checked)
        radio.destroy()
    }

    function test_comboBoxNeedsEntries_data() {
        return [
            { tag: "entries", model: "['a', 'b']", enabled: true },
            { tag: "empty array", model: "[]", enabled: false },
            { tag: "no length", model: "3", enabled: false }
        ]
    }

    function test_comboBoxNeedsEntries(data) {
        var combo = create("QComboBox { model: " + data.model + " }")
        compare(combo.enabled, data.enabled)
        compare(combo.font.pixelSize, Theme.regularSize)
        combo.destroy()
    }

    function test_checkedButtonShowsChecked() {
        var button = create("QCheckedButton { text: 'ON' }")
        var clicked = createTemporaryObject(spyComponent, testCase, { target: button, signalName: "clicked" })
        mouseClick(button)
        compare(clicked.count, 1)
        // Showing the checked look is the owner's choice.
        verify(!button.checked)
        compare(button.selectedColor, Theme.selectedTextFontColor)
        button.enabled = false
        compare(button.selectedColor, Theme.selectedDisabledButtonColor)
        button.destroy()
    }

    function test_positionButtonReportsTheClick() {
        var holder = create("Rectangle { width: 120; height: 80; property alias picker: picker; "
                            + "PositionButton { id: picker; allow: false } }")
        var clicked = createTemporaryObject(spyComponent, testCase,
                                            { target: holder.picker, signalName: "mouseClicked" })
        verify(holder.picker.visible)
        mouseClick(holder.picker, 30, 40)
        compare(clicked.count, 1)
        compare(clicked.signalArguments[0][0], 30)
        compare(clicked.signalArguments[0][1], 40)
        // Unlike ItemInputControl it leaves the parent enabled.
        verify(holder.enabled)
        holder.picker.allow = true
        verify(!holder.picker.visible)
        verify(holder.enabled)
        holder.destroy()
    }
}
