import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// A combo box over an array model; without entries it cannot be opened.
ComboBox {
    id: control

    hoverEnabled: true
    enabled: model !== undefined && model !== null && model.length !== undefined && model.length > 0
    font.pixelSize: Theme.regularSize

    delegate: ItemDelegate {
        id: entry
        width: control.width
        hoverEnabled: true
        highlighted: control.highlightedIndex === index
        contentItem: Text {
            text: control.textRole ? (Array.isArray(control.model) ? modelData[control.textRole]
                                                                   : model[control.textRole])
                                   : modelData
            font.pixelSize: Theme.regularSize
            // Entries are names the operator or the server chose: never markup.
            textFormat: Text.PlainText
            color: entry.hovered ? "white" : Theme.textEditingColor
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: entry.hovered ? Theme.hoverOnColor : Theme.textEditBackgroundColor
        }
    }

    indicator: Image {
        x: control.width - width - 8
        y: 11
        width: 10
        height: 6
        source: "qrc:/gui/images/zones/down.svg"
        sourceSize: Qt.size(10, 6)
    }
}
