// The drawing and editing operations of TavrixPolygonEditor.
#include "scene/TavrixPolygonEditor.h"

#include "scene/ZoneMessageBuilder.h"
#include "settings/TavrixVisualizerSettings.h"
#include "zones/ZoneBackend.h"

#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dTavrix.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <QQmlEngine>
#include <QtDebug>

using korvanta::filter::detection::Point;
using korvanta::filter::detection::Polygon;
using korvanta::filter::detection::Zone3dTavrix;
using tavrix_ui::ZoneBackend;

namespace {

// Lets the operator draw, reshape, move, pick and delete zones by changing one shape, editShape,
// and the zone it carries. While an outline is open its last vertex is a tail that follows the
// pointer; clicks, undo and closing rebuild the vertex list around that tail and pass it to
// setEditPolygon, which swaps in a new zone under the same uuid. Closing marks the shape as
// complete, and applyTavrixZone refuses a shape without that mark. Names, heights and the zone
// kind come from the ZoneBackend singleton, so it has to be set up before a shape is built or
// sent.
double turn(const Point& a, const Point& b, const Point& c)
{
    // Cross product of ab and ac: positive when c lies to the left of a->b, negative to the right,
    // zero when the three are in line. For a=(0,0), b=(2,0), c=(1,1) it is 2*1 - 0*1 = 2.
    return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

// Tests only the bounding box of ab, so the answer holds only for a p already known to be in line
// with a and b, that is, when turn() gave 0.
bool onSegment(const Point& a, const Point& b, const Point& p)
{
    return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()) &&
           std::min(a.y(), b.y()) <= p.y() && p.y() <= std::max(a.y(), b.y());
}

// Segments ab and cd meet (touching counts).
bool segmentsMeet(const Point& a, const Point& b, const Point& c, const Point& d)
{
    // d1 and d2 tell on which side of cd the ends of ab lie, d3 and d4 on which side of ab the
    // ends of cd lie.
    const double d1 = turn(c, d, a);
    const double d2 = turn(c, d, b);
    const double d3 = turn(a, b, c);
    const double d4 = turn(a, b, d);
    // A true crossing needs both pairs of ends on opposite sides. One pair is not enough: the line
    // through cd may split ab far away from cd itself.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
        return true;
    }
    // What is left is touching or overlapping in line: an end with turn 0 counts only if it also
    // lies within the other segment.
    return (d1 == 0 && onSegment(c, d, a)) || (d2 == 0 && onSegment(c, d, b)) ||
           (d3 == 0 && onSegment(a, b, c)) || (d4 == 0 && onSegment(a, b, d));
}

// Null for a null shape, for a shape without a zone and for a zone of another class, so callers
// have to check the result or have ruled these out.
std::shared_ptr<Zone3dTavrix> tavrixZone(Tavrix3DShapeZone* shape)
{
    return shape ? std::dynamic_pointer_cast<Zone3dTavrix>(shape->zone()) : nullptr;
}

// Empty when there is no shape, no zone or no polygon outline. In an outline still being drawn the
// last element is the tail, not a clicked point.
std::vector<Point> verticesOf(Tavrix3DShapeZone* shape)
{
    std::vector<Point> points;
    if (shape && shape->zone()) {
        if (auto polygon = std::dynamic_pointer_cast<const Polygon>(shape->zone()->getZone2d())) {
            polygon->getPolygon(points);
        }
    }
    return points;
}

} // namespace

void TavrixPolygonEditor::setZoneOpenMode(bool on)
{
    // Returning early keeps the signal to real changes, so callers may set the mode again freely.
    if (zoneOpenMode_ == on) {
        return;
    }
    zoneOpenMode_ = on;
    Q_EMIT zoneOpenModeChanged(on);
}

bool TavrixPolygonEditor::zoneSelected() const
{
    if (!editShape || !editShape->zone()) {
        return false;
    }
    // The address is compared too: editShape counts as selected only if it is the very object the
    // registry holds under its uuid, with its handles on display.
    const auto found = zoneShapes.find(editShape->zoneUuid());
    return found != zoneShapes.end() && &found->second == editShape && editShape->handlesShown();
}

std::vector<Point> TavrixPolygonEditor::editVertices() const { return verticesOf(editShape); }

