#pragma once

#include "scene/Tavrix3DShapeSensorOrigin.h"
#include "scene/Tavrix3DShapeTrackable.h"
#include "scene/TavrixPolygonEditor.h"
#include "scene/TavrixWorldAxis.h"

#include "stream/Trackables.h"
#include "tavrix_client/TavrixClientTypes.h"

#include <QMap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QVector3D>

#include <map>
#include <memory>
#include <mutex>
#include <set>

class Tavrix3DMaterials;

namespace korvanta::filter::detection {
class Zone;
}

namespace Qt3DRender {
class QViewport;
}

// The root of the 3-D scene (QML "RootEntity", under the view's Scene3D):
// everything native code adds to the scene hangs below it. It registers
// itself with the models that place entities in the scene, creates the
// material table and finds the camera, layers and viewport that QML declares.
//
// Tracked objects: the render thread stores each decoded set (setTrackables);
// the GUI pass (updateTrackableShapes, refreshTrackableIds) turns it into one
// labelled box per object, answers clicks (tryHit3DShape) and prunes idle
// boxes.
//
// Sensors: the server's sensor list (acceptSensorOrigins) gives one origin
// marker per sensor host, the credential list of the lidars and the QML list
// `sensorIdData`; the sensors' health states collect in `sensorStateData`.
//
// PTZ camera fields of view: each camera list of the server context becomes
// one editor zone per camera (acceptCamerasData), under a zone id that stays
// the camera's for the root's life; the list then goes on to the camera data
// model.
//
// The world axis is built the first time worldAxis3dShow is set, and then
// only shown or hidden.
//
// The members the server context calls are virtual so that a test can
// observe the hand-overs (which member, on which thread) on a real root.
//
// Threads: GUI thread, except setTrackables and clearTrackables, which the
// render thread calls; `trackablesMutex` guards the stored set only. The GUI
// pass moves the set out under the lock and builds the boxes after releasing
// it, so the render thread never waits for box building.
class TavrixRootEntity : public TavrixPolygonEditor
{
    Q_OBJECT
    Q_PROPERTY(PointcloudContext* context READ serverContext WRITE setServerContext)
    Q_PROPERTY(bool trackIdShow READ trackIdShow WRITE setTrackIdShow NOTIFY trackIdShowChanged)
    Q_PROPERTY(Tavrix3DMaterials* qt3DMaterials READ qt3DMaterials CONSTANT)
    Q_PROPERTY(bool updateTrackableIds READ updateTrackableIds WRITE setUpdateTrackableIds NOTIFY
                   updateTrackableIdsChanged)
    Q_PROPERTY(QStringList trackableIds READ trackableIds NOTIFY trackableIdsChanged)
    Q_PROPERTY(QVector3D lastHitTrackableCenter READ lastHitTrackableCenter)
    Q_PROPERTY(bool worldAxis3dShow READ worldAxis3dShow WRITE setWorldAxis3dShow NOTIFY
                   worldAxis3dShowChanged)

public:
    explicit TavrixRootEntity(Qt3DCore::QNode* parent = nullptr);
    ~TavrixRootEntity() override;

    // Fills, in this order, each of viewport, camera and the layers
    // "textLayer", "lineLayer", "transparentLayer", "opaqueLayer" that is
    // still null, from the root's descendants.
    void findSceneObjects() override;

    // The viewport's size in pixels; a null rectangle, with a warning, while
    // the viewport or the server context is missing.
    QRect viewportPixelRect() const;

    Tavrix3DMaterials* qt3DMaterials() const;

    bool trackIdShow() const { return trackIdShow_; }
    void setTrackIdShow(bool show);

    // --- tracked objects ---

    // Render thread: stores the set (replacing an unconsumed one).
    virtual void setTrackables(Trackables& set);
    virtual void clearTrackables();
    // GUI thread: builds or updates the boxes from the stored set, each with
    // its geometry and label, and runs the hit test of a pending click.
    virtual void updateTrackableShapes();
    // GUI thread: prunes idle boxes (unless skipPrune), keeps trackableIds,
    // then lets the zone editor pick at the click.
    virtual void refreshTrackableIds(bool skipPrune);
    // Boxes of tracked objects are shown (some may wait to expire).
    bool hasTrackableShapes() const { return !trackableShapes_.empty(); }

    // --- sensors ---

    Q_PROPERTY(bool sensorOirgin3dShow READ sensorOirgin3dShow WRITE setSensorOirgin3dShow NOTIFY
                   sensorOirgin3dShowChanged)
    Q_PROPERTY(QVariantList sensorIdData READ sensorIdData NOTIFY sensorIdDataChanged)
    Q_PROPERTY(QVariantMap sensorStateData READ sensorStateData NOTIFY sensorStateDataChanged)

    // Forgets the sensors (list, markers, credential list) and asks the
    // command client for the sensor list again; the answer comes back through
    // acceptSensorOrigins.
    virtual void reloadCameras();

    // Empties what a server put in the scene (zones of every kind, camera
    // fields of view, sensors with their markers and states, tracked
    // objects), so that another server starts from an empty scene.
    void clearServerScene();
    // Forgets the sensors' health states: without a command connection the
    // sensor buttons must not claim a health the server no longer reports.
    void forgetSensorStates();

