// The scene root's sensors: origin markers, the sensor list offered to QML,
// the lidars' credential list and the sensors' health states.
#include "scene/TavrixRootEntity.h"

#include "ptz/DeviceInfo.h"
#include "security/SensorCredentialsControl.h"
#include "server_context/TavrixPointcloudContext.h"
#include "tavrix_client/TavrixClient.h"

#include <core/Pose.h>

#include <QPointF>

#include <set>
#include <string>

namespace {

using korvanta::tavrix::TavrixClient;
using SensorRecord = korvanta::tavrix::grpc_client::state::SectionInfo<0>;

// Compared with a record's sensorType in two places: such sensors are left out of the lidar
// credential list, and they alone get a user name and password in sensorIdData.
const QString PTZ_CAMERA = QStringLiteral("PTZCamera");

// Where the sensor stands on the ground plane. A pose that starts at the
// frame "world" is given from the sensor's side and is inverted, as the
// sensor's marker is.
QPointF groundPosition(const SensorRecord& sensor)
{
    if (sensor.transform.fromName != "world") {
        return QPointF(sensor.position.x, sensor.position.y);
    }
    const auto& q = sensor.transform.quaternion;
    // Eigen's quaternion constructor takes w first. Height and the full rotation are needed
    // although only x and y are returned, because inverting a tilted pose mixes z into them.
    // Without rotation, (2, 3, 0) gives (-2, -3).
    const korvanta::Pose pose(
        Eigen::Vector3f(sensor.position.x, sensor.position.y, sensor.position.z),
        Eigen::Quaternionf(q.w, q.x, q.y, q.z), 0);
    const Eigen::Vector3f p = pose.toInversePose().position();
    return QPointF(p.x(), p.y());
}

} // namespace

void TavrixRootEntity::acceptSensorOrigins(korvanta::tavrix::SensorInfoVector sensorsInfo, QString)
{
    // Stored first, since the credential list, sensorIdData and the markers are all worked out
    // from sensors_.
    sensors_ = std::move(sensorsInfo);
    updateSensorCredentialList();
    Q_EMIT sensorIdDataChanged();
    updateSensorOrigins();
    // updateSensorOrigins leaves the markers visible, so the chosen setting has to be applied
    // after it.
    setSensorOriginsVisible(sensorOirgin3dShow_);
}

// Empties the sensor list and what is derived from it before asking the server again, so old
// entries don't linger until the answer. Without a command client nothing is asked, and the list
// stays empty until acceptSensorOrigins is next called.
void TavrixRootEntity::reloadCameras()
{
    sensors_.clear();
    korvanta::qml::SensorCredentialsControl::instance()->updateSensorNames({});
    // With sensors_ empty, no host is listed and this removes every marker.
    updateSensorOrigins();
    Q_EMIT sensorIdDataChanged();
    if (TavrixClient* client = TavrixPointcloudContext::commandClientOf(context)) {
        Q_EMIT client->requestSensorOrigins();
    }
}

// Signals only when there was something to forget, so repeated calls cause no needless updates in
// QML.
void TavrixRootEntity::forgetSensorStates()
{
    if (sensorStateData_.isEmpty()) {
        return;
    }
    sensorStateData_.clear();
    Q_EMIT sensorStateDataChanged();
}

// Does the same emptying as reloadCameras and also drops zones, health states and trackables, but
// requests nothing. sensors_ must be cleared before updateSensorOrigins and the signal, as both
// lead to reading it.
void TavrixRootEntity::clearServerScene()
{
    forgetServerZones();
    lastCameraFovIds.clear();
    sensors_.clear();
    korvanta::qml::SensorCredentialsControl::instance()->updateSensorNames({});
    updateSensorOrigins();
    Q_EMIT sensorIdDataChanged();
    forgetSensorStates();
    forgetTrackables();
}