// Replaces the outline of the edited zone by building a new zone, since the vertices are passed at
// construction. Whatever has to survive an edit must be carried over here: heights, uuid, enabled
// state and sensors.
void TavrixPolygonEditor::setEditPolygon(const std::vector<Point>& vertices)
{
    auto edited = tavrixZone(editShape);
    if (!edited) {
        return;
    }
    auto* backend = ZoneBackend::instance();
    // The old uuid is kept so that createZoneShape finds the existing registry entry and editShape
    // stays valid.
    auto zone = std::make_shared<Zone3dTavrix>(
        std::make_shared<Polygon>(backend->nameStdString(), vertices), edited->zMin, edited->zMax,
        edited->getId());
    zone->setEnabled(edited->enabled());
    const auto sensors = edited->getSpecificSensors();
    zone->setSpecificSensors(std::vector<std::string>(sensors.begin(), sensors.end()));
    editShape->setZone(zone);
    zone->setName(backend->nameStdString());
    // closed is false, which clears the buffer flag, so applyTavrixZone does nothing until
    // closeTavrixZone sets it again. edit is true, which keeps the shape flat with handles and
    // leaves the name unregistered.
    createZoneShape(zone, editShape->zoneType(), false, true);
}

// Registers an empty zone under a random uuid, reaching from height 0 to the default display
// height. The default name has to be made first, as both the polygon and the shape take their name
// from the backend.
Tavrix3DShapeZone* TavrixPolygonEditor::newZoneShape()
{
    auto* backend = ZoneBackend::instance();
    backend->makeDefaultName();
    auto zone = std::make_shared<Zone3dTavrix>(
        std::make_shared<Polygon>(backend->nameStdString()), 0.0,
        korvanta::TavrixVisualizerSettings::getInstance()->getDefaultZoneDisplayHeight(),
        boost::uuids::random_generator()());
    return createZoneShape(zone, backend->zoneType(), false, true);
}

// Starts an edit: of the given shape, or of a new empty one when shape is null. The kind in type
// then selects which list is told to refresh; a field of view has no such signal here.
void TavrixPolygonEditor::openTavrixZone(int type, Tavrix3DShapeZone* shape)
{
    auto* backend = ZoneBackend::instance();
    setZoneOpenMode(true);
    if (!shape) {
        // The defaults go in before newZoneShape runs, because that reads the name and kind from
        // the backend.
        backend->setDefaults(ZoneBackend::Type(type));
    }
    // Done before a new shape is built, since createZoneShape makes an edited shape flat and this
    // would undo it.
    forEachZoneShape([](Tavrix3DShapeZone& each) { each.setFlat(false); });
    if (!shape) {
        shape = newZoneShape();
    }
    setEditShape(shape);
    backend->setCurrentZone(ZoneBackend::Type(type), tavrixZone(shape));
    switch (type) {
    case ZoneBackend::EVENT: Q_EMIT backend->eventZoneListChanged(); break;
    case ZoneBackend::EXCLUSION: Q_EMIT backend->exclusionZoneListChanged(); break;
    case ZoneBackend::INCLUSION: Q_EMIT backend->inclusionZoneListChanged(); break;
    default: break;
    }
}

// Adds a clicked corner. The first click A gives [A, A]: the corner and its tail. A click B then
// drops the tail and gives [A, B, B].
void TavrixPolygonEditor::addTavrixZonePoint(float x, float y)
{
    if (!editShape || !editShape->zone()) {
        return;
    }
    // A sector is computed from its centre, radius and angles, so clicks add no corners to it.
    if (editShape->isSector()) {
        sceneChanged = true;
        return;
    }
    std::vector<Point> v = editVertices();
    if (!v.empty()) {
        v.pop_back(); // the tail
        if (!v.empty() && v.back().x() == x && v.back().y() == y) {
            return; // a second click on the same spot
        }
    }
    const Point click(x, y);
    // With fewer than three fixed corners there is no earlier edge that the new one could cross.
    if (v.size() >= 3) {
        const Point& last = v.back();
        // The loop stops before the edge that ends in last, because the new edge starts there and
        // would always count as touching. With corners A, B, C only AB is tested, not BC.
        for (std::size_t i = 1; i + 1 < v.size(); ++i) {
            if (segmentsMeet(click, last, v[i - 1], v[i])) {
                return; // the new edge would cross an earlier one
            }
        }
    }
    v.push_back(click);
    // The second copy is the new tail, which updateTavrixZoneTailPoint moves until the next click.
    v.push_back(click);
    setEditPolygon(v);
}

// Moves the tail on the shape alone, without building a new zone for each pointer move.
void TavrixPolygonEditor::updateTavrixZoneTailPoint(float x, float y)
{
    if (zoneOpenMode_ && editShape && editShape->zone() && !editShape->isSector()) {
        editShape->moveLastVertex(x, y);
    }
}

