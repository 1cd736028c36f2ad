import QtQuick 2.15

// A close button straddling the top-right corner of its parent.
ImageButton {
    width: 24
    height: 24
    checked: true
    anchors.top: parent.top
    anchors.right: parent.right
    anchors.topMargin: -width / 2 + 2
    anchors.rightMargin: -width / 2 + 2
    regularSrc: "qrc:/gui/images/IconClose_Regular.svg"
    activeSrc: "qrc:/gui/images/IconClose_Pressed.svg"
    hoverSrc: "qrc:/gui/images/IconClose_Hover.svg"
    tooltip: qsTr("Close")
}