// Brings the markers in line with sensors_, one for each host. It turns them visible as a side
// effect, so a caller that wants them hidden must hide them afterwards.
void TavrixRootEntity::updateSensorOrigins()
{
    setSensorOriginsVisible(true);
    // Holds each host once. With sensors at A, A and B and markers for A, B and C, both counts are
    // three, yet C has to go.
    std::set<std::string> hosts;
    for (const SensorRecord& sensor : sensors_) {
        hosts.insert(sensor.host);
        // operator[] makes an empty marker for a new host, which the else branch then builds.
        // Sensors sharing a host share this marker, and the last one listed sets its pose.
        Tavrix3DShapeSensorOrigin& marker = sensorOrigins[sensor.host];
        if (marker.hasEntity()) {
            marker.setPose(sensor);
        } else {
            marker.build(this, sensor);
        }
    }
    // Every marker of a host no longer listed goes, also when sensors that
    // share a host make the counts of markers and sensors agree.
    for (auto it = sensorOrigins.begin(); it != sensorOrigins.end();) {
        // erase returns the iterator after the removed marker; advancing the erased one would be
        // undefined behaviour.
        it = hosts.count(it->first) ? std::next(it) : sensorOrigins.erase(it);
    }
}

void TavrixRootEntity::setSensorOriginsVisible(bool show)
{
    for (auto& entry : sensorOrigins) {
        entry.second.setVisible(show);
    }
}

// The map is keyed by host, so of several lidars on one host the last one's name is kept.
void TavrixRootEntity::updateSensorCredentialList()
{
    QMap<QString, QString> lidars;
    for (const SensorRecord& sensor : sensors_) {
        if (QString::fromStdString(sensor.sensorType) != PTZ_CAMERA) {
            lidars.insert(QString::fromStdString(sensor.host), QString::fromStdString(sensor.name));
        }
    }
    korvanta::qml::SensorCredentialsControl::instance()->updateSensorNames(lidars);
}

void TavrixRootEntity::setSensorOirgin3dShow(bool show)
{
    if (show == sensorOirgin3dShow_) {
        return;
    }
    // This already makes the markers visible, which is why only hiding needs a further call below.
    updateSensorOrigins();
    if (!show) {
        setSensorOriginsVisible(false);
        requestSensorStateData();
    }
    // Set before the signal, so that a handler reading the property finds the new value.
    sensorOirgin3dShow_ = show;
    Q_EMIT sensorOirgin3dShowChanged(show);
}

// Hides the markers without changing sensorOirgin3dShow_, so the next acceptSensorOrigins applies
// the user's setting again.
void TavrixRootEntity::objectTrackLineToPTZCamera()
{
    updateSensorOrigins();
    setSensorOriginsVisible(false);
}

// Built anew on each call from sensors_ and the camera configurations. That lets acceptCamerasData
// compare the result before and after it stores new cameras.
QVariantList TavrixRootEntity::sensorIdData() const
{
    const QVariantMap& cameras = camera_data_model::DeviceInfo::instance()->cameraConfigs();
    QVariantList list;
    list.reserve(int(sensors_.size()));
    for (const SensorRecord& sensor : sensors_) {
        const QString host = QString::fromStdString(sensor.host);
        const QString type = QString::fromStdString(sensor.sensorType);
        QVariantMap entry{{QStringLiteral("ip"), host},
                          {QStringLiteral("name"), QString::fromStdString(sensor.name)},
                          {QStringLiteral("sensor_type"), type},
                          {QStringLiteral("worldPos"), groundPosition(sensor)},
                          {QStringLiteral("authFailed"), false}};
        if (type == PTZ_CAMERA) {
            for (const QVariant& value : cameras) {
                const QVariantMap camera = value.toMap();
                if (camera.value(QStringLiteral("ip")).toString() != host) {
                    continue;
                }
                for (const QString& key :
                     {QStringLiteral("user_name"), QStringLiteral("password")}) {
                    // A key the camera doesn't have stays absent from the entry, rather than
                    // appearing as an empty string.
                    if (camera.contains(key)) {
                        entry.insert(key, camera.value(key).toString());
                    }
                }
                break;
            }
        }
        list.append(entry);
    }
    return list;
}

