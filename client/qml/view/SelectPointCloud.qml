import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0
import "../lib"

// The display-mode choice of the control bar, above its point-cloud button:
// no cloud, colour choice (configuration mode only), split by sensor, or
// fused. Each button closes the choice on release; the owner applies the
// status of `statusChosen`. The colour panel opened by "Pick Color" lives
// here too.
Item {
    id: root

    property alias popup: popup
    property alias colorPicker: colorPicker

    signal statusChosen(string status)

    function open() { popup.open() }
    function close() { popup.close() }

    width: 34
    height: 34

    // The bar's buttons sit 13 below the top of the bottom bar: the popups
    // above them end 8 above the bar.
    Popup {
        id: popup
        objectName: "pointCloudPopup"
        x: 0
        y: -height - 21
        width: 34
        height: 138
        // Over the tooltips of the bar's buttons, which would otherwise cover
        // its lower buttons and keep the pointer from them.
        z: 300
        padding: 0
        modal: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        background: Rectangle {
            color: Theme.darkBackgroundColor
            radius: 3
        }

        contentItem: Column {
            topPadding: 1

            ImageButton {
                objectName: "noCloudButton"
                width: 34
                height: 34
                activeSrc: "qrc:/gui/images/NoCloud_Active.svg"
                hoverSrc: "qrc:/gui/images/NoCloud_Hover.svg"
                regularSrc: "qrc:/gui/images/NoCloud_Regular.svg"
                tooltip: qsTr("No Cloud")
                onClicked: root.statusChosen("NO_CLOUD")
                onReleased: Qt.callLater(popup.close)
            }
            ImageButton {
                objectName: "pickColorButton"
                width: 34
                height: 34
                activeSrc: "qrc:/gui/images/Cloud_Color_Active.png"
                hoverSrc: "qrc:/gui/images/Cloud_Color_Hover.png"
                regularSrc: "qrc:/gui/images/Cloud_Color_Regular.png"
                tooltip: qsTr("Pick Color")
                onClicked: {
                    if (!serverContext.configMode)
                        return
                    root.statusChosen("CLOUD_SPLIT")
                    colorPicker.pointCloudColorPickerClicked()
                }
                onReleased: Qt.callLater(popup.close)
            }
            ImageButton {
                objectName: "splitButton"
                width: 34
                height: 34
                activeSrc: "qrc:/gui/images/CloudSplit_Active.svg"
                hoverSrc: "qrc:/gui/images/CloudSplit_Hover.svg"
                regularSrc: "qrc:/gui/images/CloudSplit_Regular.svg"
                tooltip: qsTr("Split")
                onClicked: root.statusChosen("CLOUD_SPLIT")
                onReleased: Qt.callLater(popup.close)
            }
            ImageButton {
                objectName: "fusedButton"
                width: 34
                height: 34
                activeSrc: "qrc:/gui/images/Cloud_Combined_Active.svg"
                hoverSrc: "qrc:/gui/images/Cloud_Combined_Hover.svg"
                regularSrc: "qrc:/gui/images/Cloud_Combined_Regular.svg"
                tooltip: qsTr("Combined/ Fused")
                onClicked: root.statusChosen("CLOUD_FUSED")
                onReleased: Qt.callLater(popup.close)
            }
        }
    }

    // Centred over the button and high enough that its panel, 25 below the
    // item's top, ends 8 above the bar whichever page it shows.
    ColorPicker {
        id: colorPicker
        objectName: "colorPicker"
        x: (root.width - width) / 2
        y: -colorPicker.popup.height - 46
    }
}
