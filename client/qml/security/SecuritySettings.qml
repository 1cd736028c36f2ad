import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "." as Screens
import "../lib" as Screens

// "Security" of the "Server" tab: the server's secured mode, its global
// security settings and its users. Only an administrator edits them, and
// only on a secured server; every command acts with the session of the
// logged-in user.
ColumnLayout {
    id: root

    readonly property int kBitSecureTcp: 0
    readonly property int kBitPasswordExpiry: 1
    readonly property int kBitExpiryDays: 2
    readonly property int kDefaultExpiryDays: 365

    property var httpClient: HTTP_Client

    // The global settings as the server last sent them.
    property bool enableSecureTCPVal: true
    property bool enablePasswordExpiryVal: false
    property int passwordExpiryDaysVal: kDefaultExpiryDays

    property int editBits: 0
    property bool userBeingAdded: false
    property bool expanded: false
    property bool globalSettingsExpanded: false
    property bool usersExpanded: false
    property bool createFormOpen: false

    readonly property bool isAdmin: httpClient.thisUserType === "Admin"
    readonly property bool globalSettingsChanged: editBits !== 0
                                                  && (!expirySwitch.checked || daysField.text !== "")
    readonly property bool usersEdited: {
        for (var i = 0; i < userRepeater.count; ++i) {
            var row = userRepeater.itemAt(i)
            if (row && row.userInfoEdited)
                return true
        }
        return false
    }
    // Writable, so that the "Server" tab's tests can stand it in.
    property bool configChanged: globalSettingsChanged || (isAdmin && usersEdited)

    property alias userModel: userModel
    property alias userRepeater: userRepeater
    property alias expandButton: expandButton
    property alias downloadButton: downloadButton
    property alias securitySwitch: securitySwitch
    property alias switchTimer: switchTimer
    property alias bodyCover: bodyCover
    property alias secureTcpSwitch: secureTcpSwitch
    property alias expirySwitch: expirySwitch
    property alias daysField: daysField
    property alias addUserIcon: addUserIcon
    property alias addUserButton: addUserButton
    property alias newUserInput: newUserInput
    property alias newUserPasswordInput: newUserPasswordInput
    property alias newUserRoleBox: newUserRoleBox
    property alias createUserButton: createUserButton

    spacing: 0
    enabled: isAdmin || !httpClient.secured
    onEnabledChanged: collapseWhenLocked()

    function collapseWhenLocked() {
        if (!enabled || !httpClient.secured)
            expanded = false
    }

    function setBit(bit, on) {
        editBits = on ? (editBits | (1 << bit)) : (editBits & ~(1 << bit))
    }

    // The days as the operator's locale writes numbers; NaN for no number.
    function enteredDays() {
        try {
            return Number.fromLocaleString(Qt.locale(), daysField.text)
        } catch (e) {
            return NaN
        }
    }

    function onSwitchClicked() {
        serverContext.switchToMonitorMode()
        switchTimer.restart()
    }

    function openCreateForm() {
        newUserInput.inputValue = ""
        newUserInput.errorInInput = false
        newUserPasswordInput.inputValue = ""
        newUserPasswordInput.errorInInput = false
        newUserPasswordInput.showPassword = false
        newUserRoleBox.currentIndex = 0
        createFormOpen = true
        // The form lies in the users' list: "+" in the header opens it there,
        // and brings it into view.
        usersExpanded = true
        reveal.reveal(createUserForm)
    }

    // The section opened or closed by its title; opened, it comes into view.
    function toggleExpanded() {
        expanded = !expanded
        if (expanded)
            reveal.reveal(titleRow, securityBody)
    }

    // Held by a user the server listed, administrators too (the list shows
    // none of them): the server takes new credentials for a name it holds
    // as a change of that user's role and password.
    function isTaken(name) {
        return Object.keys(httpClient.userList).indexOf(name) >= 0
    }

    function addUser() {
        var name = newUserInput.inputValue
        if (isTaken(name)) {
            // Refused here, before anything is sent, and told as the server's
            // refusals are: an error opens the status messages. The name
            // field keeps it until the name is edited, also when the same
            // message is not posted twice in a row.
            var refusal = qsTr("User with username: ") + name + qsTr(" already exists.")
            newUserInput.errorText = refusal
            newUserInput.errorInInput = true
            serverContext.addLogMessage(qsTr("Adding New User Failed"), refusal, 2)
            return
        }
        createFormOpen = false
        userBeingAdded = true
        if (httpClient.setCredentials(name, newUserPasswordInput.inputValue,
                                      newUserRoleBox.currentIndex === 1 ? "Editor" : "Viewer"))
            httpClient.sendHttpRequests()
    }

    function rebuildUserList() {
        // A row whose new name was refused keeps it, and the other edits that
        // went unsent with it, on the row made anew for its user: the fresh
        // list shows what the server holds, the row what the operator is
        // still to change. A user the list no longer holds takes its edits
        // with it.
        var held = {}
        for (var i = 0; i < userRepeater.count; ++i) {
            var row = userRepeater.itemAt(i)
            if (row && row.nameRefusal !== "" && row.userInfoEdited)
                held[row.modelName] = row.heldEdits()
        }
        userModel.clear()
        var users = httpClient.userList
        for (var name in users) {
            var user = users[name]
            if (user.userType === "Admin")
                continue
            var type = user.userType === "Editor" ? 1 : (user.userType === "Viewer" ? 0 : -1)
            userModel.append({ "name": name, "type": type, "enabled": user.enabled === "true" })
        }
        var names = Object.keys(users)
        for (i = 0; i < userRepeater.count; ++i) {
            row = userRepeater.itemAt(i)
            if (row && held[row.modelName] !== undefined)
                row.takeEdits(held[row.modelName], names)
        }
        httpClient.getGlobalSettings()
    }

    function receiveGlobalSettings(settings) {
        enableSecureTCPVal = settings.secureTcp !== undefined && String(settings.secureTcp) === "true"
        enablePasswordExpiryVal = settings.expiryEnabled !== undefined && String(settings.expiryEnabled) === "true"
        passwordExpiryDaysVal = settings.expiry !== undefined ? Number(settings.expiry) : kDefaultExpiryDays
        expirySwitch.checked = enablePasswordExpiryVal
        daysField.text = String(passwordExpiryDaysVal)
        secureTcpSwitch.checked = enableSecureTCPVal
    }

    // Run by the "Server" tab's "APPLY ALL": the user rows and the global
    // settings go to the server in one request.
    function applyChanges() {
        var usersChanged = false
        var freshListWanted = false
        // Every user the server listed, administrators too: a rename to a
        // name that one of them holds is refused before anything is sent.
        var names = Object.keys(httpClient.userList)
        for (var i = 0; i < userRepeater.count; ++i) {
            var row = userRepeater.itemAt(i)
            if (!row || !row.userInfoEdited)
                continue
            row.apply(names)
            usersChanged = row.validInput
            freshListWanted = !row.validInput
        }
        var globalChanged = globalSettingsChanged
        if (globalChanged) {
            var settings = {}
            if (editBits & (1 << kBitSecureTcp))
                settings["secureTcp"] = secureTcpSwitch.checked
            if (editBits & (1 << kBitPasswordExpiry))
                settings["expiryEnabled"] = expirySwitch.checked
            if (editBits & (1 << kBitExpiryDays))
                settings["expiry"] = enteredDays()
            httpClient.editGlobalSettings(settings)
        }
        // The list (the settings follow it), or the settings alone, go in
        // the request of the changes, after them: the server answers them
        // once it has applied the changes. Asked for apart, they could be
        // answered first and show the state before.
        if (usersChanged || freshListWanted)
            httpClient.listUsers()
        else if (globalChanged)
            httpClient.getGlobalSettings()
        editBits = 0
    }

    Timer {
        id: switchTimer
        interval: 100
        onTriggered: {
            mainForm.launchAuthenticationPopup(securitySwitch.checked ? "SET_SECURED" : "SET_UNSECURED")
            securitySwitch.checked = Qt.binding(function() { return root.httpClient.securedConfirmed })
        }
    }

    Connections {
        target: serverContext
        ignoreUnknownSignals: true
        function onSwitchedToConfigMode(switched, error) {
            if (switched && root.httpClient.securedConfirmed && root.isAdmin)
                root.httpClient.listUsers()
        }
        function onConnectedToCommands(connected, name, ip, port) {
            if (!connected && userModel.count > 0)
                userModel.clear()
        }
    }

    Connections {
        target: root.httpClient
        ignoreUnknownSignals: true
        function onUserListReceived(userList) { root.rebuildUserList() }
        function onGlobalSettingsReceived(settings) { root.receiveGlobalSettings(settings) }
        function onCredentialsSet(success) {
            if (!root.userBeingAdded || success)
                return
            serverContext.addLogMessage(qsTr("Adding New User Failed"),
                                        qsTr("New user is not added. It could be user name ")
                                            + newUserInput.inputValue + qsTr(" same as Admin?"), 2)
            root.userBeingAdded = false
        }
        function onLastRequestFailed(reason) {
            if (!root.userBeingAdded)
                return
            serverContext.addLogMessage(qsTr("Adding New User Failed"), reason, 2)
            root.userBeingAdded = false
        }
        function onUserUpdated(added) {
            if (!root.userBeingAdded)
                return
            if (added)
                root.httpClient.listUsers()
            else
                serverContext.addLogMessage(qsTr("Adding New User Failed"),
                                            qsTr("New user is not added. Username: ") + newUserInput.inputValue, 2)
            root.userBeingAdded = false
        }
    }

    ListModel { id: userModel }

    // Title row: expand, "Security", the user log and the secured mode.
    Rectangle {
        id: titleRow
        Layout.fillWidth: true
        implicitHeight: 36
        color: Theme.headerBackgroundColor

        // The title opens and closes the section as the neighbouring
        // sections' titles do; the controls at the right keep their clicks.
        MouseArea {
            objectName: "securityTitleArea"
            anchors.left: parent.left
            anchors.right: titleControls.left
            height: parent.height
            enabled: expandButton.enabled
            onClicked: root.toggleExpanded()
        }

        Text {
            objectName: "securityTitle"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Security")
            textFormat: Text.PlainText
            color: Theme.headerTextColor
            font.pixelSize: Theme.mediumSize
        }

        Row {
            id: titleControls
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            ImageButton {
                id: downloadButton
                objectName: "downloadUserLogButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                noImplicitSizingByImage: true
                regularSrc: "qrc:/gui/images/button_download_regular.svg"
                hoverSrc: "qrc:/gui/images/button_download_hover.svg"
                activeSrc: "qrc:/gui/images/button_download_active.svg"
                tooltip: qsTr("Download User Log File")
                enabled: root.httpClient.securedConfirmed && root.isAdmin
                onClicked: serverContext.downloadUserAuthenticationLog()
            }
            Switch {
                id: securitySwitch
                objectName: "securitySwitch"
                anchors.verticalCenter: parent.verticalCenter
                checked: root.httpClient.securedConfirmed
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: checked ? qsTr("Turn Security Login OFF") : qsTr("Turn Security Login ON")
                onClicked: root.onSwitchClicked()
            }
            OpenCloseButton {
                id: expandButton
                objectName: "securityExpandButton"
                anchors.verticalCenter: parent.verticalCenter
                enabled: root.httpClient.securedConfirmed
                checked: root.expanded
                tooltip: root.expanded ? qsTr("Collapse Security") : qsTr("Expand Security")
                onEnabledChanged: root.collapseWhenLocked()
                onClicked: {
                    checked = Qt.binding(function() { return root.expanded })
                    root.toggleExpanded()
                }
            }
        }
    }

    Item {
        id: securityBody
        objectName: "securityBody"
        visible: root.expanded
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight

        Column {
            id: body
            width: parent.width

            Screens.ServerSectionHeader {
                objectName: "globalSettingsHeader"
                width: parent.width
                indent: 12
                title: qsTr("Global Settings")
                expandTooltip: qsTr("Expand Global Settings")
                collapseTooltip: qsTr("Collapse Global Settings")
                expanded: root.globalSettingsExpanded
                enabled: securitySwitch.checked
                sectionEnd: globalSettingsGrid
                onToggled: root.globalSettingsExpanded = !root.globalSettingsExpanded
            }

            GridLayout {
                id: globalSettingsGrid
                visible: root.globalSettingsExpanded
                x: 24
                width: parent.width - 36
                columns: 2
                enabled: securitySwitch.checked

                Text { text: qsTr("Secure TCP Ports"); color: Theme.regularTextFontColor }
                Switch {
                    id: secureTcpSwitch
                    objectName: "secureTcpSwitch"
                    checked: root.enableSecureTCPVal
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: checked ? qsTr("Disable") : qsTr("Enable")
                    onToggled: root.setBit(root.kBitSecureTcp, checked !== root.enableSecureTCPVal)
                }
                Text { text: qsTr("Password Expiry"); color: Theme.regularTextFontColor }
                Switch {
                    id: expirySwitch
                    objectName: "expirySwitch"
                    checked: root.enablePasswordExpiryVal
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: checked ? qsTr("Disable") : qsTr("Enable")
                    onToggled: {
                        if (checked) {
                            daysField.text = String(root.passwordExpiryDaysVal)
                            root.setBit(root.kBitExpiryDays, false)
                        }
                        root.setBit(root.kBitPasswordExpiry, checked !== root.enablePasswordExpiryVal)
                    }
                }
                Text { text: qsTr("Enter Days"); color: Theme.regularTextFontColor }
                TextField {
                    id: daysField
                    objectName: "daysField"
                    placeholderText: qsTr("Password will expire after")
                    text: String(root.passwordExpiryDaysVal)
                    Layout.preferredWidth: 90
                    enabled: expirySwitch.checked
                    selectByMouse: true
                    validator: IntValidator { bottom: 0; locale: Qt.locale().name }
                    inputMethodHints: Qt.ImhDigitsOnly
                    onTextEdited: root.setBit(root.kBitExpiryDays, root.enteredDays() !== root.passwordExpiryDaysVal)
                }
            }

            Screens.ServerSectionHeader {
                objectName: "usersHeader"
                width: parent.width
                indent: 12
                title: qsTr("Users")
                expandTooltip: qsTr("Expand Users")
                collapseTooltip: qsTr("Collapse Users")
                expanded: root.usersExpanded
                sectionEnd: usersList
                onToggled: {
                    root.usersExpanded = !root.usersExpanded
                    if (!root.usersExpanded) {
                        root.createFormOpen = false
                        root.userBeingAdded = false
                    }
                }

                Button {
                    id: addUserIcon
                    objectName: "addUserIcon"
                    z: 1
                    anchors.right: parent.right
                    anchors.rightMargin: 44
                    anchors.verticalCenter: parent.verticalCenter
                    width: 26
                    height: 26
                    flat: true
                    visible: userModel.count > 0
                    text: "+"
                    font.pixelSize: Theme.mediumSize
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Add New User")
                    onClicked: root.openCreateForm()
                }
            }

            Column {
                id: usersList
                visible: root.usersExpanded
                x: 12
                width: parent.width - 24
                spacing: 6
                topPadding: 6
                bottomPadding: 6

                Screens.QButton {
                    id: addUserButton
                    objectName: "addUserButton"
                    visible: userModel.count === 0
                    width: 120
                    height: 28
                    text: qsTr("Add User")
                    onClicked: root.openCreateForm()
                }

                Column {
                    id: createUserForm
                    objectName: "createUserForm"
                    visible: root.createFormOpen
                    width: parent.width
                    spacing: 6

                    Text { text: qsTr("Create User"); font.bold: true; color: Theme.regularTextFontColor }
                    Screens.QTextInputControl {
                        id: newUserInput
                        objectName: "newUserInput"
                        width: Math.min(parent.width, 240)
                        title: qsTr("User Name")
                    }
                    Screens.QTextInputControl {
                        id: newUserPasswordInput
                        objectName: "newUserPasswordInput"
                        width: Math.min(parent.width, 240)
                        title: qsTr("Password")
                        isPassword: true
                        excludedName: newUserInput.inputValue
                    }
                    Text { text: qsTr("Select Role"); color: Theme.regularTextFontColor }
                    Screens.QComboBox {
                        id: newUserRoleBox
                        objectName: "newUserRoleBox"
                        width: 140
                        model: [qsTr("Viewer"), qsTr("Editor")]
                    }
                    Row {
                        spacing: 10
                        Screens.QButton {
                            objectName: "cancelCreateButton"
                            width: 90
                            height: 28
                            text: qsTr("Cancel")
                            onClicked: root.createFormOpen = false
                        }
                        Screens.QButton {
                            id: createUserButton
                            objectName: "createUserButton"
                            width: 90
                            height: 28
                            text: qsTr("Add User")
                            enabled: newUserInput.inputValue !== "" && newUserPasswordInput.inputValue !== ""
                            onClicked: root.addUser()
                        }
                    }
                }

                Repeater {
                    id: userRepeater
                    model: userModel
                    delegate: Screens.UserInfo {
                        width: parent ? parent.width : 0
                        enabled: securitySwitch.checked
                        httpClient: root.httpClient
                        modelName: model.name
                        modelType: model.type
                        modelEnabled: model.enabled
                    }
                }
            }
        }

        ItemInputControl {
            id: bodyCover
            objectName: "securityBodyCover"
            allow: securitySwitch.checked
        }

        RevealInView { id: reveal }
    }
}
