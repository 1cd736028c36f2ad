/*
 * Runs a TavrixClient against a simulated server and checks which signals and log lines its
 * topics, requests and replies produce. A typical test sets the simulator's state, connects,
 * pushes or requests something, waits until the harness log shows it was handled, and compares the
 * logged texts in order. flushPushes is the barrier between pushing and comparing, and
 * stateSignals strips the barrier's own signal and the connection signals from the result.
 * Clearing the log, the request list or the captured log lines must come before the step under
 * test, or older entries count towards it. The table-driven tests for the sensor map and the
 * status texts call the conversion functions directly, with no server.
 */
#include "ClientHarness.h"

#include "tavrix_client/GrpcStatusText.h"

#include "sensor_state_list.pb.h"
#include "server_message.pb.h"
#include "tavrix_service.pb.h"
#include "zone_requests.pb.h"

#include <logging_manager/LoggingManager.h>

#include <QtTest>

#include <thread>

using korvanta::tavrix::ProtobufZone3D;
using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::TavrixServerMsgPtr;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimState;
namespace pb = korvanta::tavrix::protobuf;
using std::chrono::milliseconds;

// QTest::addColumn and QFETCH carry SensorState through the Qt metatype system, so the type has to
// be declared here, at global scope and ahead of the sensorStateMap table that uses it.
Q_DECLARE_METATYPE(korvanta::tavrix::protobuf::SensorState)

namespace {

using SensorState = pb::SensorState;

// Fills the fields common to the test sensors and leaves the device part (SNMP, health or ONVIF)
// unset, so that each row adds just the one it is about. The host is filled on purpose although
// baseMap has no key for it: the maps are compared whole, so a host that leaked into the result
// would fail the comparison.
SensorState sensor(const char* ip, SensorState::ConnectionStatus connection)
{
    SensorState state;
    state.set_sensor_ip(ip);
    state.set_sensor_name("lidar");
    state.set_sensor_model("K-32");
    state.set_sensor_host("host-not-carried");
    state.set_sensor_type(SensorState::LIDAR_PHYSICAL_K4);
    state.set_masking_status(SensorState::DETECTED);
    state.set_weather_status(SensorState::COMPROMISED);
    state.set_connection(connection);
    return state;
}

// The map expected for sensor() when no device part contributes anything. The numbers are the enum
// values set there: 1 for LIDAR_PHYSICAL_K4, 2 for DETECTED and 2 for COMPROMISED. Change the two
// functions together.
QVariantMap baseMap(const char* ip, bool connected)
{
    return {{"connected", connected}, {"sensor_type", 1},    {"name", "lidar"},    {"ip", ip},
            {"model", "K-32"},        {"masking_status", 2}, {"weather_status", 2}};
}

// Takes the map by value, so the caller's copy stays as it was. A key present in both maps takes
// its value from more; the ONVIF rows rely on this to turn sensor_type 1 into 6.
QVariantMap with(QVariantMap map, const QVariantMap& more)
{
    for (auto it = more.begin(); it != more.end(); ++it) {
        map.insert(it.key(), it.value());
    }
    return map;
}

// Pushes a sensor state behind earlier pushes and waits for it: handlers run
// one push at a time in order, so everything pushed before has been handled.
// The connection's subscriptions must stand (their requests in the server's
// log): a push before them reaches nobody.
bool flushPushes(ClientHarness& h)
{
    // The count is read before the push; read afterwards, it could already include the marker and
    // the wait would run into its timeout.
    const int before = h.log.count("sensorStateReceivedSingle");
    h.sim.pushSensorState(sensor("0.0.0.0", SensorState::DISCONNECTED));
    return h.waitUntil([&] { return h.log.count("sensorStateReceivedSingle") > before; });
}

// Whether the server holds the client's subscription to the topic (the
// server logs a subscription once it stands).
bool subscribed(const ClientHarness& h, const std::string& topic)
{
    // The match is on the whole logged request text, for example "topic: SERVER_STATE", so a topic
    // whose name merely begins the same way does not count.
    for (const auto& request : h.sim.requests("PubSub")) {
        if (request.message == "topic: " + topic) {
            return true;
        }
    }
    return false;
}

// The logged signals in order, without those that depend on timing or on the test's own tools: the
// single sensor state that flushPushes provokes and the connection reports. Tests that examine
// those signals read h.log directly.
QStringList stateSignals(const ClientHarness& h)
{
    QStringList result;
    for (const QString& text : h.log.texts()) {
        if (!text.startsWith("sensorStateReceivedSingle") && !text.startsWith("serverConnection") &&
            !text.startsWith("connectToServerResponse")) {
            result.append(text);
        }
    }
    return result;
}

// Replaces the state the simulator holds but pushes nothing; a connected client learns of it
// through pushServerState or a request. Both ports are set to 0, which the tests see announced as
// 17175 and 17176. A test that wants another port must set it after this call, as
// stateReplyBeforeTheFirstPush does.
void setState(ClientHarness& h, bool capturing, int mode, bool paused, const char* brec,
              const char* version)
{
    h.sim.update([&](SimState& state) {
        state.serverState.set_is_capturing(capturing);
        state.serverState.set_mode(static_cast<pb::ServerMode>(mode));
        state.serverState.set_is_paused(paused);
        state.serverState.set_brec_name(brec);
        state.serverState.set_version(version);
        state.serverState.set_configure_client_port_number(0);
        state.serverState.set_monitor_client_port_number(0);
    });
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test that needs a connection builds its own ClientHarness, so the
// tests share only the process-wide logging: the "TavrixClient" logger and the harness sink.
class TavrixClientTopicsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. The logger is set to debug, which lets through the warnings that
    // some tests compare but keeps out the trace dumps; traceDumpsOnlyAtTraceLevel changes this
    // level and has to put it back.
    void initTestCase()
    {
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::debug);
    }

