import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"

// Asks for a lidar's user name and password and stages them in the
// control; the "Server" tab's "APPLY ALL" sends them. Closed to input while
// live data runs, as the server takes no credentials then.
Popup {
    id: root

    property var securedSensors: SecuredSensors
    property string lidarName
    property alias userField: userField
    property alias passwordField: passwordField
    property alias submitButton: submitButton

    // Starts empty for every lidar, so no password lingers from the last one.
    function openFor(name) {
        lidarName = name
        userField.text = ""
        passwordField.text = ""
        passwordField.showPassword = false
        open()
    }

    function submit() {
        securedSensors.editSetSensorCredentialsByName(lidarName, userField.text, passwordField.text)
        close()
    }

    anchors.centerIn: Overlay.overlay
    width: 320
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 16

    Connections {
        target: serverContext
        ignoreUnknownSignals: true
        function onLiveStarted(started, error) {
            if (started)
                root.enabled = false
        }
        function onLiveStopped(stopped, error) {
            if (stopped)
                root.enabled = true
        }
    }

    background: Rectangle {
        color: Theme.tabContentBackground
        border.color: Theme.buttonBorderColor
        radius: 4
    }

    contentItem: Column {
        spacing: 8

        Item {
            width: parent.width
            height: closeButton.height
            Text {
                objectName: "popupTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Enter Sensor Credentials")
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: Theme.mediumSize
                color: Theme.headerTextColor
            }
            ImageButton {
                id: closeButton
                objectName: "closeButton"
                anchors.right: parent.right
                width: 24
                height: 24
                noImplicitSizingByImage: true
                regularSrc: "qrc:/gui/images/IconClose_Regular.svg"
                hoverSrc: "qrc:/gui/images/IconClose_Hover.svg"
                activeSrc: "qrc:/gui/images/IconClose_Pressed.svg"
                tooltip: qsTr("Close")
                onClicked: root.close()
            }
        }
        Text {
            objectName: "lidarNameText"
            text: root.lidarName
            textFormat: Text.PlainText
            color: Theme.regularTextFontColor
        }
        Text { text: qsTr("User Name"); color: Theme.regularTextFontColor }
        TextField {
            id: userField
            objectName: "sensorUserField"
            width: parent.width
            selectByMouse: true
        }
        Text { text: qsTr("Password"); color: Theme.regularTextFontColor }
        TextField {
            id: passwordField
            objectName: "sensorPasswordField"
            property bool showPassword: false
            width: parent.width
            selectByMouse: true
            echoMode: showPassword ? TextInput.Normal : TextInput.Password
            rightPadding: height

            Button {
                objectName: "showPasswordToggle"
                anchors.right: parent.right
                height: parent.height
                width: height
                flat: true
                focusPolicy: Qt.NoFocus
                text: passwordField.showPassword ? "\u25C9" : "\u25CB"
                onClicked: passwordField.showPassword = !passwordField.showPassword
            }
        }
        Button {
            id: submitButton
            objectName: "submitButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Submit")
            enabled: root.enabled && userField.text !== "" && passwordField.text !== ""
            onClicked: root.submit()
        }
    }
}
