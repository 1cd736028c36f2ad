import QtQuick 2.15
import "../Theme" 1.0

// Row editor of a switch: "True" and "False", the active one filled. The value
// written keeps the row's own form, since some settings hold 1 and 0 where
// others hold a boolean.
SettingRow {
    id: root

    property var modelData: null
    property bool textValue: false

    signal valueChanged(bool value)

    level: modelData && modelData.level !== undefined ? modelData.level : 1

    function choose(value) {
        if (value === textValue)
            return
        if (modelData) {
            var current = modelData.value
            modelData.value = typeof current === "boolean" ? value : (value ? 1 : 0)
        }
        textValue = value
        valueChanged(value)
    }

    component Choice: Rectangle {
        property bool choice
        property alias text: label.text
        readonly property bool active: root.textValue === choice
        width: 64
        height: 30
        radius: 2
        color: active ? Theme.buttonBorderColor : "transparent"
        border.color: Theme.buttonBorderColor

        Text {
            id: label
            anchors.centerIn: parent
            color: parent.active ? Theme.buttonHoverTextColor : Theme.regularTextFontColor
            font.pixelSize: 12
        }

        MouseArea {
            anchors.fill: parent
            onClicked: root.choose(parent.choice)
        }
    }

    Row {
        spacing: 8
        height: parent.height

        Choice {
            objectName: "trueButton"
            choice: true
            text: qsTr("True")
        }
        Choice {
            objectName: "falseButton"
            choice: false
            text: qsTr("False")
        }
    }
}
