import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// Six dots turning on a circle as large as the control while it runs;
// fades in and out with `running`.
BusyIndicator {
    id: control

    implicitWidth: 34
    implicitHeight: 34

    contentItem: Item {
        implicitWidth: control.implicitWidth
        implicitHeight: control.implicitHeight
        opacity: control.running ? 1 : 0

        Behavior on opacity {
            OpacityAnimator { duration: 250 }
        }

        Item {
            id: ring
            anchors.fill: parent

            RotationAnimator {
                target: ring
                from: 0
                to: 360
                duration: 1250
                loops: Animation.Infinite
                running: control.visible && control.running
            }

            Repeater {
                model: 6
                Rectangle {
                    width: 5
                    height: 5
                    radius: 2.5
                    color: Theme.pressedColor
                    x: ring.width / 2 - width / 2
                    y: ring.height / 2 - height / 2
                    transform: [
                        Translate { y: -Math.min(ring.width, ring.height) / 2 + 2.5 },
                        Rotation { angle: index / 6 * 360; origin.x: 2.5; origin.y: 2.5 }
                    ]
                }
            }
        }
    }
}
