import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "../Theme" 1.0

// The client's push button: its look follows the pointer through the states
// "Hovering" and "Pressed" of the overlay mouse area; it never changes
// `selected` by itself.
Button {
    id: control

    property bool selected: false
    property string explicitBkgndColor: ""
    property color borderColor: Theme.regularBorderButtonColor
    property color textColor: Theme.regularTextFontColor
    property int radius: Theme.buttonRadius
    property int borderWidth: 1
    property real backgroundOpacity: 1

    readonly property bool hovering: state === "Hovering"
    readonly property bool pressing: state === "Pressed"
    readonly property bool hasExplicitBackground: explicitBkgndColor !== ""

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
            opacity: control.backgroundOpacity
            border.width: control.hovering && control.hasExplicitBackground ? control.borderWidth + 1
                                                                           : control.borderWidth
            color: {
                if (control.hasExplicitBackground)
                    return control.explicitBkgndColor
                if (!control.enabled)
                    return Theme.disabledButtonColor
                return control.hovering ? Theme.buttonHoverBorderColor : Theme.lightBackgroundColor
            }
            border.color: {
                if (!control.enabled)
                    return Theme.buttonDisabledColor
                if (control.hovering)
                    return Theme.buttonHoverBorderColor
                if (control.pressing)
                    return Theme.pressedBorderButtonColor
                return control.borderColor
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
                    return Theme.buttonDisabledTextColor
                if (control.hovering)
                    return control.hasExplicitBackground ? control.textColor : Theme.buttonHoverTextColor
                if (control.pressing)
                    return Theme.buttonPressedTextColor
                return control.textColor
            }
        }
    }
}
