// The push topics of TavrixClient, its cache of the server state and the two
// state requests.
#include "tavrix_client/TavrixClient.h"

#include "tavrix_client/GrpcClientUI.h"
#include "tavrix_client/GrpcStatusText.h"

#include "sensor_state_list.pb.h"
#include "zone_requests.pb.h"

#include <cmath>
#include <utility>

namespace korvanta::tavrix {

namespace {

using protobuf::SensorState;

// One decimal, halves away from zero.
double roundToTenth(double value) { return std::round(value * 10.0) / 10.0; }

} // namespace

// Each topic is bound to one handler of this class. The callbacks hold a bare this, so the client
// must outlive the subscriptions.
void TavrixClient::subscribeServerTopics()
{
    transport->subscribeToServerMessage(
        [this](const protobuf::ServerMessage& message) { onServerMessagePush(message); });
    // The capturing flag of the cache was cleared before the attempt that made
    // this connection (see the monitor): the transport asks for the topics
    // again as soon as the connection stands, so the first state may already
    // have arrived.
    transport->subscribeToServerState(
        [this](const protobuf::ServerState& state) { onServerStatePush(state); });
    transport->subscribeToSensorState(
        [this](const protobuf::SensorState& state) { onSensorStatePush(state); });
    transport->subscribeToZoneState(
        [this](const protobuf::ZoneState& state) { onZoneStatePush(state); });
    transport->subscribeToJsonPush([this](const protobuf::JsonPush& push) { onJsonPush(push); });
}

void TavrixClient::onServerMessagePush(const protobuf::ServerMessage& message)
{
    // The broker also tells the process-wide security state: a retired
    // client's server is not the one shown.
    if (retired) {
        return;
    }
    broker->handleServerMessage(message);
    traceDump("\n==============\nReceived ServerMessage message\n", message);
}

// Compares the pushed state with the cache, emits a signal for each watched field that differs,
// then makes the push the new cache. Zone lists that requestZoneList held back are taken out under
// the lock and asked for after it is released.
void TavrixClient::onServerStatePush(const protobuf::ServerState& state)
{
    unsigned zoneLists = 0;
    bool first = false;
    {
        // The change signals below are emitted with this mutex held. It is not recursive, so a
        // slot connected directly must not call anything that locks it again, such as
        // doRequestServerState.
        std::lock_guard<std::mutex> guard(stateMutex);
        // This is a reference and not a copy, so it shows the old state only until the cache is
        // assigned. Every comparison has to stand above that assignment.
        const protobuf::ServerState& cached = cachedServerState;
        announcePorts(state);
        // If the cache says false and the push says true, the signal goes out once; a second push
        // with true finds no difference and stays silent.
        if (state.is_capturing() != cached.is_capturing()) {
            Q_EMIT serverStateRecieved(state.is_capturing(), QString());
        }
        if (state.mode() != cached.mode()) {
            Q_EMIT serverModeChanged(static_cast<ushort>(state.mode()));
        }
        if (state.is_paused() != cached.is_paused()) {
            Q_EMIT playbackPausedOnServer(state.is_paused());
        }
        if (state.brec_name() != cached.brec_name()) {
            Q_EMIT brecFileChanged(QString::fromStdString(state.brec_name()));
        }
        const QString version = QString::fromStdString(state.version());
        // The version is compared with its own member and not with the cached state, so clearing
        // or replacing the cache does not by itself announce the version again.
        if (version != serverVersion) {
            serverVersion = version;
            Q_EMIT serverVersionChanged(version);
        }
        if (state.is_capturing()) {
            // The exchange reads the mask and empties it in one step, so each held list is asked
            // for once. While the server is not capturing, the mask is left for a later push.
            zoneLists = std::exchange(pendingZoneLists, 0u);
        }
        cachedServerState = state;
        // doRequestServerState compares this count before and after its request to learn whether a
        // push came in between. It must change in the same locked section as the cache.
        ++serverStatePushes;
        // The exchange returns the old value: false on the first push, which makes first true, and
        // true from then on. takePortsBeforeFirstPush may have set the flag already, and then the
        // signal is not repeated.
        first = !std::exchange(serverStateKnown, true);
        traceDump("\n==============\nReceived ServerState message\n", state);
    }
    if (first) {
        // Listeners run without the lock and find the cache already filled.
        Q_EMIT firstServerStateReceived();
    }
    // Queued to the command thread, outside the lock the requests take.
    if (zoneLists & (1u << protobuf::EVENT)) {
        // Each bit stands for one zone class, at the position of its number: a class numbered 2 is
        // held as 1u << 2, which is 4. requestZoneList sets the bits the same way.
        Q_EMIT requestEventZones();
    }
    if (zoneLists & (1u << protobuf::EXCLUSION)) {
        Q_EMIT requestExclusionZones();
    }
    if (zoneLists & (1u << protobuf::INCLUSION)) {
        Q_EMIT requestInclusionZones();
    }
}

// Builds the map that both the single push and the list reply hand out. The general fields are
// present for every sensor, while the type-specific ones depend on which message is set and mostly
// on the connection, so a reader must test for a key before using it.
QVariantMap TavrixClient::sensorStateToVariantMap(const SensorState& state)
{
    const bool isConnected = state.connection() == SensorState::CONNECTED;
    QVariantMap map;
    // A bool here, kept as such in the list reply; onSensorStatePush replaces it with the full
    // connection number.
    map.insert("connected", isConnected);
    map.insert("sensor_type", static_cast<int>(state.sensor_type()));
    map.insert("name", QString::fromStdString(state.sensor_name()));
    map.insert("ip", QString::fromStdString(state.sensor_ip()));
    map.insert("model", QString::fromStdString(state.sensor_model()));
    map.insert("masking_status", static_cast<int>(state.masking_status()));
    map.insert("weather_status", static_cast<int>(state.weather_status()));

    switch (state.SensorSpecific_case()) {
    case SensorState::kOnvifPtz:
        // These values are filled in whether or not the sensor is connected, so a failed
        // connection can still show its state and message.
        map.insert("onvif_state", state.onvif_ptz().state());
        map.insert("onvif_msg", QString::fromStdString(state.onvif_ptz().message()));
        map.insert("onvif_model_data",
                   QString::fromStdString(state.onvif_ptz().json_cam_model_data()));
        break;
    case SensorState::kSnmpK4:
        // Without a connection the keys are left out, so old or default readings are not shown as
        // measurements.
        if (isConnected) {
            const SensorState::SNMP_K4& k4 = state.snmp_k4();
            map.insert("temperature", k4.temperature());
            map.insert("frame_rate", k4.frame_rate());
            map.insert("nmea_status", k4.nmea_status());
            map.insert("error_code", k4.error_code());
        }
        break;
    case SensorState::kSnmpT2:
        if (isConnected) {
            const SensorState::SNMP_T2& t2 = state.snmp_t2();
            map.insert("temperature", t2.temperature());
            map.insert("frame_rate", t2.frame_rate());
            map.insert("min_range", t2.min_range());
            map.insert("max_range", t2.max_range());
            map.insert("start_angle", t2.start_angle());
            map.insert("stop_angle", t2.stop_angle());
        }
        break;
    case SensorState::kSensorHealth:
        if (isConnected) {
            const SensorState::SensorHealth& health = state.sensor_health();
            // A reading of 41.27 becomes 412.7, rounds to 413 and is shown as 41.3. The other
            // sensor kinds pass their temperature on unrounded.
            map.insert("temperature", roundToTenth(health.temperature()));
            map.insert("frame_rate", health.frame_rate());
            map.insert("error_code", health.error_code());
        }
        break;
    // A state without a type-specific part, or with one not handled here, still returns the
    // general fields.
    default: break;
    }
    return map;
}

// Both callers hold stateMutex, because this reads the cache. They must call it before they write
// the new ports there, or the comparison finds no change.
void TavrixClient::announcePorts(const protobuf::ServerState& state)
{
    const protobuf::ServerState& cached = cachedServerState;
    // The raw numbers are compared, but the signal carries what usablePort makes of them. A change
    // of either port announces both.
    if (state.configure_client_port_number() != cached.configure_client_port_number() ||
        state.monitor_client_port_number() != cached.monitor_client_port_number()) {
        // The ports the getters return: the data stream is aimed at them.
        Q_EMIT portNumberChanged(
            usablePort(state.configure_client_port_number(), defaultConfigurePort),
            usablePort(state.monitor_client_port_number(), defaultMonitorPort));
    }
}

// A reply to a state request may arrive before the first push. Its ports are then announced and
// cached at once, so that the data stream need not wait for the push.
void TavrixClient::takePortsBeforeFirstPush(const protobuf::ServerState& state)
{
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        // Once a push or an earlier reply has set the flag, the cached ports stand and a possibly
        // older reply must not replace them.
        if (serverStateKnown) {
            return;
        }
        announcePorts(state);
        // Only the ports: the push still announces every other change.
        cachedServerState.set_configure_client_port_number(state.configure_client_port_number());
        cachedServerState.set_monitor_client_port_number(state.monitor_client_port_number());
        // The next push finds this set and does not emit firstServerStateReceived a second time.
        serverStateKnown = true;
    }
    Q_EMIT firstServerStateReceived();
}

