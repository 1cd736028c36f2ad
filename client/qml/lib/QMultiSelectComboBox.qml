import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0

// A combo box whose entries ({name, selected} in `comboModel`) are ticked
// one by one or all at once through the header row "All Sensors".
// `selected_items_list` holds the ticked names, and is empty while all are
// ticked ("All Sensors" is shown instead).
Item {
    id: root

    property alias comboModel: combo.model
    property var selected_items_list: []
    property bool allSelected: false
    property string comboText: "Select"
    readonly property alias comboBox: combo

    signal selectedItemsChanged()

    implicitWidth: 200
    implicitHeight: 28

    function entryCount() {
        return comboModel && comboModel.count !== undefined ? comboModel.count : 0
    }

    function allItemsSelected() {
        var count = entryCount()
        for (var i = 0; i < count; ++i) {
            if (!comboModel.get(i).selected)
                return false
        }
        return true
    }

    function updateComboText() {
        selected_items_list = []
        var count = entryCount()
        if (count === 0)
            return
        if (allSelected) {
            comboText = "All Sensors"
            return
        }
        var names = []
        for (var i = 0; i < count; ++i) {
            var entry = comboModel.get(i)
            if (entry.selected)
                names.push(entry.name)
        }
        selected_items_list = names
        comboText = names.length > 0 ? names.join(", ") : "Select"
    }

    function updateAllItems(checked) {
        allSelected = checked
        var count = entryCount()
        for (var i = 0; i < count; ++i)
            comboModel.setProperty(i, "selected", checked)
    }

    function selectItems(item_list) {
        if (!item_list || item_list.length === 0)
            return
        var count = entryCount()
        for (var i = 0; i < count; ++i) {
            if (item_list.indexOf(comboModel.get(i).name) !== -1)
                comboModel.setProperty(i, "selected", true)
        }
        allSelected = false
        updateComboText()
    }

    // One entry's tick changed (by its check box, or Space on the open list).
    function setItemSelected(index, checked) {
        if (index < 0 || index >= entryCount())
            return
        comboModel.setProperty(index, "selected", checked)
        if (!checked)
            allSelected = false
        else if (allItemsSelected())
            allSelected = true
        updateComboText()
        selectedItemsChanged()
    }

    // The header row ticks or clears every entry at once; the entries' own
    // change handling then settles the text, as if each had been clicked.
    function toggleAll() {
        updateAllItems(!allSelected)
        updateComboText()
        selectedItemsChanged()
    }

    ComboBox {
        id: combo
        anchors.fill: parent
        hoverEnabled: true
        displayText: root.comboText
        ToolTip.visible: hovered
        ToolTip.text: root.comboText

        contentItem: Text {
            leftPadding: 11
            text: root.comboText
            color: "#203e4d"
            font: Theme.textFont
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }

        indicator: Image {
            x: combo.width - width - 8
            y: 11
            width: 10
            height: 6
            source: "qrc:/gui/images/zones/down.svg"
            sourceSize: Qt.size(10, 6)
        }

        popup: Popup {
            id: listPopup
            y: combo.height - 1
            width: combo.width
            height: root.entryCount() > 5 ? 200 : 38 + 28 * root.entryCount()
            padding: 1

            background: Rectangle {
                color: "#e6e9ea"
                radius: 3
            }

            contentItem: ListView {
                id: entryList
                clip: true
                focus: true
                spacing: 1
                snapMode: ListView.SnapToItem
                model: combo.popup.visible ? combo.model : null
                currentIndex: combo.highlightedIndex
                headerPositioning: ListView.OverlayHeader

                header: Rectangle {
                    z: 2
                    width: entryList.width
                    height: 35
                    color: "#e6e9ea"

                    Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: "#cfd4d6" }
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#cfd4d6" }

                    Image {
                        x: 9
                        y: 7
                        width: 20
                        height: 20
                        source: root.allSelected ? "qrc:/gui/images/Combo-checkbox-on.svg"
                                                 : "qrc:/gui/images/Combo-checkbox-off.svg"
                        sourceSize: Qt.size(20, 20)
                    }
                    Text {
                        x: 30
                        anchors.verticalCenter: parent.verticalCenter
                        text: "All Sensors"
                        color: "#022333"
                        font: Theme.textFont
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.toggleAll()
                    }
                }

                delegate: Item {
                    width: entryList.width
                    height: 26

                    Image {
                        id: tick
                        x: 9
                        y: 3
                        width: 20
                        height: 20
                        source: model.selected ? "qrc:/gui/images/Combo-checkbox-on.svg"
                                               : "qrc:/gui/images/Combo-checkbox-off.svg"
                        sourceSize: Qt.size(20, 20)
                    }
                    Text {
                        anchors.left: tick.right
                        anchors.leftMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.name
                        color: "#022333"
                        font: Theme.textFont
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.setItemSelected(index, !model.selected)
                    }
                }

                Keys.onPressed: {
                    if (event.key === Qt.Key_Space) {
                        var index = entryList.currentIndex
                        if (index >= 0 && index < root.entryCount())
                            root.setItemSelected(index, !root.comboModel.get(index).selected)
                        event.accepted = true
                    }
                }
                Keys.onReleased: event.accepted = event.key === Qt.Key_Space
            }
        }
    }
}
