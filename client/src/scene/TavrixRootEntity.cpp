#include "scene/TavrixRootEntity.h"

#include "server_context/PointcloudContext.h"

#include <QThread>

TavrixRootEntity::TavrixRootEntity(Qt3DCore::QNode* parent) : RootEntity(parent) {}

TavrixRootEntity::~TavrixRootEntity() = default;

void TavrixRootEntity::record(const QString& name, const QVariant& argument)
{
    std::lock_guard<std::mutex> lock(callsLock_);
    calls_.append(Call{name, argument, QThread::currentThread()});
}

QList<TavrixRootEntity::Call> TavrixRootEntity::takeCalls()
{
    std::lock_guard<std::mutex> lock(callsLock_);
    QList<Call> calls;
    calls.swap(calls_);
    return calls;
}

QStringList TavrixRootEntity::takeCallNames()
{
    QStringList names;
    for (const Call& call : takeCalls())
        names << call.name;
    return names;
}

void TavrixRootEntity::clearTrackables() { record("clearTrackables"); }

void TavrixRootEntity::setTrackables(Trackables&&) { record("setTrackables"); }

void TavrixRootEntity::updateTrackableShapes() { record("updateTrackableShapes"); }

void TavrixRootEntity::refreshTrackableIds(bool skipPrune)
{
    record("refreshTrackableIds", skipPrune);
}

void TavrixRootEntity::reloadCameras() { record("reloadCameras"); }

std::shared_ptr<korvanta::filter::detection::Zone> TavrixRootEntity::getFov2DZone(const QString& ip)
{
    record("getFov2DZone", ip);
    return fovZones_.value(ip);
}

void TavrixRootEntity::deleteCameraFOVPolygon(const QString& ip)
{
    record("deleteCameraFOVPolygon", ip);
}

void TavrixRootEntity::setFov2DZone(const QString& ip,
                                    std::shared_ptr<korvanta::filter::detection::Zone> zone)
{
    if (zone)
        fovZones_.insert(ip, std::move(zone));
    else
        fovZones_.remove(ip);
}

void TavrixRootEntity::applyEventZones(const korvanta::tavrix::ZonesMap& zones, bool)
{
    record("applyEventZones", int(zones.size()));
}

void TavrixRootEntity::applyExclusionZones(const korvanta::tavrix::ZonesMap& zones, bool)
{
    record("applyExclusionZones", int(zones.size()));
}

void TavrixRootEntity::applyInclusionZones(const korvanta::tavrix::ZonesMap& zones, bool)
{
    record("applyInclusionZones", int(zones.size()));
}

void TavrixRootEntity::acceptCamerasData(QVariantList cameras)
{
    record("acceptCamerasData", cameras);
}

void TavrixRootEntity::acceptSensorOrigins(korvanta::tavrix::SensorInfoVector sensorsInfo, QString)
{
    record("acceptSensorOrigins", int(sensorsInfo.size()));
}
