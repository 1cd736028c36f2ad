import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0
import "../lib"

// The small menu of a zone or counter-line row: enable check, view check
// (open or closed eye) and delete, one below the other.
Popup {
    id: root

    property string componentText: qsTr("Zone")
    property bool enableChecked: false
    property bool viewChecked: true
    property alias enableButton: enableButton
    property alias viewButton: viewButton
    property alias deleteButton: deleteButton

    signal showMenu(bool show)
    signal zoneDeleted()
    signal zoneEnabled(bool enabled)
    signal showZone(bool show)

    width: 34
    height: 3 * 30 + 8
    padding: 4
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

    onOpened: showMenu(true)
    onClosed: showMenu(false)

    background: Rectangle {
        color: Theme.darkBackgroundColor
        radius: Theme.buttonRadius
        border.color: Theme.headerBackgroundColor
    }

    contentItem: Column {
        spacing: 0

        ImageButton {
            id: enableButton
            objectName: "menuEnableButton"
            width: 26
            height: 30
            checked: root.enableChecked
            regularSrc: root.enableChecked ? "qrc:/gui/images/Combo-checkbox-on.svg"
                                           : "qrc:/gui/images/Combo-checkbox-off.svg"
            hoverSrc: regularSrc
            activeSrc: regularSrc
            tooltip: (root.enableChecked ? qsTr("Disable ") : qsTr("Enable ")) + root.componentText
            onClicked: {
                root.enableChecked = !root.enableChecked
                root.zoneEnabled(root.enableChecked)
            }
        }

        ImageButton {
            id: viewButton
            objectName: "menuViewButton"
            width: 26
            height: 30
            checked: root.viewChecked
            regularSrc: root.viewChecked ? "qrc:/gui/images/zones/eye-open-regular.svg"
                                         : "qrc:/gui/images/icon-eye-off.svg"
            hoverSrc: root.viewChecked ? "qrc:/gui/images/zones/eye-open-hover.svg" : regularSrc
            activeSrc: root.viewChecked ? "qrc:/gui/images/zones/eye-open-active.svg" : regularSrc
            tooltip: (root.viewChecked ? qsTr("Hide ") : qsTr("View ")) + root.componentText
            onClicked: {
                root.viewChecked = !root.viewChecked
                root.showZone(root.viewChecked)
            }
        }

        ImageButton {
            id: deleteButton
            objectName: "menuDeleteButton"
            width: 26
            height: 30
            regularSrc: "qrc:/gui/images/delete.svg"
            hoverSrc: "qrc:/gui/images/deleteActive.svg"
            activeSrc: "qrc:/gui/images/deleteActive.svg"
            tooltip: qsTr("Delete ") + root.componentText
            onClicked: {
                root.close()
                root.zoneDeleted()
            }
        }
    }
}
