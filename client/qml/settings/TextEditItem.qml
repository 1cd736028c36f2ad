import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// Row editor of a free text setting: every keystroke is written.
SettingRow {
    id: root

    property var modelData: null
    property string textValue
    property alias field: field

    signal valueChanged(string text)

    level: modelData && modelData.level !== undefined ? modelData.level : 1

    onTextValueChanged: {
        if (!field.activeFocus)
            field.text = textValue
    }
    Component.onCompleted: field.text = textValue

    TextField {
        id: field
        objectName: "valueField"
        width: parent.width
        height: parent.height
        selectByMouse: true
        font.pixelSize: 12
        color: Theme.textEditingColor
        background: Rectangle {
            color: Theme.textEditBackgroundColor
            radius: 2
        }
        onTextEdited: {
            if (root.modelData)
                root.modelData.value = text
            root.valueChanged(text)
        }
    }
}
