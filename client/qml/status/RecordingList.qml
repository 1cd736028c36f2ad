import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// The recordings on the server, in a pop-up: emptied and asked for anew at
// every opening; a click picks one and closes the pop-up.
Rectangle {
    id: root

    property var bRecDataMap: ({})
    // The window's y above which the pop-up ends: in a short window the list
    // is shorter than its full 404 and scrolls, rather than run on over
    // what lies below (the bottom bar).
    property real bottomLimit: Infinity
    // Bound to y, as the pop-up opens at the item's place.
    readonly property real popupRoom: {
        y
        return bottomLimit - mapToItem(null, 0, 0).y
    }
    property alias popup: popup
    property alias count: listModel.count
    property alias view: list

    signal openPopupRecording()
    signal recordingSelected(string recording)

    color: Theme.darkBackgroundColor

    onOpenPopupRecording: popup.open()

    Connections {
        target: serverContext

        function onBRecListReceived(brecData) {
            listModel.clear()
            root.bRecDataMap = brecData
            for (var name in brecData)
                listModel.append({ "name": name })
        }
    }

    ListModel {
        id: listModel
    }

    Popup {
        id: popup
        objectName: "recordingPopup"
        width: 244
        height: Math.min(404, root.popupRoom)
        padding: 0
        clip: true
        background: Rectangle { color: Theme.darkBackgroundColor }

        onOpened: {
            listModel.clear()
            list.currentIndex = -1
            serverContext.requestBrecList()
        }

        contentItem: ListView {
            id: list
            objectName: "recordingView"
            model: listModel
            spacing: 1
            clip: true
            currentIndex: -1
            topMargin: 6
            leftMargin: 12
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
                contentItem: Rectangle {
                    implicitWidth: 5
                    radius: 2.5
                    color: Theme.scrollBarHandleColor
                }
            }

            delegate: Rectangle {
                id: row
                objectName: "recordingRow_" + index
                width: 220
                height: 34
                radius: 3
                readonly property bool current: ListView.isCurrentItem
                color: current ? "#1A3747" : (rowArea.containsMouse ? Theme.lightBackgroundHoverColor
                                                                    : Theme.darkBackgroundColor)

                Image {
                    id: filmIcon
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    source: rowArea.containsMouse ? "qrc:/gui/images/film-small-active.svg"
                            : (row.current ? "qrc:/gui/images/FilmSmall_Hover.svg"
                                           : "qrc:/gui/images/FilmSmall_Regular.svg")
                }

                Text {
                    id: nameText
                    objectName: "recordingName"
                    anchors.left: filmIcon.right
                    anchors.leftMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: 188
                    text: model.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textEditColor
                    font.pixelSize: 13
                }

                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        list.currentIndex = index
                        root.recordingSelected(model.name)
                        popup.close()
                    }
                }

                ToolTip {
                    visible: rowArea.containsMouse
                    contentItem: Text { text: nameText.text; textFormat: Text.PlainText }
                }
            }
        }
    }
}
