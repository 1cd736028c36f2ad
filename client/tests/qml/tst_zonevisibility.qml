import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/zones" as Screens

// The "Visibility" popup of the control bar over the runner's real scene
// root, the real `CounterLineContext` and the real UI settings.
TestCase {
    id: testCase
    name: "ZoneVisibility"
    when: windowShown
    visible: true
    width: 400
    height: 400

    MainFormStandIn { id: mainForm }

    readonly property var view: mainForm.rootVisualizer
    readonly property var sceneRoot: zoneScene.root

    Component { id: popupComponent; Screens.SelectZoneVisibility { x: 200; y: 350 } }

    function init() {
        zoneScene.reset()
        view.rootQt3DEntity = sceneRoot
        view.orthoProjection = true
        view.refreshZoneRequired = false
        UISettings.setEventZonesVisibility(true)
        UISettings.setExclusionZonesVisibility(true)
        UISettings.setInclusionZonesVisibility(true)
        UISettings.setShowTrackId(true)
        UISettings.setCounterLinesVisibility(true)
    }

    function openPopup() {
        var chooser = createTemporaryObject(popupComponent, testCase)
        chooser.popup1Clicked()
        tryCompare(chooser.popup, "opened", true)
        return chooser
    }

    function rowOf(chooser, title) {
        return findChild(chooser.popup.contentItem, "visibilityRow_" + title)
    }

    function stored(key) {
        if (key === "Events")
            return UISettings.getEventZonesVisibility()
        if (key === "Exclusions")
            return UISettings.getExclusionZonesVisibility()
        if (key === "Inclusions")
            return UISettings.getInclusionZonesVisibility()
        if (key === "Track ID")
            return UISettings.getShowTrackId()
        return UISettings.getCounterLinesVisibility()
    }

    function shown(key) {
        if (key === "Events")
            return (sceneRoot.zoneVisibility & 1) !== 0
        if (key === "Exclusions")
            return (sceneRoot.zoneVisibility & 2) !== 0
        if (key === "Inclusions")
            return (sceneRoot.zoneVisibility & 4) !== 0
        if (key === "Track ID")
            return sceneRoot.trackIdShow
        return CounterLineContext.counterLinesVisibilityStatus
    }

    function test_rows_data() {
        return [
            { tag: "Events", others: 14 },
            { tag: "Exclusions", others: 13 },
            { tag: "Inclusions", others: 11 },
            { tag: "Track ID", others: 15 },
            { tag: "Counter Line", others: 15 }
        ]
    }

    // Each row flips its own flag only and stores it; the other kinds and
    // the camera fields of view stay.
    function test_rows(data) {
        var chooser = openPopup()
        verify(shown(data.tag))
        var row = rowOf(chooser, data.tag)
        verify(row.checked)
        mouseClick(row)
        compare(shown(data.tag), false)
        compare(stored(data.tag), false)
        compare(row.checked, false)
        compare(sceneRoot.zoneVisibility, data.others)
        mouseClick(row)
        compare(shown(data.tag), true)
        compare(stored(data.tag), true)
        compare(sceneRoot.zoneVisibility, 15)
    }

    function test_showingAKindOutsideTheTopViewRefreshesTheZones() {
        var chooser = openPopup()
        view.orthoProjection = false
        mouseClick(rowOf(chooser, "Inclusions"))
        verify(!view.refreshZoneRequired, "hiding needs no refresh")
        mouseClick(rowOf(chooser, "Inclusions"))
        verify(view.refreshZoneRequired)
    }

    function test_choicesComeBackAtStart() {
        UISettings.setInclusionZonesVisibility(false)
        UISettings.setShowTrackId(false)
        UISettings.setCounterLinesVisibility(false)
        var chooser = createTemporaryObject(popupComponent, testCase)
        compare(sceneRoot.zoneVisibility, 11)
        compare(sceneRoot.trackIdShow, false)
        compare(CounterLineContext.counterLinesVisibilityStatus, false)
        CounterLineContext.counterLinesVisibilityStatus = true
    }
}
