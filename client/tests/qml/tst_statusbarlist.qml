import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/status"

TestCase {
    id: testCase
    name: "StatusBarList"
    when: windowShown
    visible: true
    width: 500
    height: 400

    Component {
        id: listComponent
        StatusBarList {
            width: 480
            height: 380
        }
    }

    Component { id: spyComponent; SignalSpy {} }

    function findChild(item, objectName) {
        for (var i = 0; i < item.children.length; ++i) {
            var child = item.children[i]
            if (child.objectName === objectName)
                return child
            var found = findChild(child, objectName)
            if (found)
                return found
        }
        return null
    }

    function init() {
        testSupport.resetMessages()
    }

    function cleanupTestCase() {
        testSupport.resetMessages()
    }

    function makeList() {
        var list = createTemporaryObject(listComponent, testCase)
        verify(list)
        return { list: list, view: findChild(list, "messageList") }
    }

    function test_singletonIsTheNativeModel() {
        verify(testSupport.isNativeStatusModel(StatusBarMessageModel))
    }

    function test_levelButtonFiltersTheList() {
        var made = makeList()
        testSupport.post("info", "a", 0)
        testSupport.post("warning", "b", 1)
        testSupport.post("error", "c", 2)
        compare(made.view.count, 3)
        var levelButton = findChild(made.list, "levelButton")
        compare(levelButton.text, ">= INFO")

        var steps = [
            { text: ">= WARNING", level: 1, count: 2 },
            { text: ">= ERROR", level: 2, count: 1 },
            { text: ">= INFO", level: 0, count: 3 }
        ]
        for (var i = 0; i < steps.length; ++i) {
            mouseClick(levelButton)
            compare(StatusBarMessageModel.messageLevel, steps[i].level)
            compare(levelButton.text, steps[i].text)
            compare(made.view.count, steps[i].count)
        }
    }

    function test_errorsAndForcedMessagesOpenTheirRow() {
        var made = makeList()
        var added = createTemporaryObject(spyComponent, testCase, { target: made.list, signalName: "messageAdded" })
        testSupport.post("info", "a", 0)
        compare(made.view.currentIndex, -1)
        testSupport.post("forced", "b", 0, true)
        compare(made.view.currentIndex, 1)
        testSupport.post("info 2", "c", 0)
        compare(made.view.currentIndex, 1)
        testSupport.post("error", "d", 2)
        compare(made.view.currentIndex, 3)
        compare(added.count, 4)
        compare(added.signalArguments[3][0], 2)
        compare(added.signalArguments[1][1], true)
        // The open row is taller.
        compare(made.view.currentItem.height, made.list.activeHeight + 2)
        tryVerify(function() { return made.view.itemAtIndex(0) !== null })
        compare(made.view.itemAtIndex(0).height, made.list.itemHeight + 2)
    }

    // A message that opens the list shows its row as soon as the list is
    // shown, wherever the list stood before and however far down the row
    // lands: the view crept there at the highlight's pace, old rows first.
    function test_newErrorShownAtOnceWhenTheListOpens() {
        var made = makeList()
        testSupport.post("forced", "opened first", 0, true)
        tryVerify(function() { return made.view.currentItem !== null && made.view.contentY <= 0 })
        // The list is closed while messages come in.
        made.list.visible = false
        for (var i = 0; i < 40; ++i)
            testSupport.post("info " + i, "text", 0)
        testSupport.post("Adding New User Failed", "refused", 2)
        compare(made.view.currentIndex, 41)
        made.list.visible = true
        made.view.forceLayout()
        var row = made.view.currentItem
        verify(row)
        compare(findChild(row, "titleText").text, "Adding New User Failed")
        verify(row.y >= made.view.contentY && row.y + row.height <= made.view.contentY + made.view.height,
               "the row stands from " + row.y + " to " + (row.y + row.height) + ", the view shows "
               + made.view.contentY + " to " + (made.view.contentY + made.view.height))
    }

    function test_clickingTheTitleOpensAndClosesARow() {
        var made = makeList()
        testSupport.post("first", "a", 0)
        testSupport.post("second", "b", 0)
        tryVerify(function() { return made.view.itemAtIndex(1) !== null })
        var title = findChild(made.view.itemAtIndex(1), "titleText")
        mouseClick(title)
        compare(made.view.currentIndex, 1)
        mouseClick(title)
        compare(made.view.currentIndex, -1)
    }

    function test_deleteButtonRemovesItsRow() {
        var made = makeList()
        testSupport.post("first", "a", 0)
        testSupport.post("second", "b", 0)
        testSupport.post("third", "c", 0)
        tryVerify(function() { return made.view.itemAtIndex(1) !== null })
        mouseClick(findChild(made.view.itemAtIndex(1), "deleteButton"))
        compare(made.view.count, 2)
        // The model announces the removal as a new layout: rows are rebuilt.
        tryVerify(function() {
            var row = made.view.itemAtIndex(1)
            return row !== null && findChild(row, "titleText").text === "third"
        })
    }

    function test_buttonRow() {
        var made = makeList()
        var closed = createTemporaryObject(spyComponent, testCase, { target: made.list, signalName: "close" })
        testSupport.post("first", "a", 0)
        testSupport.post("second", "b", 1)
        mouseClick(findChild(made.list, "closeButton"))
        compare(closed.count, 1)
        mouseClick(findChild(made.list, "deleteAllButton"))
        compare(made.view.count, 0)
        compare(made.list.saveDialog.title, "Please Choose A File")
        compare(made.list.saveDialog.nameFilters, ["text files (*.txt)"])
    }
}