    // Runs before each test and each data row, and drops the log lines left in the shared sink so
    // that one test's warnings are not counted in the next.
    void init() { ClientHarness::sink().take(); }

    // Pushed states are announced as differences from what the client last saw: an unchanged state
    // gives no signal, and a changed one gives a signal for each changed field, in a fixed order.
    void serverStateDiffs()
    {
        ClientHarness h;
        setState(h, false, 0, false, "", "");
        QVERIFY(h.connectToSim());
        QVERIFY(flushPushes(h));
        // Ports differ from the cache's -1; mode 0, capturing and version do not.
        QCOMPARE(stateSignals(h), QStringList{"portNumberChanged(17175,17176)"});

        h.log.clear();
        h.sim.pushServerState();
        QVERIFY(flushPushes(h));
        QCOMPARE(stateSignals(h), QStringList{});

        // Capturing, mode, pause, recording name and version all change here while the ports stay
        // at 0, so five signals are expected and portNumberChanged is not among them.
        setState(h, true, 1, true, "site.brec", "2.4");
        h.sim.pushServerState();
        QVERIFY(flushPushes(h));
        QCOMPARE(stateSignals(h),
                 (QStringList{"serverStateRecieved(true,)", "serverModeChanged(1)",
                              "playbackPausedOnServer(true)", "brecFileChanged(site.brec)",
                              "serverVersionChanged(2.4)"}));

        // A reconnection starts capturing, mode and version afresh: the first
        // state reports them again, though the server's state is unchanged.
        h.log.clear();
        // The old connection's subscriptions are removed from the request log before the restart.
        // Otherwise the wait for five PubSub requests below would be met at once by the old ones,
        // and the flush could be pushed before the new subscriptions stand.
        h.sim.clearRequests();
        h.sim.restart();
        QVERIFY(h.waitUntil([&] { return h.log.count("serverConnectionUpdated") >= 2; }));
        QVERIFY(h.sim.waitForRequests("PubSub", 5, milliseconds(ClientHarness::WAIT_MS)));
        QVERIFY(h.waitUntil([&] { return h.log.count("serverVersionChanged") >= 1; }));
        QVERIFY(flushPushes(h));
        // Pause and recording name are missing from this list although they are still set: unlike
        // capturing, mode and version, they are kept across the reconnection and so show no
        // difference. The same goes for the ports.
        QCOMPARE(stateSignals(h), (QStringList{"serverStateRecieved(true,)", "serverModeChanged(1)",
                                               "serverVersionChanged(2.4)"}));
    }

