import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// The download picture turning once every two seconds while running.
BusyIndicator {
    id: control

    style: BusyIndicatorStyle {
        indicator: Image {
            id: picture
            visible: control.running
            source: "qrc:/gui/images/Downloading.png"
            fillMode: Image.PreserveAspectFit
            sourceSize.width: control.width
            sourceSize.height: control.height

            // Hidden, it draws nothing: each turn would still draw the
            // window again.
            RotationAnimator {
                target: picture
                running: control.running && control.visible
                loops: Animation.Infinite
                duration: 2000
                from: 0
                to: 360
            }
        }
    }
}
