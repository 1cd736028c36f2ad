import QtQuick 2.15
import QtTest 1.15
import "qrc:/gui/qml/lib"

TestCase {
    id: testCase
    name: "QMultiSelectComboBox"
    when: windowShown
    visible: true
    width: 300
    height: 400

    Component {
        id: comboComponent
        QMultiSelectComboBox {
            width: 200
            height: 28
            comboModel: ListModel {
                ListElement { name: "front"; selected: false }
                ListElement { name: "left"; selected: false }
                ListElement { name: "rear"; selected: false }
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy { signalName: "selectedItemsChanged" }
    }

    function makeCombo() {
        var combo = createTemporaryObject(comboComponent, testCase)
        verify(combo)
        var spy = createTemporaryObject(spyComponent, testCase, { target: combo })
        return { combo: combo, spy: spy }
    }

    function test_startsUnselected() {
        var combo = makeCombo().combo
        compare(combo.comboText, "Select")
        compare(combo.selected_items_list.length, 0)
        verify(!combo.allSelected)
    }

    function test_tickingEveryEntryMeansAllSensors() {
        var made = makeCombo()
        var combo = made.combo
        combo.setItemSelected(0, true)
        compare(combo.comboText, "front")
        compare(combo.selected_items_list, ["front"])
        combo.setItemSelected(2, true)
        compare(combo.comboText, "front, rear")
        verify(!combo.allSelected)
        combo.setItemSelected(1, true)
        verify(combo.allSelected)
        compare(combo.comboText, "All Sensors")
        compare(combo.selected_items_list.length, 0)
        compare(made.spy.count, 3)

        // Clearing one entry leaves "All Sensors" and names the others in
        // model order.
        combo.setItemSelected(0, false)
        verify(!combo.allSelected)
        compare(combo.selected_items_list, ["left", "rear"])
        compare(combo.comboText, "left, rear")
        combo.setItemSelected(1, false)
        combo.setItemSelected(2, false)
        compare(combo.comboText, "Select")
        compare(made.spy.count, 6)
    }

    function test_headerTogglesEveryEntry() {
        var made = makeCombo()
        var combo = made.combo
        combo.toggleAll()
        verify(combo.allSelected)
        verify(combo.allItemsSelected())
        compare(combo.comboText, "All Sensors")
        compare(combo.selected_items_list.length, 0)
        combo.toggleAll()
        verify(!combo.allSelected)
        for (var i = 0; i < 3; ++i)
            verify(!combo.comboModel.get(i).selected)
        compare(combo.comboText, "Select")
        compare(made.spy.count, 2)
    }

    function test_selectItems() {
        var combo = makeCombo().combo
        combo.selectItems([])
        compare(combo.comboText, "Select")
        combo.setItemSelected(0, true)
        combo.selectItems(["rear", "unknown"])
        // Entries not named keep their tick.
        compare(combo.selected_items_list, ["front", "rear"])
        combo.selectItems(["left"])
        // Every entry named, yet not "all": selectItems clears allSelected.
        verify(!combo.allSelected)
        compare(combo.comboText, "front, left, rear")
    }

    function test_emptyModelKeepsText() {
        var combo = makeCombo().combo
        combo.setItemSelected(0, true)
        combo.comboModel.clear()
        combo.updateComboText()
        compare(combo.comboText, "front")
        compare(combo.selected_items_list.length, 0)
        combo.setItemSelected(0, true) // no entry: nothing happens
        compare(combo.comboText, "front")
    }

    function test_clickingEntriesInTheOpenList() {
        var made = makeCombo()
        var combo = made.combo
        var popup = combo.comboBox.popup
        mouseClick(combo)
        tryCompare(popup, "opened", true)
        var list = popup.contentItem
        tryVerify(function() { return list.count === 3 })
        compare(popup.height, 38 + 28 * 3)
        // Header row 35 high, then entries 26 high with 1 of spacing.
        for (var i = 0; i < 3; ++i)
            mouseClick(list, 40, 35 + i * 27 + 13)
        compare(combo.comboText, "All Sensors")
        mouseClick(list, 40, 17) // header: clear all
        compare(combo.comboText, "Select")
        compare(made.spy.count, 4)
    }
}
