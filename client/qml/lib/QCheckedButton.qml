import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "../Theme" 1.0

// A push button that shows `checked`; the owner sets `checked`, a click only
// emits `clicked`.
Button {
    id: control

    property string explicitBkgndColor: ""
    property color selectedColor: enabled ? Theme.selectedTextFontColor : Theme.selectedDisabledButtonColor
    property int radius: Theme.buttonRadius
    property int borderWidth: 1

    readonly property bool hovering: state === "Hovering"
    readonly property bool pressing: state === "Pressed"
    readonly property bool hasExplicitBackground: explicitBkgndColor !== ""

    checked: false

    states: [
        State { name: "Hovering" },
        State { name: "Pressed" }
    ]

    TextMetrics {
        id: metrics
        font: Theme.textFont
        text: control.text
    }

    MouseArea {
        id: overlay
        anchors.fill: parent
        hoverEnabled: true
        onEntered: control.state = "Hovering"
        onExited: control.state = ""
        onPressed: control.state = "Pressed"
        onReleased: control.state = containsMouse ? "Hovering" : ""
        onClicked: control.clicked()
    }

    style: ButtonStyle {
        background: Rectangle {
            implicitWidth: metrics.tightBoundingRect.width + 6
            implicitHeight: metrics.tightBoundingRect.height + 6
            radius: control.radius
            border.width: control.hovering && control.explicitBkgndColor === "transparent"
                          ? control.borderWidth + 1 : control.borderWidth
            color: {
                if (control.hasExplicitBackground)
                    return control.explicitBkgndColor
                return control.checked ? control.selectedColor : Theme.lightBackgroundColor
            }
            border.color: {
                if (!control.enabled)
                    return Theme.disabledBorderColor
                if (control.checked)
                    return control.selectedColor
                if (control.hovering)
                    return Theme.hoverOnColor
                if (control.pressing)
                    return Theme.pressedColor
                return Theme.formTextColor
            }
        }
        label: Text {
            text: control.text
            font.family: Theme.textFont.family
            font.pixelSize: Theme.regularSize
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: {
                if (!control.enabled)
                    return control.checked ? Theme.selectedDisabledTextColor : Theme.disabledTextColor
                if (control.checked)
                    return Theme.pressedConjugateColor
                if (control.hovering)
                    return Theme.hoverOnColor
                if (control.pressing)
                    return Theme.pressedColor
                return Theme.formTextColor
            }
        }
    }
}
