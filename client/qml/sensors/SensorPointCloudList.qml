import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../view"

// The lidars of the server with their cloud colours: a header and one row
// per lidar of the colour model. The height follows the number of rows when
// the model lays out again: 120 for up to two, 251 from six on (scrolling),
// in between 54 + 33 per row.
Item {
    id: root

    property var model: ColorPickerModel
    property alias listView: list

    signal openPointcloudSelectorPage(string sensorName)

    // The model's own count when it has one (the colour model), else the rows
    // of the list.
    function rowCount() {
        return model && model.count !== undefined ? model.count : list.count
    }

    function fitToRows() {
        var rows = rowCount()
        height = rows > 5 ? 251 : (rows < 3 ? 120 : 54 + 33 * rows)
    }

    width: 265
    height: 251

    Component.onCompleted: fitToRows()

    Connections {
        target: root.model
        function onLayoutChanged() { root.fitToRows() }
    }

    Rectangle {
        id: header
        width: parent.width
        height: 30
        radius: Theme.buttonRadius
        color: Theme.headerBackgroundColor

        Image {
            id: headerIcon
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            sourceSize: Qt.size(24, 24)
            source: "qrc:/gui/images/Cloud_Color_Regular.png"
        }

        Text {
            anchors.left: headerIcon.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Cloud Color")
            font: Theme.textFont
            color: Theme.statusHeaderTextColor
        }
    }

    ListView {
        id: list
        objectName: "sensorList"
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 5
        width: parent.width
        spacing: 3
        clip: true
        model: root.model
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds

        delegate: PointCloudColorDelegate {
            width: list.width
            onColorButtonClicked: root.openPointcloudSelectorPage(sensorName)
        }

        ScrollBar.vertical: ScrollBar {
            objectName: "scrollBar"
            policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            width: 5
            padding: 0
            background: Rectangle { color: Theme.scrollBarBackgroundColor }
            contentItem: Rectangle {
                implicitWidth: 5
                radius: 2
                color: Theme.scrollBarHandleColor
            }
        }
    }
}
