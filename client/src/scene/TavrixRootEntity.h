#pragma once

#include "scene/RootEntity.h"
#include "stream/Trackables.h"
#include "tavrix_client/TavrixClientTypes.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <QMap>

#include <memory>
#include <mutex>

class PointcloudContext;
namespace korvanta::filter::detection {
class Zone;
}
class QThread;

// Placeholder of the scene root: registered as the QML type "RootEntity",
// adds nothing to a scene. It stores only the properties the 3-D view and
// the main form bind today, and takes the server context's calls without
// drawing anything: each call is recorded (name, argument, thread) so that
// the server context's hand-overs can be checked. The 3-D scene subsystem
// replaces this class in place.
//
// Threads: clearTrackables and setTrackables run on the render thread, the
// others on the GUI thread; the record has its own lock.
class TavrixRootEntity : public RootEntity
{
    Q_OBJECT
    Q_PROPERTY(PointcloudContext* context MEMBER context_ NOTIFY contextChanged)
    Q_PROPERTY(bool existingZoneOpen MEMBER existingZoneOpen_ NOTIFY existingZoneOpenChanged)
    Q_PROPERTY(bool zoneOpenMode MEMBER zoneOpenMode_ NOTIFY zoneOpenModeChanged)
    Q_PROPERTY(bool zoneSelect MEMBER zoneSelect_ NOTIFY zoneSelectChanged)
    Q_PROPERTY(bool zoneRejected MEMBER zoneRejected_ NOTIFY zoneRejectedChanged)

public:
    struct Call
    {
        QString name;
        QVariant argument;
        QThread* thread = nullptr;
    };

    explicit TavrixRootEntity(Qt3DCore::QNode* parent = nullptr);
    ~TavrixRootEntity() override;

    void clearTrackables();
    void setTrackables(Trackables&& trackables);
    void updateTrackableShapes();
    void refreshTrackableIds(bool skipPrune);
    void reloadCameras();
    // The field of view being edited for the camera at ip, or null.
    std::shared_ptr<korvanta::filter::detection::Zone> getFov2DZone(const QString& ip);
    void deleteCameraFOVPolygon(const QString& ip);
    // Placeholder only: what getFov2DZone answers for ip (null removes it).
    void setFov2DZone(const QString& ip, std::shared_ptr<korvanta::filter::detection::Zone> zone);
    void applyEventZones(const korvanta::tavrix::ZonesMap& zones, bool fromServer);
    void applyExclusionZones(const korvanta::tavrix::ZonesMap& zones, bool fromServer);
    void applyInclusionZones(const korvanta::tavrix::ZonesMap& zones, bool fromServer);

    // The recorded calls, oldest first; the record is emptied.
    QList<Call> takeCalls();
    QStringList takeCallNames();

public Q_SLOTS:
    void acceptCamerasData(QVariantList cameras);
    void acceptSensorOrigins(korvanta::tavrix::SensorInfoVector sensorsInfo, QString error);

Q_SIGNALS:
    void contextChanged();
    void existingZoneOpenChanged();
    void zoneOpenModeChanged();
    void zoneSelectChanged();
    void zoneRejectedChanged();

private:
    void record(const QString& name, const QVariant& argument = QVariant());

    PointcloudContext* context_ = nullptr;
    bool existingZoneOpen_ = false;
    bool zoneOpenMode_ = false;
    bool zoneSelect_ = false;
    bool zoneRejected_ = false;
    std::mutex callsLock_;
    QList<Call> calls_;
    QMap<QString, std::shared_ptr<korvanta::filter::detection::Zone>> fovZones_;
};