    // Apart from the ONVIF rows, the sensors keep the K4 lidar type, even with a T2 or health
    // part. The expected keys therefore follow from which device part is filled, not from
    // sensor_type.
    void sensorStateMap_data()
    {
        QTest::addColumn<SensorState>("state");
        QTest::addColumn<QVariantMap>("expected");

        // A temperature is set although the sensor is disconnected, and the expected map lacks it:
        // SNMP readings are left out while the connection is down. The T2 and health rows check
        // the same.
        SensorState k4Down = sensor("10.0.0.1", SensorState::DISCONNECTED);
        k4Down.mutable_snmp_k4()->set_temperature(30.0);
        QTest::newRow("K4, disconnected") << k4Down << baseMap("10.0.0.1", false);

        SensorState k4 = sensor("10.0.0.1", SensorState::CONNECTED);
        // SNMP temperatures pass through unrounded, so 30.55 stays 30.55, in contrast to the
        // health part below.
        k4.mutable_snmp_k4()->set_temperature(30.55);
        k4.mutable_snmp_k4()->set_frame_rate(10.0);
        k4.mutable_snmp_k4()->set_nmea_status(3);
        k4.mutable_snmp_k4()->set_error_code(-2);
        QTest::newRow("K4") << k4
                            << with(baseMap("10.0.0.1", true), {{"temperature", 30.55},
                                                                {"frame_rate", 10.0},
                                                                {"nmea_status", 3},
                                                                {"error_code", -2}});

        SensorState t2 = sensor("10.0.0.2", SensorState::CONNECTED);
        auto* snmp = t2.mutable_snmp_t2();
        snmp->set_temperature(25.0);
        snmp->set_frame_rate(20.0);
        snmp->set_min_range(0.5);
        snmp->set_max_range(120.0);
        snmp->set_start_angle(-45);
        snmp->set_stop_angle(45);
        QTest::newRow("T2") << t2
                            << with(baseMap("10.0.0.2", true), {{"temperature", 25.0},
                                                                {"frame_rate", 20.0},
                                                                {"min_range", 0.5},
                                                                {"max_range", 120.0},
                                                                {"start_angle", -45},
                                                                {"stop_angle", 45}});

        SensorState t2Down = t2;
        t2Down.set_connection(SensorState::DISCONNECTED);
        QTest::newRow("T2, disconnected") << t2Down << baseMap("10.0.0.2", false);

        SensorState health = sensor("10.0.0.3", SensorState::CONNECTED);
        // The health temperature is rounded to one decimal, with halves going away from zero.
        // 41.25 is exact in binary, so it is a true tie: 412.5 tenths become 413, giving 41.3,
        // where rounding to even would give 41.2.
        health.mutable_sensor_health()->set_temperature(41.25);
        health.mutable_sensor_health()->set_frame_rate(9.5);
        health.mutable_sensor_health()->set_error_code(7);
        QTest::newRow("health, 41.25")
            << health
            << with(baseMap("10.0.0.3", true),
                    {{"temperature", 41.3}, {"frame_rate", 9.5}, {"error_code", 7}});
        // The negative tie tells symmetric rounding from adding a half and taking the floor:
        // -412.5 tenths must become -413, giving -41.3, while the floor method would end at -41.2.
        health.mutable_sensor_health()->set_temperature(-41.25);
        QTest::newRow("health, -41.25")
            << health
            << with(baseMap("10.0.0.3", true),
                    {{"temperature", -41.3}, {"frame_rate", 9.5}, {"error_code", 7}});
        health.set_connection(SensorState::DISCONNECTED);
        QTest::newRow("health, disconnected") << health << baseMap("10.0.0.3", false);

        // ONVIF fields are reported whatever the connection status, unlike the SNMP and health
        // readings, so that the state and message explaining a failed camera still arrive. Both
        // rows expect the same keys and differ only in connected.
        SensorState onvif = sensor("10.0.0.4", SensorState::DISCONNECTED);
        onvif.set_sensor_type(SensorState::CAMERA_PTZ);
        onvif.mutable_onvif_ptz()->set_state(2);
        onvif.mutable_onvif_ptz()->set_message("no answer");
        onvif.mutable_onvif_ptz()->set_json_cam_model_data("{}");
        QVariantMap camera = with(baseMap("10.0.0.4", false), {{"sensor_type", 6},
                                                               {"onvif_state", 2},
                                                               {"onvif_msg", "no answer"},
                                                               {"onvif_model_data", "{}"}});
        QTest::newRow("ONVIF, disconnected") << onvif << camera;
        onvif.set_connection(SensorState::CONNECTED);
        camera.insert("connected", true);
        QTest::newRow("ONVIF") << onvif << camera;

        QTest::newRow("no device part")
            << sensor("10.0.0.5", SensorState::CONNECTED) << baseMap("10.0.0.5", true);
    }

