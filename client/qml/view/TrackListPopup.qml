import QtQuick 2.15
import QtQuick.Controls 2.15
import Korvanta 1.0
import "../Theme" 1.0
import "../lib"

// The ids of the objects tracked in the scene, each with a check box that
// lets the PTZ camera `cameraIP` follow that object. Opened and closed by
// `showTrackList`. While open the scene root keeps the id list current, the
// list is refilled as objects come and go, and the object the camera follows
// is ticked from the server's answer.
Item {
    id: trackList

    property string cameraName: qsTr("Camera")
    property string cameraIP: ""
    property string cameraUserName: ""
    property string cameraPassword: ""
    readonly property alias opened: trackPopup.opened
    readonly property alias model: trackModel

    signal showTrackList(bool show)

    width: 135
    height: 180
    visible: false

    onShowTrackList: show ? trackPopup.open() : trackPopup.close()

    function refill() {
        trackModel.clear()
        var ids = rootEntity.trackableIds
        for (var i = 0; i < ids.length; ++i)
            trackModel.append({ trackId: String(ids[i]), selected: false })
    }

    function unselectAll() {
        for (var i = 0; i < trackModel.count; ++i)
            trackModel.setProperty(i, "selected", false)
    }

    ListModel { id: trackModel }

    Connections {
        target: rootEntity
        enabled: trackPopup.visible
        function onTrackableIdsChanged() {
            trackList.refill()
            if (trackList.cameraIP !== "")
                serverContext.getCameraFollowObject(trackList.cameraIP)
        }
    }

    Connections {
        target: serverContext
        function onSetCameraFollowObjectCompleted(camera_ip, track_id, tracking_on, error) {
            if (!error)
                rootEntity.objectTrackLineToPTZCamera()
            trackList.unselectAll()
            if (trackList.cameraIP !== "")
                serverContext.getCameraFollowObject(trackList.cameraIP)
            if (camera_ip !== trackList.cameraIP || !tracking_on)
                return
            var global = trackList.mapToGlobal(0, 0)
            trackList.showTrackList(false)
            if (error || mainForm.isCameraWindowOpen(trackList.cameraIP))
                return
            mainForm.showCameraStreamWindow(trackList.cameraName, trackList.cameraIP,
                                            trackList.cameraUserName, trackList.cameraPassword, true,
                                            Math.round(global.x), Math.round(global.y))
        }
        function onGetCameraFollowObjectReplyReceived(camera_ip, jsonReply, error) {
            if (error || camera_ip !== trackList.cameraIP)
                return
            var reply
            try {
                reply = JSON.parse(jsonReply)
            } catch (e) {
                console.warn("Unreadable camera follow state of " + camera_ip + ": " + e)
                return
            }
            if (!reply || reply.reply !== "OK" || !reply.result || reply.result.track_id === undefined)
                return
            var trackId = String(reply.result.track_id)
            if (trackId === "0")
                return
            for (var i = 0; i < trackModel.count; ++i) {
                if (trackModel.get(i).trackId === trackId) {
                    trackModel.setProperty(i, "selected", true)
                    return
                }
            }
        }
    }

    Popup {
        id: trackPopup
        objectName: "trackPopup"
        width: trackList.width
        height: trackList.height
        modal: false
        padding: 0
        background: Rectangle {
            color: Theme.lightBackgroundColor
            radius: 5
        }

        onOpened: {
            trackList.visible = true
            rootEntity.updateTrackableIds = true
            trackList.refill()
            listArea.visible = true
        }
        onClosed: {
            rootEntity.updateTrackableIds = false
            trackList.visible = false
        }

        contentItem: Item {
            Text {
                id: header
                objectName: "cameraName"
                width: parent.width
                height: 25
                leftPadding: 8
                rightPadding: 8
                verticalAlignment: Text.AlignVCenter
                text: trackList.cameraName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.headerTextColor
                font: Theme.textFont
            }

            Rectangle {
                id: listArea
                y: header.height
                width: parent.width
                height: 150
                color: Theme.tabLayoutColor

                ListView {
                    id: trackView
                    objectName: "trackView"
                    anchors.fill: parent
                    clip: true
                    model: trackModel
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        policy: trackView.contentHeight > trackView.height ? ScrollBar.AlwaysOn
                                                                           : ScrollBar.AlwaysOff
                        contentItem: Rectangle {
                            implicitWidth: 3
                            radius: 1.5
                            color: Theme.scrollBarHandleColor
                        }
                    }

                    delegate: Item {
                        id: row
                        objectName: "trackRow_" + index
                        width: trackView.width
                        height: 30

                        ImageButton {
                            id: checkBox
                            objectName: "trackCheckBox"
                            x: 8
                            y: 8
                            width: 14
                            height: 14
                            noImplicitSizingByImage: true
                            noHoverColoring: true
                            checked: model.selected
                            tooltip: checked ? qsTr("Stop Tracking") : qsTr("Start tracking")
                            activeSrc: checked ? "qrc:/gui/images/CheckboxDark_Regular.svg"
                                               : "qrc:/gui/images/CheckboxDark_Pressed.svg"
                            regularSrc: checked ? "qrc:/gui/images/CheckboxDark_Active.svg"
                                                : "qrc:/gui/images/CheckboxDark_Regular.svg"
                            hoverSrc: checked ? "qrc:/gui/images/CheckboxDark_Active.svg"
                                              : "qrc:/gui/images/CheckboxDark_Hover.svg"
                            onClicked: {
                                // The click has toggled the tick; the model keeps
                                // it, so the server's answer can set it again.
                                var tracking = checked
                                var trackId = model.trackId
                                trackModel.setProperty(index, "selected", tracking)
                                checked = Qt.binding(function() { return model.selected })
                                serverContext.setCameraFollowObject(trackList.cameraIP, trackId,
                                                                    tracking)
                            }
                        }

                        Text {
                            objectName: "trackId"
                            anchors.left: checkBox.right
                            anchors.leftMargin: 8
                            anchors.verticalCenter: checkBox.verticalCenter
                            text: model.trackId
                            textFormat: Text.PlainText
                            color: "white"
                            font: Theme.textFont
                        }
                    }
                }
            }
        }
    }
}
