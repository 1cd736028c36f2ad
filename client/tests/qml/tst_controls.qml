import QtQuick 2.15
import QtTest 1.15
import "qrc:/gui/qml/lib"
import "qrc:/gui/qml/zones"
import "qrc:/gui/qml/Theme" 1.0

TestCase {
    id: testCase
    name: "SharedControls"
    when: windowShown
    visible: true
    width: 500
    height: 400

    property int lineIndex: -1

    Component { id: sliderComponent; QCustomSlider {} }
    Component { id: messageBoxComponent; QMessageBox {} }
    Component { id: imageButtonComponent; ImageButton { width: 24; height: 24 } }
    Component { id: openCloseComponent; OpenCloseButton { width: 16; height: 16 } }
    Component { id: buttonComponent; QButton { text: "SAVE ALL" } }
    Component { id: spyComponent; SignalSpy {} }

    Component {
        id: guardedComponent
        Rectangle {
            property alias control: control
            width: 100
            height: 50
            ItemInputControl { id: control }
        }
    }

    Component {
        id: closeHolderComponent
        Rectangle {
            property alias close: close
            width: 100
            height: 50
            CloseButton { id: close }
        }
    }

    Component {
        id: pathLineComponent
        PathLine {
            model: ListModel {}
        }
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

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

    // --- QCustomSlider -------------------------------------------------------

    function test_sliderPosition_data() {
        return [
            { tag: "equal bounds", minimum: 1, maximum: 1, value: 1, x: 2 },
            { tag: "at minimum", minimum: 0, maximum: 10, value: 0, x: 2 },
            { tag: "middle", minimum: 0, maximum: 10, value: 5, x: 2 + 43 },
            { tag: "at maximum", minimum: 0, maximum: 10, value: 10, x: 88 },
            { tag: "beyond maximum", minimum: 0, maximum: 10, value: 20, x: 88 },
            { tag: "below minimum", minimum: 0, maximum: 10, value: -5, x: 2 }
        ]
    }

    function test_sliderPosition(data) {
        var slider = createTemporaryObject(sliderComponent, testCase,
                                           { minimum: data.minimum, maximum: data.maximum, value: data.value })
        compare(slider.xMax, 100 - 10 - 4)
        slider.updatePos()
        compare(slider.handleX, data.x)
    }

    function test_sliderClickSetsValue() {
        var slider = createTemporaryObject(sliderComponent, testCase, { minimum: 0, maximum: 86, value: 0 })
        var moved = spyOn(slider, "posUpdated")
        var shown = spyOn(slider, "sliderValue")
        mouseClick(slider, 45, 3)
        compare(slider.value, 43)
        compare(slider.handleX, 45)
        compare(moved.count, 1)
        compare(moved.signalArguments[0][0], 43)
        verify(shown.count >= 1)
        // Past the end of the track the handle stops at xMax + 2.
        mouseClick(slider, 99, 3)
        compare(slider.handleX, 88)
        compare(slider.value, 86)
    }

    function test_sliderWithoutRoomKeepsItsValueFinite() {
        var slider = createTemporaryObject(sliderComponent, testCase,
                                           { width: 10, minimum: 0, maximum: 10, value: 3 })
        mouseClick(slider, 5, 3)
        verify(isFinite(slider.value))
    }

    // --- ItemInputControl ----------------------------------------------------

    function test_inputControlDisablesItsParent() {
        var holder = createTemporaryObject(guardedComponent, testCase)
        verify(holder.enabled)
        verify(!holder.control.visible)
        holder.control.allow = false
        verify(!holder.enabled)
        verify(holder.control.visible)
        compare(holder.control.z, 100)
        holder.control.allow = true
        verify(holder.enabled)
        verify(!holder.control.visible)
    }

    // --- QMessageBox ---------------------------------------------------------

    function test_messageBoxButtons_data() {
        return [
            { tag: "one button", second: "", firstRight: 25 },
            { tag: "two buttons", second: "Cancel", firstRight: 25 + 85 + 6 }
        ]
    }

    function test_messageBoxButtons(data) {
        var box = createTemporaryObject(messageBoxComponent, testCase,
                                        { title: "Delete", text: "Sure?", button1Caption: "OK",
                                          button2Caption: data.second })
        box.open()
        tryCompare(box, "opened", true)
        compare(box.width, 392)
        compare(box.height, 161)
        var first = findChild(box.contentItem, "button1")
        var second = findChild(box.contentItem, "button2")
        compare(second.visible, data.second !== "")
        compare(box.contentItem.width - (first.x + first.width), data.firstRight)
        compare(first.width, 85)
        compare(first.height, 27)
    }

    function test_messageBoxButtonEmitsAndCloses() {
        var box = createTemporaryObject(messageBoxComponent, testCase,
                                        { title: "Quit", text: "Download running", button1Caption: "Yes",
                                          button2Caption: "No" })
        var yes = spyOn(box, "button1Clicked")
        var no = spyOn(box, "button2Clicked")
        box.open()
        tryCompare(box, "opened", true)
        verify(box.modal)
        mouseClick(findChild(box.contentItem, "button2"))
        compare(no.count, 1)
        compare(yes.count, 0)
        tryCompare(box, "visible", false)
    }

    // --- PathLine ------------------------------------------------------------

    function test_pathLineAngles_data() {
        return [
            { tag: "same point", x1: 5, y1: 5, x2: 5, y2: 5, angle: 90 },
            { tag: "left", x1: 0, y1: 10, x2: 10, y2: 10, angle: 90 },
            { tag: "right", x1: 20, y1: 10, x2: 10, y2: 10, angle: 270 },
            { tag: "up", x1: 10, y1: 0, x2: 10, y2: 10, angle: 180 },
            { tag: "down", x1: 10, y1: 20, x2: 10, y2: 10, angle: 0 },
            { tag: "down-left", x1: 0, y1: 20, x2: 10, y2: 10, angle: 45 },
            { tag: "up-left", x1: 0, y1: 0, x2: 10, y2: 10, angle: 135 },
            { tag: "up-right", x1: 20, y1: 0, x2: 10, y2: 10, angle: 225 },
            { tag: "down-right", x1: 20, y1: 20, x2: 10, y2: 10, angle: 315 },
            { tag: "steep down-left", x1: 9, y1: 10 + Math.sqrt(3), x2: 10, y2: 10, angle: 30 }
        ]
    }

    function test_pathLineAngles(data) {
        var lines = createTemporaryObject(pathLineComponent, testCase)
        lines.model.append({ x1: data.x1, y1: data.y1, x2: data.x2, y2: data.y2 })
        var entry = lines.itemAt(0)
        fuzzyCompare(entry.angle, data.angle, 1e-9)
        fuzzyCompare(entry.length, Math.sqrt(Math.pow(data.x1 - data.x2, 2) + Math.pow(data.y1 - data.y2, 2)), 1e-9)
        var line = findChild(entry, "line")
        compare(line.rotation, entry.angle)
        compare(line.x, data.x2)
        compare(line.y, data.y2)
    }

    // The drawn line ends where the entry says it does.
    function test_pathLineReachesItsFirstPoint() {
        var lines = createTemporaryObject(pathLineComponent, testCase)
        lines.model.append({ x1: 40, y1: 130, x2: 100, y2: 50 })
        var line = findChild(lines.itemAt(0), "line")
        var end = line.mapToItem(testCase, 0, line.height)
        fuzzyCompare(end.x, 40, 1e-6)
        fuzzyCompare(end.y, 130, 1e-6)
    }

    function test_pathLineRightClickSetsLineIndex() {
        lineIndex = -1
        var lines = createTemporaryObject(pathLineComponent, testCase)
        lines.model.append({ x1: 10, y1: 10, x2: 10, y2: 60 })
        lines.model.append({ x1: 100, y1: 10, x2: 100, y2: 60 })
        var strip = findChild(lines.itemAt(1), "hitStrip")
        mouseClick(strip, 2, 20, Qt.RightButton)
        compare(lineIndex, 1)
    }

    // --- ImageButton, CloseButton, OpenCloseButton ---------------------------

    function test_imageButtonClicks() {
        var button = createTemporaryObject(imageButtonComponent, testCase,
                                           { regularSrc: "qrc:/gui/images/IconClose_Regular.svg" })
        var left = spyOn(button, "clicked")
        var right = spyOn(button, "rightClicked")
        var released = spyOn(button, "released")
        mouseClick(button)
        verify(button.checked)
        compare(left.count, 1)
        mouseClick(button, 5, 5, Qt.RightButton)
        verify(!button.checked)
        compare(right.count, 1)
        compare(left.count, 1)
        compare(released.count, 2)
    }

    function test_closeButtonDefaults() {
        var holder = createTemporaryObject(closeHolderComponent, testCase)
        var close = holder.close
        compare(close.width, 24)
        compare(close.height, 24)
        verify(close.checked)
        compare(close.tooltip, "Close")
        compare(close.regularSrc, "qrc:/gui/images/IconClose_Regular.svg")
        // Straddles the corner: half outside, less 2.
        compare(close.x, holder.width - 24 + 10)
        compare(close.y, -10)
    }

    function test_openCloseButtonPicture() {
        var button = createTemporaryObject(openCloseComponent, testCase)
        compare(button.regularSrc, "qrc:/gui/images/zones/icon-ef-closed.svg")
        mouseClick(button)
        verify(button.checked)
        compare(button.regularSrc, "qrc:/gui/images/zones/icon-menuExpand.svg")
        button.expandOnChecked = false
        compare(button.regularSrc, "qrc:/gui/images/zones/icon-ef-closed.svg")
    }

    // --- QButton -------------------------------------------------------------

    function test_buttonFollowsThePointer() {
        var button = createTemporaryObject(buttonComponent, testCase)
        var clicked = spyOn(button, "clicked")
        verify(button.width > 0 && button.height > 0)
        compare(button.state, "")
        mouseMove(button, 3, 3)
        compare(button.state, "Hovering")
        mousePress(button, 3, 3)
        compare(button.state, "Pressed")
        mouseRelease(button, 3, 3)
        compare(button.state, "Hovering")
        compare(clicked.count, 1)
        verify(!button.selected)
        mouseMove(testCase, testCase.width - 1, testCase.height - 1)
        compare(button.state, "")
    }
}