    void sensorStateMap()
    {
        QFETCH(SensorState, state);
        QFETCH(QVariantMap, expected);
        QCOMPARE(TavrixClient::sensorStateToVariantMap(state), expected);
    }

    // The pushed single state carries the connection as the enum number, 0 for CONNECTED and 1 for
    // DISCONNECTED, whereas sensorStateToVariantMap gives a bool with true for connected. Code
    // that reads one form as the other gets the meaning reversed.
    void singleSensorStateCarriesTheStatusNumber()
    {
        ClientHarness h;
        QVERIFY(h.connectToSim());
        h.sim.pushSensorState(sensor("10.0.0.1", SensorState::CONNECTED));
        h.sim.pushSensorState(sensor("10.0.0.2", SensorState::DISCONNECTED));
        QVERIFY(h.waitUntil([&] { return h.log.count("sensorStateReceivedSingle") >= 2; }));
        const auto pushes = h.log.named("sensorStateReceivedSingle");
        const QVariantMap up = pushes.at(0).args.at(0).toMap();
        const QVariantMap down = pushes.at(1).args.at(0).toMap();
        QCOMPARE(up.value("connected"), QVariant(0));
        QCOMPARE(down.value("connected"), QVariant(1));
        // Comparing QVariants can convert between bool and int, so equal values do not prove the
        // type; it is checked separately.
        QCOMPARE(up.value("connected").userType(), int(QMetaType::Int));
    }

    // One ZoneState message with several events yields one signal per known event, in message
    // order. The first argument is the zone class number: 2 for INCLUSION, 0 for EVENT and 1 for
    // EXCLUSION.
    void zoneStateEventsInOrder()
    {
        ClientHarness h;
        QVERIFY(h.connectToSim());
        pb::ZoneState zones;
        auto* created = zones.add_events();
        created->set_zone_action(pb::ZoneState::CREATED_ZONE);
        created->set_zone_class(pb::INCLUSION);
        created->mutable_zone_3d()->set_uuid("2b1e5c1e-0000-4000-8000-000000000001");
        created->mutable_zone_3d()->mutable_zone()->set_name("gate");
        auto* deleted = zones.add_events();
        deleted->set_zone_action(pb::ZoneState::DELETED_ZONE);
        deleted->set_zone_class(pb::EVENT);
        // A deletion names its zone by zone_uuid alone, with no zone_3d part, and zoneRemoved
        // passes on that string.
        deleted->set_zone_uuid("2b1e5c1e-0000-4000-8000-000000000002");
        auto* unknown = zones.add_events();
        // An action the client does not know is skipped without a signal. It stands in the middle
        // of the list to show that the events after it are still handled.
        unknown->set_zone_action(static_cast<pb::ZoneState::ZoneAction>(9));
        auto* updated = zones.add_events();
        updated->set_zone_action(pb::ZoneState::UPDATED_ZONE);
        updated->set_zone_class(pb::EXCLUSION);
        h.sim.pushZoneState(zones);
        QVERIFY(flushPushes(h));
        QCOMPARE(
            stateSignals(h).filter("zone"),
            (QStringList{"zoneCreated(2,)", "zoneRemoved(0,2b1e5c1e-0000-4000-8000-000000000002)",
                         "zoneUpdated(1,)"}));
        // The logged text leaves the zone argument blank, as in "zoneCreated(2,)", so its content
        // has to be read from the recorded argument.
        const auto zone = h.log.named("zoneCreated").at(0).args.at(1).value<ProtobufZone3D>();
        QCOMPARE(zone.zone().name(), std::string("gate"));
        // An event without a zone passes an empty zone message.
        const auto empty = h.log.named("zoneUpdated").at(0).args.at(1).value<ProtobufZone3D>();
        QCOMPARE(empty.ByteSizeLong(), size_t(0));
    }

