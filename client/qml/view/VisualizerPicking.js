// The mouse handling of the 3-D view (PointCloudVisualizer.qml, which imports
// this file and so shares its ids): camera drags, picking of world points,
// clicks and double clicks per mode, and the picking of calibration points.
//
// While a zone or a counter line is drawn, the world point of a move or a
// click is the ground point under it, taken from the camera there and then.
// The ray caster answers a frame or more later (much later on a busy
// machine), and a click that took its last answer placed its point where the
// pointer had been, or where an earlier drawing left it; it also meets what
// stands on the ground (a tracked object, a marker) before the ground. Its
// answers that come in while drawing are dropped: they belong to moves and
// clicks from before.

// --- mouse ---

function drawing() {
    return view.zoneEdit || view.counterLineStarted
}

// The ground point under the screen point (x, y) taken as the world point,
// as a ray cast's hit would be; null, and nothing taken, off the ground.
function groundPointTaken(x, y) {
    view.triggerPoint = Qt.point(x, y)
    var ground = view.screenToGround(x, y)
    if (ground)
        worldPointTaken(ground.x, ground.y)
    else
        showPointerPoint(null)
    return ground
}

// The readout beside the pointer names the ground point under it, or
// nothing: never a point from elsewhere (the view's centre, where the
// pointer was before it left the view).
function showPointerPoint(point) {
    cursorText.text = point ? "x:" + point.x.toFixed(1) + "  y:" + point.y.toFixed(1) : ""
}

// On entering fine mode and after a camera move: the point under the
// pointer when it is over the view, else nothing until it comes there.
function showPointUnderPointer() {
    var over = sceneMouseArea.containsMouse && !overPane(sceneMouseArea.mouseX)
    showPointerPoint(over ? view.screenToGround(sceneMouseArea.mouseX, sceneMouseArea.mouseY)
                          : null)
}

// The open settings pane covers the view from a little left of its edge.
function overPane(x) {
    return view.settingsXOffset < view.width
            && x > view.settingsXOffset - view.zoneEditLabelXOffset * 0.1
}

function handlePress(mouse) {
    view.mousePressFlags = mouse.buttons
    view.previousMouse = Qt.point(mouse.x, mouse.y)
    view.zoneDragging = false
    // A drag of the edited zone starts at the ground point under the press:
    // a pointer that entered the view and was pressed where it entered has
    // made no move in it, and the last world point is from elsewhere.
    if (view.zoneEdit && (mouse.buttons & Qt.LeftButton))
        groundPointTaken(mouse.x, mouse.y)
}

function handleRelease(mouse) {
    view.zoneDragging = false
}

function handleMove(mouse) {
    var dx = mouse.x - view.previousMouse.x
    var dy = mouse.y - view.previousMouse.y
    var left = (mouse.buttons & Qt.LeftButton) !== 0
    var right = (mouse.buttons & Qt.RightButton) !== 0
    var cameraDrag = false
    if ((mouse.modifiers & Qt.ControlModifier) && !view.zoneEdit) {
        if (dx !== 0) {
            var s = (dx > 0 ? 1 : -1) * Math.pow(Math.abs(dx), 0.25)
            mainCamera.rotateAboutViewCenter(Qt.quaternion(1, 0.000001, 0, s * 0.01))
            view.screenPositionNeedsUpdate()
        }
        view.previousMouse = Qt.point(mouse.x, mouse.y)
        return
    }
    if (!view.fineMesh && left) {
        mainCamera.panAboutViewCenter(-dx * 0.1)
        mainCamera.tiltAboutViewCenter(dy * 0.1)
        view.screenPositionNeedsUpdate()
        cameraDrag = true
    } else if (!view.fineMesh && right) {
        var d = view.cameraDistance()
        view.moveWithViewCenter(-dx * d / 2000, dy * d / 2000)
        cameraDrag = true
    } else if (view.zoneEdit && left) {
        if (!view.zoneDragging)
            view.zoneDragging = rootEntity.withinEditZone(view.triggerWorldPoint.x,
                                                          view.triggerWorldPoint.y)
        if (view.zoneDragging) {
            view.zoneMoved = true
            zoneMoveTimer.restart()
        }
    }
    view.previousMouse = Qt.point(mouse.x, mouse.y)
    if (!cameraDrag && !view.zoneDragging && overPane(mouse.x)) {
        // Over the pane: no ground point is under the pointer.
        showPointerPoint(null)
        return
    }
    if (drawing())
        groundPointTaken(mouse.x, mouse.y)
    else
        triggerRayCaster(mouse.x, mouse.y)
}

