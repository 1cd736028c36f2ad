#pragma once

#include "scene/TavrixRootEntity.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <functional>
#include <mutex>
#include <utility>

// A real scene root that also records each call the server context makes on
// it (name, argument, thread) before doing its own work, so that tests can
// check the hand-overs. The record has its own lock: the render thread calls
// setTrackables and clearTrackables.
class RecordingRootEntity : public TavrixRootEntity
{
public:
    struct Call
    {
        QString name;
        QVariant argument;
        QThread* thread = nullptr;
    };

    using TavrixRootEntity::TavrixRootEntity;

    void setTrackables(Trackables& set) override
    {
        record("setTrackables");
        TavrixRootEntity::setTrackables(set);
    }
    void clearTrackables() override
    {
        record("clearTrackables");
        if (const auto once = std::exchange(duringNextClear, nullptr))
            once();
        TavrixRootEntity::clearTrackables();
    }
    void updateTrackableShapes() override
    {
        record("updateTrackableShapes");
        TavrixRootEntity::updateTrackableShapes();
    }
    void refreshTrackableIds(bool skipPrune) override
    {
        record("refreshTrackableIds", skipPrune);
        TavrixRootEntity::refreshTrackableIds(skipPrune);
    }
    void reloadCameras() override
    {
        record("reloadCameras");
        TavrixRootEntity::reloadCameras();
    }
    std::shared_ptr<korvanta::filter::detection::Zone> getFov2DZone(const QString& ip) override
    {
        record("getFov2DZone", ip);
        return TavrixRootEntity::getFov2DZone(ip);
    }
    void deleteCameraFOVPolygon(const QString& ip) override
    {
        record("deleteCameraFOVPolygon", ip);
        TavrixRootEntity::deleteCameraFOVPolygon(ip);
    }
    void acceptSensorOrigins(korvanta::tavrix::SensorInfoVector sensorsInfo, QString error) override
    {
        record("acceptSensorOrigins", int(sensorsInfo.size()));
        TavrixRootEntity::acceptSensorOrigins(std::move(sensorsInfo), std::move(error));
    }
    void acceptCamerasData(QVariantList cameras) override
    {
        record("acceptCamerasData", cameras);
        TavrixRootEntity::acceptCamerasData(std::move(cameras));
    }

    // Run once, inside the next clearTrackables on the caller's thread: what
    // happens while a take is made.
    std::function<void()> duringNextClear;

    // The recorded calls, oldest first; the record is emptied.
    QList<Call> takeCalls()
    {
        std::lock_guard<std::mutex> lock(callsLock_);
        QList<Call> calls;
        calls.swap(calls_);
        return calls;
    }

    int callCount()
    {
        std::lock_guard<std::mutex> lock(callsLock_);
        return calls_.size();
    }

    QStringList takeCallNames()
    {
        QStringList names;
        for (const Call& call : takeCalls())
            names << call.name;
        return names;
    }

private:
    void record(const QString& name, const QVariant& argument = QVariant())
    {
        std::lock_guard<std::mutex> lock(callsLock_);
        calls_.append(Call{name, argument, QThread::currentThread()});
    }

    std::mutex callsLock_;
    QList<Call> calls_;
};
