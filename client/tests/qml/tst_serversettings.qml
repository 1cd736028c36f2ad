import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/server" as Screens

// The "Server" tab: its APPLY ALL, the sensor set-up, the TCP publishing and
// the record settings, driven through stand-ins of the server context, the
// main form and the sensor credentials control.
TestCase {
    id: testCase
    name: "ServerSettings"
    when: windowShown
    visible: true
    width: 500
    height: 900

    ServerContextStandIn { id: serverContext }
    MainFormStandIn { id: mainForm }

    QtObject {
        id: credentialsStandIn
        property bool hasChanges: false
        function applyChanges() { serverContext.calls.push("credentials.applyChanges()") }
    }

    Component {
        id: pageComponent
        Screens.ServerSettings { width: 480; height: 880; sensorCredentials: credentialsStandIn }
    }

    // The tab as high as the panel makes it in the window a 1024 x 576
    // screen gives the client (0.8 of it, 819 x 461): less the top and
    // bottom bars (60 each) and the tab strip (40).
    Component {
        id: shortPageComponent
        Screens.ServerSettings {
            width: 300
            height: 576 * 0.8 - 2 * 60 - 40
            sensorCredentials: credentialsStandIn
        }
    }

    property var page: null
    property var port: null
    property var record: null
    property var config: null

    function init() {
        serverContext.reset()
        serverContext.serverMode = 0
        serverContext.isCapturing = false
        mainForm.enableRecording = false
        mainForm.isRecording = false
        credentialsStandIn.hasChanges = false
        page = createTemporaryObject(pageComponent, testCase)
        port = page.portConfiguration
        record = page.recordConfigurations
        config = page.serverConfiguration
    }

    // Layouts place newly shown rows when they are polished; a click before
    // that lands on a row of no width.
    function settle(item) {
        for (; item && item !== testCase; item = item.parent)
            waitForItemPolished(item)
    }

    // As the operator toggles it from the keyboard: a second mouse click
    // right after the first is taken for a double click.
    function clickSelectAll() {
        config.selectAllBox.forceActiveFocus()
        keyClick(Qt.Key_Space)
    }

    function callsNamed(name) {
        return serverContext.ruleCalls.filter(function(call) { return call[0] === name })
    }

    function publisherMap(name, format, portText, addDataSize, networkByteOrder) {
        return { "Publisher": name, "Format": format, "Port": portText, "AddDataSize": addDataSize,
                 "NetworkByteOrder": networkByteOrder }
    }

    // ---- APPLY ALL ----------------------------------------------------------

    // "Select All" reads light on the dark page, as the lidar rows below it.
    function test_selectAllReadable() {
        config.singleMode = false
        verify(config.selectAllBox.contentItem.color.hslLightness > 0.5,
               "\"Select All\" drawn in " + config.selectAllBox.contentItem.color)
    }

    function test_applyAllEnabling_data() {
        return [
            { tag: "nothing changed", security: false, port: false, record: false, creds: false, enabled: false },
            { tag: "security", security: true, port: false, record: false, creds: false, enabled: true },
            { tag: "port", security: false, port: true, record: false, creds: false, enabled: true },
            { tag: "record", security: false, port: false, record: true, creds: false, enabled: true },
            { tag: "sensor credentials", security: false, port: false, record: false, creds: true, enabled: true }
        ]
    }

    function test_applyAllEnabling(data) {
        page.securitySettings.configChanged = data.security
        port.configChanged = data.port
        mainForm.enableRecording = true
        record.editBits = data.record ? 1 : 0
        credentialsStandIn.hasChanges = data.creds
        compare(record.configChanged, data.record)
        compare(page.applyAllButton.enabled, data.enabled)
    }

    function test_applyAllOrder() {
        mainForm.enableRecording = true
        port.configChanged = true
        record.folderField.text = "Elsewhere"
        record.editBits = 1
        credentialsStandIn.hasChanges = true
        page.applyAllButton.clicked()
        compare(serverContext.calls, ["setTCPPublisherSettings([object Object])",
                                      "setRecordingParameters(Elsewhere,false)", "credentials.applyChanges()"])
        compare(port.configChanged, false)
        compare(record.configChanged, false)

        // Without changes nothing leaves, not even for the sections still enabled.
        serverContext.reset()
        credentialsStandIn.hasChanges = false
        page.applyAll()
        compare(serverContext.calls, [])
    }

    // ---- TCP publishing ------------------------------------------------------

    function test_publishersInTableOrder() {
        var expected = [["Tavrix 1.X Object List", "TAVRIX1_OBJECT_LIST", "17171"],
                        ["Tavrix 2.X Object List", "MORLIN_OBJECT_LIST", "17161"],
                        ["Tavrix 1.X Sensor Health State", "TAVRIX1_STATE", "17178"],
                        ["Tavrix 2.X Sensor Health State", "SENSOR_HEALTH_STATE", "17168"],
                        ["Tavrix Zone List", "TAVRIX1_ZONE_LIST", "17172"],
                        ["Tavrix 2.X Counter Line Object List", "MORLIN_COUNTER_LINE_OBJECT_LIST", "17172"]]
        for (var i = 0; i < expected.length; ++i) {
            compare(port.publishers[i].title, expected[i][0])
            compare(port.section(i).publisherName, expected[i][1])
            compare(port.section(i).portText, expected[i][2])
            compare(port.section(i).formatBox.currentText, "JSON")
            compare(port.section(i).addDataSize, false)
        }
        compare(port.frequencyField.text, "0.0")
        compare(port.configChanged, false)
    }

    // Each row sends one publisher map into a screen of defaults, then reads
    // back the first section and the frequency.
    function test_receive_data() {
        return [
            { tag: "all values", map: publisherMap("TAVRIX1_OBJECT_LIST", "xml", 2000, true, true), frequency: 10,
              format: "XML", port: "2000", addDataSize: true, order: true, shown: "10.00" },
            { tag: "two decimals", map: publisherMap("TAVRIX1_OBJECT_LIST", "protobuf", "17171", false, false),
              frequency: 12.345, format: "Protobuf", port: "17171", addDataSize: false, order: false, shown: "12.35" },
            { tag: "unknown format keeps the entry", map: publisherMap("TAVRIX1_OBJECT_LIST", "yaml", "3000", true, false),
              frequency: 0, format: "JSON", port: "3000", addDataSize: true, order: false, shown: "0.00" },
            { tag: "only the bool true is True", map: publisherMap("TAVRIX1_OBJECT_LIST", "none", "3000", "true", 1),
              frequency: 5, format: "None", port: "3000", addDataSize: false, order: false, shown: "5.00" },
            { tag: "another publisher leaves the section", map: publisherMap("SOMETHING_ELSE", "xml", "1", true, true),
              frequency: 1.5, format: "JSON", port: "17171", addDataSize: false, order: false, shown: "1.50" }
        ]
    }

    function test_receive(data) {
        port.section(0).formatBox.currentIndex = 0
        port.configChanged = true
        serverContext.getTCPPublisherSettings([data.map], data.frequency)
        var section = port.section(0)
        compare(section.formatBox.currentText, data.format)
        compare(section.portText, data.port)
        compare(section.addDataSize, data.addDataSize)
        compare(section.networkByteOrder, data.order)
        compare(port.frequencyField.text, data.shown)
        compare(port.configChanged, false)
    }

    function test_changeTracking() {
        port.expanded = true
        port.section(1).expanded = true
        settle(port.section(1).formatBox)
        var edits = [
            function() {
                port.section(1).formatBox.forceActiveFocus()
                keyClick(Qt.Key_Down)
                compare(port.section(1).formatBox.currentText, "NDJSON")
            },
            function() {
                var field = port.section(1).portField
                field.forceActiveFocus()
                field.cursorPosition = field.length
                keyClick("5")
                compare(port.section(1).portText, "171615")
            },
            function() { mouseClick(findChild(port.section(1), "addDataSize").trueButton) },
            function() { mouseClick(findChild(port.section(1), "networkByteOrder").trueButton) }
        ]
        for (var i = 0; i < edits.length; ++i) {
            serverContext.getTCPPublisherSettings([], 1)
            compare(port.configChanged, false)
            edits[i]()
            compare(port.configChanged, true, "edit " + i)
        }
        port.frequencyField.text = ""
        compare(port.configChanged, false)
        port.frequencyField.text = "2"
        compare(port.configChanged, true)
    }

    function test_applyPublishers() {
        var formats = ["json", "ndjson", "xml", "protobuf", "none", "xml"]
        var list = []
        for (var i = 0; i < port.publishers.length; ++i)
            list.push(publisherMap(port.publishers[i].name, formats[i], String(20000 + i), i % 2 === 0, i % 3 === 0))
        serverContext.getTCPPublisherSettings(list, 7.5)
        port.applyChangesPortConfiguration()
        compare(callsNamed("setTCPPublisherSettings").length, 0)

        port.section(5).portText = "+21000"
        port.applyChangesPortConfiguration()
        compare(callsNamed("setTCPPublisherSettings").length, 0)
        port.configChanged = true
        port.applyChangesPortConfiguration()
        var sent = callsNamed("setTCPPublisherSettings")
        compare(sent.length, 1)
        var settings = sent[0][1][0]
        compare(settings.frequency, "7.50")
        compare(settings.publishers.length, 6)
        for (i = 0; i < 6; ++i) {
            var publisher = settings.publishers[i]
            compare(publisher.publisherName, port.publishers[i].name)
            compare(publisher.format, formats[i])
            compare(publisher.port, i === 5 ? "+21000" : String(20000 + i))
            compare(publisher.addDataSize, i % 2 === 0)
            compare(publisher.networkByteOrder, i % 3 === 0)
        }
        compare(port.configChanged, false)
    }

    function test_patterns_data() {
        return [
            { tag: "port 17171", field: "port", text: "17171", accepted: true },
            { tag: "port +80", field: "port", text: "+80", accepted: true },
            { tag: "port 10", field: "port", text: "10", accepted: true },
            { tag: "port 0", field: "port", text: "0", accepted: false },
            { tag: "port 080", field: "port", text: "080", accepted: false },
            { tag: "port empty", field: "port", text: "", accepted: false },
            { tag: "frequency 12.25", field: "frequency", text: "12.25", accepted: true },
            { tag: "frequency 12.", field: "frequency", text: "12.", accepted: true },
            { tag: "frequency 1.234", field: "frequency", text: "1.234", accepted: false },
            { tag: "frequency -1", field: "frequency", text: "-1", accepted: false }
        ]
    }

    function test_patterns(data) {
        var field = data.field === "port" ? port.section(0).portField : port.frequencyField
        field.text = data.text
        compare(field.acceptableInput, data.accepted)
    }

    function test_portLock_data() {
        return [
            { tag: "live", mode: 0, text: "<b>  Server Location</b> must be <b>stopped</b><br/>  to edit Port Configuration" },
            { tag: "playback", mode: 1, text: "To edit Port Configuration, wait till <br/><b>Playback Dataset is completed.</b>" }
        ]
    }

    function test_portLock(data) {
        serverContext.serverMode = data.mode
        serverContext.serverStateRecieved(true, "")
        compare(port.enablePortConfig, false)
        port.expanded = true
        var section = port.section(2)
        section.expanded = true
        settle(section.overlay)
        verify(!section.portField.enabled)
        var message = findChild(port, "portMessage")
        verify(section.overlay.visible)
        mouseClick(section.overlay)
        compare(message.visible, true)
        compare(findChild(port, "portMessageText").text, data.text)
        mouseClick(section.overlay)
        compare(message.visible, false)

        // Shown only while a publisher section is expanded.
        mouseClick(section.overlay)
        section.expanded = false
        compare(message.visible, false)
        port.showMessage = true
        compare(message.visible, false)

        serverContext.serverStateRecieved(false, "")
        compare(port.enablePortConfig, true)
        compare(port.showMessage, false)
        verify(port.section(2).portField.enabled)
    }

    function test_frequencyHelp() {
        port.expanded = true
        var help = findChild(port, "frequencyHelp")
        port.showFrequencyTooltip = true
        compare(help.visible, true)
        compare(help.text, "Output frequency should be equal to or greater than zero.")
        port.enablePortConfig = false
        compare(help.visible, false)
    }

    function test_headerCollapsesSections() {
        var header = findChild(port, "portHeader")
        mouseClick(findChild(header, "expandButton"))
        compare(port.expanded, true)
        port.section(0).expanded = true
        port.section(5).expanded = true
        port.showFrequencyTooltip = true
        mouseClick(findChild(header, "expandButton"))
        compare(port.expanded, false)
        mouseClick(findChild(header, "expandButton"))
        compare(port.expanded, true)
        for (var i = 0; i < 6; ++i)
            compare(port.section(i).expanded, false)
        compare(port.showFrequencyTooltip, false)
    }

    // A section opened by a click on its header comes into view, from the
    // header down to the section's end (from the header at the top when the
    // section is taller than the view), in a short window where it opens
    // below the page's visible part.
    function test_openedSectionsComeIntoView_data() {
        return [
            { tag: "Server Configuration", section: "serverConfiguration",
              header: "serverConfigurationHeader" },
            { tag: "Sensor Credentials", section: "sensorCredentialsConfiguration",
              header: "sensorCredentialsHeader" },
            { tag: "Record Settings", section: "recordConfigurations", header: "recordHeader" },
            { tag: "TCP Publishing", section: "portConfiguration", header: "portHeader" },
            { tag: "TCP Publishing, its last publisher", section: "portConfiguration", publisher: 5,
              header: "publisherHeader" }
        ]
    }

    function test_openedSectionsComeIntoView(data) {
        var shortPage = createTemporaryObject(shortPageComponent, testCase)
        var view = findChild(shortPage, "serverPageScroll")
        var section = findChild(shortPage, data.section)
        if (data.publisher !== undefined) {
            section.expanded = true
            section = section.section(data.publisher)
        }
        var header = findChild(section, data.header)
        settle(header)
        if (data.publisher !== undefined) {
            // Scrolled down to it: the header at the view's bottom.
            var flickable = view.contentItem
            flickable.contentY = header.mapToItem(flickable.contentItem, 0, header.height).y - flickable.height
            settle(header)
        }
        mouseClick(findChild(header, "expandButton"))
        verify(section.expanded)
        settle(section)
        var box = view.mapToItem(null, 0, 0, view.width, view.height)
        var top = header.mapToItem(null, 0, 0).y
        var bottom = section.mapToItem(null, 0, section.height).y
        verify(top >= box.y - 0.5 && (bottom <= box.y + box.height + 0.5 || Math.abs(top - box.y) < 0.5),
               "header at " + top + ", section's end at " + bottom + " in a view " + box.y + "-"
               + (box.y + box.height))
    }

    function test_visibilityCollapses() {
        port.expanded = true
        port.section(1).expanded = true
        port.showMessage = true
        record.expanded = true
        record.showMessage = true
        config.expanded = true
        settle(config.okButton)
        config.showMessage = true
        page.visible = false
        compare([port.expanded, port.section(1).expanded, port.showMessage], [false, false, false])
        compare([record.expanded, record.showMessage], [false, false])
        compare([config.expanded, config.showMessage], [false, false])
    }

    function test_brecResponseRefreshesPublishing() {
        serverContext.setBrecResponse(false, "no such file")
        verify(!serverContext.called("requestPublishSetting()"))
        serverContext.setBrecResponse(true, "")
        verify(serverContext.called("requestPublishSetting()"))
    }

    // ---- Record settings -----------------------------------------------------

    function test_recordBits() {
        compare(record.kBitFolderName, 0)
        compare(record.kBitCompression, 1)
    }

    function test_emptyFolderGetsRecordings_data() {
        return [ { tag: "compressed", compress: true }, { tag: "plain", compress: false } ]
    }

    function test_emptyFolderGetsRecordings(data) {
        serverContext.recordingParametersUpdate("", data.compress)
        compare(serverContext.calls, ["setRecordingParameters(Recordings," + data.compress + ")"])
        compare(record.folderField.text, "Recordings")
        compare(record.folderName, "Recordings")
        compare(record.compressionSwitch.checked, data.compress)
        compare(record.editBits, 0)
    }

    function test_recordEditing() {
        mainForm.enableRecording = true
        serverContext.recordingParametersUpdate("Data", false)
        compare(serverContext.calls, [])
        record.expanded = true
        settle(record.compressionSwitch)
        var field = record.folderField
        field.forceActiveFocus()
        field.selectAll()
        keyClick("X")
        compare(field.text, "X")
        compare(record.editBits, 1)
        compare(record.configChanged, true)
        // Typing the old name back clears the bit.
        field.selectAll()
        var old = "Data"
        for (var i = 0; i < old.length; ++i)
            keyClick(old.charAt(i))
        compare(field.text, "Data")
        compare(record.editBits, 0)
        compare(record.configChanged, false)

        mouseClick(record.compressionSwitch)
        compare(record.editBits, 2)
        compare(record.configChanged, true)
        mainForm.isRecording = true
        compare(record.configChanged, false)
        mainForm.isRecording = false
        mainForm.enableRecording = false
        compare(record.configChanged, false)
        mainForm.enableRecording = true

        record.applyChangesRecordConfig()
        compare(serverContext.calls, ["setRecordingParameters(Data,true)"])
        compare(record.editBits, 0)
        compare([record.folderName, record.compress], ["Data", true])
    }

    function test_recordLiveStarted() {
        serverContext.liveStarted(false, "refused")
        compare(serverContext.calls, [])
        serverContext.liveStarted(true, "")
        compare(serverContext.calls, ["requestRecordingParameters()"])
    }

    function test_recordLock() {
        record.expanded = true
        var overlay = findChild(record, "recordOverlay")
        settle(overlay)
        var message = findChild(record, "recordMessage")
        verify(overlay.visible)
        mouseClick(overlay)
        compare(message.visible, true)
        compare(findChild(record, "recordMessageText").text,
                "<p><b>Location</b> must be <b>started</b> and <b>Recording</b> must be <b>stopped</b> to edit Record Settings</p>")
        mouseClick(overlay)
        compare(message.visible, false)
        mouseClick(overlay)
        mainForm.enableRecording = true
        compare(record.showMessage, false)
        compare(overlay.visible, false)
        verify(record.folderField.enabled)
    }

    // ---- Server configuration ------------------------------------------------

    function test_configurationDefaults() {
        compare(config.singleMode, false)
        compare(config.fileDialog.title, "Please Choose A Calibration File")
        compare(config.fileDialog.nameFilters, ["Calibration files (*.xml *.ini)"])
        compare(config.fileNameText, "No file chosen")
        compare(config.sensorTypes, ["Morlin A", "Morlin B", "Morlin C", "Velor Series (legacy)"])
        compare(config.statusOkButton.text, "  OK  ")
        compare(config.statusText, "Adding")
        compare(config.worldLidarName, "world_reference_frame")
    }

    function test_addressPattern_data() {
        return [
            { tag: "ipv4", text: "192.168.1.1", accepted: true },
            { tag: "blanks around", text: " 10.0.0.1 ", accepted: true },
            { tag: "loopback v6", text: "::1", accepted: true },
            { tag: "zone suffix", text: "fe80::1%eth0", accepted: true },
            { tag: "ipv4 tail", text: "::ffff:192.0.2.1", accepted: true },
            { tag: "eight groups", text: "2001:0db8:85a3:0000:0000:8a2e:0370:7334", accepted: true },
            { tag: "six groups and a tail", text: "64:ff9b:0:0:0:0:192.0.2.33", accepted: true },
            { tag: "part above 255", text: "256.1.1.1", accepted: false },
            { tag: "leading zero", text: "01.2.3.4", accepted: false },
            { tag: "three parts", text: "1.2.3", accepted: false },
            { tag: "empty zone", text: "fe80::1%", accepted: false },
            { tag: "two compressions", text: "2001:db8::1::2", accepted: false },
            { tag: "nine groups", text: "1:2:3:4:5:6:7:8:9", accepted: false },
            { tag: "host name", text: "localhost", accepted: false },
            { tag: "empty", text: "", accepted: false }
        ]
    }

    function test_addressPattern(data) {
        compare(config.isValidAddress(data.text), data.accepted)
        config.targetIpField.text = data.text
        compare(config.targetIpField.acceptableInput, data.accepted)
    }

    // The rows set the form, then read whether OK is enabled.
    function test_okRule_data() {
        return [
            { tag: "single: all given", single: true, name: "s1", ip: "10.0.0.1", dns: "", type: 2, target: "",
              template: 1, enabled: true },
            { tag: "single: DNS instead of IP", single: true, name: "s1", ip: "", dns: "lidar.local", type: 2,
              target: "", template: 1, enabled: true },
            { tag: "single: no name", single: true, name: "", ip: "10.0.0.1", dns: "", type: 2, target: "",
              template: 1, enabled: false },
            { tag: "single: no host", single: true, name: "s1", ip: "", dns: "", type: 2, target: "", template: 1,
              enabled: false },
            { tag: "single: invalid IP", single: true, name: "s1", ip: "10.0.0", dns: "", type: 2, target: "",
              template: 1, enabled: false },
            { tag: "single: placeholder template", single: true, name: "s1", ip: "10.0.0.1", dns: "", type: 2,
              target: "", template: 0, enabled: false },
            { tag: "single: target needed", single: true, name: "s1", ip: "10.0.0.1", dns: "", type: 0, target: "",
              template: 1, enabled: false },
            { tag: "single: target given", single: true, name: "s1", ip: "10.0.0.1", dns: "", type: 1,
              target: "239.1.1.1", template: 1, enabled: true },
            { tag: "single: keep location does not count", single: true, name: "", ip: "", dns: "", type: 2,
              target: "", template: 0, keep: true, file: "valid", enabled: false },
            { tag: "multiple: file and template", single: false, file: "valid", template: 1, enabled: true },
            { tag: "multiple: file and placeholder", single: false, file: "valid", template: 0, enabled: false },
            { tag: "multiple: file and keep location", single: false, file: "valid", template: 0, keep: true,
              enabled: true },
            { tag: "multiple: no file", single: false, file: "none", template: 1, enabled: false },
            { tag: "multiple: rejected file and keep location", single: false, file: "rejected", template: 1,
              keep: true, enabled: false }
        ]
    }

    function test_okRule(data) {
        serverContext.serverConfigurationTemplateListChanged(["Select Template", "single_lidar", "campus"])
        if (data.file !== undefined && data.file !== "none")
            config.chooseFile("file:///data/site.xml")
        config.keepLocationSwitch.checked = data.keep === true
        if (data.file === "rejected")
            serverContext.calibrationPathRejected("Bad file")
        config.singleMode = data.single
        if (data.single) {
            config.sensorTypeBox.currentIndex = data.type
            config.sensorNameField.text = data.name
            config.ipField.text = data.ip
            config.dnsField.text = data.dns
            config.targetIpField.text = data.target
        }
        config.templateBox.currentIndex = data.template
        compare(config.okButton.enabled, data.enabled)
    }

    function test_targetIpBySensorType() {
        config.singleMode = true
        config.sensorTypeBox.currentIndex = 0
        // Each step picks a type; the field's text is set before it.
        var steps = [{ type: 1, enabled: true, text: "239.0.0.1" },
                     { type: 2, enabled: false, text: "" },
                     { type: 3, enabled: false, text: "239.0.0.1" },
                     { type: 0, enabled: true, text: "" }]
        for (var i = 0; i < steps.length; ++i) {
            config.targetIpField.text = "239.0.0.1"
            config.sensorTypeBox.currentIndex = steps[i].type
            compare(config.targetIpField.enabled, steps[i].enabled, "type " + steps[i].type)
            compare(config.targetIpField.text, steps[i].text, "type " + steps[i].type)
        }
        // The lock leaves the field's text alone.
        config.targetIpField.text = "239.0.0.1"
        serverContext.serverStateRecieved(true, "")
        compare(config.targetIpField.text, "239.0.0.1")
    }

    function test_ipAndDnsExclusive() {
        config.singleMode = true
        config.expanded = true
        settle(config.okButton)
        config.ipField.text = "10.0.0.1"
        compare(config.dnsField.enabled, false)
        var clear = findChild(config, "ipClear")
        verify(clear.visible)
        mouseClick(clear)
        compare(config.ipField.text, "")
        compare(config.dnsField.enabled, true)
        config.dnsField.text = "lidar"
        compare(config.ipField.enabled, false)
        mouseClick(findChild(config, "dnsClear"))
        compare(config.ipField.enabled, true)
    }

    function test_iniFile() {
        serverContext.serverConfigurationTemplateListChanged(["Select Template", "campus"])
        config.expanded = true
        settle(config.okButton)
        config.keepLocationSwitch.checked = true
        config.chooseFile("file:///data/site%20a.ini")
        compare(serverContext.calls, ["calibrationFilePathChanged(/data/site a.ini)"])
        compare(config.fileNameText, "site a.ini")
        compare(config.keepLocationSwitch.checked, false)
        compare(findChild(config, "lidarList").visible, false)
        compare(config.keepLocationSwitch.visible, false)
        serverContext.lidarInfoListChanged({ "a": { name: "a", ip: "10.0.0.1" } })
        config.templateBox.currentIndex = 1
        mouseClick(config.okButton)
        var sent = callsNamed("addMultiSensorSettings")
        compare(sent.length, 1)
        compare(sent[0][1].slice(0, 6), ["campus", [], [], "", "/data/site a.ini", "world_reference_frame"])
        compare(sent[0][1].slice(6), [false, false])
    }

    function test_xmlFile() {
        serverContext.serverConfigurationTemplateListChanged(["Select Template", "campus"])
        config.expanded = true
        settle(config.okButton)
        config.chooseFile("file:///data/site.xml")
        compare(findChild(config, "lidarList").visible, true)
        // The rows follow the map's keys (sorted, as a QVariantMap gives them), not the names.
        serverContext.lidarInfoListChanged({ "k1": { name: "lidar_b", ip: "10.0.0.2" },
                                             "k2": { name: "lidar_a", ip: "10.0.0.1" },
                                             "k3": { name: "lidar_c", ip: "10.0.0.3" } })
        compare(config.lidarModel.count, 3)
        var names = []
        for (var i = 0; i < 3; ++i) {
            names.push(config.lidarModel.get(i).name)
            compare(config.lidarModel.get(i).selected, false)
        }
        compare(names, ["lidar_b", "lidar_a", "lidar_c"])
        compare(config.selectAllBox.checkState, Qt.Unchecked)
        settle(config.selectAllBox)

        // Select All, then untick one: partly checked.
        clickSelectAll()
        compare(config.selectAllBox.checkState, Qt.Checked)
        for (i = 0; i < 3; ++i)
            compare(config.lidarModel.get(i).selected, true)
        config.setLidarSelected(1, false)
        compare(config.selectAllBox.checkState, Qt.PartiallyChecked)
        config.setLidarSelected(1, true)
        compare(config.selectAllBox.checkState, Qt.Checked)
        config.setLidarSelected(0, false)

        // Releasing the box rebuilds from the cache.
        clickSelectAll()
        compare(config.selectAllBox.checkState, Qt.Checked)
        for (i = 0; i < 3; ++i)
            compare(config.lidarModel.get(i).selected, true)
        config.setLidarSelected(1, false)

        config.keepLocationSwitch.checked = true
        config.keepCalibrationSwitch.checked = true
        compare(config.templateBox.enabled, false)
        mouseClick(config.okButton)
        var sent = callsNamed("addMultiSensorSettings")
        compare(sent.length, 1)
        compare(sent[0][1], ["Select Template", ["lidar_b", "lidar_c"], ["10.0.0.2", "10.0.0.3"], "/data/site.xml", "",
                             "world_reference_frame", true, true])

        // No row selected sends empty lists.
        config.closeStatus()
        settle(config.okButton)
        clickSelectAll()
        compare(config.selectAllBox.checkState, Qt.Checked)
        clickSelectAll()
        compare(config.selectAllBox.checkState, Qt.Unchecked)
        config.templateBox.currentIndex = 1
        config.keepLocationSwitch.checked = false
        mouseClick(config.okButton)
        sent = callsNamed("addMultiSensorSettings")
        compare(sent.length, 2)
        compare(sent[1][1].slice(0, 3), ["campus", [], []])
    }

    function test_rejectedFile() {
        serverContext.serverConfigurationTemplateListChanged(["Select Template", "campus"])
        config.expanded = true
        settle(config.okButton)
        config.templateBox.currentIndex = 1
        config.chooseFile("file:///data/site.xml")
        serverContext.lidarInfoListChanged({ "a": { name: "a", ip: "10.0.0.1" } })
        compare(config.okButton.enabled, true)
        serverContext.calibrationPathRejected("<b>not</b> a calibration")
        var label = findChild(config, "fileNameText")
        compare(label.text, "<b>not</b> a calibration")
        compare(label.textFormat, Text.PlainText)
        compare(Qt.colorEqual(label.color, "#f42534"), true)
        compare(config.lidarModel.count, 0)
        compare(config.okButton.enabled, false)
        config.keepLocationSwitch.checked = true
        compare(config.okButton.enabled, false)
        serverContext.calibrationPathAccepted("")
        compare(Qt.colorEqual(label.color, "#f42534"), false)
    }

    function test_singleRequestAndResult_data() {
        return [
            { tag: "single success", signal: "addSingleSensorSettingsCompleted", success: true, error: "",
              text: "Success" },
            { tag: "single failure", signal: "addSingleSensorSettingsCompleted", success: false,
              error: "no such template", text: "no such template" },
            { tag: "multi success", signal: "addMultiSensorSettingsCompleted", success: true, error: "",
              text: "Success" }
        ]
    }

    function test_singleRequestAndResult(data) {
        serverContext.serverConfigurationTemplateListChanged(["Select Template", "single_lidar"])
        config.expanded = true
        settle(config.okButton)
        mouseClick(findChild(config, "singleButton"))
        config.sensorNameField.text = "front"
        config.ipField.text = " 10.0.0.7 "
        config.sensorTypeBox.currentIndex = 2
        config.templateBox.currentIndex = 1
        mouseClick(config.okButton)
        compare(serverContext.calls, ["addSingleSensorSettings(single_lidar,front,10.0.0.7,Morlin C,)"])
        compare(findChild(config, "statusPanel").visible, true)
        compare(findChild(config, "serverConfigurationForm").visible, false)
        compare(config.statusText, "Adding")
        compare(config.statusOkButton.visible, false)

        serverContext[data.signal](data.success, data.error)
        compare(config.statusText, data.text)
        compare(serverContext.called("requestPublishSetting()"), data.success)
        compare(config.statusOkButton.visible, true)
        mouseClick(config.statusOkButton)
        compare(findChild(config, "statusPanel").visible, false)
        compare(findChild(config, "serverConfigurationForm").visible, true)
        compare([config.sensorNameField.text, config.ipField.text], ["front", " 10.0.0.7 "])
    }

    function test_configurationLock_data() {
        return [
            { tag: "live", mode: 0, text: "<b>  Server Location</b> must be <b>stopped</b><br/>  to edit Server Configuration" },
            { tag: "playback", mode: 1, text: "<b>  Playback Dataset</b> must be <b>stopped</b><br/>  to edit Server Configuration" }
        ]
    }

    function test_configurationLock(data) {
        serverContext.serverMode = data.mode
        serverContext.serverStateRecieved(true, "")
        compare(config.enableServerConfig, false)
        var overlay = findChild(config, "serverConfigurationOverlay")
        var message = findChild(config, "serverConfigurationMessage")
        compare(message.visible, false)
        config.expanded = true
        settle(config.okButton)
        compare(findChild(config, "serverConfigurationForm").enabled, false)
        mouseClick(overlay)
        compare(message.visible, true)
        compare(findChild(config, "serverConfigurationMessageText").text, data.text)
        mouseClick(overlay)
        compare(message.visible, false)
        mouseClick(overlay)
        mouseClick(findChild(findChild(config, "serverConfigurationHeader"), "expandButton"))
        compare(config.showMessage, false)

        serverContext.isCapturing = false
        serverContext.switchedToConfigMode(true, "")
        compare(config.enableServerConfig, true)
        serverContext.isCapturing = true
        serverContext.switchedToConfigMode(true, "")
        compare(config.enableServerConfig, false)
    }

    function test_connectedEmptiesFields() {
        config.sensorNameField.text = "front"
        config.ipField.text = "10.0.0.1"
        serverContext.connectedToCommands(true, "server", "127.0.0.1", "50051")
        compare(config.ipField.text, "")
        config.dnsField.text = "lidar"
        serverContext.connectedToCommands(true, "server", "127.0.0.1", "50051")
        compare([config.sensorNameField.text, config.ipField.text, config.dnsField.text], ["", "", ""])
    }

    function test_templateListAsItComes() {
        serverContext.serverConfigurationTemplateListChanged(["Select Template", "<i>b</i>", "a"])
        compare(config.templateBox.count, 3)
        compare(config.templateBox.textAt(1), "<i>b</i>")
    }
}
