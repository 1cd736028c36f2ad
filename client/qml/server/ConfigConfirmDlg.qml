import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../connection"
import "../lib"

// Asks the operator to confirm entering configuration mode. A viewer gets
// no buttons; CONFIRM waits for the command connection. A CONFIRM that is
// refused (the server lets one client at a time into configuration mode)
// is told here, under the buttons, until CONFIRM is pressed again, the
// dialog is closed or another connection is made.
Rectangle {
    id: root

    property var httpClient: HTTP_Client
    readonly property string userType: httpClient.thisUserType === undefined ? "" : httpClient.thisUserType
    // A CONFIRM waits for its answer.
    property bool asked: false
    // Why the last CONFIRM was refused; empty while there is nothing to tell.
    property string refusal

    signal exitConfigConfirm()

    color: Theme.tabLayoutColor

    // A refusal is told for the attempt it answers, while the dialog stays
    // open: the client that held configuration mode may have left it by the
    // time the dialog is opened again (CANCEL, the gear and the other tab
    // close it), also when the answer came while it was closed.
    onVisibleChanged: if (!visible) refusal = ""

    // The server answers a refusal without a reason; the client's own
    // refusals (not logged in, no connection) and failed requests give one.
    function refusalText(error) {
        if (error === "")
            return qsTr("The server refused configuration mode: another client may be in it. One client at a time can be.")
        return qsTr("Could not enter configuration mode: ") + error
    }

    Connections {
        target: serverContext

        function onConnectedToCommands(connected, name, ip, port) {
            confirmButton.enabled = connected
                && (root.userType === "Admin" || root.userType === "Editor" || !root.httpClient.secured)
            if (connected)
                root.refusal = ""
        }

        function onSwitchedToConfigMode(switched, error) {
            settingIcon.visible = true
            if (switched)
                root.refusal = ""
            else if (root.asked && root.visible)
                root.refusal = root.refusalText(error)
            root.asked = false
        }

        function onSwitchedToMonitorMode(switched, msg) {
            settingIcon.visible = true
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        height: Math.max(280, content.y + content.implicitHeight + 20)
        radius: 3
        color: Theme.lightBackgroundColor

        Column {
            id: content
            anchors.horizontalCenter: parent.horizontalCenter
            // Placed as without a refusal, so that CONFIRM stays under the
            // pointer when one comes.
            y: (280 - implicitHeight + (refusalBubble.visible ? refusalBubble.height + spacing : 0)) / 2
            spacing: 14

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 60
                height: 60

                Image {
                    id: settingIcon
                    objectName: "settingIcon"
                    anchors.fill: parent
                    source: "qrc:/gui/images/SettingIcon.svg"
                }

                ConnectBusyIndiactor {
                    objectName: "confirmBusy"
                    anchors.fill: parent
                    visible: !settingIcon.visible
                    running: visible
                }
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Configuration Mode")
                color: Theme.textEditColor
                font.pixelSize: 20
            }

            Text {
                objectName: "confirmText"
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                text: root.userType === "Viewer" ? qsTr("You are not allowed to enter \nconfiguration mode")
                                                 : qsTr("By Clicking CONFIRM you will enter\nConfiguration Mode")
                color: Theme.regularTextFontColor
                font.pixelSize: 12
            }

            Row {
                objectName: "confirmButtons"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 20
                visible: root.userType === "Admin" || root.userType === "Editor" || root.userType === ""

                QButton {
                    objectName: "cancelButton"
                    width: 100
                    height: 32
                    text: qsTr("CANCEL")
                    onClicked: mainForm.exitConfigConfirm()
                }

                QButton {
                    id: confirmButton
                    objectName: "confirmButton"
                    width: 100
                    height: 32
                    text: qsTr("CONFIRM")
                    enabled: false
                    onClicked: {
                        root.refusal = ""
                        root.asked = true
                        settingIcon.visible = false
                        serverContext.switchToConfigMode()
                    }
                }
            }

            ErrorBubble {
                id: refusalBubble
                objectName: "confirmRefusal"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 220
                text: root.refusal
            }
        }
    }
}