function triggerRayCaster(x, y) {
    view.triggerPoint = Qt.point(x, y)
    screenRayCaster.trigger(view.triggerPoint)
}

function takeRayCastHits(hits) {
    if (drawing()) {
        // A late answer to a move or click from before the drawing: no
        // point, no pick, and a click on a zone starts no editing.
        view.rayCastBits &= ~view.rayCastZoneClickBit
    } else if (view.fineMesh) {
        for (var i = 0; i < hits.length; ++i) {
            var w = hits[i].worldIntersection
            if (w === undefined || w === null)
                continue
            worldPointTaken(w.x, w.y)
            break
        }
    } else {
        var last = null
        for (var j = 0; j < hits.length; ++j) {
            var hit = hits[j].worldIntersection
            if (hit === undefined || hit === null)
                continue
            if (serverContext.configMode)
                rootEntity.tryHit3DShape(hit.x, hit.y)
            last = hit
        }
        if (view.rayCastBits & view.rayCastZoneClickBit) {
            view.rayCastBits &= ~view.rayCastZoneClickBit
            if (last)
                view.zoneEditStart(last.x, last.y)
        }
    }
    view.mousePressFlags = 0
}

function worldPointTaken(x, y) {
    view.lastTriggerWorldPoint = view.triggerWorldPoint
    view.triggerWorldPoint = Qt.point(x, y)
    showPointerPoint(view.triggerWorldPoint)
    if (view.counterLineStarted && view.counterLinePointCount > 0) {
        CounterLineContext.showCounterLine(view.counterLinePreviousSelectedPoint.x,
                                           view.counterLinePreviousSelectedPoint.y, 0, x, y, 0)
    } else if (view.zoneEdit) {
        if (view.zoneDragging) {
            var dx = x - view.lastTriggerWorldPoint.x
            var dy = y - view.lastTriggerWorldPoint.y
            if (Math.abs(dx) < 10 && Math.abs(dy) < 10)
                rootEntity.moveSelectedZone(dx, dy)
        } else {
            rootEntity.updateTavrixZoneTailPoint(x, y)
        }
    } else if (view.calibrationOn && (view.mousePressFlags & Qt.LeftButton)) {
        calibrationHit(x, y)
    }
}

function handleClick(mouse) {
    // A click within 30 ms of the previous one on the same spot is that one
    // again. The guard's time is the time the clicks are handled: a busy
    // machine hands over an operator's clicks in one go, and one elsewhere
    // is the next click, however close it comes.
    var previousClick = view.lastClickPoint
    if (clickGuard.running && Math.abs(mouse.x - previousClick.x) <= 2
            && Math.abs(mouse.y - previousClick.y) <= 2)
        return
    clickGuard.restart()
    view.lastClickPoint = Qt.point(mouse.x, mouse.y)
    var world = view.triggerWorldPoint
    if (drawing() && !view.enableCameraPointing) {
        // The click's own ground point, whatever the pointer's last move
        // found; a click off the ground places nothing.
        world = groundPointTaken(mouse.x, mouse.y)
        if (!world)
            return
    }
    if (view.enableCameraPointing) {
        serverContext.pointCameraAbsolute(ptzCamAbsPosTest.ip, world.x, world.y,
                                          ptzCamAbsPosTest.z, 0.1)
        return
    }
    if (view.zoneEdit) {
        if (rootEntity.zoneSelected && !rootEntity.zoneOpenMode)
            return
        if (mouse.button === Qt.RightButton) {
            rootEntity.undoLastAddedPoint()
            rootEntity.updateTavrixZoneTailPoint(world.x, world.y)
            return
        }
        if (view.counterLineStarted)
            return
        if (!view.zoneCanbeClosed && rootEntity.zoneOpenMode) {
            view.zoneCanbeClosed = true
            view.zoneCloseButtonWorldPoint = world
            view.placeZoneCloseButton()
        }
        rootEntity.addTavrixZonePoint(world.x, world.y)
        if (rootEntity.zoneOpenMode && !rootEntity.existingZoneOpen)
            view.showZoneCloseButton()
        return
    }
    // A click that draws a counter line picks no zone, even one highlighted
    // before the drawing began.
    if (view.calibrationOn)
        view.isSphereTryCreate = true
    else if (mouse.button === Qt.LeftButton && rootEntity.zoneHilited && !view.counterLineStarted)
        view.rayCastBits |= view.rayCastZoneClickBit
    if (view.counterLineStarted && !warningIcon.visible) {
        if (mouse.button === Qt.RightButton) {
            CounterLineContext.removeLastSelectedCounterLinePoint()
        } else if (view.counterLinePointCount > 0
                   && Math.abs(mouse.x - previousClick.x) <= 2
                   && Math.abs(mouse.y - previousClick.y) <= 2
                   && Math.hypot(world.x - view.counterLinePreviousSelectedPoint.x,
                                 world.y - view.counterLinePreviousSelectedPoint.y)
                      < spheres.sphereRadius) {
            // The first press of the double click that ends a line lands on
            // the point just placed: it would end the line in a segment
            // without length, which then carries the arrow.
        } else {
            view.counterLinePointCount += 1
            CounterLineContext.counterLinePointAdded(world.x, world.y)
            spheres.sphereNodeInstantiator.model.append({ "x": world.x, "y": world.y, "z": 0 })
            view.counterLinePreviousSelectedPoint = world
            view.counterLinePointSelected = true
        }
    }
    if (!drawing())
        triggerRayCaster(mouse.x, mouse.y)
}