void TavrixRootEntity::requestSensorStateData()
{
    TavrixClient* client = TavrixPointcloudContext::commandClientOf(context);
    if (!client) {
        return;
    }
    // The client signals from its own threads: the states arrive queued,
    // through its gate, so that a client left behind (another server chosen)
    // shows no health of its sensors here. Once per client.
    if (sensorStateClient_.data() != client && client->gate()) {
        sensorStateClient_ = client;
        // The connections are tied to the gate, which may outlive this entity, so each lambda
        // checks the guarded pointer before using it.
        const QPointer<TavrixRootEntity> self(this);
        connect(client, &TavrixClient::sensorStateReceived, client->gate(),
                [self](QVariantMap states) {
                    if (self)
                        self->onSensorStateReceived(std::move(states));
                });
        connect(client, &TavrixClient::sensorStateReceivedSingle, client->gate(),
                [self](QVariantMap state) {
                    if (self)
                        self->onSensorStateReceivedSingle(std::move(state));
                });
    }
    client->requestSensorState({});
}

// Replaces the whole table: a sensor missing from states has no health entry afterwards.
// onSensorStateReceivedSingle changes just one entry instead.
void TavrixRootEntity::onSensorStateReceived(QVariantMap states)
{
    for (auto it = states.begin(); it != states.end(); ++it) {
        QVariantMap state = it.value().toMap();
        normalizeSensorState(state);
        // toMap returned a copy, so the normalized state has to be written back.
        it.value() = state;
    }
    sensorStateData_ = std::move(states);
    Q_EMIT sensorStateDataChanged();
}

void TavrixRootEntity::onSensorStateReceivedSingle(QVariantMap state)
{
    const QString ip = state.value(QStringLiteral("ip")).toString();
    if (ip.isEmpty()) {
        return;
    }
    normalizeSensorState(state);
    Q_EMIT sensorStateDataChangedSingle(state);
    sensorStateData_.insert(ip, state);
}

// True for a healthy sensor as well: it says that a state has arrived, not that there is an error.
bool TavrixRootEntity::isSensorHealthAvailable(const QString& ip) const
{
    return sensorStateData_.contains(ip);
}

// Gives every state an error_code and an error_description, whichever form it came in. An existing
// error_code wins over the ONVIF fields. The description is a list of names in that first case but
// a single value in the others, so readers must cope with both.
void TavrixRootEntity::normalizeSensorState(QVariantMap& state)
{
    static const QString errorCode = QStringLiteral("error_code");
    static const QString errorDescription = QStringLiteral("error_description");
    static const QString onvifState = QStringLiteral("onvif_state");
    if (state.contains(errorCode)) {
        state.insert(errorDescription, sensorHealthNames(state.value(errorCode).toUInt()));
    } else if (state.contains(onvifState)) {
        state.insert(errorCode, state.value(onvifState));
        state.insert(errorDescription, state.value(QStringLiteral("onvif_msg")));
        const QString modelData = state.value(QStringLiteral("onvif_model_data")).toString();
        // Without model data DeviceInfo is not called, so this state doesn't overwrite what it
        // holds.
        if (!modelData.isEmpty()) {
            camera_data_model::DeviceInfo::instance()->updatePtzState(
                state.value(QStringLiteral("ip")).toString(), modelData);
        }
        Q_EMIT onVifCameraStateChanged(state);
    } else {
        state.insert(errorCode, 0);
        state.insert(errorDescription, tr("None"));
    }
}

// Each bit adds its own name, in ascending order: code 0x05 gives "Version Mismatch" and "Motor
// Initialization Error".
QStringList TavrixRootEntity::sensorHealthNames(unsigned int errorCode)
{
    QStringList names;
    if (errorCode & 0x01) {
        names << tr("Version Mismatch");
    }
    if (errorCode & 0x02) {
        names << tr("Watchdog Violation");
    }
    if (errorCode & 0x04) {
        names << tr("Motor Initialization Error");
    }
    if (errorCode & 0x08) {
        names << tr("Insufficient Motor Velocity");
    }
    // Two bits share one name, so 0x30 lists it once.
    if (errorCode & (0x10 | 0x20)) {
        // Shown as written in every language.
        names << QStringLiteral("High Sensor Temperature");
    }
    if (errorCode & 0x40) {
        names << tr("Field Of View Is Blocked");
    }
    // Keeps the list from being empty, as for code 0.
    if (names.isEmpty()) {
        names << tr("None");
    }
    return names;
}
