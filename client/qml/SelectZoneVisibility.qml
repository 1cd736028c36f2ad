import QtQuick 2.15
import QtQuick.Controls 2.15
import "Theme" 1.0

// PLACEHOLDER of the zone subsystem's "Visibility" popup: `popup1Clicked`
// opens an empty popup titled "Visibility" above the control bar's zone
// button. The zone screens replace this file in place with the real rows.
Item {
    id: root

    property alias popup: popup

    signal popup1Clicked()

    implicitWidth: 34
    implicitHeight: 34

    onPopup1Clicked: popup.visible ? popup.close() : popup.open()

    Popup {
        id: popup
        objectName: "zoneVisibilityPopup"
        x: (root.width - width) / 2
        y: -height - 21
        width: 160
        // Over the tooltips of the bar's buttons, which would otherwise cover
        // its lower buttons and keep the pointer from them.
        z: 300
        height: 40
        padding: 0
        modal: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        background: Rectangle {
            color: Theme.darkBackgroundColor
            radius: Theme.buttonRadius
        }

        contentItem: Text {
            text: qsTr("Visibility")
            leftPadding: 12
            verticalAlignment: Text.AlignVCenter
            font: Theme.textFont
            color: Theme.statusHeaderTextColor
        }
    }
}