// Takes back the last clicked corner: [A, B, C, C] becomes [A, B, B]. The first corner cannot be
// undone, as [A, A] is shorter than three.
void TavrixPolygonEditor::undoLastAddedPoint()
{
    std::vector<Point> v = editVertices();
    if (v.size() < 3) {
        return;
    }
    v.pop_back();
    v.pop_back();
    // The corner before becomes the start of the new tail. The size check above guarantees that at
    // least one element is left here.
    v.push_back(v.back());
    setEditPolygon(v);
    editShape->showVertexHandles(true);
}

// Ends the drawing: drops the tail, then either applies the outline or, with fewer than three
// corners left, throws the zone away.
void TavrixPolygonEditor::closeTavrixZone()
{
    if (!editShape || !editShape->zone()) {
        return;
    }
    std::vector<Point> v = editVertices();
    if (!v.empty()) {
        v.pop_back();
        setEditPolygon(v);
    }
    if (v.size() < 3) {
        setZoneOpenMode(false);
        auto* backend = ZoneBackend::instance();
        // The name is read and released while the shape still exists; the erase below destroys it.
        backend->removeZoneName(QString::fromStdString(editShape->zone()->getName()));
        Tavrix3DShapeZone* abandoned = editShape;
        sceneChanged = eraseZoneShape(abandoned->zoneUuid());
        notifyZoneListChanged();
        setEditShape(nullptr);
        setZoneRejected(true);
        return;
    }
    // Built again with closed set to true, because setEditPolygon left the buffer flag off and
    // applyTavrixZone would return at once.
    createZoneShape(tavrixZone(editShape), editShape->zoneType(), true, true);
    applyTavrixZone();
}

// Sends the edited zone, ends the edit and, if it was being drawn, brings the scene up to date.
// Fields of view take the same path but are not sent.
void TavrixPolygonEditor::applyTavrixZone()
{
    if (!editShape || !editShape->zone() || !editShape->bufferFlag()) {
        return;
    }
    // Kept in a local because editShape is reset below while the shape is still needed.
    Tavrix3DShapeZone* shape = editShape;
    auto* backend = ZoneBackend::instance();
    sceneChanged = true;
    if (!backend->name().isEmpty()) {
        shape->setLabelText(backend->name());
    }
    const std::vector<Point> v = editVertices();
    if (v.size() >= 3) {
        auto zone = tavrixZone(shape);
        if (backend->zoneType() != ZoneBackend::FOV) {
            ZoneMessageBuilder::Fields fields;
            fields.type = backend->zoneType();
            fields.uuid = QString::fromStdString(boost::uuids::to_string(zone->getId()));
            // Name, heights, enabled state and sensors come from the backend, where the operator's
            // entries are; only an empty name falls back to the shape's own.
            fields.name = backend->name().isEmpty() ? shape->name() : backend->nameStdString();
            fields.zMin = backend->zMin();
            fields.zMax = backend->zMax();
            fields.enabled = backend->enabled();
            fields.sensors = backend->associatedSensors();
            // The first argument is true only for a zone drawn from scratch. A reshaped zone is in
            // open mode too, but beginVertexEdit marked it as existing, so this must be read
            // before that mark is reset below.
            sendZone(zoneOpenMode_ && !existingZoneOpen_, ZoneMessageBuilder::build(fields, v));
            // What was sent is the zone's own value now, no preview.
            backend->forgetPreview(zone->getId());
        }
        setExistingZoneOpen(false);
        notifyZoneListChanged();
        if (zoneOpenMode_) {
            // Under the zone's own uuid, which the server's push of it will
            // carry. The zone backend's uuid text is that of the zone last
            // picked in a list: empty or another zone's for a zone drawn or
            // reshaped in the scene, which left the new zone out of its kind
            // (its visibility switch missed it) or put it under a stale uuid.
            zonesByType[std::size_t(backend->zoneType())].emplace(zone->getId(), zone);
        }
        setEditShape(nullptr);
    }
    if (zoneOpenMode_) {
        shape->setFlat(false);
        if (sceneChanged) {
            // The shapes are committed right here, so the pending update is cleared first.
            sceneChanged = false;
            forEachZoneShape([](Tavrix3DShapeZone& each) {
                if (each.canCommitGeometry() && !each.isHidden()) {
                    each.commitGeometry();
                }
            });
        }
        setZoneOpenMode(false);
        const int type = backend->zoneType();
        // Switches on the kind just drawn so that the new zone can be seen. With visibility 1 and
        // type 2 the result is 1 | 4 = 5.
        setZoneVisibility(ZoneVisibility(int(zoneVisibility_) | (1 << type)));
    }
}

