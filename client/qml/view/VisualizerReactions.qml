import QtQuick 2.15
import Korvanta 1.0
import "VisualizerPicking.js" as Picking
import "../zones"

// The 3-D view's reactions to the scene root (zone editing, highlights,
// tracked-object hits), the server context, the counter-line model and the
// calibration model. Instantiated by PointCloudVisualizer.qml, whose ids
// (view, rootEntity, spheres, ...) it uses.
Item {
    Connections {
        target: rootEntity
        function onZoneOpenModeChanged(on) {
            if (!on)
                return
            view.showBanner(zoneCloseButton.visible
                ? qsTr("Click on Complete [green] button or double-left click anywhere to finish the zone creation")
                : qsTr("Zone Edit: <b>left click</b> to add new one, double-left click to finish, right-click to remove last added dot"),
                true)
        }
        function onZoneCancelled(yes) {
            if (!rootEntity.zoneComplete)
                return
            view.showBanner(rootEntity.zoneRejected ? qsTr("Zone change rejected")
                                                    : qsTr("Zone change accepted"))
            view.zoneEdit = false
        }
        function onEditingMessage(message) {
            view.showBanner(message)
        }
        function onZoneHilitedChanged(zone) {
            if (zone) {
                if (toolTipTimer.running)
                    toolTipTimer.restart()
                else
                    view.showBanner(qsTr("To edit zone, please click on the zone"))
            } else {
                toolTipTextRect.visible = false
            }
        }
        function onZoneEditStartFromMenu() {
            view.zoneEditStartFromMenu()
        }
        function onTrackableHit(trackId, trackableCenter) {
            view.hilitedTrackId = trackId
            console.info("Track ID =", trackId, trackableCenter.x, trackableCenter.y,
                         trackableCenter.z)
            if (view.calibrationOn)
                Picking.updateCalibrationPointNoHit(view.sampleCount % 2 === 0,
                    trackableCenter.x, trackableCenter.y, trackableCenter.z)
            trackableTimer.start()
        }
    }

    Connections {
        target: serverContext
        ignoreUnknownSignals: true
        function onConnectedToCommands(connected) {
            if (!connected && view.zoneEdit) {
                rootEntity.cancelTavrixZoneEdit()
                view.zoneEdit = false
            }
        }
        function onSwitchedToMonitorMode() {
            rootEntity.unHiliteSelectedZone()
            toolTipTextRect.visible = false
        }
    }

    Connections {
        target: CounterLineContext
        function onCounterLineStartCreatingChanged(status) {
            if (status) {
                spheres.sphereRadius = 0.2
                spheres.ambientColor = "white"
                spheres.diffuseColor = "white"
            } else {
                if (typeof mainForm !== "undefined" && mainForm)
                    mainForm.newCounterLineStarted = false
                spheres.sphereRadius = 0.3
                spheres.ambientColor = "#8080F0F0"
                spheres.diffuseColor = "#FFF0F0F0"
                warningIcon.visible = false
                spheres.sphereNodeInstantiator.model.clear()
                view.counterLinePointCount = 0
            }
            rootEntity.counterLineStarted(status)
            view.counterLineStarted = status
        }
        function onWarningIconVisibilityChanged(status) {
            if (status) {
                view.showBanner(qsTr("Can not combine it with the starting vertex. Click “close” or press ESC to exit from creating/editing."))
                var p = view.worldToScreen(view.triggerWorldPoint)
                warningIcon.x = p.x - warningIcon.width / 2
                warningIcon.y = p.y - warningIcon.height / 2
                warningIcon.visible = true
            } else {
                warningIcon.visible = false
                toolTipTextRect.visible = false
            }
        }
        function onSetPreviousCounterLinePoint(x, y, z) {
            var markers = spheres.sphereNodeInstantiator.model
            if (markers.count > 0)
                markers.remove(markers.count - 1, 1)
            view.counterLinePointCount = Math.max(0, view.counterLinePointCount - 1)
            view.counterLinePreviousSelectedPoint = Qt.point(x, y)
            CounterLineContext.showCounterLine(x, y, 0, view.triggerWorldPoint.x,
                                               view.triggerWorldPoint.y, 0)
        }
    }

    Connections {
        target: CalibrationCtxt
        function onSampleCreated() {
            pathLines.model.append({ "x1": view.pathPoint1.x, "y1": view.pathPoint1.y,
                                     "x2": view.pathPoint2.x, "y2": view.pathPoint2.y })
            view.modelLineCount += 1
            view.isSampleCreated = true
        }
        function onSphericalTrackableCreated(status) {
            view.isSphereSampleCreated = status
        }
        function onStartStopCalibrationChanged(status) {
            if (status) {
                view.calibrationStartedFlag = true
                view.calibrationOn = true
                return
            }
            Picking.resetCalibration()
            if (!view.enableCameraPointing)
                view.calibrationOn = false
        }
    }
}
