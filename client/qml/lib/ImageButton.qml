import QtQuick 2.15
import QtQuick.Controls 2.15
import "ToolTipPlacement.js" as ToolTipPlacement

// A button drawn with pictures for its regular, hover and pressed looks.
// A click toggles `checked`; the right button emits `rightClicked`.
Rectangle {
    id: root

    property alias activeSrc: activeImage.source
    property alias hoverSrc: hoverImage.source
    property alias regularSrc: regularImage.source
    property string tooltip
    readonly property alias toolTipPopup: toolTip
    property alias hover: mouseArea.containsMouse
    property alias containsMouse: mouseArea.containsMouse
    property alias select: mouseArea.pressed
    property bool round: false
    property bool noHoverColoring: false
    property bool noDisableColoring: false
    property bool noImplicitSizingByImage: false
    property bool checked: false
    property bool toolTipRequired: true

    signal clicked()
    signal rightClicked()
    signal released()

    implicitWidth: noImplicitSizingByImage ? 0 : regularImage.sourceSize.width
    implicitHeight: noImplicitSizingByImage ? 0 : regularImage.sourceSize.height
    radius: round ? width / 2 : 0
    color: {
        if (!enabled)
            return noDisableColoring ? "transparent" : "#0fffff00"
        if (noHoverColoring)
            return "transparent"
        return mouseArea.containsMouse ? "#20ffffff" : "#00ffffff"
    }

    Image {
        id: activeImage
        anchors.centerIn: root.noImplicitSizingByImage ? undefined : parent
        anchors.fill: root.noImplicitSizingByImage ? parent : undefined
        fillMode: Image.PreserveAspectFit
        visible: mouseArea.pressed
    }

    Image {
        id: hoverImage
        anchors.centerIn: root.noImplicitSizingByImage ? undefined : parent
        anchors.fill: root.noImplicitSizingByImage ? parent : undefined
        fillMode: Image.PreserveAspectFit
        visible: mouseArea.containsMouse && !mouseArea.pressed
    }

    Image {
        id: regularImage
        anchors.centerIn: root.noImplicitSizingByImage ? undefined : parent
        anchors.fill: root.noImplicitSizingByImage ? parent : undefined
        fillMode: Image.PreserveAspectFit
        visible: !mouseArea.containsMouse && !mouseArea.pressed
        opacity: !root.enabled && !root.noDisableColoring ? 0.3 : 1.0
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: {
            root.checked = !root.checked
            if (mouse.button === Qt.RightButton)
                root.rightClicked()
            else
                root.clicked()
        }
        onReleased: root.released()
    }

    ToolTip {
        id: toolTip
        z: 200
        visible: mouseArea.containsMouse && root.toolTipRequired && root.tooltip !== ""
        text: root.tooltip
        font.pixelSize: 10
        onAboutToShow: x = ToolTipPlacement.x(root, implicitWidth)
    }
}
