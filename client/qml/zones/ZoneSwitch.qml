import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0
import "../lib/ToolTipPlacement.js" as ToolTipPlacement

// The on/off switch of a zone or counter-line group. The owner keeps
// `checked` in step with the server; a click emits `toggled` with the
// wanted state and shows it at once.
Rectangle {
    id: root

    property bool checked: false
    property string subject: ""
    readonly property alias toolTipPopup: toolTip

    signal toggled(bool on)

    width: 36
    height: 18
    radius: height / 2
    color: checked ? Theme.zoneAvailableCheckedColor : Theme.zoneAvailableUncheckedColor
    border.color: Theme.zoneAvailableBorderColor
    opacity: enabled ? 1.0 : 0.4

    Rectangle {
        x: root.checked ? root.width - width - 2 : 2
        anchors.verticalCenter: parent.verticalCenter
        width: root.height - 4
        height: width
        radius: width / 2
        color: Theme.textEditColor
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            root.checked = !root.checked
            root.toggled(root.checked)
        }
    }

    ToolTip {
        id: toolTip
        visible: area.containsMouse && root.subject !== ""
        text: (root.checked ? qsTr("Disable ") : qsTr("Enable ")) + root.subject
        font.pixelSize: 10
        onAboutToShow: x = ToolTipPlacement.x(root, implicitWidth)
    }
}
