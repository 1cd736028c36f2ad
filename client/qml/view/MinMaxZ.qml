import QtQuick 2.15
import "../Theme" 1.0
import "../lib"

// The height band editor of a zone row: "Min Z:" and "Max Z:" in metres.
Item {
    id: root

    property alias minZ: minSpin.realValue
    property alias maxZ: maxSpin.realValue
    property alias minSpin: minSpin
    property alias maxSpin: maxSpin

    implicitWidth: 260
    implicitHeight: 62

    Text {
        id: caption
        text: qsTr("Z Height")
        color: Theme.headerTextColor
        font: Theme.textFont
    }

    Row {
        anchors.top: caption.bottom
        anchors.topMargin: 8
        spacing: 8

        Text {
            height: 23
            text: qsTr("Min Z:")
            verticalAlignment: Text.AlignVCenter
            color: Theme.regularTextFontColor
            font: Theme.textFont
        }

        QSpinBox {
            id: minSpin
            objectName: "minZSpin"
            width: 80
        }

        Text {
            height: 23
            text: qsTr("Max Z:")
            verticalAlignment: Text.AlignVCenter
            color: Theme.regularTextFontColor
            font: Theme.textFont
        }

        QSpinBox {
            id: maxSpin
            objectName: "maxZSpin"
            width: 80
        }
    }
}
