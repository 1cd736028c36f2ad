import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/security" as Screens
import "qrc:/gui/qml/sensors" as Screens
import "qrc:/gui/qml/server" as Server

// The security section with its user rows, the profile page's change forms
// and the sensor credentials section with its popup, driven through
// stand-ins of the HTTP client, the sensor credentials control, the server
// context and the main form, which all record into one journal so that the
// order of the calls shows.
TestCase {
    id: testCase
    name: "SecurityScreens"
    when: windowShown
    visible: true
    width: 900
    height: 900

    ServerContextStandIn { id: serverContext }
    HttpClientStandIn { id: httpStandIn }
    MainFormStandIn { id: mainForm }
    SecuredSensorsStandIn { id: sensorsStandIn }

    Component {
        id: securityComponent
        Screens.SecuritySettings { width: 480; httpClient: httpStandIn }
    }
    Component {
        id: profileComponent
        Screens.ProfileConfiguration { width: 400; height: 800; httpClient: httpStandIn }
    }
    // The "Server" and "Profile" tabs as high as the panel makes them in the
    // window a 1024 x 576 screen gives the client (0.8 of it, 819 x 461):
    // less the top and bottom bars (60 each) and the tab strip (40).
    readonly property real shortPageHeight: 576 * 0.8 - 2 * 60 - 40
    Component {
        id: shortServerPageComponent
        Server.ServerSettings { width: 300; height: testCase.shortPageHeight; sensorCredentials: sensorsStandIn }
    }
    Component {
        id: shortProfileComponent
        Screens.ProfileConfiguration { width: 300; height: testCase.shortPageHeight; httpClient: httpStandIn }
    }
    Component {
        id: sensorsComponent
        Screens.SensorCredentialsConfiguration { width: 480; securedSensors: sensorsStandIn }
    }
    Component {
        id: popupComponent
        Screens.SensorCredentialsPopup { securedSensors: sensorsStandIn }
    }

    readonly property var listedUsers: ({
        "admin1": { "userType": "Admin", "enabled": "true" },
        "editor1": { "userType": "Editor", "enabled": "false" },
        "operator1": { "userType": "Operator", "enabled": true },
        "viewer1": { "userType": "Viewer", "enabled": "true" }
    })
    readonly property var receivedSettings: ({ "secureTcp": "true", "expiryEnabled": "true", "expiry": "365" })

    property var journal: []

    function findChild(item, objectName) {
        var children = item.children !== undefined ? item.children : []
        for (var i = 0; i < children.length; ++i) {
            var child = children[i]
            if (child.objectName === objectName)
                return child
            var found = findChild(child, objectName)
            if (found)
                return found
        }
        if (item.contentItem !== undefined && item.contentItem !== null && item.contentItem !== item)
            return findChild(item.contentItem, objectName)
        return null
    }

    function init() {
        journal = []
        httpStandIn.calls = journal
        serverContext.calls = journal
        mainForm.calls = journal
        sensorsStandIn.calls = journal
        httpStandIn.thisUserType = "Admin"
        httpStandIn.secured = true
        httpStandIn.securedConfirmed = true
        httpStandIn.currentUserName = "admin1"
        httpStandIn.credentialsAccepted = true
        httpStandIn.renameAccepted = true
        httpStandIn.userList = {}
        mainForm.setCredsCalled = false
        sensorsStandIn.sensorNameList = []
        sensorsStandIn.fileName = ""
    }

    // An operator's edit of a text field.
    function edit(field, text) {
        field.text = text
        field.textEdited()
    }

    function toggle(control) {
        control.toggle()
        control.toggled()
    }

    // A section holding the listed users and the received settings, expanded.
    function securitySection() {
        var section = createTemporaryObject(securityComponent, testCase)
        httpStandIn.userList = listedUsers
        httpStandIn.userListReceived(listedUsers)
        httpStandIn.globalSettingsReceived(receivedSettings)
        section.expanded = true
        section.globalSettingsExpanded = true
        section.usersExpanded = true
        waitForRendering(section)
        journal.length = 0
        return section
    }

    function rowNamed(section, name) {
        for (var i = 0; i < section.userRepeater.count; ++i) {
            if (section.userRepeater.itemAt(i).modelName === name)
                return section.userRepeater.itemAt(i)
        }
        return null
    }

    // ---- Security section: APPLY ALL ------------------------------------------

    // The user list, or the settings alone, are asked for in the request of
    // the changes, after them (listUsers and getGlobalSettings send what is
    // queued): the server answers them once it has applied the changes.
    function test_applyAll_data() {
        var expiryOnly = "editGlobalSettings({\"expiry\":30})"
        return [
            { tag: "rename", edit: function (s, row) { edit(row.nameField, "viewer22") },
              calls: ["renameUser(viewer1,viewer22)", "listUsers()"] },
            { tag: "enable toggle", edit: function (s, row) { toggle(row.enableSwitch) },
              calls: ["enableUser(viewer1,false)", "listUsers()"] },
            { tag: "role only", edit: function (s, row) { row.roleBox.currentIndex = 1; row.roleBox.activated(1) },
              calls: ["setCredentials(viewer1,,Editor)", "listUsers()"] },
            { tag: "password reset", edit: function (s, row) {
                  mouseClick(row.resetPasswordButton)
                  edit(row.passwordInput.field, "N3w!Passw")
              },
              calls: ["setCredentials(viewer1,N3w!Passw,Viewer)", "listUsers()"] },
            { tag: "expiry days", edit: function (s, row) { edit(s.daysField, "30") },
              calls: [expiryOnly, "getGlobalSettings()"] },
            { tag: "secure TCP ports", edit: function (s, row) { toggle(s.secureTcpSwitch) },
              calls: ["editGlobalSettings({\"secureTcp\":false})", "getGlobalSettings()"] },
            { tag: "user and days in one request", edit: function (s, row) {
                  toggle(row.enableSwitch)
                  edit(s.daysField, "30")
              },
              calls: ["enableUser(viewer1,false)", expiryOnly, "listUsers()"] },
            { tag: "refused password reset", refuse: true, edit: function (s, row) {
                  mouseClick(row.resetPasswordButton)
                  edit(row.passwordInput.field, "short")
              },
              calls: ["setCredentials(viewer1,short,Viewer)", "addLogMessage(Set Credentials Failed,refused,1)",
                      "listUsers()"] },
            { tag: "refused rename", refuseRename: true, edit: function (s, row) { edit(row.nameField, "v 1") },
              calls: ["renameUser(viewer1,v 1)",
                      "addLogMessage(Rename User Failed,Entered username: v 1 not following the rule.,1)",
                      "listUsers()"] },
        ]
    }

    function test_applyAll(data) {
        var section = securitySection()
        var row = rowNamed(section, "viewer1")
        row.expanded = true
        waitForRendering(row)
        data.edit(section, row)
        verify(section.configChanged)
        httpStandIn.credentialsAccepted = !data.refuse
        httpStandIn.renameAccepted = !data.refuseRename
        section.applyChanges()
        compare(journal, data.calls)
        compare(section.editBits, 0)
        var refused = data.refuse === true || data.refuseRename === true
        compare(row.validInput, !refused)
        compare(row.editBits !== 0, refused)
    }

    // The server applies a request's commands in their order: after a rename
    // the row's other commands name the user by the new name; a rename to a
    // name that another user holds by then (an administrator too) is refused
    // before anything is sent, or the server would refuse it and apply the
    // row's other changes to that user.
    function test_applyAllRenames_data() {
        var rename = function (s, name, to) { edit(rowNamed(s, name).nameField, to) }
        var flip = function (s, name) { toggle(rowNamed(s, name).enableSwitch) }
        var taken = function (name) {
            return "addLogMessage(Rename User Failed,User with username: " + name + " already exists.,1)"
        }
        return [
            { tag: "rename and disable",
              edit: function (s) { rename(s, "viewer1", "viewer9"); flip(s, "viewer1") },
              calls: ["renameUser(viewer1,viewer9)", "enableUser(viewer9,false)", "listUsers()"],
              refused: [] },
            { tag: "rename with everything else", edit: function (s) {
                  var row = rowNamed(s, "viewer1")
                  rename(s, "viewer1", "viewer9")
                  flip(s, "viewer1")
                  row.roleBox.currentIndex = 1
                  row.roleBox.activated(1)
                  mouseClick(row.resetPasswordButton)
                  edit(row.passwordInput.field, "N3w!Passw")
              },
              calls: ["renameUser(viewer1,viewer9)", "enableUser(viewer9,false)",
                      "setCredentials(viewer9,N3w!Passw,Editor)", "listUsers()"],
              refused: [] },
            { tag: "renamed back",
              edit: function (s) { rename(s, "viewer1", "viewer9"); rename(s, "viewer1", "viewer1"); flip(s, "viewer1") },
              calls: ["enableUser(viewer1,false)", "listUsers()"], refused: [] },
            { tag: "to a listed user's name",
              edit: function (s) { rename(s, "viewer1", "editor1"); flip(s, "viewer1") },
              calls: [taken("editor1"), "listUsers()"], refused: ["viewer1"] },
            { tag: "to an administrator's name",
              edit: function (s) { rename(s, "viewer1", "admin1"); flip(s, "viewer1") },
              calls: [taken("admin1"), "listUsers()"], refused: ["viewer1"] },
            { tag: "two users swap names", edit: function (s) {
                  rename(s, "editor1", "viewer1")
                  flip(s, "editor1")
                  rename(s, "viewer1", "editor1")
                  flip(s, "viewer1")
              },
              calls: [taken("viewer1"), taken("editor1"), "listUsers()"], refused: ["editor1", "viewer1"] },
            { tag: "to a name freed by an earlier row", edit: function (s) {
                  rename(s, "editor1", "editor9")
                  rename(s, "operator1", "editor1")
                  flip(s, "operator1")
              },
              calls: ["renameUser(editor1,editor9)", "renameUser(operator1,editor1)", "enableUser(editor1,true)",
                      "listUsers()"], refused: [] },
            { tag: "to a name a later row frees", edit: function (s) {
                  rename(s, "editor1", "viewer1")
                  rename(s, "viewer1", "viewer9")
              },
              calls: [taken("viewer1"), "renameUser(viewer1,viewer9)", "listUsers()"],
              refused: ["editor1"] },
        ]
    }

    function test_applyAllRenames(data) {
        var section = securitySection()
        for (var i = 0; i < section.userRepeater.count; ++i)
            section.userRepeater.itemAt(i).expanded = true
        waitForRendering(section)
        data.edit(section)
        verify(section.configChanged)
        section.applyChanges()
        compare(journal, data.calls)
        for (i = 0; i < section.userRepeater.count; ++i) {
            var row = section.userRepeater.itemAt(i)
            compare(row.validInput, data.refused.indexOf(row.modelName) < 0, row.modelName)
        }
    }

    // A refused rename is told at the row's name field, as a refused new
    // user is at its form's; the fresh list the APPLY ALL asks for makes
    // the row anew, and the row keeps what the operator typed, unsent, with
    // the refusal, until the name is edited again.
    function test_refusedRenameStaysAtTheRow_data() {
        return [
            { tag: "a listed user's name", to: "editor1", refuseRename: false,
              text: "User with username: editor1 already exists." },
            { tag: "an administrator's name", to: "admin1", refuseRename: false,
              text: "User with username: admin1 already exists." },
            { tag: "a name the rules refuse", to: "v 1", refuseRename: true,
              text: "Entered username: v 1 not following the rule." },
        ]
    }

    function test_refusedRenameStaysAtTheRow(data) {
        var section = securitySection()
        var row = rowNamed(section, "viewer1")
        row.expanded = true
        waitForRendering(row)
        edit(row.nameField, data.to)
        toggle(row.enableSwitch)
        httpStandIn.renameAccepted = !data.refuseRename
        section.applyChanges()
        compare(journal[journal.length - 1], "listUsers()")
        verify(row.nameBubble.visible)
        compare(findChild(row.nameBubble, "errorLabel").text, data.text)
        // Under the name field, from its left edge to the row's end.
        settle(row.nameBubble)
        var field = row.nameField.mapToItem(null, 0, 0, row.nameField.width, row.nameField.height)
        var bubble = row.nameBubble.mapToItem(null, 0, 0, row.nameBubble.width, row.nameBubble.height)
        var rowBox = row.mapToItem(null, 0, 0, row.width, row.height)
        verify(bubble.y >= field.y + field.height, "the bubble covers the field")
        compare(bubble.x, field.x)
        verify(bubble.width >= field.width && bubble.x + bubble.width <= rowBox.x + rowBox.width,
               "the bubble from " + bubble.x + " to " + (bubble.x + bubble.width))

        // The list asked for, the server's users unchanged.
        httpStandIn.userListReceived(listedUsers)
        row = rowNamed(section, "viewer1")
        verify(row.expanded)
        compare(row.nameField.text, data.to)
        verify(row.nameBubble.visible)
        compare(findChild(row.nameBubble, "errorLabel").text, data.text)
        verify(!row.enableSwitch.checked)
        compare(row.editBits, (1 << row.kBitName) | (1 << row.kBitEnabled))
        verify(section.configChanged)
        // The other rows show the server's users.
        compare(rowNamed(section, "editor1").nameField.text, "editor1")
        verify(!rowNamed(section, "editor1").nameBubble.visible)

        // Edited, the name is the operator's again.
        edit(row.nameField, "viewer7")
        verify(!row.nameBubble.visible)
        journal.length = 0
        httpStandIn.renameAccepted = true
        section.applyChanges()
        compare(journal, ["renameUser(viewer1,viewer7)", "enableUser(viewer7,false)", "listUsers()"])
    }

    // A fresh list is fresh evidence: a name refused as held stays refused
    // only while the list still holds it, and a row's edits go with a user
    // the list no longer holds.
    function test_refusedRenameJudgedAfreshByAList_data() {
        var without = function (name, renamedTo) {
            var users = {}
            for (var user in listedUsers) {
                if (user !== name)
                    users[user] = listedUsers[user]
                else if (renamedTo)
                    users[renamedTo] = listedUsers[user]
            }
            return users
        }
        return [
            { tag: "the name still held", users: listedUsers, row: true, bubble: true,
              calls: ["addLogMessage(Rename User Failed,User with username: editor1 already exists.,1)",
                      "listUsers()"] },
            { tag: "the name freed meanwhile", users: without("editor1", "editor2"), row: true, bubble: false,
              calls: ["renameUser(viewer1,editor1)", "enableUser(editor1,false)", "listUsers()"] },
            { tag: "the user gone meanwhile", users: without("viewer1"), row: false, calls: [] },
        ]
    }

    function test_refusedRenameJudgedAfreshByAList(data) {
        var section = securitySection()
        var row = rowNamed(section, "viewer1")
        row.expanded = true
        edit(row.nameField, "editor1")
        toggle(row.enableSwitch)
        section.applyChanges()
        verify(row.nameBubble.visible)

        httpStandIn.userList = data.users
        httpStandIn.userListReceived(data.users)
        row = rowNamed(section, "viewer1")
        compare(row !== null, data.row)
        compare(section.configChanged, data.row)
        journal.length = 0
        if (data.row) {
            compare(row.nameField.text, "editor1")
            compare(row.nameBubble.visible, data.bubble)
            section.applyChanges()
        }
        compare(journal, data.calls)
    }

    // ---- Security section: global settings, list, create form -------------------

    function test_globalEditBits() {
        var section = securitySection()
        compare(section.expirySwitch.checked, true)
        compare(section.daysField.text, "365")
        compare(section.secureTcpSwitch.checked, true)
        // A toggle changed and changed back.
        toggle(section.secureTcpSwitch)
        compare(section.editBits, 1)
        toggle(section.secureTcpSwitch)
        compare(section.editBits, 0)
        verify(!section.configChanged)
        // Days equal to the received value.
        edit(section.daysField, "36")
        compare(section.editBits, 4)
        edit(section.daysField, "365")
        compare(section.editBits, 0)
        // An empty days field counts only while the expiry is off.
        edit(section.daysField, "")
        compare(section.editBits, 4)
        verify(!section.globalSettingsChanged)
        toggle(section.expirySwitch)
        verify(!section.daysField.enabled)
        verify(section.globalSettingsChanged)
        section.applyChanges()
        compare(journal[0], "editGlobalSettings({\"expiryEnabled\":false,\"expiry\":null})")
        // Switching it on again brings back the received days.
        toggle(section.expirySwitch)
        compare(section.daysField.text, "365")
        compare(section.editBits, 0)

        // Defaults for what the server left out.
        httpStandIn.globalSettingsReceived({})
        compare([section.enableSecureTCPVal, section.enablePasswordExpiryVal, section.passwordExpiryDaysVal],
                [false, false, 365])
        compare(section.daysField.text, "365")
    }

    function test_userListRebuild() {
        var section = securitySection()
        var rows = []
        for (var i = 0; i < section.userModel.count; ++i) {
            var user = section.userModel.get(i)
            rows.push([user.name, user.type, user.enabled])
        }
        compare(rows, [["editor1", 1, false], ["operator1", -1, false], ["viewer1", 0, true]])
        compare(rowNamed(section, "editor1").roleBox.currentIndex, 1)
        verify(section.addUserIcon.visible)
        verify(!section.addUserButton.visible)

        journal.length = 0
        httpStandIn.userList = { "admin1": { "userType": "Admin", "enabled": "true" } }
        httpStandIn.userListReceived(httpStandIn.userList)
        compare(section.userModel.count, 0)
        compare(journal, ["getGlobalSettings()"])
        verify(!section.addUserIcon.visible)
        verify(section.addUserButton.visible)

        // A lost command connection empties the list; so does nothing else.
        httpStandIn.userList = listedUsers
        httpStandIn.userListReceived(listedUsers)
        serverContext.connectedToCommands(true, "site", "10.0.0.1", "3000")
        compare(section.userModel.count, 3)
        serverContext.connectedToCommands(false, "site", "10.0.0.1", "3000")
        compare(section.userModel.count, 0)

        journal.length = 0
        serverContext.switchedToConfigMode(true, "")
        compare(journal, ["listUsers()"])
        httpStandIn.thisUserType = "Editor"
        serverContext.switchedToConfigMode(true, "")
        compare(journal, ["listUsers()"])
    }

    // A name being edited is not what a delete names: the server still
    // holds the user by its listed name.
    function test_deleteUser() {
        var section = securitySection()
        var row = rowNamed(section, "editor1")
        row.expanded = true
        edit(row.nameField, "editor9")
        mouseClick(row.deleteButton)
        compare(journal, ["deleteCredentials(editor1)", "listUsers()"])
    }

    // A name that a user holds is refused before anything is sent: the
    // server would take it as a change of that user's role and password,
    // an administrator's too (none is in the list shown), the acting one's
    // among them.
    function test_createUserWithATakenName_data() {
        return [
            { tag: "a listed user", name: "viewer1" },
            { tag: "an administrator", name: "admin1" },
        ]
    }

    function test_createUserWithATakenName(data) {
        var section = securitySection()
        mouseClick(section.addUserIcon)
        section.newUserInput.inputValue = data.name
        section.newUserPasswordInput.inputValue = "P4ss!word"
        mouseClick(section.createUserButton)
        var refusal = "User with username: " + data.name + " already exists."
        compare(journal, ["addLogMessage(Adding New User Failed," + refusal + ",2)"])
        verify(!section.userBeingAdded)
        verify(findChild(section, "createUserForm").visible)
        // The name field keeps the refusal until the name is edited.
        verify(section.newUserInput.errorInInput)
        compare(section.newUserInput.errorText, refusal)
        edit(section.newUserInput.field, data.name + "2")
        verify(!section.newUserInput.errorInInput)
    }

    function test_createUser() {
        var section = securitySection()
        mouseClick(section.addUserIcon)
        verify(findChild(section, "createUserForm").visible)
        verify(!section.createUserButton.enabled)
        section.newUserInput.inputValue = "newbie"
        section.newUserPasswordInput.inputValue = "P4ss!word"
        verify(section.createUserButton.enabled)
        section.newUserRoleBox.currentIndex = 1
        mouseClick(section.createUserButton)
        compare(journal, ["setCredentials(newbie,P4ss!word,Editor)", "sendHttpRequests()"])
        verify(section.userBeingAdded)
        verify(!findChild(section, "createUserForm").visible)

        // A reopened form starts empty, as a viewer.
        mouseClick(section.addUserIcon)
        compare([section.newUserInput.inputValue, section.newUserPasswordInput.inputValue,
                 section.newUserRoleBox.currentIndex], ["", "", 0])
        // Collapsing the users closes the form and forgets the request.
        section.userBeingAdded = true
        mouseClick(findChild(findChild(section, "usersHeader"), "expandButton"))
        verify(!section.createFormOpen)
        verify(!section.userBeingAdded)
    }

    // "+" in the users' header opens the create form where it can be seen,
    // also while the users are collapsed.
    function test_addUserIconShowsTheFormWithTheUsersCollapsed() {
        var section = securitySection()
        section.usersExpanded = false
        verify(section.addUserIcon.visible)
        mouseClick(section.addUserIcon)
        verify(section.usersExpanded)
        verify(findChild(section, "createUserForm").visible)
        verify(section.newUserInput.visible)
    }

    // Layouts place newly shown items when they are polished; the window's
    // frame that polishes them scrolls what a click opened into view.
    function settle(item) {
        for (; item && item !== testCase; item = item.parent)
            waitForItemPolished(item)
    }

    // Whether first's top to last's bottom lies within the view, or starts
    // at the view's top where it is taller than the view.
    function inView(view, first, last) {
        var box = view.mapToItem(null, 0, 0, view.width, view.height)
        var top = first.mapToItem(null, 0, 0).y
        var bottom = last.mapToItem(null, 0, last.height).y
        return first.visible && top >= box.y - 0.5
            && (bottom <= box.y + box.height + 0.5 || Math.abs(top - box.y) < 0.5)
    }

    // In a short window the create form opens below the page's visible
    // part: the click that opens it brings it into view.
    function test_createFormOpensInView_data() {
        return [
            { tag: "users collapsed, +", users: listedUsers, usersExpanded: false, button: "addUserIcon" },
            { tag: "no users, Add User", users: {}, usersExpanded: true, button: "addUserButton" }
        ]
    }

    function test_createFormOpensInView(data) {
        var page = createTemporaryObject(shortServerPageComponent, testCase)
        var section = page.securitySettings
        section.httpClient = httpStandIn
        httpStandIn.userList = data.users
        httpStandIn.userListReceived(data.users)
        section.expanded = true
        section.usersExpanded = data.usersExpanded
        var button = section[data.button]
        tryVerify(function() { return button.visible })
        waitForRendering(page)
        mouseClick(button)
        var form = findChild(section, "createUserForm")
        settle(form)
        verify(inView(findChild(page, "serverPageScroll"), form, form), "the form in view")
    }

    // The same for the profile's forms (the name's fits below its button
    // as it is, the password's does not).
    function test_profileFormsOpenInView_data() {
        return [
            { tag: "user name", button: "changeNameButton", form: "userNameForm" },
            { tag: "password", button: "changePasswordButton", form: "passwordForm" }
        ]
    }

    function test_profileFormsOpenInView(data) {
        var profile = createTemporaryObject(shortProfileComponent, testCase)
        waitForRendering(profile)
        mouseClick(findChild(profile, data.button))
        var form = profile[data.form]
        settle(form)
        verify(inView(findChild(profile, "profileView"), form, form), "the form in view")
    }

    function test_addReactions_data() {
        return [
            { tag: "credentialsSet false", event: function () { httpStandIn.credentialsSet(false) },
              calls: ["addLogMessage(Adding New User Failed,New user is not added. It could be user name newbie same as Admin?,2)"] },
            { tag: "lastRequestFailed", event: function () { httpStandIn.lastRequestFailed("Unauthorized") },
              calls: ["addLogMessage(Adding New User Failed,Unauthorized,2)"] },
            { tag: "userUpdated added", event: function () { httpStandIn.userUpdated(true) },
              calls: ["listUsers()"] },
            { tag: "userUpdated not added", event: function () { httpStandIn.userUpdated(false) },
              calls: ["addLogMessage(Adding New User Failed,New user is not added. Username: newbie,2)"] },
        ]
    }

    function test_addReactions(data) {
        var section = securitySection()
        // Not while nothing is being added.
        data.event()
        compare(journal, [])
        section.newUserInput.inputValue = "newbie"
        section.userBeingAdded = true
        data.event()
        compare(journal, data.calls)
        verify(!section.userBeingAdded)
    }

    // ---- Security section: switch and locking --------------------------------------

    function test_switch_data() {
        return [
            { tag: "turn on", secured: false, mode: "SET_SECURED" },
            { tag: "turn off", secured: true, mode: "SET_UNSECURED" },
        ]
    }

    function test_switch(data) {
        httpStandIn.secured = data.secured
        httpStandIn.securedConfirmed = data.secured
        var section = createTemporaryObject(securityComponent, testCase)
        journal.length = 0
        compare(section.securitySwitch.checked, data.secured)
        compare(section.bodyCover.allow, data.secured)
        mouseClick(section.securitySwitch)
        compare(journal, ["switchToMonitorMode()"])
        verify(section.switchTimer.running)
        compare(section.switchTimer.interval, 100)
        tryCompare(journal, "length", 2)
        compare(journal[1], "launchAuthenticationPopup(" + data.mode + ")")
        // Bound again: the server's answer decides.
        compare(section.securitySwitch.checked, data.secured)
        httpStandIn.securedConfirmed = !data.secured
        compare(section.securitySwitch.checked, !data.secured)
    }

    function test_locking() {
        var section = securitySection()
        verify(section.enabled)
        verify(section.expandButton.enabled)
        mouseClick(section.downloadButton)
        compare(journal, ["downloadUserAuthenticationLog()"])
        // A viewer on a secured server: disabled and collapsed.
        httpStandIn.thisUserType = "Viewer"
        verify(!section.enabled)
        verify(!section.expanded)
        // Anyone may secure an unsecured server, but nothing opens.
        httpStandIn.secured = false
        httpStandIn.securedConfirmed = false
        verify(section.enabled)
        verify(!section.expandButton.enabled)
        verify(!section.downloadButton.enabled)
        verify(!section.bodyCover.allow)
    }

    // The title opens and closes the section as its expand button does, and
    // only while that button may: the switch and the user log take no click.
    function test_titleOpensTheSection_data() {
        return [
            { tag: "secured", secured: true, opens: true },
            { tag: "not secured", secured: false, opens: false }
        ]
    }

    function test_titleOpensTheSection(data) {
        httpStandIn.secured = data.secured
        httpStandIn.securedConfirmed = data.secured
        var section = createTemporaryObject(securityComponent, testCase)
        var title = findChild(section, "securityTitle")
        waitForRendering(section)
        journal.length = 0
        mouseClick(title)
        compare(section.expanded, data.opens)
        compare(section.expandButton.checked, data.opens)
        mouseClick(title)
        verify(!section.expanded)
        compare(journal, [])
    }

    // ---- Profile page ---------------------------------------------------------------

    function profilePage() {
        var profile = createTemporaryObject(profileComponent, testCase)
        journal.length = 0
        return profile
    }

    function fillPasswordForm(profile, oldPwd, newPwd, confirmPwd) {
        mouseClick(findChild(profile, "changePasswordButton"))
        profile.passwordForm.passwordInput.inputValue = oldPwd
        profile.passwordForm.newPasswordInput.inputValue = newPwd
        profile.passwordForm.confirmPasswordInput.inputValue = confirmPwd
    }

    function fillNameForm(profile, pwd, newName) {
        mouseClick(findChild(profile, "changeNameButton"))
        profile.userNameForm.passwordInput.inputValue = pwd
        profile.userNameForm.newUserNameInput.inputValue = newName
    }

    function test_profileForms() {
        var profile = profilePage()
        var nameButton = findChild(profile, "changeNameButton")
        verify(nameButton.visible)
        httpStandIn.thisUserType = "Editor"
        verify(!nameButton.visible)
        httpStandIn.thisUserType = "Admin"

        fillNameForm(profile, "Adm1n!pass", "")
        verify(profile.userNameForm.visible)
        verify(!profile.configChanged)
        profile.userNameForm.newUserNameInput.inputValue = "admin22"
        verify(profile.configChanged)
        // One form at a time.
        mouseClick(findChild(profile, "changePasswordButton"))
        verify(!profile.userNameForm.visible)
        verify(profile.passwordForm.visible)
        compare(profile.userNameForm.newUserNameInput.inputValue, "")

        profile.passwordForm.passwordInput.inputValue = "Old!pass1"
        profile.passwordForm.newPasswordInput.inputValue = "New!pass1"
        profile.passwordForm.confirmPasswordInput.inputValue = "New!pass2"
        mouseClick(findChild(profile.passwordForm, "applyButton"))
        compare(journal, [])
        var inputs = [profile.passwordForm.newPasswordInput, profile.passwordForm.confirmPasswordInput]
        for (var i = 0; i < inputs.length; ++i) {
            verify(findChild(inputs[i], "errorBubble").visible)
            compare(inputs[i].errorText, "Password does not match")
        }
        // Editing hides the bubble.
        edit(inputs[1].field, "New!pass1")
        verify(!findChild(inputs[1], "errorBubble").visible)

        mouseClick(findChild(profile.passwordForm, "cancelButton"))
        verify(!profile.passwordForm.visible)
        compare(profile.passwordForm.passwordInput.inputValue, "")
        verify(!inputs[0].errorInInput)
        verify(!profile.configChanged)
    }

    function test_profileApply_data() {
        return [
            { tag: "rename accepted", rename: true, accepted: true,
              calls: ["renameUser(admin1,Adm1n!pass,admin1,admin22)", "sendHttpRequests()"] },
            { tag: "rename refused", rename: true, accepted: false,
              calls: ["renameUser(admin1,Adm1n!pass,admin1,admin22)"] },
            { tag: "password accepted", rename: false, accepted: true,
              calls: ["setCredentials(admin1,Old!pass1,admin1,New!pass1,Admin)", "sendHttpRequests()"] },
            { tag: "password refused", rename: false, accepted: false,
              calls: ["setCredentials(admin1,Old!pass1,admin1,New!pass1,Admin)"] },
        ]
    }

    function test_profileApply(data) {
        var profile = profilePage()
        httpStandIn.credentialsAccepted = data.accepted
        httpStandIn.renameAccepted = data.accepted
        var form = data.rename ? profile.userNameForm : profile.passwordForm
        if (data.rename)
            fillNameForm(profile, "Adm1n!pass", "admin22")
        else
            fillPasswordForm(profile, "Old!pass1", "New!pass1", "New!pass1")
        mouseClick(findChild(form, "applyButton"))
        compare(journal, data.calls)
        compare(mainForm.setCredsCalled, !data.rename && data.accepted)
        compare(profile.renameUser, data.rename)
        // A refusal comes back as lastRequestFailed and shows in the form's bubble.
        var bubble = data.rename ? profile.nameBubble : profile.passwordBubble
        compare(bubble.visible, !data.accepted)
        if (!data.accepted)
            compare(bubble.text, "Could not complete the request:\nrefused")
    }

    function test_profileReactions_data() {
        return [
            { tag: "password set", form: "password", event: function () { httpStandIn.credentialsSet(true) },
              calls: ["logIn(admin1,New!pass1)"], bubble: "passwordBubble",
              text: "Sucessfully set new credentials", error: false, closes: true },
            { tag: "password failed", form: "password", event: function () { httpStandIn.lastRequestFailed("Unauthorized") },
              calls: [], bubble: "passwordBubble",
              text: "Could not complete the request:\nUnauthorized", error: true, closes: false },
            { tag: "rename failed", form: "name", event: function () { httpStandIn.lastRequestFailed("Unauthorized") },
              calls: [], bubble: "nameBubble",
              text: "Could not complete the request:\nUnauthorized", error: true, closes: false },
            { tag: "renamed", form: "name", event: function () { httpStandIn.userRenamed() },
              calls: ["logIn(admin22,Adm1n!pass)", "getSecured()"], bubble: "nameBubble",
              text: "Sucessfully set new user name", error: false, closes: true },
        ]
    }

    function test_profileReactions(data) {
        var profile = profilePage()
        var form = data.form === "name" ? profile.userNameForm : profile.passwordForm
        var other = data.form === "name" ? profile.passwordBubble : profile.nameBubble
        if (data.form === "name")
            fillNameForm(profile, "Adm1n!pass", "admin22")
        else
            fillPasswordForm(profile, "Old!pass1", "New!pass1", "New!pass1")
        mouseClick(findChild(form, "applyButton"))
        other.show("earlier", false)
        journal.length = 0
        data.event()
        compare(journal, data.calls)
        var bubble = profile[data.bubble]
        verify(bubble.visible)
        compare(bubble.text, data.text)
        compare(bubble.isError, data.error)
        verify(!other.visible)
        compare(form.visible, !data.closes)
        compare(mainForm.setCredsCalled, false)
        compare(profile.renameUser, data.tag === "rename failed")
        compare(bubble.hideTimer.interval, 8000)
        verify(bubble.hideTimer.running)
        bubble.hideTimer.triggered()
        verify(!bubble.visible)
    }

    function test_passwordSetIgnoredUnlessAsked() {
        var profile = profilePage()
        fillPasswordForm(profile, "Old!pass1", "New!pass1", "New!pass1")
        // Someone else's credentials change: setCredsCalled is not set.
        httpStandIn.credentialsSet(true)
        compare(journal, [])
        verify(profile.passwordForm.visible)
        verify(!profile.passwordBubble.visible)
    }

    function test_rulesBubbleOnFocus() {
        var profile = profilePage()
        fillNameForm(profile, "", "")
        var nameInput = profile.userNameForm.newUserNameInput
        var pwdInput = profile.userNameForm.passwordInput
        nameInput.field.forceActiveFocus()
        verify(nameInput.rulesBubble.opened || nameInput.rulesBubble.visible)
        compare(nameInput.rulesBubble.kind, "username")
        pwdInput.field.forceActiveFocus()
        tryCompare(nameInput.rulesBubble, "visible", false)
        verify(pwdInput.rulesBubble.visible)
        compare(pwdInput.rulesBubble.kind, "password")
    }

    // The rules stand beside a focused field only while its text does not
    // meet them: typed until it does, they go and free the screen; they come
    // back when an edit breaks them again. A password must not hold the name
    // beside it.
    function test_rulesBubbleOnlyWhileTheRulesAreNotMet_data() {
        return [
            { tag: "new user's password", field: "newPassword",
              steps: [["", true], ["Pa1!", true], ["Pa1!word", false], ["Pa1!newbie", true],
                      ["Pa1! word", true], ["Pa1!words", false]] },
            { tag: "new user's name", field: "newName",
              steps: [["", true], ["op", true], ["operator", false], ["oper ator", true], ["oper:tor", true],
                      ["operator2", false]] },
            { tag: "listed user's name", field: "rowName",
              steps: [["viewer1", false], ["view", true], ["viewer 1", true], ["viewer12", false]] }
        ]
    }

    function test_rulesBubbleOnlyWhileTheRulesAreNotMet(data) {
        var section = securitySection()
        var field, bubble
        if (data.field === "rowName") {
            var row = rowNamed(section, "viewer1")
            row.expanded = true
            field = row.nameField
            bubble = row.nameRules
        } else {
            mouseClick(section.addUserIcon)
            section.newUserInput.inputValue = "newbie"
            var input = data.field === "newName" ? section.newUserInput : section.newUserPasswordInput
            field = input.field
            bubble = input.rulesBubble
        }
        field.text = data.steps[0][0]
        field.forceActiveFocus()
        verify(field.activeFocus)
        for (var i = 0; i < data.steps.length; ++i) {
            edit(field, data.steps[i][0])
            var shown = data.steps[i][1]
            tryVerify(function() { return bubble.visible === shown },
                      5000, "\"" + data.steps[i][0] + "\": the rules " + (shown ? "hidden" : "shown"))
        }
        // Focus elsewhere takes the rules away, met or not.
        edit(field, "x")
        tryVerify(function() { return bubble.visible })
        field.focus = false
        tryVerify(function() { return !bubble.visible })
    }

    // Collapsed user rows name their users light on the dark row.
    function test_collapsedUserNamesReadable() {
        var section = securitySection()
        verify(section.userRepeater.count > 0)
        for (var i = 0; i < section.userRepeater.count; ++i) {
            var row = section.userRepeater.itemAt(i)
            verify(!row.expanded)
            var name = row.nameField
            var face = name.background ? name.background.color : Qt.rgba(0, 0, 0, 0)
            verify(name.color.hslLightness > 0.5, row.modelName + " drawn in " + name.color)
            verify(face.a === 0 || face.hslLightness < 0.5, row.modelName + " on " + face)
        }
    }

    function test_rulesBubbleBesideItsField_data() {
        return [
            { tag: "room on the right", x: 0 },
            { tag: "at the window's right edge, as the settings panel", x: testCase.width - 300 }
        ]
    }

    // The password rules open beside their field and inside the window; they
    // go with the "Create User" form when its user is added.
    function test_rulesBubbleBesideItsField(data) {
        var section = securitySection()
        section.x = data.x
        section.width = 300
        mouseClick(section.addUserIcon)
        var input = section.newUserPasswordInput
        var bubble = input.rulesBubble
        input.field.forceActiveFocus()
        tryVerify(function() { return bubble.opened })
        var left = input.mapToItem(null, bubble.x, 0).x
        var right = left + bubble.width
        var fieldLeft = input.field.mapToItem(null, 0, 0).x
        var fieldRight = fieldLeft + input.field.width
        verify(left >= 0 && right <= testCase.width,
               "the bubble stands from " + Math.round(left) + " to " + Math.round(right))
        verify(right <= fieldLeft || left >= fieldRight, "the bubble covers its field")

        section.newUserInput.inputValue = "newbie"
        input.inputValue = "P4ss!word"
        mouseClick(section.createUserButton)
        verify(!findChild(section, "createUserForm").visible)
        verify(!input.field.activeFocus)
        tryVerify(function() { return !bubble.visible })
    }

    // ---- Sensor credentials section and popup ----------------------------------------

    function sensorsSection() {
        sensorsStandIn.sensorNameList = [
            { "name": "lidar-a", "secured": false, "authFailed": false },
            { "name": "lidar-b", "secured": true, "authFailed": false },
            { "name": "lidar-c", "secured": false, "authFailed": true },
            { "name": "lidar-d", "secured": true, "authFailed": true }
        ]
        var section = createTemporaryObject(sensorsComponent, testCase)
        section.expanded = true
        waitForRendering(section)
        journal.length = 0
        return section
    }

    function test_locks_data() {
        return [
            { tag: "open", row: 0, red: false, closed: false, call: "openSensorCredentialsPopup(lidar-a)" },
            { tag: "closed", row: 1, red: false, closed: true, call: "editRemoveSensorCredentialsByName(lidar-b)" },
            { tag: "red, open", row: 2, red: true, closed: false, call: "openSensorCredentialsPopup(lidar-c)" },
            { tag: "red, closed", row: 3, red: true, closed: true, call: "editRemoveSensorCredentialsByName(lidar-d)" },
        ]
    }

    function test_locks(data) {
        var section = sensorsSection()
        var list = section.lidarList
        list.forceLayout()
        var row = list.itemAtIndex(data.row)
        compare([row.lockRed, row.lockClosed], [data.red, data.closed])
        mouseClick(row.lockButton)
        compare(journal, [data.call])
        // A double click on any row opens the popup.
        journal.length = 0
        mouseDoubleClickSequence(row, 20, 10)
        compare(journal, ["openSensorCredentialsPopup(lidar-" + "abcd"[data.row] + ")"])
        // The remembered row is current again when the staged credentials change.
        list.currentIndex = -1
        sensorsStandIn.credsChanged()
        compare(list.currentIndex, data.row)
    }

    function test_sensorsSectionTexts() {
        var section = sensorsSection()
        compare(section.fileNameText.text, "No file imported")
        sensorsStandIn.fileName = "site.vault"
        compare(section.fileNameText.text, "site.vault")
        compare(section.fileDialog.title, "Please Choose a Lidar Credentials File")
        compare(section.fileDialog.nameFilters, ["Credentials files (*.vault)"])
        compare(section.fileDialog.folder, section.fileDialog.shortcuts.home)
        verify(section.fileDialog.selectExisting)
        verify(!section.fileDialog.selectMultiple)
        section.importVault(Qt.resolvedUrl("file:///home/op/site.vault"))
        compare(journal, ["readVault(file:///home/op/site.vault)"])

        // At most 400 pixels of rows; the rest scrolls.
        var many = []
        for (var i = 0; i < 30; ++i)
            many.push({ "name": "lidar-" + i, "secured": false, "authFailed": false })
        sensorsStandIn.sensorNameList = many
        tryCompare(section.lidarList, "height", 400)
    }

    function test_sensorsReactions_data() {
        return [
            { tag: "live started", event: function () { serverContext.liveStarted(true, "") },
              enabled: false, calls: [], timer: true },
            { tag: "live refused", event: function () { serverContext.liveStarted(false, "no") },
              enabled: true, calls: [], timer: true },
            { tag: "live stopped", event: function () { serverContext.liveStopped(true, "") },
              enabled: true, calls: [], timer: false },
            { tag: "connected", event: function () { serverContext.connectedToCommands(true, "s", "1.2.3.4", "3000") },
              enabled: true, calls: ["sendGetSecuredSensorsList()"], timer: false },
            { tag: "disconnected", event: function () { serverContext.connectedToCommands(false, "s", "1.2.3.4", "3000") },
              enabled: true, calls: [], timer: false },
            { tag: "authentication failed", event: function () { serverContext.sensorAuthFailed("10.0.0.5") },
              enabled: true, calls: ["notifyHostAuthFailed(10.0.0.5)"], timer: false },
        ]
    }

    function test_sensorsReactions(data) {
        var section = sensorsSection()
        data.event()
        compare(section.enabled, data.enabled)
        compare(journal, data.calls)
        compare(section.listTimer.running, data.timer)
        if (data.timer) {
            compare(section.listTimer.interval, 700)
            verify(!section.listTimer.repeat)
            tryCompare(journal, "length", 1)
            compare(journal, ["sendGetSecuredSensorsList()"])
        }
        serverContext.liveStopped(true, "")
        verify(section.enabled)
    }

    // The texts shown under `item` drawn dark, unreadable on the popup's
    // dark face.
    function darkTexts(item, found) {
        var children = item.children
        for (var i = 0; i < children.length; ++i) {
            var child = children[i]
            if (!child.visible || child.opacity === 0)
                continue
            if (typeof child.text === "string" && child.text !== "" && child.color !== undefined
                    && Qt.lighter(child.color, 1).hslLightness < 0.45)
                found.push("\"" + child.text + "\" in " + child.color)
            darkTexts(child, found)
        }
        return found
    }

    // The popup's title row, its close control among it, reads light on the
    // popup's dark face.
    function test_credentialsHeaderReadable() {
        var popup = createTemporaryObject(popupComponent, testCase)
        popup.openFor("lidar-a")
        tryCompare(popup, "opened", true)
        var close = findChild(popup.contentItem, "closeButton")
        verify(close.visible && close.width > 0)
        compare(darkTexts(close.parent, []), [])
    }

    function test_credentialsPopup() {
        var popup = createTemporaryObject(popupComponent, testCase)
        popup.openFor("lidar-a")
        tryCompare(popup, "opened", true)
        compare(findChild(popup.contentItem, "popupTitle").text, "Enter Sensor Credentials")
        compare(popup.passwordField.echoMode, TextInput.Password)
        verify(!popup.submitButton.enabled)
        popup.userField.text = "lidaradmin"
        verify(!popup.submitButton.enabled)
        popup.passwordField.text = "L1dar!pw"
        verify(popup.submitButton.enabled)
        mouseClick(findChild(popup.contentItem, "showPasswordToggle"))
        compare(popup.passwordField.echoMode, TextInput.Normal)

        serverContext.liveStarted(true, "")
        verify(!popup.enabled)
        verify(!popup.submitButton.enabled)
        serverContext.liveStarted(false, "")
        verify(!popup.enabled)
        serverContext.liveStopped(true, "")
        verify(popup.submitButton.enabled)

        journal.length = 0
        mouseClick(popup.submitButton)
        compare(journal, ["editSetSensorCredentialsByName(lidar-a,lidaradmin,L1dar!pw)"])
        tryCompare(popup, "opened", false)
        // The next lidar starts with empty, masked fields.
        popup.openFor("lidar-b")
        compare([popup.lidarName, popup.userField.text, popup.passwordField.text], ["lidar-b", "", ""])
        compare(popup.passwordField.echoMode, TextInput.Password)
    }
}
