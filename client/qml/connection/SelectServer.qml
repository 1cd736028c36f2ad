import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0

// The known servers, one row each: connect by the icon or the name, edit,
// delete. Keeps the server list in step with the context's connection
// reports, except for a server the operator has just deleted.
Item {
    id: root

    property int itemHeight: 40
    property string lastConnectedServerName: ""
    property string lastSuccessfulConnectionName: ""
    property bool userRemovedLastConnectedServer: false
    property alias currentIndex: serverList.currentIndex
    property alias view: serverList
    property var httpClient: HTTP_Client

    signal deleteItem(string name)
    signal editServerInfo(string name, string ip, string port)
    signal connectToServer(string name, string ip, string port)

    implicitHeight: (serverList.count + 1) * itemHeight

    function deleteServer(name) {
        serverInfoModel.removeServer(name)
    }

    function selectByIcon(row, name, ip, port) {
        serverContext.switchToMonitorMode()
        serverList.currentIndex = row
        userRemovedLastConnectedServer = false
        lastConnectedServerName = name
        connectToServer(name, ip, port)
        serverContext.connectToCommandServer(ip, port, name)
    }

    function selectByName(row, name, ip, port) {
        serverContext.switchToMonitorMode()
        serverList.currentIndex = row
        userRemovedLastConnectedServer = false
        lastConnectedServerName = name
        connectToServer(name, ip, port)
        httpClient.invalidateSecureState(false)
        serverContext.switchToServer(ip, port, name)
    }

    function removeRow(row, name) {
        serverList.currentIndex = row
        if (serverList.count === 1)
            lastConnectedServerName = name
        if (lastConnectedServerName === name) {
            userRemovedLastConnectedServer = true
            serverContext.disconnectFromCommandServer(true)
        }
        deleteServer(name)
    }

    Connections {
        target: serverContext

        function onConnectedToCommands(connected, name, ip, port) {
            if (!root.userRemovedLastConnectedServer) {
                var address = Utils.isIPAddress(ip) ? Utils.simplifyIPv4Address(ip) : ip
                serverInfoModel.addServerInfo(name, address, port, connected)
                if (root.lastConnectedServerName === name || root.lastConnectedServerName === "") {
                    root.lastConnectedServerName = name
                } else if (!connected && root.lastSuccessfulConnectionName === name
                           && root.lastSuccessfulConnectionName !== root.lastConnectedServerName) {
                    root.lastSuccessfulConnectionName = ""
                }
            } else {
                root.lastSuccessfulConnectionName = ""
            }
            if (connected)
                root.lastSuccessfulConnectionName = name
        }
    }

    Connections {
        target: serverInfoModel

        function onLastServerSelected(name, ip, port) {
            serverContext.connectToCommandServer(ip, port, name)
            root.lastConnectedServerName = name
            root.userRemovedLastConnectedServer = false
            root.connectToServer(name, ip, port)
        }
    }

    Component.onCompleted: serverInfoModel.connectToLastServer()

    ListView {
        id: serverList
        objectName: "serverList"
        anchors.fill: parent
        clip: true
        model: serverInfoModel
        currentIndex: -1
        boundsBehavior: Flickable.StopAtBounds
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
            objectName: "serverRow_" + index
            width: serverList.width
            height: root.itemHeight
            readonly property bool highlighted: rowHover.containsMouse || model.connected
            color: highlighted ? Theme.lightBackgroundColor : Theme.darkBackgroundColor

            MouseArea {
                id: rowHover
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
            }

            Rectangle {
                width: 10
                height: parent.height
                color: Theme.selectedTextFontColor
                visible: row.highlighted
            }

            Image {
                id: serverIcon
                objectName: "serverIcon"
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                source: model.connected && !rowHover.containsMouse
                        ? "qrc:/gui/images/Icon_ServerActive.svg"
                        : "qrc:/gui/images/Icon_ServerStandard.svg"

                MouseArea {
                    anchors.fill: parent
                    enabled: !model.connected
                    onClicked: root.selectByIcon(index, model.name, model.ip, model.port)
                }
            }

            Text {
                id: nameText
                objectName: "serverName"
                anchors.left: serverIcon.right
                anchors.leftMargin: 12
                anchors.right: editIcon.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: model.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textEditColor
                font.pixelSize: 13

                MouseArea {
                    id: nameArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        if (!model.connected)
                            root.selectByName(index, model.name, model.ip, model.port)
                    }
                }

                ToolTip {
                    visible: nameArea.containsMouse && nameText.text.length >= 30
                    contentItem: Text { text: nameText.text; textFormat: Text.PlainText }
                }
            }

            Image {
                id: editIcon
                objectName: "editButton"
                anchors.right: deleteIcon.left
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                visible: !model.connected
                source: editArea.containsMouse ? "qrc:/gui/images/editActive.svg" : "qrc:/gui/images/edit.svg"

                MouseArea {
                    id: editArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        serverList.currentIndex = index
                        root.editServerInfo(model.name, model.ip, model.port)
                    }
                }
            }

            Image {
                id: deleteIcon
                objectName: "deleteButton"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                visible: !model.connected
                source: deleteArea.containsMouse ? "qrc:/gui/images/deleteActive.svg"
                                                 : "qrc:/gui/images/delete.svg"

                MouseArea {
                    id: deleteArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: root.removeRow(index, model.name)
                }
            }
        }
    }
}