// Gives up the edit without sending anything. The name is released before the shape can go.
void TavrixPolygonEditor::cancelTavrixZoneEdit()
{
    setExistingZoneOpen(false);
    setZoneOpenMode(false);
    if (editShape && editShape->zone()) {
        ZoneBackend::instance()->removeZoneName(
            QString::fromStdString(editShape->zone()->getName()));
        // When commitZone2d returns false the shape is removed from the scene; otherwise it stays
        // registered.
        if (!editShape->commitZone2d()) {
            eraseZoneShape(editShape->zoneUuid());
        }
        setZoneRejected(true);
    }
    setEditShape(nullptr);
    sceneChanged = true;
}

void TavrixPolygonEditor::deleteTavrixZone()
{
    setZoneOpenMode(false);
    if (!editShape || !editShape->zone()) {
        return;
    }
    // uuid and name are copied out first, as erasing destroys the shape and both are needed
    // afterwards for the removal message and the name list.
    const QString uuid = QString::fromStdString(boost::uuids::to_string(editShape->zoneUuid()));
    const QString name = QString::fromStdString(editShape->zone()->getName());
    sceneChanged = eraseZoneShape(editShape->zoneUuid());
    auto* backend = ZoneBackend::instance();
    sendZoneRemoval(backend->zoneType(), uuid);
    backend->removeZoneName(name);
    notifyZoneListChanged();
    setEditShape(nullptr);
}

// Ends a selection but keeps the zone: the shape stays registered and its name stays taken.
void TavrixPolygonEditor::dismissTavrixZone()
{
    sceneChanged = true;
    setExistingZoneOpen(false);
    if (!editShape) {
        return;
    }
    if (editShape->zone()) {
        editShape->setFlat(false);
        editShape->setHandlesShown(false);
        setEditShape(nullptr);
    }
    notifyZoneListChanged();
    Q_EMIT zoneSelectedChanged(false);
}

// Selects a closed zone as a whole. A sector only produces a hint for the operator, and null
// leaves the current selection as it is.
void TavrixPolygonEditor::selectZone(Tavrix3DShapeZone* shape)
{
    if (!shape) {
        return;
    }
    if (shape->isSector()) {
        Q_EMIT editingMessage(tr("Use PTZ Camera Settings to edit the sector FOV"));
        return;
    }
    if (!shape->zone()) {
        return;
    }
    // Has to come first: it clears the existing-zone mark and reports the selection as lost, both
    // of which are set anew below.
    dismissTavrixZone();
    setEditShape(shape);
    auto* backend = ZoneBackend::instance();
    backend->setZMin(float(shape->zone()->zMin));
    backend->setZMax(float(shape->zone()->zMax));
    backend->setCurrentZone(ZoneBackend::Type(shape->zoneType()), tavrixZone(shape));
    shape->setFlat(true);
    shape->setHandlesShown(true);
    setExistingZoneOpen(true);
    Q_EMIT zoneSelectedChanged(true);
}

// A click near a corner of the selected zone starts reshaping it; any other click picks the zone
// under the pointer. A click on empty ground selects nothing new and drops nothing.
void TavrixPolygonEditor::selectTavrixZone(double x, double y)
{
    if (zoneSelected() && !editShape->isSector()) {
        const int vertex = editShape->nearestVertex(x, y);
        if (vertex >= 0) {
            beginVertexEdit(editShape, vertex);
            return;
        }
    }
    selectZone(nearestZoneAt(x, y));
}

// Reopens a closed outline at one corner. vertex must be a valid index into the outline.
void TavrixPolygonEditor::beginVertexEdit(Tavrix3DShapeZone* shape, int vertex)
{
    editShape = shape;
    shape->beginEdit();
    // Tells applyTavrixZone that this is a change to a known zone, although the open mode is on.
    setExistingZoneOpen(true);
    openTavrixZone(shape->zoneType(), shape);
    const std::vector<Point> v = verticesOf(shape);
    // Rotates the outline so that the picked corner comes last and acts as the tail. For [A, B, C,
    // D] and vertex 1 this gives [C, D, A, B]; B now follows the pointer, and the next click
    // replaces it.
    std::vector<Point> rotated(v.begin() + vertex + 1, v.end());
    rotated.insert(rotated.end(), v.begin(), v.begin() + vertex + 1);
    setEditPolygon(rotated);
    shape->setBufferFlag(false);
    shape->setHandlesShown(true);
}

