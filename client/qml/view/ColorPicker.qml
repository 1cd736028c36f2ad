import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0
import "../sensors"

// The lidar colour panel of the point-cloud choice: a popup with the list of
// lidars (page 0) and the colour page of one lidar (page 1). The item itself
// is not drawn; it only places the popup, 25 below its top.
Item {
    id: root

    readonly property int listPage: 0
    readonly property int colorPage: 1
    property alias popup: popup
    property int currentPage: listPage
    property alias sensorList: sensorList
    property alias colorSelector: colorSelector

    signal pointCloudColorPickerClicked()

    width: 265
    height: sensorList.height
    visible: false

    onPointCloudColorPickerClicked: {
        root.currentPage = listPage
        popup.open()
    }

    Popup {
        id: popup
        objectName: "colorPickerPopup"
        y: 25
        // Over the tooltips of the bar's buttons, which would otherwise cover
        // its lower buttons and keep the pointer from them.
        z: 300
        width: 265
        height: root.currentPage === root.listPage ? sensorList.height : colorSelector.height
        padding: 0
        modal: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        background: Rectangle {
            color: Theme.tabContentBackground
            radius: Theme.buttonRadius
        }

        // Two pages, one shown at a time.
        contentItem: Item {
            SensorPointCloudList {
                id: sensorList
                objectName: "sensorPointCloudList"
                visible: root.currentPage === root.listPage
                onOpenPointcloudSelectorPage: {
                    colorSelector.sensorname = sensorName
                    root.currentPage = root.colorPage
                }
            }

            ColorPickerPopup {
                id: colorSelector
                objectName: "colorSelector"
                visible: root.currentPage === root.colorPage
                onCloseColorSelector: root.currentPage = root.listPage
            }
        }
    }
}
