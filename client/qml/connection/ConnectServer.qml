import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"

// The form to add a server or edit a known one: a name and either an IP
// address or a DNS name. Names and addresses already in the server list are
// refused, except the edited server's own.
Item {
    id: root

    property string old_server_name: ""
    property string orig_server_ip: ""
    property bool edit_server: false
    // How long a refusal stays on screen.
    readonly property int errorDisplayTime: 2000

    readonly property alias nameText: nameField.text
    readonly property alias ipText: ipField.text
    readonly property alias dnsText: dnsField.text
    readonly property alias errorText: errorTip.text
    readonly property alias errorShown: errorTip.visible

    signal canceled()
    signal connectToServer(string ip, string name)
    signal removeOldServer(string name)

    function clearServerInfo() {
        nameField.text = ""
        ipField.text = ""
        dnsField.text = ""
    }

    function changeServerInfo(host, name, port) {
        nameField.text = name
        if (Utils.isIPAddress(host)) {
            ipField.text = host
            dnsField.text = ""
        } else {
            dnsField.text = host
            ipField.text = ""
        }
        old_server_name = name
        orig_server_ip = host
    }

    function validateName(s) {
        if (s === "")
            return qsTr("Server name can not be empty")
        if (!serverInfoModel.containsServerName(s) || (edit_server && s === old_server_name))
            return ""
        return qsTr("Server name already in use")
    }

    function validateIP(s) {
        if (s === "")
            return qsTr("IP address can not be empty")
        var dotted = s.split(".")
        var wellFormed = (dotted.length === 4 && dotted[3] !== "") || s.split(":").length >= 3
            || s === "::1"
        if (!wellFormed)
            return qsTr("IP address has wrong format")
        return serverInfoModel.containsServerIP(s) ? qsTr("IP address already in use") : ""
    }

    function entryChanged() {
        if (!edit_server)
            return true
        var address = dnsField.text !== "" ? dnsField.text : ipField.text
        return nameField.text !== old_server_name || address !== orig_server_ip
    }

    function accept() {
        var message = validateName(nameField.text)
        if (message === "" && (orig_server_ip !== ipField.text || orig_server_ip === "")) {
            if (dnsField.text === "") {
                message = validateIP(ipField.text)
            } else if ((orig_server_ip === "" || orig_server_ip !== dnsField.text)
                       && serverInfoModel.containsServerIP(dnsField.text)) {
                message = qsTr("DNS name already in use")
            }
        }
        if (message !== "") {
            errorTip.text = message
            errorTip.open()
            return
        }
        var oldName = old_server_name
        if (oldName !== "")
            removeOldServer(oldName)
        old_server_name = ""
        connectToServer(dnsField.text !== "" ? dnsField.text : ipField.text, nameField.text)
    }

    // IPv4 with parts 0 to 255 and no leading zeros, or IPv6 in full or
    // compressed form with an optional IPv4 tail and zone; white space around.
    readonly property string ipv4Pattern:
        "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}"
    readonly property string ipv6Pattern:
        "(([0-9a-fA-F]{1,4}:){7}[0-9a-fA-F]{1,4}|([0-9a-fA-F]{1,4}:){1,7}:"
        + "|([0-9a-fA-F]{1,4}:){1,6}:[0-9a-fA-F]{1,4}|([0-9a-fA-F]{1,4}:){1,5}(:[0-9a-fA-F]{1,4}){1,2}"
        + "|([0-9a-fA-F]{1,4}:){1,4}(:[0-9a-fA-F]{1,4}){1,3}|([0-9a-fA-F]{1,4}:){1,3}(:[0-9a-fA-F]{1,4}){1,4}"
        + "|([0-9a-fA-F]{1,4}:){1,2}(:[0-9a-fA-F]{1,4}){1,5}|[0-9a-fA-F]{1,4}:(:[0-9a-fA-F]{1,4}){1,6}"
        + "|:((:[0-9a-fA-F]{1,4}){1,7}|:)|([0-9a-fA-F]{1,4}:){6}" + ipv4Pattern
        + "|([0-9a-fA-F]{1,4}:){0,5}:" + ipv4Pattern + "|::([fF]{4}(:0{1,4})?:)?" + ipv4Pattern + ")"
        + "(%[0-9a-zA-Z._-]+)?"

    Column {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        Text {
            text: qsTr("Server Name:")
            color: Theme.regularTextFontColor
            font.pixelSize: 13
        }

        TextField {
            id: nameField
            objectName: "nameField"
            width: parent.width
            height: 32
            selectByMouse: true
            color: Theme.textEditingColor
            background: Rectangle { color: "white"; radius: 3 }
        }

        Text {
            text: qsTr("IP Address:")
            color: Theme.regularTextFontColor
            font.pixelSize: 13
        }

        TextField {
            id: ipField
            objectName: "ipField"
            width: parent.width
            height: 32
            enabled: dnsField.text === ""
            selectByMouse: true
            color: Theme.textEditingColor
            rightPadding: 26
            validator: RegularExpressionValidator {
                regularExpression: new RegExp("^\\s*(" + root.ipv4Pattern + "|" + root.ipv6Pattern + ")\\s*$")
            }
            background: Rectangle { color: ipField.enabled ? "white" : "#80103144"; radius: 3 }

            ClearButton { target: ipField }
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("OR")
            color: Theme.regularTextFontColor
            font.pixelSize: 13
        }

        Text {
            text: qsTr("DNS Name:")
            color: Theme.regularTextFontColor
            font.pixelSize: 13
        }

        TextField {
            id: dnsField
            objectName: "dnsField"
            width: parent.width
            height: 32
            enabled: ipField.text === ""
            selectByMouse: true
            color: Theme.textEditingColor
            rightPadding: 26
            background: Rectangle { color: dnsField.enabled ? "white" : "#80103144"; radius: 3 }

            ClearButton { target: dnsField }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20

            QButton {
                id: okButton
                objectName: "okButton"
                width: 100
                height: 35
                text: qsTr("  OK  ")
                enabled: nameField.text !== "" && (ipField.text !== "" || dnsField.text !== "")
                         && root.entryChanged()
                onClicked: root.accept()

                ToolTip {
                    id: errorTip
                    objectName: "errorTip"
                    timeout: root.errorDisplayTime
                    text: qsTr("Please enter Server Name and a valid IP")
                    contentItem: Text {
                        text: errorTip.text
                        color: Theme.errorTextColor
                        textFormat: Text.PlainText
                    }
                }
            }

            QButton {
                objectName: "cancelButton"
                width: 100
                height: 35
                text: qsTr("  CANCEL  ")
                onClicked: {
                    root.clearServerInfo()
                    root.canceled()
                    root.old_server_name = ""
                }
            }
        }
    }

    component ClearButton: Image {
        property Item target
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        source: "qrc:/gui/images/clear-icon.svg"
        visible: target.text !== ""

        MouseArea {
            id: clearArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: parent.target.text = ""
        }

        ToolTip.visible: clearArea.containsMouse
        ToolTip.text: qsTr("Clear")
    }
}
