// The PTZ camera fields of view of TavrixRootEntity: camera lists shown as
// editor zones, their removal, and a camera's footprint for saving it.
#include "scene/TavrixRootEntity.h"

#include "ptz/DeviceInfo.h"

#include <zone_detector/Zone.h>
#include <zone_detector/Zone3dBase.h>

#include <boost/uuid/random_generator.hpp>

#include <QVector3D>
#include <QtDebug>

#include <vector>

namespace {

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
const char* const ACCEPT = "TavrixRootEntity::acceptCamerasData";

} // namespace

// Every map with a non-empty "ip" is collected for DeviceInfo, and showCameraFov then draws what
// it can. An element that isn't a map, or has no "PTZCamera" map or ip, is skipped without
// stopping the rest.
void TavrixRootEntity::acceptCamerasData(QVariantList cameras)
{
    // Emptied before the loop, so that afterwards it names just the cameras whose shape in this
    // list passed the checks. cameraFovZoneIds is kept, which is what lets an ip find its earlier
    // zone id again.
    lastCameraFovIds.clear();
    QVariantMap entries;
    for (const QVariant& element : cameras) {
        const QVariantMap entry = element.toMap();
        if (entry.isEmpty()) {
            continue;
        }
        const QVariantMap camera = entry.value(QStringLiteral("PTZCamera")).toMap();
        if (camera.isEmpty()) {
            continue;
        }
        const QString ip = camera.value(QStringLiteral("ip")).toString();
        if (ip.isEmpty()) {
            continue;
        }
        // Keyed by ip: when a list names the same ip twice, the later camera replaces the earlier
        // one.
        entries.insert(ip, camera);
        // The same camera is the same editor zone in every list.
        boost::uuids::uuid& id = cameraFovZoneIds[ip];
        // operator[] has just inserted a nil id for an ip not met before, so nil means "none given
        // yet". The id is a reference into the map: nothing reached from showCameraFov may remove
        // this ip while it is in use.
        if (id.is_nil()) {
            id = boost::uuids::random_generator()();
        }
        showCameraFov(ip, id, camera);
    }
    // The sensor list gives a camera's button its credentials from this list:
    // when the sensor list came first, its buttons are told again, or the
    // first video window would open without them and be refused.
    const QVariantList sensorsBefore = sensorIdData();
    // Cameras without a readable pose or field of view are still cameras.
    camera_data_model::DeviceInfo::instance()->setCamerasData(entries);
    if (sensorIdData() != sensorsBefore) {
        Q_EMIT sensorIdDataChanged();
    }
}

// Checks the whole shape before touching the editor: a return on bad input leaves the zone drawn
// from an earlier list as it was. A polygon takes precedence, and the sector is read only when
// there is none.
void TavrixRootEntity::showCameraFov(const QString& ip, const boost::uuids::uuid& id,
                                     const QVariantMap& camera)
{
    const QVariantMap pose = camera.value(QStringLiteral("pose")).toMap();
    if (pose.isEmpty()) {
        qWarning() << ACCEPT << "No pose provided";
        return;
    }
    // All three coordinates are required even though the sector uses only x and y and the polygon
    // uses none of them.
    const QVariantList position = pose.value(QStringLiteral("position")).toList();
    if (position.size() != 3) {
        qWarning() << ACCEPT << "No correct XYZ pose provided" << position;
        return;
    }
    const QString name = camera.value(QStringLiteral("name")).toString();
    const QVariantMap fov = camera.value(QStringLiteral("FieldOfView")).toMap();
    if (fov.isEmpty()) {
        return;
    }
    const QVariantList polygon = fov.value(QStringLiteral("Polygon")).toList();
    if (polygon.isEmpty()) {
        const QVariantList sector = fov.value(QStringLiteral("Sector")).toList();
        if (sector.isEmpty()) {
            return;
        }
        if (sector.size() != 3) {
            qWarning() << ACCEPT << "The sector should be defined by position + 3 floats but"
                       << sector;
            return;
        }
        const float x = position.at(0).toFloat();
        const float y = position.at(1).toFloat();
        const float start = sector.at(0).toFloat();
        const float end = sector.at(1).toFloat();
        const float radius = sector.at(2).toFloat();
        lastCameraFovIds[ip] = id;
        // The list gives start and end angles in radians, while the editor call gets a start and a
        // span in degrees. Start 0.5 and end 2.0 become about 28.65 and 1.5 * 57.2958, about
        // 85.94.
        editTavrixCameraFovSector(ip, name, x, y, radius, start * DEGREES_PER_RADIAN,
                                  (end - start) * DEGREES_PER_RADIAN, false);
        return;
    }
    if (polygon.size() < 3) {
        qWarning() << ACCEPT << "The polygon should be defined by > 2 vertexes but" << polygon;
        return;
    }
    std::vector<QVector3D> points;
    points.reserve(std::size_t(polygon.size()));
    for (const QVariant& vertex : polygon) {
        const QVariantList xy = vertex.toList();
        if (xy.size() != 2) {
            qWarning() << ACCEPT << "The 'flat' vertex should have 2 points but" << xy;
            return;
        }
        // Vertices are taken as given, without adding the camera's position, and are laid flat at
        // z = 0.
        points.emplace_back(xy.at(0).toFloat(), xy.at(1).toFloat(), 0.0f);
    }
    lastCameraFovIds[ip] = id;
    setCameraFovZone(id, name, points, false);
}

// Works in two stages. The first call for a shown camera empties its zone but keeps the id in
// cameraFovZoneIds, so the next list draws it under the same id. A second call without a new list
// between takes the other branch and drops that id too; a later list then generates a fresh one.
void TavrixRootEntity::deleteCameraFOVPolygon(const QString& ipString)
{
    if (lastCameraFovIds.contains(ipString)) {
        setCameraFovZone(lastCameraFovIds.value(ipString), QString(), {}, false);
        lastCameraFovIds.remove(ipString);
    } else if (cameraFovZoneIds.contains(ipString)) {
        setCameraFovZone(cameraFovZoneIds.value(ipString), QString(), {}, false);
        cameraFovZoneIds.remove(ipString);
    }
}

// Goes from ip to zone id to drawn shape to its 2D footprint. A gap at any step ends in the
// warning and a null result, which callers must expect.
std::shared_ptr<korvanta::filter::detection::Zone> TavrixRootEntity::getFov2DZone(const QString& ip)
{
    const auto id = cameraFovZoneIds.constFind(ip);
    if (id != cameraFovZoneIds.constEnd()) {
        const auto shape = zoneShapes.find(id.value());
        if (shape != zoneShapes.end() && shape->second.zone()) {
            const auto footprint = shape->second.zone()->getZone2d();
            // A copy: saving the camera must not reach into the drawn zone.
            if (footprint) {
                return footprint->makeCopy();
            }
        }
    }
    qWarning().noquote() << "TavrixRootEntity::getFov2DZone"
                         << "Zone Editor: no FOV being edited for " + ip;
    return nullptr;
}
