import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0
import "../lib"

// The view choice of the control bar, above its reset button: top view or
// side view, each with the camera reset. Releasing either closes it.
Popup {
    id: root

    width: 34
    height: 68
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
        ImageButton {
            objectName: "topViewButton"
            width: 34
            height: 34
            activeSrc: "qrc:/gui/images/top-view-active.svg"
            hoverSrc: "qrc:/gui/images/top-view-hover.svg"
            regularSrc: "qrc:/gui/images/top-view-regular.svg"
            tooltip: qsTr("Top view")
            onClicked: {
                visualizer.changeToTopCenterView()
                visualizer.resetCameraView()
            }
            onReleased: Qt.callLater(root.close)
        }
        ImageButton {
            objectName: "sideViewButton"
            width: 34
            height: 34
            activeSrc: "qrc:/gui/images/side-view-active.svg"
            hoverSrc: "qrc:/gui/images/side-view-hover.svg"
            regularSrc: "qrc:/gui/images/side-view-regular.svg"
            tooltip: qsTr("Side view")
            onClicked: {
                visualizer.changeToSideView()
                visualizer.resetCameraView()
            }
            onReleased: Qt.callLater(root.close)
        }
    }
}
