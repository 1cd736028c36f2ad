import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../connection"
import "../lib"

// Progress and result of one connection attempt: connecting, connected or
// failed (also after five seconds without an answer), with RETRY.
Item {
    id: root

    property string server_name: "value"
    property string server_ip: "0.0.0.0"
    property string server_port: "17177"
    // How long an attempt may go without an answer before it counts as failed.
    readonly property int connectTimeout: 5000
    // An attempt runs: the busy indicator shows (also while the page itself
    // is hidden in its closed pop-up).
    property bool connecting: false
    // The HTTP client asked for the server's secured state; tests hand in their own.
    property var httpClient: HTTP_Client

    signal cancel()
    signal retryConnectToServer(string ip, string port, string name)

    function setConnecting(ip, port, name) {
        nameLabel.text = name
        server_name = name
        server_ip = ip
        server_port = port
        stateText.text = qsTr("Connecting")
        connecting = true
        retryRow.visible = false
        okButton.visible = false
        // Every attempt gets its own time, also one started while another runs.
        timeout.restart()
        httpClient.setServerIp(ip)
        httpClient.getSecured()
    }

    function setConnected(connected, name, ip, port) {
        if (name !== server_name)
            return
        server_ip = ip
        server_port = port
        setConnectedState(connected)
    }

    function setConnectedState(connected) {
        timeout.stop()
        connecting = false
        stateText.text = connected ? qsTr("Connected") : qsTr("Failed Connection")
        resultIcon.source = connected ? "qrc:/gui/images/ServerConnected.svg"
                                      : "qrc:/gui/images/FailedConnection.svg"
        okButton.visible = connected
        retryRow.visible = !connected
    }

    Timer {
        id: timeout
        objectName: "connectTimeout"
        interval: root.connectTimeout
        repeat: false
        onTriggered: {
            if (root.connecting)
                root.setConnectedState(false)
        }
    }

    Column {
        anchors.fill: parent
        anchors.topMargin: 30
        anchors.bottomMargin: 30
        spacing: 12

        Item {
            width: parent.width
            height: 60

            Image {
                id: resultIcon
                objectName: "resultIcon"
                anchors.centerIn: parent
                width: 60
                height: 60
                visible: !root.connecting && source != ""
                sourceSize.width: 60
                sourceSize.height: 60
            }

            ConnectBusyIndiactor {
                id: busy
                objectName: "busyIndicator"
                anchors.centerIn: parent
                width: 60
                height: 60
                visible: root.connecting
                running: visible
            }
        }

        Text {
            id: stateText
            objectName: "stateText"
            anchors.horizontalCenter: parent.horizontalCenter
            color: Theme.textEditColor
            font.pixelSize: 16
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6

            Text {
                text: qsTr("Server Name:")
                color: Theme.regularTextFontColor
                font.pixelSize: 13
            }

            Text {
                id: nameLabel
                objectName: "nameLabel"
                width: Math.min(implicitWidth, root.width - 120)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textEditColor
                font.pixelSize: 13

                MouseArea {
                    id: nameHover
                    anchors.fill: parent
                    hoverEnabled: true
                }

                ToolTip {
                    visible: nameHover.containsMouse && nameLabel.text.length > 46
                    contentItem: Text { text: nameLabel.text; textFormat: Text.PlainText }
                }
            }
        }

        Row {
            id: retryRow
            objectName: "retryRow"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20
            visible: false

            QButton {
                objectName: "retryButton"
                width: 100
                height: 40
                text: qsTr("  RETRY  ")
                onClicked: {
                    root.httpClient.invalidateSecureState(false)
                    root.retryConnectToServer(root.server_ip, root.server_port, root.server_name)
                    root.setConnecting(root.server_ip, root.server_port, root.server_name)
                }
            }

            QButton {
                objectName: "cancelButton"
                width: 100
                height: 40
                text: qsTr("  CANCEL  ")
                onClicked: root.cancel()
            }
        }

        QButton {
            id: okButton
            objectName: "okButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 150
            height: 40
            visible: false
            text: qsTr("  OK  ")
            onClicked: root.cancel()
        }
    }
}