// Takes the first visible zone with this name and stops. If its handles are already shown, nothing
// is emitted.
void TavrixPolygonEditor::selectTavrixZoneByName(const QString& name)
{
    const std::string wanted = name.toStdString();
    for (auto& entry : zoneShapes) {
        Tavrix3DShapeZone& shape = entry.second;
        if (shape.isHidden() || !shape.zone() || shape.zone()->getName() != wanted) {
            continue;
        }
        if (!shape.handlesShown()) {
            selectZone(&shape);
            setZoneSelect(true);
            Q_EMIT zoneEditStartFromMenu();
        }
        return;
    }
}

// Shifts the selected zone by an offset from where it is now, so repeated calls add up. Nothing is
// sent here, and the uuid stays the same. It is refused in open mode, where the outline has a
// tail.
void TavrixPolygonEditor::moveSelectedZone(float deltaX, float deltaY)
{
    if (!editShape || !editShape->zone() || zoneOpenMode_ || (deltaX == 0 && deltaY == 0)) {
        return;
    }
    std::vector<Point> v = editVertices();
    for (Point& p : v) {
        p = Point(p.x() + deltaX, p.y() + deltaY);
    }
    auto edited = tavrixZone(editShape);
    auto* backend = ZoneBackend::instance();
    auto zone =
        std::make_shared<Zone3dTavrix>(std::make_shared<Polygon>(backend->nameStdString(), v),
                                       edited->zMin, edited->zMax, edited->getId());
    zone->setEnabled(edited->enabled());
    editShape->setZone(zone);
    zone->setName(backend->nameStdString());
    editShape->updateFromZone(zone);
    editShape->showVertexHandles(true);
    sceneChanged = true;
}

bool TavrixPolygonEditor::withinEditZone(float x, float y) const
{
    return editShape && editShape->containsPoint(x, y);
}

Tavrix3DShapeZone* TavrixPolygonEditor::editCameraFov(const QString& ip, const QString& name,
                                                      bool open)
{
    // Without open only the shape is built: a camera list may arrive while
    // the operator draws or edits another zone, whose attributes live in the
    // zone backend.
    if (open) {
        setZoneOpenMode(true);
    }
    const boost::uuids::uuid id = cameraFovZoneIds[ip];
    if (open) {
        ZoneBackend::instance()->setDefaults(ZoneBackend::FOV);
        forEachZoneShape([](Tavrix3DShapeZone& each) { each.setFlat(false); });
    }
    // No vertices yet, so force must be true: otherwise setCameraFovZone would take the empty
    // outline as a reason to erase the shape.
    setCameraFovZone(id, name, {}, true);
    Tavrix3DShapeZone* shape = &zoneShapes[id];
    // The shape lives in zoneShapes. Returned to QML without a parent it
    // would be owned, and one day deleted, by the QML garbage collector.
    QQmlEngine::setObjectOwnership(shape, QQmlEngine::CppOwnership);
    sceneChanged = true;
    if (open) {
        setEditShape(shape);
        ZoneBackend::instance()->setCurrentZone(ZoneBackend::FOV, tavrixZone(shape));
        // Clicks are ignored on a sector, so the flag has to go before a polygon can be drawn.
        shape->setSector(false);
    }
    return shape;
}

Tavrix3DShapeZone* TavrixPolygonEditor::editTavrixCameraFovPolygon(const QString& ip,
                                                                   const QString& name)
{
    return editCameraFov(ip, name, true);
}

Tavrix3DShapeZone* TavrixPolygonEditor::editTavrixCameraFovSector(const QString& ip,
                                                                  const QString& name, double x,
                                                                  double y, double radius,
                                                                  double startAngle,
                                                                  double distAngle, bool open)
{
    Tavrix3DShapeZone* shape = editCameraFov(ip, name, open);
    if (open) {
        // The sector is complete once its values are given, so there is no outline to draw point
        // by point.
        setZoneOpenMode(false);
    }
    // Set after editCameraFov, which clears the sector flag when open is true.
    shape->setSector(true, float(x), float(y));
    // A span of 0 means the full circle: 0 becomes 360, while 90 stays 90.
    const double span = distAngle == 0.0 ? 360.0 : distAngle;
    const auto vertices =
        Tavrix3DShapeZone::makeSectorPolygon(float(x), float(y), radius, startAngle, span);
    setCameraFovZone(shape->zoneUuid(), name, vertices, true);
    shape->setBufferFlag(true);
    shape->setHandlesShown(false);
    sceneChanged = true;
    return shape;
}
