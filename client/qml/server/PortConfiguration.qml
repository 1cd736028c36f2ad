import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../Theme" 1.0
import "../lib" as Screens

// "TCP Publishing": the server's output frequency and its six TCP output
// streams. Edits are kept until the page's APPLY ALL sends them; every
// report of the server's values replaces them.
ColumnLayout {
    id: root

    property bool configChanged: false
    property bool enablePortConfig: true
    property bool showMessage: false
    property bool showFrequencyTooltip: false
    property bool expanded: false
    // The publisher section whose overlay showed the message; collapsing it
    // hides the message.
    property int messageSection: -1

    readonly property var publishers: [
        { title: qsTr("Tavrix 1.X Object List"), name: "TAVRIX1_OBJECT_LIST", port: "17171" },
        { title: qsTr("Tavrix 2.X Object List"), name: "MORLIN_OBJECT_LIST", port: "17161" },
        { title: qsTr("Tavrix 1.X Sensor Health State"), name: "TAVRIX1_STATE", port: "17178" },
        { title: qsTr("Tavrix 2.X Sensor Health State"), name: "SENSOR_HEALTH_STATE", port: "17168" },
        { title: qsTr("Tavrix Zone List"), name: "TAVRIX1_ZONE_LIST", port: "17172" },
        { title: qsTr("Tavrix 2.X Counter Line Object List"), name: "MORLIN_COUNTER_LINE_OBJECT_LIST",
          port: "17172" }
    ]
    readonly property var formats: ["JSON", "NDJSON", "XML", "Protobuf", "None"]
    readonly property var formatKeys: ["json", "ndjson", "xml", "protobuf", "none"]
    readonly property string liveMessage: qsTr("<b>  Server Location</b> must be <b>stopped</b><br/>  to edit Port Configuration")
    readonly property string playbackMessage: qsTr("To edit Port Configuration, wait till <br/><b>Playback Dataset is completed.</b>")
    readonly property string messageText: serverContext.serverMode === 0 ? liveMessage : playbackMessage
    readonly property bool anySectionExpanded: {
        for (var i = 0; i < sectionRepeater.count; ++i) {
            var section = sectionRepeater.itemAt(i)
            if (section && section.expanded)
                return true
        }
        return false
    }
    readonly property bool messageShown: showMessage && anySectionExpanded
    property alias frequencyField: frequencyField

    spacing: 0

    // The publisher section at `index` in the table's order.
    function section(index) {
        return sectionRepeater.itemAt(index)
    }

    function collapseSections() {
        for (var i = 0; i < sectionRepeater.count; ++i)
            sectionRepeater.itemAt(i).expanded = false
        showMessage = false
        showFrequencyTooltip = false
    }

    function toggleMessage(sectionIndex) {
        showMessage = !showMessage
        messageSection = sectionIndex
    }

    function receive(publisherList, frequency) {
        frequencyField.text = Number(frequency).toFixed(2)
        for (var i = 0; i < publisherList.length; ++i) {
            var received = publisherList[i]
            for (var j = 0; j < sectionRepeater.count; ++j) {
                var target = sectionRepeater.itemAt(j)
                if (target.publisherName !== received["Publisher"])
                    continue
                var format = formatKeys.indexOf(received["Format"])
                if (format >= 0)
                    target.formatIndex = format
                if (received["Port"] !== undefined)
                    target.portText = String(received["Port"])
                target.addDataSize = received["AddDataSize"] === true
                target.networkByteOrder = received["NetworkByteOrder"] === true
            }
        }
        configChanged = false
    }

    function settingPortConfiguration() {
        var list = []
        for (var i = 0; i < sectionRepeater.count; ++i) {
            var target = sectionRepeater.itemAt(i)
            list.push({
                publisherName: target.publisherName,
                format: formatKeys[target.formatIndex],
                port: target.portText,
                addDataSize: target.addDataSize,
                networkByteOrder: target.networkByteOrder
            })
        }
        return { publishers: list, frequency: frequencyField.text }
    }

    function applyChangesPortConfiguration() {
        if (!configChanged)
            return
        serverContext.setTCPPublisherSettings(settingPortConfiguration())
        configChanged = false
    }

    onVisibleChanged: {
        expanded = false
        collapseSections()
    }

    Connections {
        target: serverContext
        function onGetTCPPublisherSettings(tcpPublish, frequency) {
            root.receive(tcpPublish, frequency)
        }
        function onSetBrecResponse(success, error) {
            if (success)
                serverContext.requestPublishSetting()
        }
        function onServerStateRecieved(running, error) {
            root.enablePortConfig = !running
            root.showMessage = false
            root.showFrequencyTooltip = false
        }
    }

    // A caption of a publisher's grid: the fields beside it take the rest of
    // the panel's width.
    component GridCaption: Text {
        font.pixelSize: Theme.regularSize
        Layout.maximumWidth: 130
        elide: Text.ElideRight
        color: Theme.regularTextFontColor
    }

    Screens.ServerSectionHeader {
        objectName: "portHeader"
        Layout.fillWidth: true
        title: qsTr("TCP Publishing")
        expanded: root.expanded
        onToggled: {
            root.expanded = !root.expanded
            root.collapseSections()
        }
    }

    Item {
        objectName: "frequencyRow"
        visible: root.expanded
        Layout.fillWidth: true
        implicitHeight: frequencyColumn.implicitHeight + 8

        Column {
            id: frequencyColumn
            x: 12
            y: 4
            width: parent.width - 2 * x
            spacing: 4

            Row {
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Output Frequency")
                    color: Theme.regularTextFontColor
                    font.pixelSize: Theme.regularSize
                }
                TextField {
                    id: frequencyField
                    objectName: "frequencyField"
                    width: 90
                    text: "0.0"
                    enabled: root.enablePortConfig
                    selectByMouse: true
                    validator: RegularExpressionValidator { regularExpression: /^[0-9]*(\.[0-9]{0,2})?$/ }
                    onTextChanged: root.configChanged = text !== ""
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Hz")
                    color: Theme.regularTextFontColor
                    font.pixelSize: Theme.regularSize
                }
                Button {
                    objectName: "frequencyInfo"
                    width: 24
                    height: 24
                    text: "i"
                    onClicked: root.showFrequencyTooltip = !root.showFrequencyTooltip
                }
            }
            Text {
                objectName: "frequencyHelp"
                width: parent.width
                wrapMode: Text.Wrap
                visible: root.showFrequencyTooltip && root.enablePortConfig
                text: qsTr("Output frequency should be equal to or greater than zero.")
                color: Theme.semiDarkTextColor
                font.pixelSize: Theme.smallSize
            }
        }

        MouseArea {
            objectName: "frequencyOverlay"
            anchors.fill: parent
            visible: !root.enablePortConfig
            onClicked: root.toggleMessage(-1)
        }
    }

    Repeater {
        id: sectionRepeater
        model: root.publishers

        delegate: ColumnLayout {
            id: publisherSection

            readonly property string publisherName: modelData.name
            property bool expanded: false
            property alias formatIndex: formatBox.currentIndex
            property alias portText: portField.text
            property bool addDataSize: false
            property bool networkByteOrder: false
            property alias formatBox: formatBox
            property alias portField: portField
            property alias overlay: overlay

            objectName: "publisher_" + modelData.name
            visible: root.expanded
            Layout.fillWidth: true
            spacing: 0

            onExpandedChanged: {
                if (!expanded && root.messageSection === index)
                    root.showMessage = false
            }
            onAddDataSizeChanged: root.configChanged = true
            onNetworkByteOrderChanged: root.configChanged = true

            Screens.ServerSectionHeader {
                objectName: "publisherHeader"
                Layout.fillWidth: true
                title: modelData.title
                indent: 10
                expandTooltip: qsTr("Expand")
                collapseTooltip: qsTr("Collapse")
                expanded: publisherSection.expanded
                onToggled: publisherSection.expanded = !publisherSection.expanded
            }

            Item {
                visible: publisherSection.expanded
                Layout.fillWidth: true
                implicitHeight: grid.implicitHeight + 12

                GridLayout {
                    id: grid
                    x: 22
                    y: 6
                    width: parent.width - x - 6
                    columns: 2
                    enabled: root.enablePortConfig
                    columnSpacing: 10

                    GridCaption { text: qsTr("Format") }
                    ComboBox {
                        id: formatBox
                        objectName: "formatBox"
                        Layout.fillWidth: true
                        model: root.formats
                        // Not on currentIndexChanged: the box sets its first
                        // entry by itself once its model is in.
                        onActivated: root.configChanged = true
                    }
                    GridCaption { text: qsTr("Port") }
                    TextField {
                        id: portField
                        objectName: "portField"
                        Layout.fillWidth: true
                        text: modelData.port
                        selectByMouse: true
                        validator: RegularExpressionValidator { regularExpression: /^[+]?([1-9]+(?:[0-9]*))$/ }
                        onTextEdited: root.configChanged = true
                    }
                    GridCaption { text: qsTr("Add Data Size") }
                    Screens.TrueFalseButtons {
                        objectName: "addDataSize"
                        value: publisherSection.addDataSize
                        onPicked: publisherSection.addDataSize = picked
                    }
                    GridCaption { text: qsTr("Network Byte Order") }
                    Screens.TrueFalseButtons {
                        objectName: "networkByteOrder"
                        value: publisherSection.networkByteOrder
                        onPicked: publisherSection.networkByteOrder = picked
                    }
                }

                MouseArea {
                    id: overlay
                    objectName: "overlay"
                    anchors.fill: parent
                    visible: !root.enablePortConfig
                    onClicked: root.toggleMessage(index)
                }
            }
        }
    }

    Rectangle {
        objectName: "portMessage"
        visible: root.messageShown
        Layout.fillWidth: true
        implicitHeight: messageLabel.implicitHeight + 16
        color: Theme.darkBackgroundColor
        border.color: Theme.buttonBorderColor

        Text {
            id: messageLabel
            objectName: "portMessageText"
            anchors.centerIn: parent
            text: root.messageText
            textFormat: Text.StyledText
            color: Theme.regularTextFontColor
        }
    }
}
