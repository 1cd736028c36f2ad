import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Korvanta 1.0
import "../Theme" 1.0
import "../connection"
import "../lib"
import "../status"

// The bar along the bottom of the window: the server selector and its pop-up
// (select, add or edit, status), the view control buttons, EXIT
// CONFIGURATION, the status button with the message pop-up, and the settings
// button.
Rectangle {
    id: root

    readonly property int controlBarWidth: 676
    readonly property int selectPage: 0
    readonly property int addPage: 1
    readonly property int statusPage: 2
    readonly property int popupTitleHeight: 45
    readonly property int popupSpacerHeight: 50
    // The server pop-up opens upwards from the bar's top; a page takes at most
    // the room there, between the window's top and the bar, less the pop-up's
    // title bar and spacer, so that the pop-up stays whole in a short window
    // (the server list gives way and scrolls). Bound to y, which changes with
    // the window's height while the bar sits at its bottom.
    readonly property real popupPageRoom: {
        y
        return mapToItem(null, 0, 0).y - popupTitleHeight - popupSpacerHeight
    }
    // The control bar moves into the floating bar when its row, 80 right of
    // the server area, would run into EXIT CONFIGURATION (while shown) or the
    // status button. Bound to the geometry, so that resizing the window and
    // entering or leaving configuration mode move it either way.
    readonly property bool screenCompressed: serverArea.width + 80 + controlButtons.contentWidth
                                             > (exitConfigButton.visible ? exitConfigButton.x - 10
                                                                         : leftPart.width)
    property alias parameterButtons: controlButtons
    property alias serverText: serverText.text
    property alias popupTitle: popupTitle.text
    property alias currentPage: pages.currentIndex
    property alias blinking: blink.running
    property alias serverPopup: serverPopup
    property alias statusPopup: statusPopup
    readonly property bool zoneEditing: mainForm.rootVisualizer.zoneEdit
    // The HTTP client of the server list and the status page; tests hand in their own.
    property var httpClient: HTTP_Client

    signal showSettings()

    implicitHeight: 60
    height: 60
    color: Theme.darkBackgroundColor

    function settingsShift() {
        var panel = mainForm.settings
        return panel && panel.visible ? panel.width / 2 : 0
    }

    function showPage(page, title) {
        pages.currentIndex = page
        popupTitle.text = title
    }

    onZoneEditingChanged: {
        if (zoneEditing)
            blink.stop()
    }

    Connections {
        target: serverContext

        function onConnectedToCommands(connected, name, ip, port) {
            serverText.text = connected ? name : qsTr("No Server Selected")
            statusPageItem.setConnected(connected, name, ip, port)
        }

        function onSwitchedToConfigMode(switched, error) {
            exitConfigButton.visible = switched
        }

        function onSwitchedToMonitorMode(switched, msg) {
            exitConfigButton.visible = !switched
        }
    }

    // Everything left of the status button.
    Item {
        id: leftPart
        anchors.left: parent.left
        anchors.right: statusButton.left
        height: parent.height
    }

    Rectangle {
        id: serverArea
        objectName: "serverArea"
        x: 0
        width: 350
        height: parent.height
        enabled: !root.zoneEditing
        opacity: root.zoneEditing ? 0 : 1
        color: serverHover.containsMouse ? Theme.lightBackgroundColor : Theme.darkBackgroundColor

        Image {
            id: serverAreaIcon
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            source: "qrc:/gui/images/Icon_ServerStandard.svg"
        }

        Text {
            id: serverText
            objectName: "serverText"
            anchors.left: serverAreaIcon.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("No Server Selected")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textEditColor
            font.pixelSize: 14
        }

        MouseArea {
            id: serverHover
            anchors.fill: parent
            hoverEnabled: true
            onClicked: serverPopup.open()
        }

        ToolTip {
            visible: serverHover.containsMouse && serverText.text.length >= 50
            contentItem: Text { text: serverText.text; textFormat: Text.PlainText }
        }
    }

    Popup {
        id: serverPopup
        objectName: "serverPopup"
        x: serverArea.x
        y: -height
        width: serverArea.width
        // Bound, so that the pop-up follows its page: without a height of its
        // own Qt sets one whenever it fits the pop-up to the window, and the
        // pop-up then kept a short page's height under a higher page.
        height: implicitHeight
        padding: 0
        modal: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        background: Rectangle {
            color: Theme.darkBackgroundColor
            radius: 6
        }

        contentItem: Column {
            Rectangle {
                width: serverPopup.width
                height: root.popupTitleHeight
                radius: 6
                color: Theme.headerBackgroundColor

                Image {
                    id: popupIcon
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    source: "qrc:/gui/images/Icon_ServerStandard.svg"
                }

                Text {
                    id: popupTitle
                    objectName: "popupTitle"
                    anchors.left: popupIcon.right
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Add Server")
                    color: Theme.statusHeaderTextColor
                    font.pixelSize: 15
                }
            }

            StackLayout {
                id: pages
                width: serverPopup.width
                height: Math.min(currentIndex === root.statusPage ? 300 : (currentIndex === root.selectPage ? 450 : 400),
                                 root.popupPageRoom)
                currentIndex: root.selectPage

                Column {
                    SelectServer {
                        id: selectServer
                        objectName: "selectServer"
                        httpClient: root.httpClient
                        width: parent.width
                        height: parent.height - addServerButton.height

                        onEditServerInfo: {
                            popupTitle.text = qsTr("Edit Server")
                            connectServer.changeServerInfo(ip, name, port)
                            connectServer.edit_server = true
                            pages.currentIndex = root.addPage
                        }

                        onConnectToServer: {
                            root.showPage(root.statusPage, qsTr("Server Status"))
                            statusPageItem.setConnecting(ip, port, name)
                        }
                    }

                    QButton {
                        id: addServerButton
                        objectName: "addServerButton"
                        width: parent.width
                        height: 50
                        text: qsTr("Add New Server")
                        onClicked: {
                            popupTitle.text = qsTr("Add Server")
                            connectServer.edit_server = false
                            connectServer.clearServerInfo()
                            connectServer.orig_server_ip = ""
                            pages.currentIndex = root.addPage
                        }
                    }
                }

                ConnectServer {
                    id: connectServer
                    objectName: "connectServer"

                    onCanceled: root.showPage(root.selectPage, qsTr("Select Server"))
                    onRemoveOldServer: selectServer.deleteServer(name)
                    onConnectToServer: {
                        var port = Utils.splitPortFromString(ip)
                        var address = ip
                        if (Utils.isIPAddress(ip))
                            address = Utils.toIPv6WithBrackets(Utils.splitIPaddressFromString(ip))
                        if (selectServer.lastConnectedServerName !== "")
                            serverContext.switchToMonitorMode()
                        selectServer.lastConnectedServerName = name
                        selectServer.userRemovedLastConnectedServer = false
                        serverContext.connectToCommandServer(address, port, name)
                        statusPageItem.setConnecting(address, port, name)
                        root.showPage(root.statusPage, qsTr("Server Status"))
                    }
                }

                Item {
                    ServerStatusPage {
                        id: statusPageItem
                        objectName: "statusPage"
                        httpClient: root.httpClient
                        anchors.fill: parent
                        anchors.leftMargin: 20
                        anchors.rightMargin: 20

                        onCancel: {
                            // A server still waiting for a login is given
                            // up: it is asked nothing more until chosen again.
                            serverContext.stopWaitingForLogin()
                            root.showPage(root.selectPage, qsTr("Select Server"))
                        }
                        onRetryConnectToServer: serverContext.connectToCommandServer(ip, port, name)
                    }
                }
            }

            Item {
                width: serverPopup.width
                height: root.popupSpacerHeight
            }
        }
    }

    // Inline while there is room; else in a floating bar above this one.
    Item {
        id: inlineControls
        anchors.left: serverArea.right
        anchors.leftMargin: 80
        anchors.verticalCenter: parent.verticalCenter
        width: root.controlBarWidth
        height: 54
    }

    Rectangle {
        id: floatingControls
        objectName: "floatingControls"
        // The controls' row is wider than the nominal bar: the background
        // grows to hold it rather than leaving buttons hanging over its ends.
        width: Math.max(root.controlBarWidth, controlButtons.contentWidth + 24)
        height: 54
        y: -height - 10
        x: (root.width - width) / 2 - root.settingsShift()
        // Narrower than its row, the 3-D view beside an open settings panel
        // would cut the outer controls off at both ends: the bar shrinks to
        // the view's width instead, about its centre, so that every control
        // stays whole and clickable.
        scale: Math.min(1, (root.width - 2 * root.settingsShift() - 20) / width)
        transformOrigin: Item.Bottom
        radius: 6
        color: Theme.darkBackgroundColor
        visible: root.screenCompressed
    }

    Controlbuttons {
        id: controlButtons
        objectName: "controlButtons"
        parent: root.screenCompressed ? floatingControls : inlineControls
        anchors.fill: parent
    }

    QButton {
        id: exitConfigButton
        objectName: "exitConfigButton"
        anchors.right: statusButton.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 167
        height: 27
        visible: false
        text: qsTr("EXIT CONFIGURATION")
        onClicked: {
            if (mainForm.rootVisualizer.zoneEdit)
                mainForm.rootVisualizer.zoneEdit = false
            serverContext.switchToMonitorMode()
        }
    }

    Rectangle {
        id: statusButton
        objectName: "statusButton"
        anchors.right: settingsButton.left
        width: 49
        height: 60
        // The blink goes from dark to light in a second and back in one step
        // each way: every change of colour draws the whole window again
        // (15 to 20 ms of processor time under a software renderer at the
        // window's full size), and an animation changing it at the display's
        // rate (without end with no display to wait for) took most of a core;
        // steps of a third and of half a second still took 4 to 6 %.
        readonly property int blinkStepsEachWay: 1
        property int blinkStep: 0
        readonly property real blinkLevel: (blinkStep <= blinkStepsEachWay
                                            ? blinkStep : 2 * blinkStepsEachWay - blinkStep)
                                           / blinkStepsEachWay
        readonly property color lightColor: Theme.lightBackgroundHoverColor
        color: blink.running ? Qt.tint(Theme.darkBackgroundColor,
                                       Qt.rgba(lightColor.r, lightColor.g, lightColor.b, blinkLevel))
                             : Theme.darkBackgroundColor

        Timer {
            id: blink
            interval: 1000 / statusButton.blinkStepsEachWay
            repeat: true
            onTriggered: statusButton.blinkStep = (statusButton.blinkStep + 1)
                                                  % (2 * statusButton.blinkStepsEachWay)
            onRunningChanged: statusButton.blinkStep = 0
        }

        Image {
            anchors.centerIn: parent
            width: parent.height / 3
            height: parent.height / 3
            source: "qrc:/gui/images/status_notification_regular.svg"
        }

        MouseArea {
            anchors.fill: parent
            onClicked: {
                blink.stop()
                statusPopup.open()
            }
        }
    }

    Popup {
        id: statusPopup
        objectName: "statusPopup"
        width: 450
        height: 232
        modal: true
        padding: 0
        x: statusButton.x + statusButton.width - width
        y: -height

        background: Rectangle {
            color: root.zoneEditing ? "transparent" : Theme.darkBackgroundColor
            radius: 6
        }

        contentItem: Column {
            Row {
                height: 36
                spacing: 10
                leftPadding: 12

                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    source: "qrc:/gui/images/status_notification_regular.svg"
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Status")
                    color: Theme.statusHeaderTextColor
                    font.pixelSize: 15
                }
            }

            StatusBarList {
                objectName: "statusList"
                width: statusPopup.width
                height: statusPopup.height - 36

                onClose: statusPopup.close()
                onMessageAdded: {
                    if (!root.zoneEditing)
                        blink.restart()
                    if (forceDisplay || level === StatusBarMessageModel.ERR)
                        statusPopup.open()
                }
            }
        }
    }

    Rectangle {
        id: settingsButton
        objectName: "settingsButton"
        anchors.right: parent.right
        width: 49
        height: 60
        color: Theme.darkBackgroundColor

        Image {
            anchors.centerIn: parent
            width: 20
            height: 20
            source: settingsHover.containsMouse ? "qrc:/gui/images/i-setting-active.svg"
                                                : "qrc:/gui/images/i-setting-regular.svg"
        }

        MouseArea {
            id: settingsHover
            anchors.fill: parent
            hoverEnabled: true
            onClicked: root.showSettings()
        }
    }
}
