import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0

// The details of one lidar's state: host, frame rate, temperature, masking
// and weather (when the sensor reports them), its health errors, and its
// model with a picture. Shown by setting `visible`; while shown it follows
// the sensor's pushed states and closes when the sensor disconnects.
Item {
    id: sensorInfo

    property var stateData: null
    readonly property int sensorTypeK4: 1
    readonly property int sensorTypeT2: 2

    readonly property int errorCode: stateData ? Number(stateData.error_code) & 127 : 0
    readonly property int maskingStatus: stateData && stateData.masking_status !== undefined
                                         ? Number(stateData.masking_status) : 0
    readonly property int weatherStatus: stateData && stateData.weather_status !== undefined
                                         ? Number(stateData.weather_status) : 0
    readonly property bool maskingShown: maskingStatus !== 0
    readonly property bool weatherShown: weatherStatus !== 0
    readonly property string frameRateText: {
        var rate = stateData ? Math.round(Number(stateData.frame_rate) * 100) / 100 : 0
        return isFinite(rate) && rate !== 0 ? rate + " Hz" : "NA"
    }
    readonly property string temperatureText: {
        if (!stateData || stateData.temperature === undefined)
            return "NA"
        return stateData.temperature + " C"
    }
    readonly property bool temperatureHigh: !stateData || (Number(stateData.error_code) & 32) !== 0
    readonly property var errorList: {
        if (!stateData || stateData.error_description === undefined)
            return []
        var description = stateData.error_description
        return typeof description === "string" ? [description] : description
    }

    width: 354
    height: 184 + (maskingShown ? 26 : 0) + (weatherShown ? 26 : 0)
    visible: false

    onVisibleChanged: visible ? detailsPopup.open() : detailsPopup.close()

    Connections {
        target: rootEntity
        enabled: sensorInfo.visible
        function onSensorStateDataChangedSingle(stateDataSingle) {
            if (!sensorInfo.stateData || stateDataSingle.ip !== sensorInfo.stateData.ip)
                return
            // Any status but connected leaves nothing current to show.
            if (stateDataSingle.connected === 0)
                sensorInfo.stateData = stateDataSingle
            else
                sensorInfo.visible = false
        }
    }

    Popup {
        id: detailsPopup
        objectName: "sensorDetails"
        width: sensorInfo.width
        height: sensorInfo.height
        padding: 0
        background: Rectangle {
            color: Theme.tabLayoutColor
            radius: Theme.buttonRadius
            border.width: 1
            border.color: Theme.lightBackgroundColor
        }
        onClosed: sensorInfo.visible = false

        contentItem: Item {
            Rectangle {
                id: header
                width: parent.width
                height: 30
                color: Theme.lightBackgroundColor
                radius: Theme.buttonRadius

                Text {
                    objectName: "sensorName"
                    anchors.left: parent.left
                    anchors.leftMargin: 30
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: sensorInfo.stateData && sensorInfo.stateData.name !== undefined
                          ? sensorInfo.stateData.name : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.buttonTextColor
                    font: Theme.sensorHealthValueFont
                }
            }

            Column {
                x: 30
                y: header.height + 17
                width: 119
                spacing: 3

                InfoRow {
                    label: qsTr("Host: ")
                    value: sensorInfo.stateData && sensorInfo.stateData.ip !== undefined
                           ? sensorInfo.stateData.ip : ""
                    objectName: "hostRow"
                }
                InfoRow {
                    label: qsTr("Frame Rate: ")
                    value: sensorInfo.frameRateText
                    objectName: "frameRateRow"
                }
                InfoRow {
                    label: qsTr("Temperature: ")
                    value: sensorInfo.temperatureText
                    error: sensorInfo.temperatureHigh
                    objectName: "temperatureRow"
                }
                InfoRow {
                    label: qsTr("Masking: ")
                    value: sensorInfo.maskingStatus === 2 ? qsTr("Detected") : qsTr("Not Detected")
                    error: sensorInfo.maskingStatus === 2
                    visible: sensorInfo.maskingShown
                    objectName: "maskingRow"
                }
                InfoRow {
                    label: qsTr("Weather: ")
                    value: sensorInfo.weatherStatus === 2 ? qsTr("Compromised")
                                                          : qsTr("Not Compromised")
                    error: sensorInfo.weatherStatus === 2
                    visible: sensorInfo.weatherShown
                    objectName: "weatherRow"
                }

                Row {
                    Text {
                        id: errorLabel
                        height: 20
                        verticalAlignment: Text.AlignVCenter
                        text: qsTr("Error: ")
                        color: Theme.semiDarkTextColor
                        font: Theme.sensorHealthLabelFont
                    }

                    ListView {
                        id: errorView
                        objectName: "errorList"
                        width: 170
                        height: 60
                        clip: true
                        model: sensorInfo.errorList
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {
                            policy: errorView.contentHeight > errorView.height ? ScrollBar.AlwaysOn
                                                                               : ScrollBar.AlwaysOff
                            contentItem: Rectangle {
                                implicitWidth: 3
                                radius: 1.5
                                color: Theme.scrollBarHandleColor
                            }
                        }
                        delegate: Text {
                            width: errorView.width - 6
                            height: 20
                            verticalAlignment: Text.AlignVCenter
                            text: modelData
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: sensorInfo.errorCode !== 0 ? Theme.errorTextColor
                                                              : Theme.buttonTextColor
                            font: Theme.sensorHealthValueFont
                        }
                    }
                }
            }

            Column {
                x: parent.width - 30 - width
                y: header.height + 17
                width: 96
                spacing: 20

                Row {
                    Text {
                        height: 20
                        verticalAlignment: Text.AlignVCenter
                        text: qsTr("MODEL: ")
                        color: Theme.semiDarkTextColor
                        font: Theme.sensorHealthLabelFont
                    }
                    Text {
                        objectName: "modelText"
                        height: 20
                        verticalAlignment: Text.AlignVCenter
                        text: sensorInfo.stateData && sensorInfo.stateData.model !== undefined
                              ? sensorInfo.stateData.model : "K4"
                        textFormat: Text.PlainText
                        color: Theme.buttonTextColor
                        font: Theme.sensorHealthValueFont
                    }
                }

                Rectangle {
                    width: 72
                    height: 72
                    radius: 36
                    color: Theme.lightBackgroundColor

                    Image {
                        id: sensorPicture
                        objectName: "sensorPicture"
                        anchors.centerIn: parent
                        width: 23
                        height: 29
                        source: sensorInfo.stateData
                                && Number(sensorInfo.stateData.sensor_type) === sensorInfo.sensorTypeT2
                                ? "qrc:/gui/images/t-2-icon.png" : "qrc:/gui/images/k-4-copy@3x.png"
                    }

                    Image {
                        objectName: "errorBadge"
                        x: sensorPicture.x + sensorPicture.width - 5
                        y: sensorPicture.y + sensorPicture.height - 5
                        width: 19
                        height: 19
                        source: "qrc:/gui/images/i-critical-x.svg"
                        visible: sensorInfo.errorCode !== 0 || sensorInfo.maskingStatus === 2

                        Text {
                            anchors.centerIn: parent
                            text: "!"
                            color: Theme.buttonTextColor
                            font.pixelSize: Theme.regularSize
                            font.bold: true
                        }
                    }
                }
            }
        }
    }

    component InfoRow: Row {
        property alias label: labelText.text
        property alias value: valueText.text
        property bool error: false
        readonly property alias valueColor: valueText.color

        height: 20

        Text {
            id: labelText
            height: 20
            verticalAlignment: Text.AlignVCenter
            color: Theme.semiDarkTextColor
            font: Theme.sensorHealthLabelFont
        }
        Text {
            id: valueText
            objectName: "value"
            height: 20
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            color: parent.error ? Theme.errorTextColor : Theme.buttonTextColor
            font: Theme.sensorHealthValueFont
        }
    }
}
