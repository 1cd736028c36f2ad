import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "../settings"
import "../server"

// The "Sensor" tab: the perception server's processing settings while it
// captures. "Basic Settings" edits the few the server names, "Advanced
// Settings" every setting of the document; one "APPLY ALL" sends both, since
// the basic edits are merged into the full document first.
Item {
    id: root

    property int sectionCnt: 0
    // A settings request came while the screen was hidden; showing it asks.
    property bool jsonRequestPending: false
    property int errorsInInput: 0
    property bool refreshInProgress: false
    property string activeTooltipNode: ""

    readonly property bool refreshEnabled: !refreshInProgress && serverContext.isCapturing
                                           && !serverContext.isPaused
    readonly property bool applyEnabled: serverContext.isCapturing
                                         && (settingsModel.changesPending || simplified.applyAllStatus)
                                         && errorsInInput === 0 && simplified.errorsInInput === 0
    readonly property int modelCount: settingsModel.count
    readonly property bool hasModel: advancedList.model !== null && advancedList.model !== undefined

    property alias settingsModel: settingsModel
    property alias simplified: simplified
    property alias simplifiedModel: simplified.settingsModel
    property alias advancedExpanded: advancedButton.checked
    property alias advancedList: advancedList
    property alias tooltipPopup: tooltipPopup

    function requestSettings() {
        if (visible)
            serverContext.getJsonSettings("")
        else
            jsonRequestPending = true
    }

    function dropModel() {
        advancedList.model = null
        if (errorsInInput !== 0)
            errorsInInput = 0
    }

    function bindModel() {
        if (modelCount > 0)
            advancedList.model = settingsModel
        else
            dropModel()
    }

    function collapseAdvanced() {
        advancedButton.checked = false
    }

    function refreshTracks() {
        refreshInProgress = true
        serverContext.requestResetTracks()
    }

    function applyAll() {
        serverContext.setJsonSettings(settingsModel.stringifyChanges())
    }

    function showTooltip(name, tooltip, row) {
        activeTooltipNode = name
        var at = row.mapToItem(root, 0, row.height)
        tooltipPopup.y = Math.min(at.y - 10, root.height - tooltipPopup.height)
        tooltipPopup.show(tooltip)
    }

    onModelCountChanged: bindModel()
    onVisibleChanged: {
        if (visible && serverContext.isCapturing && (!hasModel || jsonRequestPending)) {
            jsonRequestPending = false
            serverContext.getJsonSettings("")
        }
    }

    SettingsModel { id: settingsModel }

    Connections {
        target: settingsModel

        // Only a list on screen is scrolled. A closed list, or one opened but
        // not laid out yet, has no height to bring the row into: scrolled by
        // the guessed sizes of rows still being created, it ended past its
        // last row and opened empty below its header.
        function onExpandedIndex(index) {
            if (advancedList.visible && advancedList.height > 0)
                advancedList.positionViewAtIndex(index, ListView.Beginning)
        }
    }

    Connections {
        target: serverContext
        ignoreUnknownSignals: true

        function onGetJsonSettingsCompleted(json) {
            if (!serverContext.isCapturing)
                return
            root.sectionCnt = 0
            root.errorsInInput = 0
            settingsModel.jsonData = json
            // A list that let go of its model (server down, monitor mode, ...)
            // gets the document back with as many rows as before: no change of
            // the count would bind it.
            root.bindModel()
        }

        function onSetJsonSettingsCompleted(success, error) {
            if (!success)
                return
            settingsModel.acceptChanges()
            if (serverContext.isCapturing) {
                root.collapseAdvanced()
                root.requestSettings()
            }
        }

        function onSensorSpunUp() {
            if (!root.hasModel)
                root.requestSettings()
        }

        function onDataConnected() {
            if (!root.hasModel)
                root.requestSettings()
        }

        function onSwitchedToConfigMode(switched, error) {
            if (!switched)
                root.dropModel()
        }

        function onSwitchedToMonitorMode(switched, message) {
            root.dropModel()
        }

        function onLiveStopped(stopped, error) {
            if (!stopped)
                return
            root.collapseAdvanced()
            root.dropModel()
        }

        function onServerStateRecieved(running, error) {
            if (running)
                root.requestSettings()
            else
                root.dropModel()
        }

        function onBrecFileChanged(fileName) {
            root.dropModel()
            if (fileName !== "")
                root.requestSettings()
        }

        function onTracksReset(success) {
            root.refreshInProgress = false
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.tabContentBackground
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        LiveNeededNote {
            Layout.fillWidth: true
            Layout.topMargin: 8
            leftPadding: 23
            subject: qsTr("Sensor Settings")
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: 23
            Layout.rightMargin: 12

            Text {
                Layout.fillWidth: true
                text: qsTr("Refresh Tracker")
                color: Theme.regularTextFontColor
                font.pixelSize: 13
            }
            QButton {
                objectName: "refreshButton"
                text: qsTr("REFRESH")
                enabled: root.refreshEnabled
                onClicked: root.refreshTracks()
            }
        }

        Flickable {
            id: basicView
            Layout.fillWidth: true
            Layout.preferredHeight: advancedButton.checked ? Math.min(simplified.height, root.height * 0.4)
                                                           : simplified.height
            Layout.maximumHeight: advancedButton.checked ? root.height * 0.4 : Number.POSITIVE_INFINITY
            Layout.fillHeight: !advancedButton.checked
            contentWidth: width
            contentHeight: simplified.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            SimplifiedSetting {
                id: simplified
                objectName: "basicSettings"
                width: basicView.width
                onSimplifyModelChanged: settingsModel.onSimplifiedSettingsDataChanged(list)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            color: Theme.headerBackgroundColor

            Text {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Advanced Settings")
                color: Theme.headerTextColor
                font.pixelSize: 13
            }

            OpenCloseButton {
                id: advancedButton
                objectName: "advancedSettingsExpand"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                tooltip: checked ? qsTr("Collapse Dialog") : qsTr("Expand Dialog")
            }

            // The title opens and closes the list as the button does, as the
            // titles of the "Server" tab's sections do.
            MouseArea {
                objectName: "advancedSettingsTitle"
                anchors.left: parent.left
                anchors.right: advancedButton.left
                height: parent.height
                enabled: advancedButton.enabled
                onClicked: advancedButton.toggle()
            }
        }

        ListView {
            id: advancedList
            objectName: "advancedSettingsList"
            Layout.fillWidth: true
            Layout.fillHeight: advancedButton.checked
            visible: advancedButton.checked
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: null

            section.property: "group"
            section.criteria: ViewSection.FullString
            section.delegate: Rectangle {
                id: header
                width: advancedList.width
                height: 34
                color: Theme.lightBackgroundColor
                Component.onCompleted: ++root.sectionCnt

                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.rectangleBorderColor
                    visible: header.y > 0
                }

                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: section
                    textFormat: Text.PlainText
                    color: Theme.headerTextColor
                    font.pixelSize: 13
                }

                OpenCloseButton {
                    id: groupButton
                    objectName: "groupExpand_" + section
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    checked: settingsModel.isGroupShown(section)
                    tooltip: checked ? qsTr("Collapse Settings") : qsTr("Expand Settings")
                    onClicked: {
                        settingsModel.showGroup(section, checked)
                        root.errorsInInput = 0
                    }
                }

                MouseArea {
                    objectName: "groupTitle_" + section
                    anchors.left: parent.left
                    anchors.right: groupButton.left
                    height: parent.height
                    enabled: groupButton.enabled
                    onClicked: groupButton.toggle()
                }
            }

            delegate: Item {
                id: rowItem
                // The model announces a group or a block shown or hidden only by
                // a layout change, which re-reads every role: reading "visible"
                // ties the group state to it.
                readonly property bool groupShown: {
                    model.visible
                    return settingsModel.isGroupShown(model.group)
                }
                readonly property bool separator: model.type === "separator"
                readonly property bool shown: groupShown && model.visible !== false

                width: advancedList.width
                height: !shown ? 0 : (separator ? separatorRow.height : editor.height)

                Rectangle {
                    id: separatorRow
                    objectName: "separatorRow"
                    visible: rowItem.shown && rowItem.separator
                    width: parent.width
                    height: 40
                    color: Theme.darkBackgroundColor

                    Text {
                        objectName: "separatorText"
                        anchors.left: parent.left
                        anchors.leftMargin: 23
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 80
                        elide: Text.ElideRight
                        text: "  ".repeat(Math.max(0, model.level - 1)) + model.name
                        textFormat: Text.PlainText
                        color: Theme.regularTextFontColor
                        font.pixelSize: 12
                    }

                    OpenCloseButton {
                        id: separatorButton
                        objectName: "separatorExpand"
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        checked: {
                            model.visible
                            return rowItem.separator && settingsModel.isRangeVisible(index)
                        }
                        tooltip: checked ? qsTr("Collapse") : qsTr("Expand")
                        onClicked: {
                            settingsModel.showRange(index, model.value, checked)
                            advancedList.positionViewAtIndex(Math.max(0, index - 1), ListView.Contain)
                            root.errorsInInput = 0
                        }
                    }

                    MouseArea {
                        objectName: "separatorTitle"
                        anchors.left: parent.left
                        anchors.right: separatorButton.left
                        height: parent.height
                        enabled: separatorButton.enabled
                        onClicked: separatorButton.toggle()
                    }
                }

                SettingEditorDelegate {
                    id: editor
                    objectName: "rowEditor"
                    width: parent.width
                    active: rowItem.shown && !rowItem.separator
                    rowModel: model
                    section: root
                    onInfoClicked: root.showTooltip(name, tooltip, rowItem)
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 90
            color: Theme.mainBackgroundColor

            Text {
                x: 23
                y: 10
                text: qsTr("Apply Changes")
                color: Theme.regularTextFontColor
                font.pixelSize: 13
            }

            QButton {
                objectName: "applyButton"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 14
                text: qsTr("APPLY ALL")
                enabled: root.applyEnabled
                onClicked: root.applyAll()
            }
        }
    }

    SettingTooltipPopup {
        id: tooltipPopup
        objectName: "advancedSettingsTooltip"
        x: Math.max(0, root.width - width - 10)
    }
}
