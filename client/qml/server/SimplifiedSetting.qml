import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"
import "../settings"

// "Basic Settings": the settings the server names as the important ones,
// under its own display names. Edits are not sent from here; they go out as
// `simplifyModelChanged` so that the screen's one "APPLY ALL" sends them with
// the full settings.
Item {
    id: root

    property QtObject settingsModel: SimplifiedSettingsModel {}
    property int errorsInInput: 0
    property string activeTooltipNode: ""
    readonly property bool applyAllStatus: settingsModel ? settingsModel.changesPending : false
    readonly property int modelCount: settingsModel ? settingsModel.count : 0
    property alias expanded: expandButton.checked
    property alias list: list
    property alias tooltipPopup: tooltipPopup

    signal simplifyModelChanged(var list)

    function collapse() {
        expandButton.checked = false
    }

    function bindModel() {
        if (modelCount > 0) {
            list.model = settingsModel
        } else {
            list.model = null
            if (errorsInInput !== 0)
                errorsInInput = 0
        }
    }

    function showTooltip(name, tooltip, row) {
        activeTooltipNode = name
        tooltipPopup.y = list.y + row.y + row.height - 10
        tooltipPopup.show(tooltip)
    }

    height: 30 + (list.visible ? list.contentHeight : 0)
    onModelCountChanged: bindModel()

    Connections {
        target: root.settingsModel
        ignoreUnknownSignals: true

        function onSimplifiedSettingDataChanged(list) {
            root.simplifyModelChanged(list)
        }
    }

    Connections {
        target: serverContext
        ignoreUnknownSignals: true

        function onGetJsonSettingsCompleted(json) {
            if (!serverContext.isCapturing)
                return
            root.errorsInInput = 0
            root.settingsModel.jsonData = json
        }

        function onSetJsonSettingsCompleted(success, error) {
            if (!success)
                return
            if (serverContext.isCapturing)
                root.collapse()
            root.settingsModel.acceptChanges()
        }

        function onLiveStopped(stopped, error) {
            if (!stopped)
                return
            root.collapse()
            list.model = null
        }
    }

    Rectangle {
        id: titleBar
        width: parent.width
        height: 30
        color: Theme.headerBackgroundColor

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Basic Settings")
            color: Theme.headerTextColor
            font.pixelSize: 13
        }

        OpenCloseButton {
            id: expandButton
            objectName: "basicSettingsExpand"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            tooltip: checked ? qsTr("Collapse Dialog") : qsTr("Expand Dialog")
        }

        // The title opens and closes the list as the button does.
        MouseArea {
            objectName: "basicSettingsTitle"
            anchors.left: parent.left
            anchors.right: expandButton.left
            height: parent.height
            enabled: expandButton.enabled
            onClicked: expandButton.toggle()
        }
    }

    ListView {
        id: list
        objectName: "basicSettingsList"
        anchors.top: titleBar.bottom
        width: parent.width
        height: contentHeight
        interactive: false
        visible: expandButton.checked
        model: null

        delegate: Item {
            id: rowItem
            readonly property bool shown: model.visible !== false
            width: list.width
            height: shown ? editor.height : 0

            SettingEditorDelegate {
                id: editor
                objectName: "rowEditor"
                width: parent.width
                active: rowItem.shown
                rowModel: model
                section: root
                onInfoClicked: root.showTooltip(name, tooltip, rowItem)
            }
        }
    }

    SettingTooltipPopup {
        id: tooltipPopup
        objectName: "basicSettingsTooltip"
        x: Math.max(0, root.width - width - 10)
    }
}