function handleDoubleClick(mouse) {
    if (mouse.button === Qt.LeftButton) {
        if (view.counterLineStarted && !warningIcon.visible) {
            view.counterLinePointCount = 0
            CounterLineContext.counterLineStartCreating = false
            CounterLineContext.counterLinePointsSelectionCompleted()
            view.counterLineStarted = false
        } else if (view.zoneEdit && rootEntity.zoneOpenMode) {
            view.closeZone()
        }
    } else if (mouse.button === Qt.RightButton && view.zoneEdit && !rootEntity.zoneOpenMode) {
        var ground = view.screenToGround(mouse.x, mouse.y)
        if (ground)
            rootEntity.selectTavrixZone(ground.x, ground.y)
        clickGuard.restart()
    }
}

// --- calibration ---

function updateCalibrationPointNoHit(isB, x, y, z) {
    var p = view.worldToScreen(Qt.point(x, y))
    if (isB) {
        view.pathPoint2 = p
        CalibrationCtxt.updateCalibrationPointB(x, y, z)
    } else {
        view.pathPoint1 = p
        CalibrationCtxt.updateCalibrationPointA(x, y, z)
    }
}

function updateCalibrationPoint(isB, x, y, z) {
    updateCalibrationPointNoHit(isB, x, y, z)
    rootEntity.tryHit3DShape(x, y)
}

function calibrationHit(x, y) {
    if (Math.abs(x) > 10000 || Math.abs(y) > 10000) {
        console.warn("GHOST TRIGGER POINT AT", x, y)
        return
    }
    var markers = spheres.sphereNodeInstantiator.model
    if (view.isSphereTryCreate && !view.isSphereSampleCreated) {
        view.isSphereTryCreate = false
        markers.append({ "x": x, "y": y, "z": 0 })
        view.sampleCount += 1
        updateCalibrationPointNoHit(view.sampleCount % 2 === 0, x, y, 0)
    } else if (view.isScreenRepositioned) {
        view.isScreenRepositioned = false
        if (markers.count === 1) {
            updateCalibrationPointNoHit(false, x, y, 0)
        } else if (markers.count === 2) {
            updateCalibrationPointNoHit(false, x, y, 0)
            var second = markers.get(1)
            view.pathPoint2 = view.worldToScreen(Qt.point(second.x, second.y))
        }
    } else if (view.isRemoveAllSamples) {
        return
    } else if (view.isSampleCreated) {
        view.isSampleCreated = false
        markers.remove(0, Math.min(2, markers.count))
    } else if (view.removeOneSample) {
        view.removeOneSample = false
        CalibrationCtxt.removeCalibrationSample(view.lineIndex)
    }
}

function resetCalibration() {
    spheres.sphereNodeInstantiator.model.clear()
    pathLines.model.clear()
    view.removeOneSample = false
    view.sampleIndex = -1
    view.sampleCount = 0
    view.modelLineCount = 0
    view.lineIndex = -1
    view.isSampleCreated = false
    view.isSphereSampleCreated = false
    view.isRemoveAllSamples = false
    view.isScreenRepositioned = false
    view.isSphereTryCreate = false
    view.calibrationStartedFlag = false
}
