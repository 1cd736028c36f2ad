import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// A combo box over an array model; without entries it cannot be opened.
ComboBox {
    id: control

    hoverEnabled: true
    enabled: model !== undefined && model !== null && model.length !== undefined && model.length > 0
    font.pixelSize: Theme.regularSize

    // Disabled, it is drawn as the client's disabled buttons: the style's
    // light block with a light label stood out on the dark panels.
    contentItem: Text {
        leftPadding: 12
        rightPadding: 1
        text: control.displayText
        font: control.font
        textFormat: Text.PlainText
        color: control.enabled ? control.palette.buttonText : Theme.buttonDisabledTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 140
        implicitHeight: 40
        color: !control.enabled ? Theme.disabledButtonColor
                                : control.down ? control.palette.mid : control.palette.button
        border.color: control.enabled ? control.palette.highlight : Theme.buttonDisabledColor
        border.width: !control.enabled ? 1 : control.visualFocus ? 2 : 0
    }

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
        opacity: control.enabled ? 1.0 : 0.3
    }
}
