import QtQuick 2.15
import QtQuick.Controls 2.15
import "../lib"

// The help text of a settings row: opened by the row's info icon, closed
// after five seconds or as soon as the pointer leaves the text.
Popup {
    id: popup

    property alias text: textBox.text
    property alias timer: closeTimer

    function show(helpText) {
        textBox.text = helpText
        open()
        closeTimer.restart()
    }

    width: 305
    height: Math.max(60, Math.min(110, textBox.textContentHeight + 8))
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    QScrollableTextBox {
        id: textBox
        objectName: "tooltipText"
        textBoxReadOnly: true
        // Help texts come from the server: never interpreted as markup.
        textFormat: TextEdit.PlainText
        onTextBoxHoveredChanged: {
            if (!textBoxHovered)
                popup.close()
        }
    }

    Timer {
        id: closeTimer
        interval: 5000
        onTriggered: popup.close()
    }
}
