import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/sensors"
import "qrc:/gui/qml/view"
import "qrc:/gui/qml/Theme" 1.0

// The lidar colour panel on the real colour model, filled as the client
// fills it from the colours stored for a server; the server context is a
// stand-in that records which sensors are hidden.
TestCase {
    id: testCase
    name: "ColorScreens"
    when: windowShown
    visible: true
    width: 700
    height: 700

    readonly property int enabledRole: Qt.UserRole + 4

    ControlBarContextStandIn { id: serverContext }

    Component { id: listComponent; SensorPointCloudList { x: 20; y: 20 } }
    Component { id: pickerComponent; ColorPicker { x: 200; y: 300 } }

    function findChild(item, objectName) {
        var children = item.children !== undefined ? item.children : []
        for (var i = 0; i < children.length; ++i) {
            var child = children[i]
            if (child.objectName === objectName)
                return child
            var found = findChild(child, objectName)
            if (found)
                return found
        }
        return null
    }

    function click(item) {
        mouseMove(item)
        wait(150)
        mouseClick(item)
    }

    // Rows "lidar-1" ... as the client stores them for a server.
    function loadLidars(count) {
        var rows = []
        for (var i = 1; i <= count; ++i) {
            rows.push({ IP: "10.0.0." + i, name: "lidar-" + i,
                        color: ColorPickerModel.defaultColors[i - 1], enabled: true })
        }
        testSupport.loadSensorColors(JSON.stringify(rows))
    }

    function rowOf(list, sensorName) {
        list.listView.forceLayout()
        var children = list.listView.contentItem.children
        for (var i = 0; i < children.length; ++i) {
            if (children[i].sensorName === sensorName)
                return children[i]
        }
        return null
    }

    function init() {
        serverContext.reset()
        loadLidars(0)
    }

    function test_heightFollowsTheRows_data() {
        return [
            { tag: "none", rows: 0, height: 120, scrolls: false },
            { tag: "two", rows: 2, height: 120, scrolls: false },
            { tag: "three", rows: 3, height: 153, scrolls: false },
            { tag: "four", rows: 4, height: 186, scrolls: false },
            { tag: "six", rows: 6, height: 251, scrolls: false },
            { tag: "seven", rows: 7, height: 251, scrolls: true }
        ]
    }

    function test_heightFollowsTheRows(data) {
        var list = createTemporaryObject(listComponent, testCase)
        loadLidars(data.rows)
        compare(list.height, data.height)
        compare(list.listView.count, data.rows)
        list.listView.forceLayout()
        compare(findChild(list, "scrollBar").visible, data.scrolls)
    }

    function test_hidingASensor() {
        loadLidars(3)
        var list = createTemporaryObject(listComponent, testCase)
        var row = rowOf(list, "lidar-2")
        var dot = findChild(row, "colorDot")
        verify(Qt.colorEqual(dot.color, "#ff0000"))
        verify(Qt.colorEqual(dot.border.color, Qt.darker("#ff0000", 1.6)))
        verify(row.colorButton.enabled)
        compare(row.eyeButton.tooltip, "Hide Point Cloud Display")

        click(row.eyeButton)
        compare(serverContext.calls, ["updateSensorsToHide(lidar-2,false)"])
        verify(Qt.colorEqual(dot.color, Theme.disbaledPointCloudButtonColor))
        verify(Qt.colorEqual(dot.border.color, Theme.disbaledPointCloudButtonColor))
        verify(!row.colorButton.enabled)
        verify(String(row.colorButton.regularSrc).endsWith("Access_Disabled.svg"))
        verify(String(row.eyeButton.regularSrc).endsWith("icon-eye-off.svg"))
        compare(row.eyeButton.tooltip, "View Point Cloud Display")
        compare(ColorPickerModel.data(ColorPickerModel.index(1, 0), enabledRole), false)

        // A disabled colour button opens nothing.
        var opened = 0
        list.openPointcloudSelectorPage.connect(function() { ++opened })
        click(row.colorButton)
        compare(opened, 0)

        click(row.eyeButton)
        compare(serverContext.calls, ["updateSensorsToHide(lidar-2,false)",
                                      "updateSensorsToHide(lidar-2,true)"])
        verify(Qt.colorEqual(dot.color, "#ff0000"))
        verify(row.colorButton.enabled)
        compare(ColorPickerModel.data(ColorPickerModel.index(1, 0), enabledRole), true)
    }

    function openColorPage(picker, sensorName) {
        picker.pointCloudColorPickerClicked()
        tryCompare(picker.popup, "opened", true)
        compare(picker.currentPage, picker.listPage)
        click(rowOf(picker.sensorList, sensorName).colorButton)
        compare(picker.currentPage, picker.colorPage)
        compare(picker.colorSelector.sensorname, sensorName)
        compare(findChild(picker.colorSelector, "title").text, "Cloud Color " + sensorName)
    }

    function test_choosingASwatch() {
        loadLidars(3)
        var picker = createTemporaryObject(pickerComponent, testCase)
        openColorPage(picker, "lidar-3")

        click(findChild(picker.colorSelector, "swatch_#ff0000"))
        compare(picker.currentPage, picker.listPage)
        var dot = findChild(rowOf(picker.sensorList, "lidar-3"), "colorDot")
        verify(Qt.colorEqual(dot.color, "#ff0000"))
        verify(Qt.colorEqual(findChild(rowOf(picker.sensorList, "lidar-1"), "colorDot").color,
                             "#50e3c2"))
        picker.popup.close()
    }

    function test_backArrowKeepsTheColour() {
        loadLidars(2)
        var picker = createTemporaryObject(pickerComponent, testCase)
        openColorPage(picker, "lidar-1")
        click(findChild(picker.colorSelector, "backButton"))
        compare(picker.currentPage, picker.listPage)
        verify(Qt.colorEqual(findChild(rowOf(picker.sensorList, "lidar-1"), "colorDot").color,
                             "#50e3c2"))
        picker.popup.close()
    }

    function test_colourDialog() {
        loadLidars(2)
        var picker = createTemporaryObject(pickerComponent, testCase)
        openColorPage(picker, "lidar-2")
        var page = picker.colorSelector
        var swatchPlus = findChild(page, "swatch_picker")
        verify(swatchPlus)
        compare(page.colorDialog.title, "Please choose a color")

        page.chooseSwatch("picker")
        verify(page.colorDialog.visible)
        page.colorDialog.rejected()
        verify(!page.colorDialog.visible)
        compare(picker.currentPage, picker.colorPage)
        verify(Qt.colorEqual(findChild(rowOf(picker.sensorList, "lidar-2"), "colorDot").color,
                             "#ff0000"))

        page.chooseSwatch("picker")
        page.colorDialog.color = "#123456"
        page.colorDialog.accepted()
        verify(!page.colorDialog.visible)
        compare(picker.currentPage, picker.listPage)
        verify(Qt.colorEqual(findChild(rowOf(picker.sensorList, "lidar-2"), "colorDot").color,
                             "#123456"))
        picker.popup.close()
    }
}
