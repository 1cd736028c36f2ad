import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// A teal dot that steps right while it grows, again and again, while running.
BusyIndicator {
    id: control

    style: BusyIndicatorStyle {
        indicator: Item {
            implicitWidth: 50
            implicitHeight: 6

            Rectangle {
                id: dot
                property int m: 1
                width: 2 * m
                height: 2 * m
                radius: m
                x: 23 * (m - 1)
                anchors.verticalCenter: parent.verticalCenter
                color: "#4ed0c0"
                visible: control.running

                // Hidden, it draws nothing: each step would still draw the
                // window again.
                NumberAnimation {
                    target: dot
                    property: "m"
                    from: 1
                    to: 3
                    duration: 1800
                    loops: Animation.Infinite
                    running: control.running && control.visible
                }
            }
        }
    }
}
