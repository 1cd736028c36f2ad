import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"

// The colour page of one lidar: a back arrow, the default colour swatches
// and a last swatch "+" that opens a colour dialog. A chosen colour goes to
// the colour model at once and the page closes.
Item {
    id: root

    property string sensorname
    property var model: ColorPickerModel
    property alias swatches: swatchRepeater
    property alias colorDialog: colorDialog

    signal closeColorSelector()

    function chooseColor(colorValue) {
        root.model.updateListItem(sensorname, colorValue)
        closeColorSelector()
    }

    function chooseSwatch(entry) {
        if (entry === "picker")
            colorDialog.open()
        else
            chooseColor(entry)
    }

    width: 265
    height: 251

    Rectangle {
        id: header
        width: parent.width
        height: 30
        radius: Theme.buttonRadius
        color: Theme.headerBackgroundColor

        ImageButton {
            id: backButton
            objectName: "backButton"
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            // A larger target than the 5 x 10 arrow it shows.
            width: 16
            height: 20
            noHoverColoring: true
            activeSrc: "qrc:/gui/images/BackArrow_Standard.svg"
            hoverSrc: "qrc:/gui/images/BackArrow_Standard.svg"
            regularSrc: "qrc:/gui/images/BackArrow_Standard.svg"
            tooltip: qsTr("Back")
            onClicked: root.closeColorSelector()
        }

        Text {
            objectName: "title"
            anchors.left: backButton.right
            anchors.leftMargin: 6
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Cloud Color ") + root.sensorname
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.textFont
            color: Theme.statusHeaderTextColor
        }
    }

    Grid {
        id: grid
        x: 10
        anchors.top: header.bottom
        anchors.topMargin: 10
        width: parent.width - 20
        height: 75
        columns: 8
        columnSpacing: Math.floor((width - columns * 29) / (columns - 1))
        rowSpacing: 4

        Repeater {
            id: swatchRepeater
            model: root.model.defaultColors

            Rectangle {
                readonly property string entry: modelData
                readonly property bool isPicker: modelData === "picker"

                objectName: "swatch_" + modelData
                width: 29
                height: 29
                radius: 4
                border.width: 1
                border.color: swatchArea.containsMouse ? Theme.buttonBorderColor
                                                       : Theme.headerTextColor
                color: isPicker ? Theme.lightBackgroundColor : modelData

                Rectangle {
                    visible: parent.isPicker
                    anchors.centerIn: parent
                    width: 8
                    height: 2
                    color: "white"
                }
                Rectangle {
                    visible: parent.isPicker
                    anchors.centerIn: parent
                    width: 2
                    height: 8
                    color: "white"
                }

                MouseArea {
                    id: swatchArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: root.chooseSwatch(parent.entry)
                }
            }
        }
    }

    ColorDialog {
        id: colorDialog
        title: qsTr("Please choose a color")
        modality: Qt.ApplicationModal
        onAccepted: {
            colorDialog.close()
            root.chooseColor(colorDialog.color.toString())
        }
        onRejected: colorDialog.close()
    }
}