void TavrixClient::onSensorStatePush(const SensorState& state)
{
    QVariantMap single = sensorStateToVariantMap(state);
    // insert replaces the bool that the conversion stored under this key. Listeners of the single
    // signal thus see the exact connection state, not just connected or not.
    single.insert("connected", static_cast<int>(state.connection()));
    Q_EMIT sensorStateReceivedSingle(single);

    logger.traceStream() << "\n===========\nReceived SensorState topic\n"
                         << state.sensor_name() << "\t" << state.sensor_ip() << "\t"
                         << state.connection() << "\tSensor Type:" << state.sensor_type()
                         << "\tMasking Status:" << state.masking_status()
                         << "\tWeather Status:" << state.weather_status();

    // The signal is already out, so everything from here on only writes to the log, and the early
    // return skips no work.
    if (state.connection() != SensorState::CONNECTED) {
        if (state.SensorSpecific_case() == SensorState::kOnvifPtz) {
            const SensorState::ONVIF_PTZ& onvif = state.onvif_ptz();
            logger.infoStream() << "ONVIF State Update: "
                                << (onvif.state() == 0 ? "SUCCESS" : "FAILED") << "["
                                << onvif.state() << "] msg: '" << onvif.message() << "'";
        } else {
            logger.traceStream() << "Sensor is disconnected";
        }
        return;
    }
    switch (state.SensorSpecific_case()) {
    case SensorState::kSnmpK4: {
        const SensorState::SNMP_K4& k4 = state.snmp_k4();
        logger.traceStream() << "temperature:" << k4.temperature()
                             << "\nframe rate:" << k4.frame_rate() << "\nNMEA:" << k4.nmea_status()
                             << "\nerror code:" << k4.error_code();
        break;
    }
    case SensorState::kSnmpT2: {
        const SensorState::SNMP_T2& t2 = state.snmp_t2();
        logger.traceStream() << "temperature:" << t2.temperature()
                             << "\nframe rate:" << t2.frame_rate() << "\nrange:" << t2.min_range()
                             << "/" << t2.max_range() << "\nangle:" << t2.start_angle() << "/"
                             << t2.stop_angle();
        break;
    }
    case SensorState::kSensorHealth: {
        const SensorState::SensorHealth& health = state.sensor_health();
        logger.traceStream() << "temperature:" << health.temperature()
                             << "\nframe rate:" << health.frame_rate()
                             << "\nerror code:" << health.error_code();
        break;
    }
    default: logger.traceStream() << "no SNMP information found"; break;
    }
}