    // Covers the three outcomes of a sensor request: a map keyed by address, an empty map together
    // with a warning when the call fails, and no request at all during playback.
    void sensorStateRequests()
    {
        ClientHarness h;
        h.sim.update([](SimState& state) {
            state.sensorStates = {sensor("10.0.0.5", SensorState::CONNECTED),
                                  sensor("10.0.0.6", SensorState::CONNECTED),
                                  sensor("10.0.0.5", SensorState::DISCONNECTED)};
        });
        QVERIFY(h.connectToSim());
        h.client->requestSensorState({});
        QVERIFY(h.waitUntil([&] { return h.log.count("sensorStateReceived") > 0; }));
        const QVariantMap list = h.log.named("sensorStateReceived").at(0).args.at(0).toMap();
        QCOMPARE(list.keys(), (QStringList{"10.0.0.5", "10.0.0.6"}));
        // A later sensor with the same address wins.
        QCOMPARE(list.value("10.0.0.5").toMap().value("connected"), QVariant(false));

        SimFault down;
        down.code = grpc::StatusCode::UNAVAILABLE;
        down.message = "sensors offline";
        h.sim.setFault("GetSensorState", down);
        // Reading the log texts also removes them, so this call discards earlier lines and the
        // warnings compared below come from the failing request alone.
        h.clientLogTexts();
        h.client->requestSensorState({"10.0.0.5"});
        QVERIFY(h.waitUntil([&] { return h.log.count("sensorStateReceived") > 1; }));
        // A failed call still emits the signal, with an empty map, so whoever asked is not left
        // waiting.
        QCOMPARE(h.log.named("sensorStateReceived").at(1).args.at(0).toMap(), QVariantMap());
        QCOMPARE(h.clientLogTexts("warn"), QStringList{"[14] sensors offline"});

        // During playback nothing is sent and nothing answers.
        h.sim.clearFaults();
        h.sim.update([](SimState& state) { state.serverState.set_mode(pb::PLAYBACK); });
        h.sim.pushServerState();
        // The client must have taken in the playback mode before the next request, since it
        // decides by the mode it knows whether to send.
        QVERIFY(h.waitUntil([&] { return h.log.count("serverModeChanged") > 0; }));
        h.sim.clearRequests();
        h.client->requestSensorState({"10.0.0.5"});
        // This request is allowed during playback and serves as a marker: once the server has seen
        // it, the sensor request issued before it has had its chance to be sent. The settle time
        // after it covers one that arrives late.
        h.client->requestServerState();
        QVERIFY(h.sim.waitForRequests("GetServerState", 1, milliseconds(ClientHarness::WAIT_MS)));
        ClientHarness::settle(300);
        QVERIFY(h.sim.requests("GetSensorState").empty());
        QCOMPARE(h.log.count("sensorStateReceived"), 2);
    }

