import QtQuick 2.15
import QtQuick.Controls 2.15
import "ToolTipPlacement.js" as ToolTipPlacement

// A button that shows the expand picture or `collapseIcon` by its state.
Rectangle {
    id: root

    property int fillMode: Image.Pad
    property bool expandOnChecked: true
    readonly property bool switchOnChecked: expandOnChecked ? checked : !checked
    property string collapseIcon: "qrc:/gui/images/zones/icon-ef-closed.svg"
    readonly property string shownIcon: switchOnChecked ? "qrc:/gui/images/zones/icon-menuExpand.svg" : collapseIcon
    property alias activeSrc: activeImage.source
    property alias hoverSrc: hoverImage.source
    property alias regularSrc: regularImage.source
    property string tooltip
    readonly property alias toolTipPopup: toolTip
    property alias hover: mouseArea.containsMouse
    property alias select: mouseArea.pressed
    property bool checked: false
    property bool showToolTip: true

    signal clicked()
    signal released()

    // A click on the button's title: the same as a click on the button.
    function toggle() {
        checked = !checked
        clicked()
    }

    implicitWidth: activeImage.implicitWidth
    implicitHeight: activeImage.implicitHeight
    color: {
        if (!enabled)
            return "#0fffff00"
        return mouseArea.containsMouse && showToolTip ? "#20ffffff" : "#00ffffff"
    }

    Image {
        id: activeImage
        anchors.fill: parent
        fillMode: root.fillMode
        source: root.shownIcon
        visible: mouseArea.pressed
    }

    Image {
        id: hoverImage
        anchors.fill: parent
        fillMode: root.fillMode
        source: root.shownIcon
        visible: mouseArea.containsMouse && !mouseArea.pressed
    }

    Image {
        id: regularImage
        anchors.fill: parent
        fillMode: root.fillMode
        source: root.shownIcon
        visible: !mouseArea.containsMouse && !mouseArea.pressed
        opacity: root.enabled ? 1.0 : 0.3
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.toggle()
        onReleased: root.released()
    }

    ToolTip {
        id: toolTip
        visible: mouseArea.containsMouse && root.showToolTip && root.tooltip !== ""
        text: root.tooltip
        font.pixelSize: 10
        onAboutToShow: x = ToolTipPlacement.x(root, implicitWidth)
    }
}
