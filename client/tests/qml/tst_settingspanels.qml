import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/server" as Screens
import "qrc:/gui/qml/window" as Screens
import "qrc:/gui/qml/Theme" 1.0

// The settings side panels of both modes: their tabs, the rules that pick a
// tab, the scrolling of the tab strip and that no click passes through the
// panel. Stand-ins for the server context, the HTTP client and the main form;
// the real `Zone` singleton reports the picked zone kinds.
TestCase {
    id: testCase
    name: "SettingsPanels"
    when: windowShown
    visible: true
    width: 700
    height: 700

    ServerContextStandIn { id: serverContext }
    Component { id: basicModelComponent; SimplifiedSettingsModelStandIn {} }
    HttpClientStandIn { id: httpStandIn }
    MainFormStandIn { id: mainForm }

    // What lies beneath the panel: counts every press that reaches it.
    MouseArea {
        id: beneath
        property int presses: 0
        width: 400
        height: 600
        acceptedButtons: Qt.AllButtons
        onPressed: ++presses
        onWheel: ++presses
    }

    Component {
        id: configComponent
        Screens.SettingsConfigurations { width: 300; height: 600; httpClient: httpStandIn }
    }
    Component {
        id: monitorComponent
        Screens.MonitorModeSettings { width: 300; height: 600; httpClient: httpStandIn }
    }

    // The panels as the main form sizes and places them, at the window's
    // right with the 3-D view's room beside them; tall enough to lay out
    // every row.
    Component {
        id: realWidthComponent
        Screens.SettingsConfigurations {
            x: testCase.width - width
            width: Theme.settingsPanelWidth
            height: 3000
            httpClient: httpStandIn
        }
    }
    Component {
        id: realWidthMonitorComponent
        Screens.MonitorModeSettings {
            x: testCase.width - width
            width: Theme.settingsPanelWidth
            height: 600
            httpClient: httpStandIn
        }
    }

    function tabTitles(panel) {
        var titles = []
        for (var i = 0; i < panel.tabStrip.tabs.length; ++i)
            titles.push(panel.tabStrip.tabs[i].title)
        return titles
    }

    function init() {
        serverContext.reset()
        httpStandIn.securedConfirmed = false
        httpStandIn.currentUserName = ""
        mainForm.rootVisualizer.rootQt3DEntity = zoneScene.root
    }

    function test_configurationTabs() {
        var panel = createTemporaryObject(configComponent, testCase)
        compare(tabTitles(panel), ["Profile", "Server", "Zones/Lines", "Sensor", "PTZ", "Rules"])
        compare(panel.currentIndex, panel.serverTab)
        var pages = ["profileConfiguration", "serverSettings", "zoneConfiguration", "sensorConfiguration",
                     "ptzConfiguration", "rulesConfiguration"]
        for (var i = 0; i < pages.length; ++i) {
            panel.currentIndex = i
            compare(findChild(panel, pages[i]).visible, true, pages[i])
        }
    }

    function test_monitorTabs() {
        var panel = createTemporaryObject(monitorComponent, testCase)
        compare(tabTitles(panel), ["Profile", "Config"])
        compare(panel.currentIndex, panel.configTab)
        verify(panel.configConfirm.visible)
    }

    // Both panels share the rules of the "Profile" tab and of the secured
    // state; the configuration panel also follows the zone kind picked in the
    // 3-D view. `select` is the tab the event leaves selected.
    function test_tabRules_data() {
        return [
            { tag: "profile needs a confirmed secured state", confirmed: false, user: "admin",
              profile: false },
            { tag: "profile needs a user", confirmed: true, user: "", profile: false },
            { tag: "profile with both", confirmed: true, user: "admin", profile: true },
            { tag: "secured off", event: "secured", value: false, selectConfig: 1, selectMonitor: 1 },
            { tag: "secured on", event: "secured", value: true, selectConfig: 3, selectMonitor: 0 },
            { tag: "event zone", event: "zone", value: Zone.EVENT, selectConfig: 2 },
            { tag: "exclusion zone", event: "zone", value: Zone.EXCLUSION, selectConfig: 2 },
            { tag: "field of view", event: "zone", value: Zone.FOV, selectConfig: 4 },
            { tag: "inclusion zone", event: "zone", value: Zone.INCLUSION, selectConfig: 3 },
            { tag: "monitor mode", event: "monitor", value: true, selectMonitor: 1 }
        ]
    }

    function test_tabRules(data) {
        httpStandIn.securedConfirmed = data.confirmed === true
        httpStandIn.currentUserName = data.user !== undefined ? data.user : ""
        var config = createTemporaryObject(configComponent, testCase)
        var monitor = createTemporaryObject(monitorComponent, testCase)
        if (data.profile !== undefined) {
            compare(config.tabStrip.tabButton(0).enabled, data.profile)
            compare(monitor.tabStrip.tabButton(0).enabled, data.profile)
            return
        }
        // A tab away from the one the event should select.
        config.currentIndex = 3
        monitor.currentIndex = 0
        if (data.event === "secured")
            httpStandIn.securedState(data.value)
        else if (data.event === "zone")
            Zone.zoneTypeSelected(data.value)
        else
            serverContext.switchedToMonitorMode(data.value, "")
        if (data.selectConfig !== undefined)
            compare(config.currentIndex, data.selectConfig)
        if (data.selectMonitor !== undefined)
            compare(monitor.currentIndex, data.selectMonitor)
    }

    // A strip narrower than its narrowed tabs scrolls, clamped at both ends.
    function test_scrollArrowsClamp() {
        var panel = createTemporaryObject(configComponent, testCase)
        var strip = panel.tabStrip
        // 75 to scroll once the arrows take their room: no whole number of steps.
        panel.width = strip.naturalWidth + 40 - 75
        verify(strip.scrollable)
        var left = strip.scrollLeftButton
        var right = strip.scrollRightButton
        compare(left.tooltip, "Scroll Left")
        compare(right.tooltip, "Scroll Right")
        compare(left.enabled, false)
        var end = strip.maxContentX()
        verify(end > 0 && end % 50 !== 0, "the end is no whole number of steps: " + end)
        var expected = 0
        while (right.enabled) {
            mouseClick(right)
            expected = Math.min(end, expected + 50)
            compare(strip.contentX, expected)
        }
        compare(strip.contentX, end)
        verify(left.enabled)
        mouseClick(left)
        compare(strip.contentX, Math.max(0, end - 50))
        while (left.enabled)
            mouseClick(left)
        compare(strip.contentX, 0)
    }

    function test_panelSwallowsTheMouse() {
        var panel = createTemporaryObject(configComponent, testCase)
        panel.currentIndex = panel.sensorTab
        beneath.presses = 0
        mouseClick(panel, 150, 300)
        mouseClick(panel, 150, 300, Qt.RightButton)
        mouseWheel(panel, 150, 300, 0, 120)
        mouseClick(panel, 150, 20)
        compare(beneath.presses, 0)
        mouseClick(beneath, 350, 300)
        compare(beneath.presses, 1)
    }

    function test_clickingATabSelectsIt() {
        var panel = createTemporaryObject(configComponent, testCase)
        mouseClick(panel.tabStrip.tabButton(2))
        compare(panel.currentIndex, panel.zonesTab)
        verify(panel.zoneConfiguration.visible)
    }

    // --- every page fits the panel -------------------------------------------

    function test_tabTitlesShowWhole_data() {
        return [
            { tag: "configuration mode", component: realWidthComponent },
            { tag: "monitor mode", component: realWidthMonitorComponent }
        ]
    }

    // At the panel's width every tab title shows whole, none cut by the
    // strip's ends.
    function test_tabTitlesShowWhole(data) {
        var panel = createTemporaryObject(data.component, testCase)
        var strip = panel.tabStrip
        var view = findChild(strip, "tabStrip")
        verify(!strip.scrollable)
        for (var i = 0; i < strip.tabs.length; ++i) {
            var title = findChild(strip.tabButton(i), "tabTitle")
            var left = title.mapToItem(view, 0, 0).x
            var right = left + title.contentWidth
            verify(left >= 0 && right <= view.width,
                   title.text + " shows from " + Math.round(left) + " to " + Math.round(right)
                   + " of " + view.width)
            verify(title.contentWidth <= strip.tabButton(i).width, title.text)
        }
    }

    // The tooltips of the shown controls under `item` that open beyond the
    // page's sides, where the 3-D view lies beside the panel.
    function toolTipsOutside(page, item, found) {
        var children = item.children
        for (var i = 0; i < children.length; ++i) {
            var child = children[i]
            if (!child.visible || child.opacity === 0)
                continue
            var popup = child.toolTipPopup
            if (popup && popup.text !== "" && child.toolTipRequired !== false
                    && child.showToolTip !== false) {
                popup.open()
                var left = child.mapToItem(page, popup.x, 0).x
                var right = left + popup.width
                popup.close()
                if (left < -0.5 || right > page.width + 0.5)
                    found.push("\"" + popup.text + "\" from " + Math.round(left) + " to " + Math.round(right))
            }
            toolTipsOutside(page, child, found)
        }
        return found
    }

    // The shown texts under `item` that the fonts cannot draw whole: the
    // operator sees a missing-glyph box.
    function boxedTexts(item, found) {
        var children = item.children
        for (var i = 0; i < children.length; ++i) {
            var child = children[i]
            if (!child.visible || child.opacity === 0)
                continue
            if (typeof child.text === "string" && child.text !== "" && child.font !== undefined
                    && !testSupport.drawsWhole(child.text, child.font))
                found.push((child.objectName || String(child).replace(/\(0x[0-9a-f]+\)/, "")) + " \"" + child.text + "\"")
            boxedTexts(child, found)
        }
        return found
    }

    // The shown controls and texts under `item` whose right edge, or whose
    // text's, lies beyond the page: the panel clips them, so the operator
    // sees them cut off. A control's own parts are not listed again.
    function overflowing(page, item, found) {
        var children = item.children
        for (var i = 0; i < children.length; ++i) {
            var child = children[i]
            if (!child.visible || child.opacity === 0)
                continue
            var right = child.width
            // A text laid out wider than its item runs over what stands beside.
            if (child.elide !== undefined && child.contentWidth > right)
                right = child.contentWidth
            var edge = child.mapToItem(page, right, 0).x
            var named = child.text !== undefined || child.displayText !== undefined
            if (edge > page.width + 0.5 && (named || child.children.length === 0)) {
                var label = child.text !== undefined ? " \"" + child.text + "\""
                                                     : (child.displayText !== undefined ? " \"" + child.displayText + "\"" : "")
                found.push((child.objectName || String(child).replace(/\(0x[0-9a-f]+\)/, "")) + label
                           + " ends at " + Math.round(edge))
            } else {
                overflowing(page, child, found)
            }
        }
        return found
    }

    function settleAll(item) {
        wait(0)
        for (var i = 0; i < 3; ++i) {
            waitForItemPolished(item)
            wait(0)
        }
    }

    function showServerPage(page, single) {
        var config = page.serverConfiguration
        config.expanded = true
        config.singleMode = single
        serverContext.serverConfigurationTemplateListChanged(["Select Template", "single_lidar_long_template_name"])
        if (single) {
            config.ipField.text = "192.168.100.200"
            config.targetIpField.text = "10.0.0.1"
        } else {
            config.chooseFile("file:///data/a_rather_long_calibration_file_name_of_the_site.xml")
            serverContext.lidarInfoListChanged({ "k1": { name: "lidar_with_a_long_name_north_gate", ip: "10.0.0.2" },
                                                 "k2": { name: "lidar_a", ip: "10.0.0.1" } })
        }
        page.recordConfigurations.expanded = true
        page.portConfiguration.expanded = true
        page.portConfiguration.showFrequencyTooltip = true
        var port = page.portConfiguration
        for (var i = 0; i < port.publishers.length; ++i)
            findChild(port, "publisher_" + port.publishers[i].name).expanded = true
    }

    function showRulesPage(page) {
        serverContext.isCapturing = true
        serverContext.rulesEnabledStateDelivered(true, true)
        var off = { "enabled": "false" }
        var rules = []
        var kinds = ["Recording", "PtzCamera", "NetworkAction", "Stitching"]
        for (var k = 0; k < kinds.length; ++k) {
            rules.push({ "name": kinds[k] + "_Rule_With_A_Long_Name", "type": kinds[k], "order": "0",
                         "enabled": "true", "track_type": "0", "track_start": "", "track_stop": "",
                         "source_type": "Zone", "zone_id": "", "timeConstraint": off })
        }
        serverContext.getRulesReplyReceived(rules, ["", "", "", ""], ["", "", "", ""])
        page.newRule.visible = true
        page.newRule.fields.scheduleOn = true
        page.selectedPtzIndex = 0
        for (var kind = 0; kind < kinds.length; ++kind)
            page.repeaterOf(kind).itemAt(0).expanded = true
        // An information text opens where its icon stands once laid out.
        settleAll(page)
        var infos = ["distanceInfo", "deadTimeInfo", "addDeadInfo", "classificationInfo"]
        for (var i = 0; i < infos.length; ++i)
            findChild(page, infos[i]).popupShown = true
    }

    function showZonesPage(page) {
        serverContext.isCapturing = true
        zoneScene.addZone(Zone.EVENT, "An event zone with a long name")
        zoneScene.addZone(Zone.EXCLUSION, "Exclusion")
        zoneScene.addZone(Zone.INCLUSION, "Inclusion")
        Zone.eventZoneListChanged()
        Zone.exclusionZoneListChanged()
        Zone.inclusionZoneListChanged()
        CounterLineContext.requestCounterLineData([{ name: "A counter line with a long name", direction: true,
                                                     segmentIndex: 0, enabled: true, visibleStatus: true }])
        var groups = [page.eventGroup, page.exclusionGroup, page.inclusionGroup]
        for (var g = 0; g < groups.length; ++g) {
            page.expandGroup([Zone.EVENT, Zone.EXCLUSION, Zone.INCLUSION][g], true)
            settleAll(page)
            for (var i = 0; i < groups[g].rowCount(); ++i)
                groups[g].rowAt(i).detailsShown = true
        }
        page.counterLineExpandButton.checked = true
        settleAll(page)
        for (var j = 0; j < page.counterLineRows.count; ++j)
            page.counterLineRows.itemAt(j).expandButton.checked = true
    }

    function showSensorPage(page) {
        serverContext.isCapturing = true
        var basic = createTemporaryObject(basicModelComponent, testCase)
        page.simplifiedModel = basic
        var range = { "min": "1", "max": "100", "range": { "min": 1, "max": 100 } }
        page.simplified.expanded = true
        serverContext.getJsonSettingsCompleted(JSON.stringify({ "Settings": { "Tracker": {
            "A rather long setting name of the tracker": { "value": "50", "type": "int", "min": "1",
                                                            "max": "100", "text": "Range." },
            "Enabled": { "value": "true", "type": "bool", "text": "On." },
            "Name": { "value": "a text value", "type": "text", "text": "Name." } } } }))
        // The basic rows come from the same document; the stand-in lists its own.
        basic.jsonData = JSON.stringify([
            { "key": "MaxRange", "name": "A rather long name of a basic setting", "type": "int", "value": 50,
              "visible": true, "level": 1, "tooltip": "Range.", "validator": range },
            { "key": "Depth", "name": "Depth", "type": "int", "value": 5, "visible": true, "level": 1,
              "tooltip": "Depth.", "validator": range }
        ])
        page.advancedExpanded = true
        settleAll(page)
        mouseClick(findChild(page.advancedList, "groupExpand_Tracker"))
        settleAll(page)
        page.advancedList.forceLayout()
    }

    function showPtzPage(page) {
        serverContext.isCapturing = true
        serverContext.ptzEnabledStateDelivered(true, true)
        mouseClick(page.lockSwitch)
        serverContext.getCamerasReplyReceived([{ "PTZCamera": {
            "name": "ptz_gate_with_a_long_name", "ip": "127.0.0.21", "type": "ONVIF",
            "camera_model": "UNKNOWN", "user_name": "operator", "password": "secret",
            "pose": { "position": [1.5, -13, 4], "ypr": [0, 0, 0] },
            "FieldOfView": { "shape": "sector", "Sector": [-1, 1, 30] } } }])
        var camera = page.cameraItem(0)
        camera.expanded = true
        settleAll(page)
        var titles = ["calibrationTitle", "positionTitle"]
        for (var i = 0; i < titles.length; ++i)
            findChild(camera, titles[i]).button.checked = true
    }

    // A secured server with its user logged in: the account's rows show.
    function showProfilePage(page) {
        page.httpClient = httpStandIn
        httpStandIn.securedConfirmed = true
        httpStandIn.currentUserName = "operator"
    }

    function test_pagesFitThePanel_data() {
        return [
            { tag: "Profile", tab: 0, page: "profileConfiguration", show: "profile" },
            { tag: "Server, single sensor", tab: 1, page: "serverSettings", show: "server", single: true },
            { tag: "Server, calibration file", tab: 1, page: "serverSettings", show: "server", single: false },
            { tag: "Zones/Lines", tab: 2, page: "zoneConfiguration", show: "zones" },
            { tag: "Sensor", tab: 3, page: "sensorConfiguration", show: "sensor" },
            { tag: "PTZ", tab: 4, page: "ptzConfiguration", show: "ptz" },
            { tag: "Rules", tab: 5, page: "rulesConfiguration", show: "rules" }
        ]
    }

    function test_pagesFitThePanel(data) {
        zoneScene.reset()
        var panel = createTemporaryObject(realWidthComponent, testCase)
        panel.currentIndex = data.tab
        var page = findChild(panel, data.page)
        verify(page && page.visible, data.page)
        if (data.show === "server")
            showServerPage(page, data.single)
        else if (data.show === "rules")
            showRulesPage(page)
        else if (data.show === "zones")
            showZonesPage(page)
        else if (data.show === "ptz")
            showPtzPage(page)
        else if (data.show === "sensor")
            showSensorPage(page)
        else if (data.show === "profile")
            showProfilePage(page)
        settleAll(page)
        compare(page.width, Theme.settingsPanelWidth)
        compare(overflowing(page, page, []), [])
        compare(toolTipsOutside(page, page, []), [])
        compare(boxedTexts(page, []), [])
    }
}