    // A first push that is late: the reply to a state request stands in for
    // it with its ports (the data stream is aimed at them); the push, when it
    // comes, still announces everything else that differs.
    void stateReplyBeforeTheFirstPush()
    {
        ClientHarness h;
        setState(h, true, 0, false, "", "");
        h.sim.update(
            [](SimState& state) { state.serverState.set_monitor_client_port_number(18000); });
        // The fault has to be in place before connecting, because the first state push follows the
        // subscription straight away.
        SimFault late;
        late.hang = true;
        h.sim.setFault("PubSub.ServerState", late);
        // With a direct connection the lambda runs in whichever thread emits the signal, which
        // need not be the test's, hence the atomic counter.
        std::atomic<int> firstStates{0};
        QObject::connect(
            h.client, &TavrixClient::firstServerStateReceived, h.client,
            [&firstStates] { ++firstStates; }, Qt::DirectConnection);
        // Connects through the client itself and waits only for the connection report, since the
        // first server state is being held back here.
        h.client->connectToServer("127.0.0.1", h.sim.port(), "sim");
        QVERIFY(h.waitUntil([&] { return h.log.count("serverConnectionUpdated") > 0; }));
        QVERIFY(!h.client->hasServerState());
        h.client->requestServerState();
        QVERIFY(h.waitUntil([&] { return h.log.count("serverModeChanged") > 0; }));
        QCOMPARE(stateSignals(h),
                 (QStringList{"portNumberChanged(17175,18000)", "serverStateRecieved(true,)",
                              "serverModeChanged(0)"}));
        QCOMPARE(firstStates.load(), 1);
        QCOMPARE(h.client->getMonitorPortNumber(), quint16(18000));

        // A push once the subscription stands (its first push withheld).
        QVERIFY(h.waitUntil([&] { return subscribed(h, "SERVER_STATE"); }));
        h.log.clear();
        // The reply announced capturing but did not enter it as the last pushed value, so true
        // still differs from the initial false and is announced again. Mode 0 equals the initial
        // value and the ports were taken from the reply, so neither is repeated. The first-state
        // signal also stays at one.
        h.sim.pushServerState();
        QVERIFY(h.waitUntil([&] { return h.log.count("serverStateRecieved") > 0; }));
        QCOMPARE(stateSignals(h), QStringList{"serverStateRecieved(true,)"});
        QCOMPARE(firstStates.load(), 1);
    }

    // A reply differs from a push in that it reports capturing and mode regardless of change. A
    // failed request gives a warning and no signal.
    void serverStateRequests()
    {
        ClientHarness h;
        setState(h, false, 0, false, "", "");
        QVERIFY(h.connectToSim());
        QVERIFY(flushPushes(h));
        h.log.clear();
        // The reply reports capturing and mode even when nothing changed.
        h.client->requestServerState();
        QVERIFY(h.waitUntil([&] { return h.log.count("serverModeChanged") > 0; }));
        QCOMPARE(stateSignals(h),
                 (QStringList{"serverStateRecieved(false,)", "serverModeChanged(0)"}));

        SimFault slow;
        slow.code = grpc::StatusCode::DEADLINE_EXCEEDED;
        slow.message = "too slow";
        slow.details = "state";
        h.sim.setFault("GetServerState", slow);
        h.log.clear();
        h.clientLogTexts();
        h.client->requestServerState();
        QStringList warnings;
        // Each read empties the captured log, so the warnings are gathered across the polls; a
        // plain assignment could lose one. The read after the flush is added to them to catch a
        // second warning for the same failure.
        QVERIFY(h.waitUntil([&] {
            warnings += h.clientLogTexts("warn");
            return !warnings.isEmpty();
        }));
        QVERIFY(flushPushes(h));
        QCOMPARE(warnings + h.clientLogTexts("warn"), QStringList{"[4] too slow, state"});
        QCOMPARE(stateSignals(h), QStringList{});
    }

    void stateReplyOvertakenByAPush_data()
    {
        QTest::addColumn<bool>("capturingAfter");
        QTest::addColumn<int>("modeAfter");
        QTest::addColumn<QStringList>("expected");

        // The push's signals, then the reply's, which report the pushed state.
        QTest::newRow("capturing stops")
            << false << 0
            << QStringList{"serverStateRecieved(false,)", "serverStateRecieved(false,)",
                           "serverModeChanged(0)"};
        QTest::newRow("playback starts")
            << false << 1
            << QStringList{"serverStateRecieved(false,)", "serverModeChanged(1)",
                           "serverStateRecieved(false,)", "serverModeChanged(1)"};
    }

