import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "PTZLogic.js" as PTZLogic

// "General" of a camera item: its connection data. Each edited field keeps
// a bit while it differs from the camera list: user 0, password 1, address
// 2, activation URL 3, video URL 4. An address the IP validator refuses
// makes the edits invalid, so they do not count as a change.
Column {
    id: root

    // The camera's row of the camera list.
    property var camera: null
    property var modelNames: []
    property alias expanded: expandButton.checked
    property int bits: 0
    property bool valid: true
    readonly property bool changed: bits !== 0
    readonly property bool counted: changed && valid

    property alias userField: userField
    property alias passwordField: passwordField
    property alias ipField: ipField
    property alias dnsField: dnsField
    property alias modelBox: modelBox
    property alias activationField: activationField
    property alias videoField: videoField

    // The camera's address as edited: the IP, else the DNS name.
    readonly property string newHost: ipField.text !== "" ? ipField.text : dnsField.text

    function setBit(bit, on) {
        bits = PTZLogic.withBit(bits, bit, on)
    }

    function load() {
        userField.text = camera.user_name
        passwordField.text = camera.password
        if (Utils.isIPAddress(camera.host))
            ipField.text = camera.host
        else
            dnsField.text = camera.host
        activationField.text = camera.activation_url
        videoField.setUrl(camera.video_url)
        bits = 0
    }

    spacing: 4
    Component.onCompleted: load()

    Row {
        spacing: 6
        OpenCloseButton {
            id: expandButton
            objectName: "generalExpand"
            width: 20
            height: 20
            tooltip: checked ? qsTr("Collapse General") : qsTr("Expand General")
        }
        Text {
            text: qsTr("General")
            color: Theme.regularTextFontColor
            font.pixelSize: Theme.regularSize
        }
    }

    GridLayout {
        visible: root.expanded
        x: 26
        width: root.width - x
        columns: 3
        columnSpacing: 6

        Text { text: qsTr("User"); color: Theme.regularTextFontColor }
        TextField {
            id: userField
            objectName: "generalUser"
            Layout.fillWidth: true
            selectByMouse: true
            onTextEdited: root.setBit(0, text !== root.camera.user_name)
        }
        Item { width: 1; height: 1 }

        Text { text: qsTr("Password"); color: Theme.regularTextFontColor }
        TextField {
            id: passwordField
            objectName: "generalPassword"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            selectByMouse: true
            onTextEdited: root.setBit(1, text !== root.camera.password)
        }
        Item { width: 1; height: 1 }

        Text { text: qsTr("IP Address"); color: Theme.regularTextFontColor }
        TextField {
            id: ipField
            objectName: "generalIp"
            Layout.fillWidth: true
            enabled: dnsField.text === ""
            selectByMouse: true
            validator: IPv4v6Validator {}
            onTextChanged: {
                if (!root.camera)
                    return
                root.valid = acceptableInput
                root.setBit(2, text !== root.camera.host)
            }
        }
        QButton {
            objectName: "generalIpClear"
            text: qsTr("Clear")
            onClicked: ipField.clear()
        }

        Text { text: qsTr("OR"); color: Theme.regularTextFontColor; Layout.columnSpan: 3 }

        Text { text: qsTr("DNS Name"); color: Theme.regularTextFontColor }
        TextField {
            id: dnsField
            objectName: "generalDns"
            Layout.fillWidth: true
            enabled: ipField.text === ""
            selectByMouse: true
            onTextChanged: {
                if (!root.camera)
                    return
                root.valid = true
                root.setBit(2, text !== root.camera.host)
            }
        }
        QButton {
            objectName: "generalDnsClear"
            text: qsTr("Clear")
            onClicked: dnsField.clear()
        }

        Text { text: qsTr("Model"); color: Theme.regularTextFontColor }
        QComboBox {
            id: modelBox
            objectName: "generalModel"
            Layout.fillWidth: true
            model: root.camera && root.camera.camera_model !== "" ? [root.camera.camera_model]
                                                                  : root.modelNames
        }
        Item { width: 1; height: 1 }

        Text { text: qsTr("Activation URL"); color: Theme.regularTextFontColor }
        TextField {
            id: activationField
            objectName: "generalActivationUrl"
            Layout.fillWidth: true
            selectByMouse: true
            onTextEdited: root.setBit(3, text !== root.camera.activation_url)
        }
        Item { width: 1; height: 1 }

        Text { text: qsTr("Video URL"); color: Theme.regularTextFontColor }
        PTZVideoUrlField {
            id: videoField
            objectName: "generalVideoUrl"
            Layout.fillWidth: true
            onUrlEdited: root.setBit(4, url !== root.camera.video_url)
        }
        Item { width: 1; height: 1 }
    }
}