void TavrixClient::onZoneStatePush(const protobuf::ZoneState& zoneState)
{
    using protobuf::ZoneState;
    // One push may carry several events, and they are emitted in the order received. Created and
    // updated zones travel whole, while a deleted one is named by its uuid alone.
    for (const ZoneState::ZoneEvent& event : zoneState.events()) {
        const int zoneClass = static_cast<int>(event.zone_class());
        switch (event.zone_action()) {
        case ZoneState::CREATED_ZONE: Q_EMIT zoneCreated(zoneClass, event.zone_3d()); break;
        case ZoneState::UPDATED_ZONE: Q_EMIT zoneUpdated(zoneClass, event.zone_3d()); break;
        case ZoneState::DELETED_ZONE:
            Q_EMIT zoneRemoved(zoneClass, QString::fromStdString(event.zone_uuid()));
            break;
        // An unknown action skips just that event; the rest of the push is still handled.
        default: break;
        }
    }
    traceDump("\n==============\nReceived ZoneState message\n", zoneState);
}

void TavrixClient::onJsonPush(const protobuf::JsonPush& push)
{
    // The text is logged before the retired test, so a retired client still leaves this line
    // though it forwards nothing.
    logger.debugStream() << "Received JSON PUSH: " << push.text();
    if (retired) {
        return;
    }
    broker->handleJsonPush(push);
    traceDump("\n==============\nReceived JsonPush message\n", push);
}

