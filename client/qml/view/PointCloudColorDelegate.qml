import QtQuick 2.15
import "../Theme" 1.0
import "../lib"

// One lidar of the colour list: its colour dot, name, an eye that hides or
// shows its points, and the button that opens its colour page. The eye
// writes the row's "enabled" and tells the server context; while hidden the
// dot is grey and the colour cannot be changed.
Rectangle {
    id: root

    readonly property string sensorName: model.name
    readonly property color sensorColor: model.color
    readonly property bool shown: eyeButton.checked
    property alias eyeButton: eyeButton
    property alias colorButton: colorButton

    signal colorButtonClicked(string sensorName)

    height: 30
    radius: Theme.buttonRadius
    color: Theme.headerBackgroundColor

    Rectangle {
        id: dot
        objectName: "colorDot"
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 15
        height: 15
        radius: 8
        border.width: 2
        color: root.shown ? root.sensorColor : Theme.disbaledPointCloudButtonColor
        border.color: root.shown ? Qt.darker(root.sensorColor, 1.6)
                                 : Theme.disbaledPointCloudButtonColor
    }

    Text {
        objectName: "sensorName"
        anchors.left: dot.right
        anchors.leftMargin: 10
        anchors.right: eyeButton.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: root.sensorName
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Theme.textFont
        color: Theme.headerTextColor
    }

    ImageButton {
        id: eyeButton
        objectName: "eyeButton"
        anchors.right: colorButton.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 10
        noHoverColoring: true
        checked: model.enabled
        activeSrc: checked ? "qrc:/gui/images/zones/eye-open-active.svg"
                           : "qrc:/gui/images/icon-eye-off.svg"
        hoverSrc: checked ? "qrc:/gui/images/zones/eye-open-hover.svg"
                          : "qrc:/gui/images/icon-eye-off.svg"
        regularSrc: checked ? "qrc:/gui/images/zones/eye-open-regular.svg"
                            : "qrc:/gui/images/icon-eye-off.svg"
        tooltip: checked ? qsTr("Hide Point Cloud Display") : qsTr("View Point Cloud Display")

        // Only the operator's click: the state taken from the row when the
        // row is drawn is no change to report.
        onClicked: {
            model.enabled = checked
            serverContext.updateSensorsToHide(root.sensorName, checked)
        }
    }

    ImageButton {
        id: colorButton
        objectName: "colorButton"
        anchors.right: parent.right
        anchors.rightMargin: 21
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        noHoverColoring: true
        noDisableColoring: true
        enabled: root.shown
        activeSrc: enabled ? "qrc:/gui/images/Access_Standard.svg"
                           : "qrc:/gui/images/Access_Disabled.svg"
        hoverSrc: enabled ? "qrc:/gui/images/Access_Standard.svg"
                          : "qrc:/gui/images/Access_Disabled.svg"
        regularSrc: enabled ? "qrc:/gui/images/Access_Standard.svg"
                            : "qrc:/gui/images/Access_Disabled.svg"
        tooltip: qsTr("Change color")
        onClicked: root.colorButtonClicked(root.sensorName)
    }
}
