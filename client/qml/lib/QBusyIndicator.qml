import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// Six dots turning on a circle while running; fades in and out.
BusyIndicator {
    id: control

    implicitWidth: 60
    implicitHeight: 60

    contentItem: Item {
        implicitWidth: 60
        implicitHeight: 60
        opacity: control.running ? 1 : 0

        Behavior on opacity {
            OpacityAnimator { duration: 300 }
        }

        Item {
            id: ring
            anchors.fill: parent

            RotationAnimator {
                target: ring
                from: 0
                to: 360
                duration: 1800
                loops: Animation.Infinite
                running: control.visible && control.running
            }

            Repeater {
                model: 6
                Rectangle {
                    width: 10
                    height: 10
                    radius: 5
                    color: Theme.selectedTextFontColor
                    x: ring.width / 2 - width / 2
                    y: ring.height / 2 - height / 2
                    transform: [
                        Translate { y: -Math.min(ring.width, ring.height) / 2 + 5 },
                        Rotation { angle: index / 6 * 360; origin.x: 5; origin.y: 5 }
                    ]
                }
            }
        }
    }
}