void TavrixClient::requestServerState()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::requestServerState")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doRequestServerState", Qt::QueuedConnection);
}

void TavrixClient::doRequestServerState()
{
    std::uint64_t pushesBefore = 0;
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        // Read before the request goes out, so that any push arriving while the reply is on its
        // way makes the counts differ. Reading it later would miss such a push.
        pushesBefore = serverStatePushes;
    }
    transport->requestServerState(
        [this, pushesBefore](const protobuf::ServerState& state) {
            if (!running) {
                return;
            }
            // This locks stateMutex itself, so it has to run before the guarded block below.
            takePortsBeforeFirstPush(state);
            bool capturing = state.is_capturing();
            protobuf::ServerMode mode = state.mode();
            {
                // The reply and the pushes travel apart: a reply made before
                // a change may arrive after the change's push. It reports the
                // pushed state then, for the pushes that follow announce only
                // what differs from that one and would not undo an old state.
                std::lock_guard<std::mutex> guard(stateMutex);
                // With a count of 3 before the request and 4 now, a push came in between, so the
                // cached state is reported in place of the reply. With 3 both times, the reply's
                // own values stand.
                if (serverStatePushes != pushesBefore) {
                    capturing = cachedServerState.is_capturing();
                    mode = cachedServerState.mode();
                }
            }
            // Every reply reports the mode, changed or not: the server
            // context completes a join on it.
            Q_EMIT serverStateRecieved(capturing, QString());
            Q_EMIT serverModeChanged(static_cast<ushort>(mode));
        },
        [this](const grpc::Status& status) {
            // On a failure neither signal is emitted; the warning is the only trace.
            if (!running || status.error_code() == grpc::StatusCode::OK) {
                return;
            }
            logger.warnStream() << grpcStatusText(status);
        });
}

void TavrixClient::requestSensorState(const QVector<QString>& sensor_ip_list)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::requestSensorState")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doRequestSensorState", Qt::QueuedConnection,
                              Q_ARG(QVector<QString>, sensor_ip_list));
}

void TavrixClient::doRequestSensorState(QVector<QString> sensor_ip_list)
{
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        // The mode comes from the cache, which only a push fills: the reply to a state request
        // stores just the ports. In any mode but LIVE the method returns without emitting
        // sensorStateReceived.
        if (cachedServerState.mode() != protobuf::LIVE) {
            return;
        }
    }
    std::vector<std::string> ips;
    ips.reserve(sensor_ip_list.size());
    for (const QString& ip : sensor_ip_list) {
        ips.push_back(ip.toStdString());
    }
    transport->requestSensorState(
        ips,
        [this](const std::vector<SensorState>& states) {
            if (!running) {
                return;
            }
            QVariantMap list;
            for (const SensorState& state : states) {
                // The address is the key, so of two states with the same address the later one
                // remains.
                list.insert(QString::fromStdString(state.sensor_ip()),
                            sensorStateToVariantMap(state));
            }
            Q_EMIT sensorStateReceived(list);
        },
        [this](const grpc::Status& status) {
            if (!running) {
                return;
            }
            logger.warnStream() << grpcStatusText(status);
            // The empty map tells the listener that the request has ended without data. It also
            // goes out for an OK status that reaches this callback.
            Q_EMIT sensorStateReceived(QVariantMap());
        });
}

} // namespace korvanta::tavrix