    bool sensorOirgin3dShow() const { return sensorOirgin3dShow_; }
    // Hiding the markers also asks the server for the sensor states, which
    // the sensor buttons drawn instead of the markers show.
    void setSensorOirgin3dShow(bool show);
    // One map per sensor, in the server's order: "ip", "name", "sensor_type",
    // "worldPos" (QPointF), "authFailed" and, for a PTZ camera with a camera
    // configuration, its "user_name" and "password".
    QVariantList sensorIdData() const;
    // Sensor ip to that sensor's state map, each holding "error_code" and
    // "error_description".
    QVariantMap sensorStateData() const { return sensorStateData_; }
    const korvanta::tavrix::SensorInfoVector& sensors() const { return sensors_; }

    // Builds every sensor's marker, PTZ cameras included (the boxes of
    // followed objects draw their camera line from it), and hides them all.
    Q_INVOKABLE void objectTrackLineToPTZCamera();
    // Subscribes to the command client's sensor states (once) and asks for
    // the states of all sensors.
    Q_INVOKABLE void requestSensorStateData();
    Q_INVOKABLE bool isSensorHealthAvailable(const QString& ip) const;

    // The health names of a lidar's error bits, "None" when no named bit is
    // set.
    static QStringList sensorHealthNames(unsigned int errorCode);

public Q_SLOTS:
    // The sensor list of the server; error is ignored, so a failed request
    // (an empty list) removes every marker.
    virtual void acceptSensorOrigins(korvanta::tavrix::SensorInfoVector sensorsInfo, QString error);
    // All sensor states by ip: replaces sensorStateData.
    void onSensorStateReceived(QVariantMap states);
    // One sensor's state: replaces that sensor's entry; a state without an
    // "ip" is dropped.
    void onSensorStateReceivedSingle(QVariantMap state);

Q_SIGNALS:
    void sensorOirgin3dShowChanged(bool show);
    void sensorIdDataChanged();
    void sensorStateDataChanged();
    void sensorStateDataChangedSingle(QVariantMap stateDataSingle);
    void onVifCameraStateChanged(QVariantMap cameraState);

private:
    // Moves or builds one marker per sensor host and removes the markers of
    // hosts no longer listed; every marker is left visible.
    void updateSensorOrigins();
    void setSensorOriginsVisible(bool show);
    void updateSensorCredentialList();
    // Completes a state map with "error_code" and "error_description"; a
    // camera state also reaches the camera data and onVifCameraStateChanged.
    void normalizeSensorState(QVariantMap& state);
    // Drops the stored set and every box (GUI thread).
    void forgetTrackables();

    bool sensorOirgin3dShow_ = true;
    korvanta::tavrix::SensorInfoVector sensors_;
    QVariantMap sensorStateData_;

public:
    Q_INVOKABLE void tryHit3DShape(float x, float y);
    Q_INVOKABLE void unHiLiteTrackable(int id);

    bool updateTrackableIds() const { return updateTrackableIds_; }
    void setUpdateTrackableIds(bool on);
    QStringList trackableIds() const;
    QVector3D lastHitTrackableCenter() const { return lastHitTrackableCenter_; }
    const Tavrix3DShapeTrackable::Boxes& trackableShapes() const { return trackableShapes_; }
    const QPointF* pendingHitPoint() const { return pendingHitPoint_.get(); }

    Qt3DRender::QViewport* viewport = nullptr;
    // One origin marker per sensor host; filled when sensors are delivered.
    std::map<std::string, Tavrix3DShapeSensorOrigin> sensorOrigins;

    // --- PTZ camera fields of view ---

    // A copy of the ground footprint of the camera's field-of-view zone, for
    // saving the camera; null, with a warning, when the camera has no zone.
    virtual std::shared_ptr<korvanta::filter::detection::Zone> getFov2DZone(const QString& ip);
    // Removes the camera's field-of-view zone. A camera of the last list
    // keeps its zone id for a later list; any other camera forgets it.
    Q_INVOKABLE virtual void deleteCameraFOVPolygon(const QString& ipString);

    // --- world axis ---

    bool worldAxis3dShow() const { return worldAxis3dShow_; }
    // Builds the globe on the first true; emits only on a change.
    void setWorldAxis3dShow(bool show);
    // Not built until first shown.
    TavrixWorldAxis worldAxis;

public Q_SLOTS:
    // The camera list of the server context (camera entries as the server
    // sends them): shows each camera's field of view, polygon or sector, as
    // an editor zone and hands the cameras, by ip, to the camera data model.
    // Bad entries are skipped with a warning; a camera whose field of view
    // cannot be read keeps its previous zone.
    virtual void acceptCamerasData(QVariantList cameras);

Q_SIGNALS:
    void trackIdShowChanged(bool show);
    void trackableHit(int trackId, QVector3D trackableCenter);
    void updateTrackableIdsChanged(bool newIds);
    void trackableIdsChanged();
    void worldAxis3dShowChanged(bool show);

protected:
    // The field-of-view zone id of each camera of the last camera list.
    QMap<QString, boost::uuids::uuid> lastCameraFovIds;

private:
    void showCameraFov(const QString& ip, const boost::uuids::uuid& id, const QVariantMap& camera);

    bool worldAxis3dShow_ = false;
    bool trackIdShow_ = false;
    Tavrix3DShapeTrackable::Boxes trackableShapes_;
    Trackables trackables_;
    bool updateTrackableIds_ = false;
    std::set<korvanta::tavrix::TrackableID> trackableIdSet_;
    std::unique_ptr<QPointF> pendingHitPoint_;
    std::mutex trackablesMutex;
    QVector3D lastHitTrackableCenter_;
    // The command client whose sensor states this root takes.
    QPointer<QObject> sensorStateClient_;
};
