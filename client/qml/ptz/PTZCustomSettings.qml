import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0
import "../lib"
import "../settings"
import "PTZLogic.js" as PTZLogic

// "Custom Settings" of a camera item: the camera model's attributes, with
// the camera's own values over them, as editable rows. The rows are built
// once, when the item is built.
Column {
    id: root

    property var cameraDevInfo: null
    property string cameraModel: ""
    // The camera's "custom" text (a JSON object).
    property string customText: ""
    property alias expanded: expandButton.checked
    property alias rowsModel: rowsModel
    property int errorsInInput: 0
    // Values are compared loosely: a bool row holds 1 or 0 for true and false.
    property var startValues: []
    property bool changed: false

    function rows() {
        var list = []
        for (var i = 0; i < rowsModel.count; ++i) {
            var row = rowsModel.get(i)
            list.push({ name: row.name, type: row.type, value: row.value })
        }
        return list
    }

    // The JSON text sent with the camera.
    function customJson() {
        return PTZLogic.customJson(rows())
    }

    function updateChanged() {
        var any = false
        for (var i = 0; i < rowsModel.count; ++i) {
            if (rowsModel.get(i).value != startValues[i])
                any = true
        }
        changed = any
    }

    function build() {
        var modelData = cameraDevInfo ? cameraDevInfo.cameraDataByModel(cameraModel, false) : {}
        var list = PTZLogic.customRows(modelData, customText)
        var starts = []
        rowsModel.clear()
        for (var i = 0; i < list.length; ++i) {
            rowsModel.append({ name: list[i].name, type: list[i].type, value: list[i].value,
                               level: 1, tooltip: "" })
            starts.push(list[i].value)
        }
        startValues = starts
        changed = false
    }

    spacing: 4
    Component.onCompleted: build()

    ListModel {
        id: rowsModel
        // Rows of one role hold texts and numbers.
        dynamicRoles: true
        onDataChanged: root.updateChanged()
    }

    Row {
        spacing: 6
        OpenCloseButton {
            id: expandButton
            objectName: "customExpand"
            width: 20
            height: 20
            tooltip: checked ? qsTr("Collapse Custom Settings") : qsTr("Expand Custom Settings")
        }
        Text {
            text: qsTr("Custom Settings")
            color: Theme.regularTextFontColor
            font.pixelSize: Theme.regularSize
        }
    }

    Column {
        visible: root.expanded
        width: root.width

        Repeater {
            objectName: "customRows"
            model: rowsModel
            delegate: SettingEditorDelegate {
                width: root.width
                rowModel: model
                section: root
            }
        }
    }
}
