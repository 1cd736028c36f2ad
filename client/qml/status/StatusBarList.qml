import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import Korvanta 1.0
import "../Theme" 1.0
import "../lib/QMLUtils.js" as QMLUtils
import "../lib"

// The operator's messages, newest last, in the status bar's pop-up: each row
// opens to show its text; the button row filters by level, saves, clears
// and closes the list.
Item {
    id: root

    property int itemHeight: 30
    property int activeHeight: 120
    property alias currentIndex: messageList.currentIndex
    property alias saveDialog: saveDialog

    signal messageAdded(var level, var forceDisplay)
    signal close()

    function levelColor(level) {
        if (level === StatusBarMessageModel.INFO)
            return Theme.info_color
        if (level === StatusBarMessageModel.WARN)
            return Theme.warn_color
        if (level === StatusBarMessageModel.ERR)
            return Theme.error_color
        return Theme.lightBackgroundColor
    }

    function withAlpha(color, alpha) {
        return Qt.rgba(color.r, color.g, color.b, alpha)
    }

    function levelButtonText(level) {
        if (level === StatusBarMessageModel.WARN)
            return ">= WARNING"
        if (level === StatusBarMessageModel.ERR)
            return ">= ERROR"
        return ">= INFO"
    }

    function nextLevel() {
        var level = StatusBarMessageModel.messageLevel
        StatusBarMessageModel.messageLevel = level === StatusBarMessageModel.MAX ? 0 : level + 1
    }

    Connections {
        target: StatusBarMessageModel
        function onMessageAdded(level, idx, forceDisplay) {
            root.messageAdded(level, forceDisplay)
            if (forceDisplay || level === StatusBarMessageModel.ERR)
                messageList.currentIndex = idx
        }
    }

    ScrollView {
        id: scroller
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        clip: true

        ListView {
            id: messageList
            objectName: "messageList"
            model: StatusBarMessageModel
            spacing: 2
            currentIndex: -1
            // A message that opens the list is shown at once: the highlight's
            // default pace crept through a long list for seconds, old rows
            // first.
            highlightMoveDuration: 0
            highlightResizeDuration: 0

            delegate: Rectangle {
                id: row

                readonly property bool isCurrent: ListView.isCurrentItem
                readonly property bool pointed: iconArea.containsMouse || titleArea.containsMouse
                readonly property color baseColor: root.levelColor(model.level)
                readonly property color shownColor: pointed ? baseColor : root.withAlpha(baseColor, 0.75)

                x: 4
                width: messageList.width - 8
                height: (isCurrent ? root.activeHeight : root.itemHeight) + 2
                radius: 4
                color: "transparent"
                border.color: shownColor
                clip: true

                function toggle() {
                    messageList.currentIndex = isCurrent ? -1 : index
                }

                Rectangle {
                    id: strip
                    width: parent.width
                    height: root.itemHeight + 2
                    radius: 4
                    color: row.shownColor

                    Image {
                        id: icon
                        x: 6
                        anchors.verticalCenter: parent.verticalCenter
                        height: strip.height / 2
                        width: height
                        sourceSize: Qt.size(width, height)
                        source: "qrc:/gui/images/status_notification_regular.svg"

                        MouseArea {
                            id: iconArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: row.toggle()
                        }
                    }

                    Text {
                        id: title
                        objectName: "titleText"
                        anchors.left: icon.right
                        anchors.right: deleteButton.left
                        anchors.margins: 6
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.title
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        color: Theme.statusHeaderTextColor
                        font: Theme.textFont

                        MouseArea {
                            id: titleArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: row.toggle()
                        }
                    }

                    Rectangle {
                        id: deleteButton
                        objectName: "deleteButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: strip.height * 0.4 + 6
                        height: width
                        radius: 3
                        color: deleteArea.containsMouse ? root.withAlpha(row.baseColor, 0.85) : "transparent"

                        Image {
                            anchors.centerIn: parent
                            width: strip.height * 0.4
                            height: width
                            sourceSize: Qt.size(width, height)
                            source: "qrc:/gui/images/delete_regular.svg"
                        }

                        MouseArea {
                            id: deleteArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: StatusBarMessageModel.removeMessage(index)
                        }
                    }
                }

                Rectangle {
                    anchors.top: strip.bottom
                    anchors.bottom: parent.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: 1
                    visible: row.isCurrent
                    color: root.withAlpha(row.baseColor, 0.25)

                    Text {
                        anchors.top: parent.top
                        anchors.bottom: closeRowButton.top
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.margins: 6
                        text: model.message
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.statusHeaderTextColor
                        font: Theme.textFont
                    }

                    QButton {
                        id: closeRowButton
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 4
                        text: "CLOSE"
                        onClicked: messageList.currentIndex = -1
                    }
                }
            }
        }
    }

    Row {
        id: buttonRow
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        layoutDirection: Qt.RightToLeft
        spacing: 6

        QButton {
            objectName: "closeButton"
            text: "CLOSE"
            onClicked: root.close()
        }
        QButton {
            objectName: "deleteAllButton"
            text: "DELETE ALL"
            onClicked: StatusBarMessageModel.clearMessages()
        }
        QButton {
            objectName: "saveAllButton"
            text: "SAVE ALL"
            onClicked: saveDialog.open()
        }
        QButton {
            objectName: "levelButton"
            text: root.levelButtonText(StatusBarMessageModel.messageLevel)
            onClicked: root.nextLevel()
        }
    }

    FileDialog {
        id: saveDialog
        title: "Please Choose A File"
        folder: shortcuts.home
        selectExisting: false
        nameFilters: ["text files (*.txt)"]
        onAccepted: StatusBarMessageModel.saveAllMessages(QMLUtils.urlToPath(fileUrl.toString()))
    }
}
