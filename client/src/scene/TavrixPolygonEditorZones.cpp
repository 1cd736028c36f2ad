// The zone-shape registry of TavrixPolygonEditor: delivered zones, visibility,
// highlight and picking.
#include "scene/TavrixPolygonEditor.h"

#include "zones/ZoneBackend.h"

#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dTavrix.h>

#include <boost/uuid/string_generator.hpp>

#include <QTimer>

#include <cmath>

using korvanta::filter::detection::Point;
using korvanta::filter::detection::Polygon;
using korvanta::filter::detection::Zone3dTavrix;
using tavrix_ui::ZoneBackend;

namespace {

// Keeps the registry of zone shapes by uuid in step with the server's zones, the visibility
// switches and the operator's picks. Delivered zones pass through takeServerZone, which settles
// previews and names, and then createZoneShape, which makes or reuses the shape. zonesByType holds
// the zones of each kind so that a switch can be applied again, and zoneVisibility_ holds one bit
// per kind. Methods that change something set sceneChanged, and selectZoneAt commits the visible
// shapes. Erasing goes through eraseZoneShape so that no edit is left on a destroyed shape.
bool parseUuid(const QString& text, boost::uuids::uuid& id)
{
    try {
        // The generator throws on malformed text, before the assignment. id then keeps whatever it
        // held, so callers must not use it when the result is false.
        id = boost::uuids::string_generator()(text.toStdString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int bitOf(TavrixPolygonEditor::ZoneVisibility visibility) { return static_cast<int>(visibility); }

} // namespace

// Finds or creates the shape for the zone's uuid and fits it to the zone. A known uuid reuses its
// shape, so pointers to it stay valid. edit marks a shape in the operator's hands: flat, with
// handles, its name not registered. closed goes into the buffer flag that applyTavrixZone checks.
// Returns null for a null zone.
Tavrix3DShapeZone* TavrixPolygonEditor::createZoneShape(const ZonePtr& zone, int type, bool closed,
                                                        bool edit)
{
    if (!zone) {
        return nullptr;
    }
    const QString zoneName = QString::fromStdString(zone->getName());
    if (!edit) {
        ZoneBackend::instance()->addZoneName(zoneName);
    }
    Tavrix3DShapeZone& shape = zoneShapes[zone->getId()];
    // Only a shape without a name takes one here, so later calls for the same uuid leave the
    // shape's own name alone; the label follows the zone.
    if (shape.name().empty()) {
        shape.setName(zone->getName());
        if (shape.zone()) {
            shape.zone()->setName(zone->getName());
        }
    }
    shape.setZone(zone);
    shape.setZoneType(type);
    const int bits = bitOf(zoneVisibility_);
    // Only types 0 to 2 can be hidden by their kind here. With bits 5 and type 1, 5 & 2 is 0, so
    // the label is left out. This affects the label alone; the shape's hidden flag is set
    // elsewhere.
    const bool hiddenByKind = type >= 0 && type <= 2 && !(bits & (1 << type));
    // The drawable parts are created once; a shape that has them only gets its label brought up to
    // date.
    if (shape.hasOutline()) {
        shape.showLabel(!hiddenByKind);
        shape.setLabelText(zoneName);
    } else {
        shape.createParts(this, {Qt3DRender::QGeometryRenderer::Lines, zoneName, true},
                          {Qt3DRender::QGeometryRenderer::Triangles, QString(), true});
        if (hiddenByKind) {
            shape.showLabel(false);
        }
    }
    shape.setFlat(edit);
    shape.setHandlesShown(edit);
    shape.setBufferFlag(closed);
    sceneChanged = true;
    shape.updateFromZone(zone);
    return &shape;
}

// Applies the state of one kind's switch to its shapes. With replace, zones is a new list from the
// server and is stored and turned into shapes first; without it only visibility changes. Shapes
// missing from a new list are not erased here. after runs last, when the shapes are up to date.
void TavrixPolygonEditor::applyZoneTypeVisibility(int type, ZoneVisibility bit,
                                                  const ZonesMap& zones, bool replace,
                                                  const std::function<void()>& after)
{
    if (replace) {
        zonesByType[std::size_t(type)] = zones;
        // A new list starts with the kind's shapes unhidden; the loop below then hides the listed
        // ones again if the switch is off.
        for (auto& entry : zoneShapes) {
            if (entry.second.zoneType() == type) {
                entry.second.setHidden(false);
            }
        }
    }
    const bool visible = bitOf(zoneVisibility_) & bitOf(bit);
    for (const auto& entry : zones) {
        if (replace) {
            // The order matters: heights are clamped before the shape is built from them, and
            // takeServerZone must still see the old zone in the shape to find a changed name.
            ZoneBackend::instance()->clampZoneHeights(entry.second);
            takeServerZone(*entry.second);
            createZoneShape(entry.second, type, true, false);
        }
        // Follows the kind's switch alone, so it overrides a zone hidden on its own through
        // setZoneHidden.
        zoneShapes[entry.first].setHidden(!visible);
    }
    // Goes over the registry rather than the list, so shapes of this kind that are not in zones,
    // such as one being drawn, follow the switch as well.
    for (auto& entry : zoneShapes) {
        Tavrix3DShapeZone& shape = entry.second;
        if (shape.zoneType() != type) {
            continue;
        }
        shape.setEnabled(visible);
        // A shape rebuilt while its kind was hidden was left without its
        // label.
        if (visible && shape.hasOutline() && shape.zone() && !shape.zone()->getName().empty() &&
            !shape.label()) {
            shape.showLabel(true);
            shape.setLabelText(QString::fromStdString(shape.zone()->getName()));
        }
    }
    sceneChanged = true;
    if (after) {
        after();
    }
}

void TavrixPolygonEditor::applyEventZones(const ZonesMap& zones, bool replace)
{
    auto* backend = ZoneBackend::instance();
    if (replace) {
        // The backend is told of the delivery before the shapes are rebuilt; the list signal
        // follows only once they are done.
        backend->serverListDelivered(ZoneBackend::EVENT);
    }
    applyZoneTypeVisibility(ZoneBackend::EVENT, ZoneVisibility::EVENTS, zones, replace,
                            [backend] { Q_EMIT backend->eventZoneListChanged(); });
}

void TavrixPolygonEditor::applyExclusionZones(const ZonesMap& zones, bool replace)
{
    auto* backend = ZoneBackend::instance();
    if (replace) {
        backend->serverListDelivered(ZoneBackend::EXCLUSION);
    }
    applyZoneTypeVisibility(ZoneBackend::EXCLUSION, ZoneVisibility::EXCLUSIONS, zones, replace,
                            [backend] { Q_EMIT backend->exclusionZoneListChanged(); });
}

void TavrixPolygonEditor::applyInclusionZones(const ZonesMap& zones, bool replace)
{
    auto* backend = ZoneBackend::instance();
    if (replace) {
        backend->serverListDelivered(ZoneBackend::INCLUSION);
    }
    applyZoneTypeVisibility(ZoneBackend::INCLUSION, ZoneVisibility::INCLUSIONS, zones, replace,
                            [backend] { Q_EMIT backend->inclusionZoneListChanged(); });
}

// Applies only the kinds whose bit changed: from 7 to 5 the difference is 2, so one kind is
// processed. The signal is sent even when nothing changed.
void TavrixPolygonEditor::setZoneVisibility(ZoneVisibility visibility)
{
    const int changed = bitOf(zoneVisibility_) ^ bitOf(visibility);
    // Stored before the kinds are applied, because applyZoneTypeVisibility reads the new bits from
    // this field.
    zoneVisibility_ = visibility;
    // Copies: applying may not change the stored maps, but a slot reached
    // from it could.
    if (changed & bitOf(ZoneVisibility::EXCLUSIONS)) {
        applyExclusionZones(ZonesMap(zonesByType[1]), false);
    }
    if (changed & bitOf(ZoneVisibility::INCLUSIONS)) {
        applyInclusionZones(ZonesMap(zonesByType[2]), false);
    }
    if (changed & bitOf(ZoneVisibility::EVENTS)) {
        applyEventZones(ZonesMap(zonesByType[0]), false);
    }
    Q_EMIT zoneVisibilityChanged(visibility);
}

// Has to be called before the shape gets the delivered zone, since it compares the two names. The
// new name is registered afterwards by createZoneShape.
void TavrixPolygonEditor::takeServerZone(const Zone3dTavrix& zone)
{
    auto* backend = ZoneBackend::instance();
    backend->forgetPreview(zone.getId());
    // The name the shape showed, a preview's or one the server has changed,
    // is no longer taken by this zone.
    const auto found = zoneShapes.find(zone.getId());
    if (found != zoneShapes.end() && found->second.zone() &&
        found->second.zone()->getName() != zone.getName()) {
        backend->removeZoneName(QString::fromStdString(found->second.zone()->getName()));
    }
}

// Removes one shape and tells whether there was one. Any plain pointer to the shape is dead
// afterwards. The name is not released here; callers that want that do it themselves, before the
// call.
bool TavrixPolygonEditor::eraseZoneShape(const boost::uuids::uuid& id)
{
    ZoneBackend::instance()->forgetPreview(id);
    const auto found = zoneShapes.find(id);
    if (found == zoneShapes.end()) {
        return false;
    }
    // The shape goes: an edit of it ends as setEditShape(null) ends one, and
    // the highlight (a guarded pointer) clears itself.
    if (editShape == &found->second) {
        setEditShape(nullptr);
    }
    zoneShapes.erase(found);
    return true;
}

// Empties everything that came from a server: shapes, stored zones, camera ids and previews. An
// edit is ended first, while its shape still exists.
void TavrixPolygonEditor::forgetServerZones()
{
    if (editShape) {
        setEditShape(nullptr);
    }
    // Remembered now because the guarded pointer turns null when the shapes are destroyed, and the
    // signal below would then never be sent.
    const bool hilited = !zoneHilited_.isNull();
    auto* backend = ZoneBackend::instance();
    // Has to run before the registry is cleared, as it needs the uuids.
    for (const auto& entry : zoneShapes) {
        backend->forgetPreview(entry.first);
    }
    zoneShapes.clear();
    for (ZonesMap& zones : zonesByType) {
        zones.clear();
    }
    cameraFovZoneIds.clear();
    sceneChanged = true;
    if (hilited) {
        zoneHilited_.clear();
        Q_EMIT zoneHilitedChanged(nullptr);
    }
    // The lists went with the server's connection: as the server's, empty.
    backend->serverListDelivered(ZoneBackend::EVENT);
    backend->serverListDelivered(ZoneBackend::EXCLUSION);
    backend->serverListDelivered(ZoneBackend::INCLUSION);
    Q_EMIT backend->eventZoneListChanged();
    Q_EMIT backend->exclusionZoneListChanged();
    Q_EMIT backend->inclusionZoneListChanged();
}

// Drops a shape from the scene and refreshes its list, without sending anything to the server.
// Text that is not a uuid is ignored.
void TavrixPolygonEditor::removeZoneShape(int type, const QString& uuid)
{
    boost::uuids::uuid id;
    if (!parseUuid(uuid, id)) {
        return;
    }
    sceneChanged = eraseZoneShape(id);
    // The list of the removed zone's kind: the type field names the zone
    // last opened or selected, which may be of another kind.
    auto* backend = ZoneBackend::instance();
    switch (type) {
    case ZoneBackend::EVENT: Q_EMIT backend->eventZoneListChanged(); break;
    case ZoneBackend::EXCLUSION: Q_EMIT backend->exclusionZoneListChanged(); break;
    case ZoneBackend::INCLUSION: Q_EMIT backend->inclusionZoneListChanged(); break;
    default: notifyZoneListChanged(); break;
    }
}

void TavrixPolygonEditor::clearZoneShapes()
{
    // The ids are collected first, because erasing an entry while looping over the registry would
    // invalidate the loop's iterator.
    std::vector<boost::uuids::uuid> ids;
    ids.reserve(zoneShapes.size());
    for (const auto& entry : zoneShapes) {
        // Fields of view belong to the camera list, which this does not fetch again.
        if (entry.second.zoneType() != ZoneBackend::FOV) {
            ids.push_back(entry.first);
        }
    }
    for (const auto& id : ids) {
        // The call stands on the left of || so that it runs for every id; the other way round, a
        // sceneChanged already true would skip the erase.
        sceneChanged = eraseZoneShape(id) || sceneChanged;
    }
}

// Builds or replaces a camera's field of view from its outline; only x and y of the vertices are
// used. Without force, an outline that has no extent removes the shape instead. With force even an
// empty one is kept, which editCameraFov needs as a starting point.
void TavrixPolygonEditor::setCameraFovZone(const boost::uuids::uuid& id, const QString& name,
                                           const std::vector<QVector3D>& vertices, bool force)
{
    if (!force) {
        bool allEqual = true;
        for (const QVector3D& v : vertices) {
            allEqual = allEqual && v == vertices.front();
        }
        // Fewer than two vertices, or all of them on one spot, enclose nothing. front() is not
        // reached for an empty list, as the loop body then does not run.
        if (vertices.size() < 2 || allEqual) {
            eraseZoneShape(id);
            sceneChanged = true;
            return;
        }
    }
    Tavrix3DShapeZone& shape = zoneShapes[id];
    std::vector<Point> points;
    points.reserve(vertices.size());
    for (const QVector3D& v : vertices) {
        points.emplace_back(v.x(), v.y());
    }
    // Fields of view lie on the ground as a thin slab from height 0 to 0.1.
    auto zone = std::make_shared<Zone3dTavrix>(
        std::make_shared<Polygon>(name.toStdString(), points), 0.0, 0.1, id);
    shape.setZone(zone);
    // Overwrites an earlier zone of the same id, so refreshZonesOnUi rebuilds the latest outline.
    zonesByType[ZoneBackend::FOV][id] = zone;
    createZoneShape(zone, ZoneBackend::FOV, true, false);
    sceneChanged = true;
}

std::shared_ptr<korvanta::filter::detection::Zone3dBase>
TavrixPolygonEditor::zoneByUuid(const QString& uuid) const
{
    boost::uuids::uuid id;
    if (!parseUuid(uuid, id)) {
        return nullptr;
    }
    // Looked up with find so that asking for an unknown uuid does not add an empty shape; the
    // answer is then null.
    const auto found = zoneShapes.find(id);
    return found == zoneShapes.end() ? nullptr : found->second.zone();
}

void TavrixPolygonEditor::selectZoneShapeByUuid(const QString& uuid)
{
    boost::uuids::uuid id;
    if (parseUuid(uuid, id)) {
        // The index operator adds an empty shape for an unknown uuid, so editShape can be set
        // while its zone() is still null.
        setEditShape(&zoneShapes[id]);
    }
}

// Among the visible zones that contain the point the smallest wins, so a zone inside a larger one
// can still be picked: with areas 100 and 4 it is the one of 4. Null when none contains the point.
Tavrix3DShapeZone* TavrixPolygonEditor::nearestZoneAt(double x, double y)
{
    Tavrix3DShapeZone* best = nullptr;
    double bestArea = 0.0;
    for (auto& entry : zoneShapes) {
        Tavrix3DShapeZone& shape = entry.second;
        if (shape.isHidden() || !shape.containsPoint(x, y)) {
            continue;
        }
        // The sign is taken off, or a negative area would beat every positive one.
        const double area = std::abs(shape.zoneArea());
        if (!best || area < bestArea) {
            best = &shape;
            bestArea = area;
        }
    }
    return best;
}

// Does nothing unless something changed or a point was picked. It resets the caller's flag, queues
// the highlight change if zone selection is on, and commits the geometry of the visible shapes.
void TavrixPolygonEditor::selectZoneAt(bool& changed, const QPointF* point)
{
    if (!changed && !point) {
        return;
    }
    changed = false;
    if (point && zoneSelect_) {
        // Applied after this frame's updates; the guard drops a shape that
        // is erased meanwhile.
        QPointer<Tavrix3DShapeZone> picked = nearestZoneAt(point->x(), point->y());
        if (picked) {
            // this is the timer's context object, so the call is dropped if the editor is
            // destroyed first.
            QTimer::singleShot(0, this, [this, picked] {
                if (picked) {
                    setHilitedZone(picked.data());
                }
            });
        } else if (zoneHilited_) {
            QTimer::singleShot(0, this, [this] { setHilitedZone(nullptr); });
        }
    }
    for (auto& entry : zoneShapes) {
        if (entry.second.canCommitGeometry() && !entry.second.isHidden()) {
            entry.second.commitGeometry();
        }
    }
}

// Moves the highlight to shape, or removes it for null. While a counter line is active the
// highlight is frozen, and even clearing it has no effect.
void TavrixPolygonEditor::setHilitedZone(Tavrix3DShapeZone* shape)
{
    if (counterLineActive) {
        return;
    }
    // The old shape is switched off before the new one is switched on, so highlighting the same
    // shape twice leaves it lit.
    if (zoneHilited_) {
        zoneHilited_->setHighlighted(false);
        zoneHilited_.clear();
    }
    if (shape) {
        zoneHilited_ = shape;
        shape->setHighlighted(true);
    }
    sceneChanged = true;
    Q_EMIT zoneHilitedChanged(zoneHilited_.data());
}

// function must not erase shapes, as that would invalidate the iterator of this loop.
void TavrixPolygonEditor::forEachZoneShape(const std::function<void(Tavrix3DShapeZone&)>& function)
{
    for (auto& entry : zoneShapes) {
        function(entry.second);
    }
}

// Refreshes the list of the kind currently set in the backend, so that kind must be right before
// the call. A field of view emits nothing.
void TavrixPolygonEditor::notifyZoneListChanged()
{
    auto* backend = ZoneBackend::instance();
    switch (backend->zoneType()) {
    case ZoneBackend::EVENT: Q_EMIT backend->eventZoneListChanged(); break;
    case ZoneBackend::EXCLUSION: Q_EMIT backend->exclusionZoneListChanged(); break;
    case ZoneBackend::INCLUSION: Q_EMIT backend->inclusionZoneListChanged(); break;
    default: break;
    }
}

void TavrixPolygonEditor::hiliteTavrixZoneByName(const QString& name, bool hilite)
{
    const std::string wanted = name.toStdString();
    for (auto& entry : zoneShapes) {
        Tavrix3DShapeZone& shape = entry.second;
        if (!shape.isHidden() && shape.zone() && shape.zone()->getName() == wanted) {
            // With hilite false this clears whatever is highlighted, not just the named zone, but
            // only if a visible zone of that name exists.
            setHilitedZone(hilite ? &shape : nullptr);
            return;
        }
    }
}

void TavrixPolygonEditor::unHiliteSelectedZone() { setHilitedZone(nullptr); }

// Text that is not a uuid and an unknown uuid both count as hidden.
bool TavrixPolygonEditor::isZoneHidden(const QString& uuid) const
{
    boost::uuids::uuid id;
    if (!parseUuid(uuid, id)) {
        return true;
    }
    const auto found = zoneShapes.find(id);
    return found == zoneShapes.end() || found->second.isHidden();
}

// Hides or shows a single zone and keeps the switch of its kind in agreement: hiding the last
// visible zone turns the switch off, and showing one turns it on.
void TavrixPolygonEditor::setZoneHidden(const QString& uuid, bool on)
{
    boost::uuids::uuid id;
    if (!parseUuid(uuid, id)) {
        return;
    }
    Tavrix3DShapeZone& shape = zoneShapes[id];
    shape.setHidden(on);
    const int type = shape.zoneType();
    sceneChanged = true;
    if (on) {
        // This shape already counts as hidden here, because setHidden ran before the loop.
        bool anyShown = false;
        for (const auto& entry : zoneShapes) {
            anyShown = anyShown || (entry.second.zoneType() == type && !entry.second.isHidden());
        }
        if (!anyShown) {
            // Written to the field directly: setZoneVisibility would apply the switch to all zones
            // of the kind and so override their own hidden state. With bits 7 and type 1 the
            // result is 7 & ~2 = 5.
            zoneVisibility_ = ZoneVisibility(bitOf(zoneVisibility_) & ~(1 << type));
            Q_EMIT zoneVisibilityChanged(zoneVisibility_);
        }
    } else {
        zoneVisibility_ = ZoneVisibility(bitOf(zoneVisibility_) | (1 << type));
        Q_EMIT zoneVisibilityChanged(zoneVisibility_);
    }
    shape.setEnabled(!on);
    if (shape.zone()) {
        auto zone = std::dynamic_pointer_cast<Zone3dTavrix>(shape.zone());
        // Comes after the bits have changed, since createZoneShape decides from them whether the
        // label is shown.
        createZoneShape(zone, type, true, false);
    }
}

// Rebuilds the shapes of the stored zones. Zones whose shape is hidden or already erased are
// passed over, so this does not bring any back.
void TavrixPolygonEditor::refreshZonesOnUi()
{
    for (int type = 0; type < 4; ++type) {
        for (const auto& entry : ZonesMap(zonesByType[std::size_t(type)])) {
            const auto found = zoneShapes.find(entry.first);
            if (found != zoneShapes.end() && !found->second.isHidden()) {
                createZoneShape(entry.second, type, true, false);
            }
        }
    }
}

// Shows a single zone pushed by the server. Kinds outside the event to inclusion range and
// malformed uuids are ignored. The outline takes only x and y; the heights come from the message's
// own limits.
void TavrixPolygonEditor::showDeliveredZone(int type,
                                            const korvanta::tavrix::protobuf::QZone3D& message)
{
    if (type < ZoneBackend::EVENT || type > ZoneBackend::INCLUSION) {
        return;
    }
    boost::uuids::uuid id;
    if (!parseUuid(QString::fromStdString(message.uuid()), id)) {
        return;
    }
    std::vector<Point> vertices;
    // Without a polygon the outline stays empty, and the zone is still registered under its uuid.
    if (message.has_polygon_3d()) {
        for (const auto& v : message.polygon_3d().vertices().vertices()) {
            vertices.emplace_back(double(v.x()), double(v.y()));
        }
    }
    const std::string name = message.has_zone() ? message.zone().name() : std::string();
    auto zone = std::make_shared<Zone3dTavrix>(std::make_shared<Polygon>(name, vertices),
                                               message.z_min(), message.z_max(), id);
    zone->setEnabled(message.enabled());
    // Before createZoneShape, while the shape still holds the name it showed until now.
    takeServerZone(*zone);
    auto* backend = ZoneBackend::instance();
    // For exclusion zones the sensors are taken from the backend's current selection, not from the
    // message.
    if (type == ZoneBackend::EXCLUSION) {
        std::vector<std::string> sensors;
        for (const QString& sensor : backend->associatedSensors()) {
            sensors.push_back(sensor.toStdString());
        }
        zone->setSpecificSensors(sensors);
    }
    createZoneShape(zone, type, true, false);
    // Set before notifyZoneListChanged, which picks the list to refresh by this type.
    backend->setZoneType(ZoneBackend::Type(type));
    notifyZoneListChanged();
}