    // A state reply computed before a change and delivered after the change's
    // push must not put the old state back: the pushes that follow the same
    // state would never correct it.
    void stateReplyOvertakenByAPush()
    {
        QFETCH(bool, capturingAfter);
        QFETCH(int, modeAfter);
        QFETCH(QStringList, expected);

        ClientHarness h;
        setState(h, true, 0, false, "", "");
        QVERIFY(h.connectToSim());
        QVERIFY(flushPushes(h));
        h.log.clear();

        // Between computing the reply and sending it, the server changes and
        // pushes, and holds the reply until the client has handled the push.
        std::atomic<bool> changed{false};
        std::atomic<bool> pushHandled{false};
        // The order enforced is: reply computed with capturing true, state changed, push handled
        // by the client, reply released. In both rows the reply must then report capturing as
        // false, the pushed value.
        h.sim.setRequestListener([&](const korvanta::tavrix::sim::SimRequest& request) {
            // The exchange is reached only for GetServerState, so other requests do not use up the
            // flag, and a further state request passes through without a second change and push.
            if (request.method != "GetServerState" || changed.exchange(true)) {
                return;
            }
            h.sim.update([&](SimState& state) {
                state.serverState.set_is_capturing(capturingAfter);
                state.serverState.set_mode(static_cast<pb::ServerMode>(modeAfter));
            });
            h.sim.pushServerState();
            // The wait is bounded so that a client that does not handle the push fails the
            // pushHandled check instead of blocking the server's reply for good.
            const auto deadline =
                std::chrono::steady_clock::now() + milliseconds(ClientHarness::WAIT_MS);
            while (h.log.count("serverStateRecieved") == 0 &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(milliseconds(5));
            }
            pushHandled = h.log.count("serverStateRecieved") > 0;
        });
        h.client->requestServerState();
        QVERIFY(h.waitUntil([&] { return stateSignals(h).size() >= expected.size(); }));
        QVERIFY(pushHandled);
        // The listener holds references to locals that are destroyed before the harness, which is
        // declared earlier, so it is removed before they go out of scope.
        h.sim.setRequestListener({});

        // A push of the same state changes nothing.
        h.sim.pushServerState();
        QVERIFY(flushPushes(h));
        QCOMPARE(stateSignals(h), expected);
    }

    // Follows a server message along its two routes, the broker's signal and the client's own, and
    // checks the fields of the converted message.
    void serverMessages()
    {
        ClientHarness h;
        QVERIFY(h.connectToSim());
        pb::ServerMessage message;
        message.mutable_play_msg()->set_state(pb::PlayMessage::RECORD_START);
        message.set_level(pb::WARN_LEVEL);
        h.sim.pushServerMessage(message); // empty: the broker reports it, the status bar does not
        message.set_content("recording");
        h.sim.pushServerMessage(message);
        QVERIFY(h.waitUntil([&] { return h.log.count("receivedServerMessage") > 0; }));
        // Gives a wrongly forwarded empty message time to show up before the counts are compared;
        // waiting for the first signal alone would not reveal a second.
        ClientHarness::settle(200);
        QCOMPARE(h.log.count("brokerMessage"), 2);
        QCOMPARE(h.log.count("receivedServerMessage"), 1);
        const auto msg =
            h.log.named("receivedServerMessage").at(0).args.at(0).value<TavrixServerMsgPtr>();
        QVERIFY(msg);
        // The expected numbers come from the play part, RECORD_START and WARN_LEVEL. The pushed
        // message sets neither code nor title, so 0 and "SERVER MESSAGE" are what the conversion
        // supplies.
        QCOMPARE(msg->category, 5);
        QCOMPARE(msg->categoryState, 2);
        QCOMPARE(msg->level, 1);
        QCOMPARE(msg->code, 0);
        QCOMPARE(msg->title, QString("SERVER MESSAGE"));
        QCOMPARE(msg->content, QString("recording"));

        // The broker's spun-up sensor is announced by the client as well.
        pb::ServerMessage spunUp;
        spunUp.mutable_state_msg()->set_state(pb::StateMessage::SENSOR_SPUN_UP);
        spunUp.mutable_state_msg()->set_sensor_ip("10.0.0.8");
        h.sim.pushServerMessage(spunUp);
        QVERIFY(h.waitUntil([&] { return h.log.count("sensorSpunUp") > 0; }));
        QCOMPARE(h.log.argsOf("sensorSpunUp"), QStringList{"(10.0.0.8)"});
    }

    void traceDumpsOnlyAtTraceLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("dumps");
        QTest::newRow("trace") << int(LogLevel::trace) << 4;
        QTest::newRow("debug") << int(LogLevel::debug) << 0;
    }

    void traceDumpsOnlyAtTraceLevel()
    {
        QFETCH(int, level);
        QFETCH(int, dumps);
        // The level must be set before the harness creates its client. Setting it back to debug
        // right afterwards does not affect that client: the trace row still expects its four
        // dumps. Restoring it ahead of the first check also means that a failure below cannot
        // leave trace on for later tests.
        LoggingManager::getInstance().addLogger("TavrixClient", static_cast<LogLevel>(level));
        ClientHarness h;
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::debug);
        QVERIFY(h.connectToSim());
        QVERIFY(flushPushes(h));
        // Discards the dumps made while connecting and flushing, which include the first server
        // state, so that only the four pushes below are counted.
        h.clientLogTexts();
        pb::ServerMessage message;
        message.mutable_general_msg();
        message.set_content("m");
        h.sim.pushServerMessage(message);
        h.sim.pushZoneState(pb::ZoneState());
        h.sim.pushJson("{}");
        pb::ServerState state;
        state.set_version("dump");
        h.sim.pushServerState(state);
        QVERIFY(flushPushes(h));
        QStringList found;
        for (const QString& text : h.clientLogTexts("trace")) {
            // A dump starts with a line break and a ruler and ends with a ruler. Split at line
            // breaks, part 0 is empty, part 1 is the ruler and part 2 is the title collected here.
            // Other trace lines are ignored.
            if (text.startsWith("\n==============") && text.endsWith("\n==============")) {
                found.append(text.section('\n', 2, 2));
            }
        }
        QCOMPARE(found.size(), dumps);
        if (dumps) {
            QCOMPARE(found,
                     (QStringList{"Received ServerMessage message", "Received ZoneState message",
                                  "Received JsonPush message", "Received ServerState message"}));
        }
    }

    // The text is the code in brackets, the message, and then the details after a comma if there
    // are any. An empty message still leaves the space behind the bracket, as in "[13] ". Codes 1,
    // 4 and 14 map to level 1, while 2 and 13 map to level 2.
    void statusTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::newRow("cancelled") << 1 << "gone"
                                   << ""
                                   << "[1] gone" << 1;
        QTest::newRow("unknown, details") << 2 << "odd"
                                          << "more"
                                          << "[2] odd, more" << 2;
        QTest::newRow("deadline") << 4 << "late"
                                  << ""
                                  << "[4] late" << 1;
        QTest::newRow("unavailable") << 14 << "down"
                                     << "x"
                                     << "[14] down, x" << 1;
        QTest::newRow("internal, no message") << 13 << ""
                                              << ""
                                              << "[13] " << 2;
    }

    void statusTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, details);
        QFETCH(QString, text);
        QFETCH(int, level);
        const grpc::Status status(static_cast<grpc::StatusCode>(code), message.toStdString(),
                                  details.toStdString());
        QCOMPARE(QString::fromStdString(korvanta::tavrix::grpcStatusText(status)), text);
        QCOMPARE(korvanta::tavrix::uiLevelByCode(status), level);
    }
};

// QTEST_GUILESS_MAIN defines a function called main; the macro renames it for this one expansion,
// so the test can be linked into a program that has its own main and be called from there by this
// name. The guiless variant creates a QCoreApplication, which gives the tests an event loop
// without a display.
#define main tavrix_qtest_TavrixClientTopicsTest
QTEST_GUILESS_MAIN(TavrixClientTopicsTest)
#undef main
#include "TavrixClientTopicsTest.moc"
