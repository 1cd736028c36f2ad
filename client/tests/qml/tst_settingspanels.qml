import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml" as Screens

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

    function test_scrollArrowsClamp() {
        var panel = createTemporaryObject(configComponent, testCase)
        var strip = panel.tabStrip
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
}
