import QtQuick 2.15
import QtQuick.Controls 2.15

// A radio button with a round teal indicator.
RadioButton {
    id: control

    text: "RadioButton"
    checked: true

    indicator: Rectangle {
        implicitWidth: 12
        implicitHeight: 12
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 6
        color: "transparent"
        border.color: "#66b7ac"

        Rectangle {
            width: 8
            height: 8
            radius: 4
            anchors.centerIn: parent
            color: "#66b7ac"
            visible: control.checked
        }
    }

    contentItem: Text {
        text: control.text
        font: control.font
        color: "#9abac8"
        opacity: control.enabled ? 1.0 : 0.3
        verticalAlignment: Text.AlignVCenter
        leftPadding: control.indicator.width + control.spacing
    }
}
