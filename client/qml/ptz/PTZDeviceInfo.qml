import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../Theme" 1.0
import "../lib"

// "Device Information" of a camera item: what the camera reported of
// itself, read once when the item is built.
Column {
    id: root

    // The camera's reported state (`cameraDataByIp`).
    property var cameraState: ({})
    property alias expanded: expandButton.checked

    readonly property var deviceInfo: cameraState && cameraState["device_info"] ? cameraState["device_info"] : ({})

    function shown(key) {
        var value = deviceInfo[key]
        return value === undefined || value === null ? qsTr("None") : String(value)
    }

    spacing: 4

    Row {
        spacing: 6
        OpenCloseButton {
            id: expandButton
            objectName: "deviceInfoExpand"
            width: 20
            height: 20
            tooltip: checked ? qsTr("Collapse Device Information") : qsTr("Expand Device Information")
        }
        Text {
            text: qsTr("Device Information")
            color: Theme.regularTextFontColor
            font.pixelSize: Theme.regularSize
        }
    }

    GridLayout {
        visible: root.expanded
        columns: 2
        columnSpacing: 10
        x: 26

        Repeater {
            model: [
                { label: qsTr("Manufacturer"), key: "manufacturer" },
                { label: qsTr("Model"), key: "model" },
                { label: qsTr("Firmware Version"), key: "firmware_ver" },
                { label: qsTr("Serial Number"), key: "ser_num" },
                { label: qsTr("Hardware ID"), key: "hw_id" }
            ]
            delegate: Text {
                Layout.row: index
                Layout.column: 0
                text: modelData.label
                color: Theme.regularTextFontColor
            }
        }
        Repeater {
            model: ["manufacturer", "model", "firmware_ver", "ser_num", "hw_id"]
            delegate: Text {
                objectName: "deviceInfo_" + modelData
                Layout.row: index
                Layout.column: 1
                text: root.shown(modelData)
                textFormat: Text.PlainText
                color: "white"
            }
        }
    }
}
