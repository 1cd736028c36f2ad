#include "ClientHarness.h"
#include "LoopbackPorts.h"
#include "TestMetaTypes.h"

#include "tavrix_service.pb.h"

#include <logging_manager/LoggingManager.h>

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QtTest>

#include <logging_manager/StreamerSink.h>

#include <atomic>
#include <thread>

using korvanta::tavrix::TavrixClient;
namespace pb = korvanta::tavrix::protobuf;
using std::chrono::milliseconds;

namespace {

// A loopback port that nothing listens on.
QStringList pubSubTopics(const korvanta::tavrix::sim::SimServer& sim)
{
    QStringList topics;
    for (const auto& request : sim.requests("PubSub")) {
        topics.append(QString::fromStdString(request.message));
    }
    return topics;
}

using Call = std::function<void(TavrixClient&)>;

// Calls a hook with every log record, in the logging thread, before the
// record's writer continues.
class HookSink : public StreamerSink
{
public:
    static HookSink& instance()
    {
        static const std::shared_ptr<HookSink> sink = [] {
            auto created = std::make_shared<HookSink>();
            LoggingManager::getInstance().addSink(created, LogLevel::trace);
            return created;
        }();
        return *sink;
    }

    void setHook(std::function<void(const std::string&)> next)
    {
        std::lock_guard<std::mutex> guard(lock);
        hook = std::move(next);
    }

    void sink(const std::string&, const std::string&, const std::string& text) override
    {
        std::function<void(const std::string&)> current;
        {
            std::lock_guard<std::mutex> guard(lock);
            current = hook;
        }
        if (current) {
            current(text);
        }
    }

private:
    std::mutex lock;
    std::function<void(const std::string&)> hook;
};

const QStringList ALL_TOPICS{"topic: SERVER_MESSAGE", "topic: SERVER_STATE", "topic: SENSOR_STATE",
                             "topic: ZONE_STATE", "topic: JSON_PUSH"};

// The push handlers in the order of ALL_TOPICS, as the log names them.
const char* const PUSH_HANDLERS[] = {"receivedServerMessage", "serverVersionChanged",
                                     "sensorStateReceivedSingle", "zoneCreated",
                                     "counterLineStateChanged"};

// One push of every topic, the state's version another than the client
// holds; whether each push reached its handler.
bool everyTopicPushArrives(ClientHarness& h)
{
    pb::ServerMessage message;
    message.mutable_general_msg();
    message.set_content("hello");
    h.sim.pushServerMessage(message);
    pb::SensorState sensor;
    sensor.set_sensor_ip("10.0.0.9");
    h.sim.pushSensorState(sensor);
    pb::ZoneState zones;
    zones.add_events()->set_zone_uuid("u");
    h.sim.pushZoneState(zones);
    h.sim.pushJson(R"({"group":"COUNTERLINE","command":{"id":"a","params":{}}})");
    pb::ServerState state;
    state.set_version("9.9");
    h.sim.pushServerState(state);
    return h.waitUntil([&] {
        for (const char* name : PUSH_HANDLERS) {
            if (h.log.count(name) == 0)
                return false;
        }
        return true;
    });
}

} // namespace

class TavrixClientConnectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::debug);
    }

    void init() { ClientHarness::sink().take(); }

    void guardBeforeConnecting_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<Call>("call");
        auto row = [](const char* name, Call call) {
            QTest::newRow(name) << QString(name) << call;
        };
        row("requestZonesEnabledStatus", [](TavrixClient& c) { c.requestZonesEnabledStatus(1); });
        row("setZonesEnabledStatus", [](TavrixClient& c) { c.setZonesEnabledStatus(1, true); });
        row("requestZonesLogToFileEnabledStatus",
            [](TavrixClient& c) { c.requestZonesLogToFileEnabledStatus(); });
        row("setZonesLogToFileEnabledStatus",
            [](TavrixClient& c) { c.setZonesLogToFileEnabledStatus(true); });
        row("requestEventZoneViolationEnabledState",
            [](TavrixClient& c) { c.requestEventZoneViolationEnabledState(); });
        row("setEventZoneViolationEnabledState",
            [](TavrixClient& c) { c.setEventZoneViolationEnabledState(true); });
        row("requestRulesEnabledState", [](TavrixClient& c) { c.requestRulesEnabledState(); });
        row("requestPTZEnabledState", [](TavrixClient& c) { c.requestPTZEnabledState(); });
        row("requestPublisherSettings", [](TavrixClient& c) {
            c.requestPublisherSettings(QVariantMap{{"frequency", "10"}});
        });
        row("startPointCloudRecording", [](TavrixClient& c) { c.startPointCloudRecording(); });
        row("stopPointCloudRecording", [](TavrixClient& c) { c.stopPointCloudRecording(); });
        row("requestRecordingStatus", [](TavrixClient& c) { c.requestRecordingStatus(); });
        row("requestRecordingParameters", [](TavrixClient& c) { c.requestRecordingParameters(); });
        row("setRecordingParameters", [](TavrixClient& c) { c.setRecordingParameters("/r", 1); });
        row("requestBrecList", [](TavrixClient& c) { c.requestBrecList(); });
        row("requestSetBrec", [](TavrixClient& c) { c.requestSetBrec("a.brec"); });
        row("requestResetTracks", [](TavrixClient& c) { c.requestResetTracks(); });
        row("downloadBrec", [](TavrixClient& c) { c.downloadBrec("a.brec", "/tmp"); });
        row("downloadUserAuthenticationLog",
            [](TavrixClient& c) { c.downloadUserAuthenticationLog("userLogs", "/tmp"); });
        row("downloadZoneViolationLog",
            [](TavrixClient& c) { c.downloadZoneViolationLog("zoneViolationLogs", "/tmp"); });
        row("requestCancelDatasetDownload",
            [](TavrixClient& c) { c.requestCancelDatasetDownload(); });
        row("subscribeToServerDisconnect",
            [](TavrixClient& c) { c.subscribeToServerDisconnect(); });
        row("switchToConfigMode", [](TavrixClient& c) { c.switchToConfigMode(); });
        row("switchToMonitorMode", [](TavrixClient& c) { c.switchToMonitorMode(); });
        row("requestServerState", [](TavrixClient& c) { c.requestServerState(); });
        row("requestSensorState", [](TavrixClient& c) { c.requestSensorState({"10.0.0.1"}); });
        row("startLive", [](TavrixClient& c) { c.startLive(); });
        row("stopLive", [](TavrixClient& c) { c.stopLive(); });
        row("startPlayback", [](TavrixClient& c) { c.startPlayback("site.brec"); });
        row("stopPlayback", [](TavrixClient& c) { c.stopPlayback(); });
        row("speedUpPlayback", [](TavrixClient& c) { c.speedUpPlayback(); });
        row("slowDownPlayback", [](TavrixClient& c) { c.slowDownPlayback(); });
        row("pausePlayback", [](TavrixClient& c) { c.pausePlayback(); });
        row("resumePlayback", [](TavrixClient& c) { c.resumePlayback(); });
        row("seekPlayback", [](TavrixClient& c) { c.seekPlayback(1, 2); });
        row("stepPlayback", [](TavrixClient& c) { c.stepPlayback(0, 100000000); });
        row("replay", [](TavrixClient& c) { c.replay(); });
        row("addTavrixZone", [](TavrixClient& c) { c.addTavrixZone({}); });
        row("editTavrixZone", [](TavrixClient& c) { c.editTavrixZone({}); });
        row("removeTavrixZone", [](TavrixClient& c) { c.removeTavrixZone(0, "u"); });
        row("sendJsonMessage", [](TavrixClient& c) {
            c.sendJsonMessage(std::stringstream("{}"), [](const QString&, bool) {
                qFatal("the reply function of a dropped command was called");
            });
        });
        row("getConfigList", [](TavrixClient& c) { c.getConfigList(); });
        row("getJsonSettings", [](TavrixClient& c) { c.getJsonSettings("{}"); });
        row("setJsonSettings", [](TavrixClient& c) { c.setJsonSettings("{}"); });
        row("addSingleSensorSettings",
            [](TavrixClient& c) { c.addSingleSensorSettings("t", "n", "ip", "m", "mc"); });
        row("addMultiSensorSettings", [](TavrixClient& c) {
            c.addMultiSensorSettings("t", {"a"}, "c", "p", "w", true, false);
        });
    }

    void guardBeforeConnecting()
    {
        QFETCH(QString, method);
        QFETCH(Call, call);
        ClientHarness h;
        call(*h.client);
        ClientHarness::settle(300);
        QCOMPARE(h.clientLogTexts("warn"),
                 QStringList{"FIXME: at [korvanta::tavrix::TavrixClient::" + method +
                             "] the connection to \"\" :0 not ready!"});
        QCOMPARE(h.log.texts(), QStringList{});
        QVERIFY(h.sim.requests().empty());
        QCOMPARE(h.uiMessageTitles(), QStringList{});
    }

    void guardNamesTheEndpoint()
    {
        ClientHarness h(false);
        const quint16 port = closedPort();
        h.client->connectToServer("127.0.0.1", port, "north");
        QVERIFY(h.waitUntil([&] { return h.log.count("connectToServerResponse") > 0; }));
        h.clientLogTexts();
        h.client->requestServerState();
        QCOMPARE(
            h.clientLogTexts("warn"),
            QStringList{QString("FIXME: at [korvanta::tavrix::TavrixClient::requestServerState] "
                                "the connection to \"north\" 127.0.0.1:%1 not ready!")
                            .arg(port)});
    }

    void firstConnection()
    {
        ClientHarness h;
        QVERIFY(h.connectToSim());
        QVERIFY(h.waitUntil([&] { return pubSubTopics(h.sim).size() >= 5; }));
        QCOMPARE(h.log.argsOf("connectToServerResponse"), QStringList{"(true)"});
        QCOMPARE(h.log.argsOf("serverConnectionUpdated"), QStringList{"(true,false)"});
        ClientHarness::settle(200);
        QCOMPARE(pubSubTopics(h.sim), ALL_TOPICS);
        QVERIFY(h.client->isConnectedTo("127.0.0.1", h.sim.port()));
        QVERIFY(!h.client->isConnectedTo("127.0.0.1", h.sim.port() + 1));
        QCOMPARE(h.clientLogTexts("info"),
                 QStringList{"Trying to connect to server [sim/127.0.0.1] ..."});
    }

    void simRestart()
    {
        ClientHarness h;
        h.client->subscribeToServerDisconnect(); // refused: not connected yet
        QVERIFY(h.connectToSim());
        h.client->subscribeToServerDisconnect();
        // The state the server pushes as the client subscribes comes on the
        // stream's own thread and may be taken after a clear of the log,
        // where its version change would count as the next one: each
        // connection's is waited for (a lost connection forgets the version).
        QVERIFY(h.waitUntil([&] { return h.log.count("serverVersionChanged") >= 1; }));
        ClientHarness::settle(100);
        h.log.clear();
        h.sim.clearRequests();

        h.sim.restart();
        QVERIFY(h.waitUntil([&] { return h.log.count("serverConnectionUpdated") >= 2; }));
        QVERIFY(h.waitUntil([&] { return pubSubTopics(h.sim).size() >= 5; }));
        QVERIFY(h.waitUntil([&] { return h.log.count("serverVersionChanged") >= 1; }));
        ClientHarness::settle(200);
        const auto updates = h.log.named("serverConnectionUpdated");
        QCOMPARE(updates.size(), 2);
        QCOMPARE(updates.at(0).args, (QVariantList{false, true}));
        QCOMPARE(updates.at(1).args, (QVariantList{true, false}));
        QCOMPARE(h.log.count("disconnectedFromServer"), 1);
        QStringList topics = pubSubTopics(h.sim);
        topics.sort();
        QStringList expectedTopics = ALL_TOPICS;
        expectedTopics.sort();
        QCOMPARE(topics, expectedTopics);

        // Each push reaches its handler once.
        h.log.clear();
        QVERIFY(everyTopicPushArrives(h));
        ClientHarness::settle(300);
        for (const char* name : PUSH_HANDLERS) {
            QVERIFY2(h.log.count(name) == 1, name);
        }
    }

    // A server slow to subscribe: the connection is taken as made once
    // every subscription stands, and the pushes right after it arrive.
    void pushesRightAfterTheConnectionArrive()
    {
        ClientHarness h;
        h.sim.setSubscriptionDelay(milliseconds(100));
        QVERIFY(h.connectToSim());
        QVERIFY(everyTopicPushArrives(h));
    }

    void callsReachTheServerInOrder()
    {
        // The monitor-mode switch holds the command thread until the server
        // has ended the lease, so the request queued after it can only reach
        // the server afterwards.
        ClientHarness h;
        QVERIFY(h.connectToSim());
        h.client->switchToConfigMode();
        QVERIFY(h.waitUntil([&] { return h.log.count("switchedToConfigMode") > 0; }));
        QVERIFY(h.sim.configLeaseHeld());
        h.sim.clearRequests();
        h.client->switchToMonitorMode();
        h.client->requestServerState();
        QVERIFY(h.sim.waitForRequests("GetServerState", 1, milliseconds(ClientHarness::WAIT_MS)));
        QVERIFY(h.waitUntil([&] { return h.log.count("switchedToMonitorMode") > 0; }));
        QCOMPARE(h.log.argsOf("switchedToMonitorMode"), QStringList{"(true,)"});
        QVERIFY(h.sim.requests("GetServerState").at(0).arrival >
                h.log.named("switchedToMonitorMode").at(0).time);
        QVERIFY(!h.sim.configLeaseHeld());
    }

    void closedPortRetriesAtTheTransportsPace()
    {
        ClientHarness h(false);
        h.client->connectToServer("127.0.0.1", closedPort(), "none");
        QVERIFY(h.waitUntil([&] { return h.log.count("connectToServerResponse") >= 3; }, 15000));
        QVERIFY(h.waitUntil([&] { return h.log.count("serverConnectionUpdated") >= 3; }));
        QCOMPARE(h.log.argsOf("connectToServerResponse").mid(0, 3),
                 (QStringList{"(false)", "(false)", "(false)"}));
        QCOMPARE(h.log.argsOf("serverConnectionUpdated").mid(0, 3),
                 (QStringList{"(false,false)", "(false,false)", "(false,false)"}));
        // Each attempt waits for the transport to give up (about a second),
        // not just the monitor's 50 ms pause.
        const auto responses = h.log.named("connectToServerResponse");
        QVERIFY(responses.at(2).time - responses.at(0).time >= milliseconds(1500));
    }

    void disconnectWhileNotConnectedStopsTheAttempts()
    {
        ClientHarness h(false);
        h.client->connectToServer("127.0.0.1", closedPort(), "none");
        QVERIFY(h.waitUntil([&] { return h.log.count("connectToServerResponse") >= 1; }));
        h.client->disconnectFromServer(false);
        ClientHarness::settle(1500); // the attempt in progress may still end
        const int attempts = h.log.count("connectToServerResponse");
        ClientHarness::settle(2500);
        QCOMPARE(h.log.count("connectToServerResponse"), attempts);
        QVERIFY(attempts <= 2);
        QVERIFY(h.clientLogTexts("warn").isEmpty());
    }

    void forcedDisconnectWhileTheCommandThreadIsBusy()
    {
        ClientHarness h;
        QVERIFY(h.connectToSim());
        QVERIFY(
            h.sim.waitForSubscribers(pb::SERVER_STATE, 1, milliseconds(ClientHarness::WAIT_MS)));
        QMetaObject::invokeMethod(
            h.client, [] { std::this_thread::sleep_for(milliseconds(2000)); },
            Qt::QueuedConnection);
        ClientHarness::settle(100);
        QElapsedTimer timer;
        timer.start();
        h.client->disconnectFromServer(true);
        // The sim sees the stream go while the command thread still sleeps.
        QVERIFY(h.waitUntil([&] { return h.sim.subscriberCount(pb::SERVER_STATE) == 0; }, 1500));
        QVERIFY(timer.elapsed() < 1500);
        ClientHarness::settle(2500);
        QCOMPARE(h.sim.subscriberCount(pb::SERVER_STATE), std::size_t(0));
        QCOMPARE(h.log.count("serverConnectionUpdated"), 1);
    }

    // A disconnect asked for while the transport is already down but the loss
    // is not yet reported must still stop the reconnection.
    void disconnectWhileTheLossIsUnreported()
    {
        ClientHarness h;
        QVERIFY(h.connectToSim());
        ClientHarness::settle(100);
        h.log.clear();
        std::thread caller;
        std::atomic<bool> claimed{false};
        std::atomic<bool> fired{false};
        std::atomic<bool> started{false};
        TavrixClient* client = h.client;
        // The transport logs the loss after marking itself down and before
        // telling its listeners: the operator's disconnect lands in between.
        HookSink::instance().setHook([&](const std::string& text) {
            if (text.rfind("GrpcClient: connection to", 0) == 0 && !claimed.exchange(true)) {
                caller = std::thread([client, &started] {
                    started = true;
                    client->disconnectFromServer(false);
                });
                // Time for the call to get as far as its guard's warning,
                // which waits for this record to be written.
                for (int i = 0; i < 2000 && !started; ++i) {
                    std::this_thread::sleep_for(milliseconds(1));
                }
                std::this_thread::sleep_for(milliseconds(100));
                // Only now: the test joins the caller once it sees this.
                fired = true;
            }
        });
        h.sim.dropStreams();
        const bool seen = h.waitUntil([&] { return fired.load(); });
        // No hook may run on, nor a caller outlive this frame, on any path.
        HookSink::instance().setHook(nullptr);
        ClientHarness::settle(200);
        if (claimed) {
            QVERIFY(h.waitUntil([&] { return fired.load(); }));
            caller.join();
        }
        QVERIFY(seen);
        ClientHarness::settle(2000);
        QCOMPARE(h.log.argsOf("serverConnectionUpdated"), QStringList{"(false,true)"});
        QCOMPARE(h.log.count("connectToServerResponse"), 0);
    }

    // A connect response handled after the connection was already lost again
    // must not mark the client connected: the monitor would stop retrying.
    void staleConnectResponse()
    {
        ClientHarness h;
        std::atomic<bool> release{false};
        h.client->connectToServer("127.0.0.1", h.sim.port(), "sim");
        // Hold the command thread so that the response waits in its queue.
        QMetaObject::invokeMethod(
            h.client,
            [&] {
                while (!release) {
                    std::this_thread::sleep_for(milliseconds(1));
                }
            },
            Qt::QueuedConnection);
        QVERIFY(h.waitUntil([&] { return h.log.count("connectToServerResponse") > 0; }));
        ClientHarness::settle(100);
        h.sim.stop();
        QVERIFY(h.waitUntil([&] { return h.log.count("serverConnectionUpdated") > 0; }));
        release = true;
        QVERIFY(h.waitUntil([&] { return h.log.count("connectToServerResponse") > 1; }, 5000));
        QCOMPARE(h.log.argsOf("serverConnectionUpdated").mid(0, 2).join(" "),
                 QString("(false,true) (false,false)"));
    }

    // A connection that the server cancels while its connect response still
    // waits in the command thread's queue: the response, handled between the
    // transport's marking itself down and its telling the listeners, must not
    // hide the loss. The screens are told of the disruption, and the client
    // connects again.
    void lossWhileTheConnectResponseIsHandled()
    {
        ClientHarness h;
        // Shared with the command thread's tasks, which a failed check leaves
        // behind.
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto responseHandled = std::make_shared<std::atomic<bool>>(false);
        const auto released = qScopeGuard([&] {
            HookSink::instance().setHook(nullptr);
            *release = true;
        });
        h.client->connectToServer("127.0.0.1", h.sim.port(), "sim");
        // Holds the command thread after the connect, so that the connect
        // response waits in its queue.
        QMetaObject::invokeMethod(
            h.client,
            [release] {
                while (!*release) {
                    std::this_thread::sleep_for(milliseconds(1));
                }
            },
            Qt::QueuedConnection);
        QVERIFY(h.waitUntil([&] { return h.log.count("connectToServerResponse") > 0; }));
        // Queued after the response: runs once the response has been handled.
        QMetaObject::invokeMethod(
            h.client, [responseHandled] { *responseHandled = true; }, Qt::QueuedConnection);
        // The transport's listener has seen the connection up.
        QVERIFY(h.waitUntil([&] { return h.client->isConnectedTo("127.0.0.1", h.sim.port()); }));
        auto entered = std::make_shared<std::atomic<bool>>(false);
        auto dropsStopped = std::make_shared<std::atomic<bool>>(false);
        auto fired = std::make_shared<std::atomic<bool>>(false);
        // The transport logs the loss after marking itself down and before
        // telling its listeners: the response is handled in between.
        HookSink::instance().setHook(
            [release, responseHandled, entered, dropsStopped, fired](const std::string& text) {
                if (text.rfind("GrpcClient: connection to", 0) != 0 || entered->exchange(true)) {
                    return;
                }
                *release = true;
                for (int i = 0; i < 30000 && !(*responseHandled && *dropsStopped); ++i) {
                    std::this_thread::sleep_for(milliseconds(1));
                }
                *fired = true;
            });
        // The server may not have registered the stream yet: dropped until the
        // loss is seen. No second stream can open while the hook holds the
        // reader, so no later connection is dropped.
        QVERIFY(h.waitUntil([&] {
            if (!*entered) {
                h.sim.dropStreams();
            }
            return entered->load();
        }));
        *dropsStopped = true;
        QVERIFY(h.waitUntil([&] { return fired->load(); }));
        HookSink::instance().setHook(nullptr);
        QVERIFY(responseHandled->load());
        // Connected again, with the topics asked for on the new stream.
        QVERIFY(h.waitUntil([&] {
            const QStringList updates = h.log.argsOf("serverConnectionUpdated");
            return !updates.isEmpty() && updates.last() == "(true,false)" &&
                   h.log.count("connectToServerResponse") > 1;
        }));
        QVERIFY(
            h.sim.waitForSubscribers(pb::SERVER_STATE, 1, milliseconds(ClientHarness::WAIT_MS)));
        // The loss was told as a disruption, and no attempt was told failed.
        const QStringList updates = h.log.argsOf("serverConnectionUpdated");
        QVERIFY2(updates.contains("(false,true)"), qPrintable(updates.join(" ")));
        QVERIFY2(!updates.contains("(false,false)"), qPrintable(updates.join(" ")));
    }

    // The endpoint is written by connectToServer while the guard and the
    // monitor read it on other threads.
    void endpointChangesWhileItIsRead()
    {
        ClientHarness h(false);
        const quint16 closed = closedPort();
        std::atomic<bool> stop{false};
        TavrixClient* client = h.client;
        std::thread reader([&] {
            while (!stop) {
                client->requestServerState();
                client->isConnectedTo("127.0.0.1", closed);
            }
        });
        const QString longName(64, 'n');
        for (int i = 0; i < 10000; ++i) {
            client->connectToServer(i % 2 ? "127.0.0.1" : "::ffff:127.0.0.1", closed,
                                    longName + QString::number(i));
        }
        stop = true;
        reader.join();
        const QStringList warnings = h.clientLogTexts("warn");
        QVERIFY(!warnings.isEmpty());
        for (const QString& warning : warnings) {
            QVERIFY2(warning.contains("\"" + longName) || warning.contains("\"\" :0"),
                     qPrintable(warning));
        }
    }

    void sameAddressAnotherPort()
    {
        ClientHarness h;
        QVERIFY(h.connectToSim());
        // The connection's first pushes and replies may still be on their way
        // on a busy machine: start once the first state has been taken (it
        // changes the version and the ports), from a log that has been quiet
        // for a while.
        QVERIFY(h.waitUntil([&] { return h.log.count("serverVersionChanged") > 0; }));
        int seen = -1;
        QElapsedTimer quiet;
        QVERIFY(ClientHarness::waitUntil([&] {
            const int count = h.log.all().size();
            if (count != seen) {
                seen = count;
                quiet.start();
            }
            return quiet.elapsed() >= 300;
        }));
        h.log.clear();
        h.clientLogTexts();
        const quint16 other = h.sim.port() == 65535 ? 1 : h.sim.port() + 1;
        h.client->connectToServer("127.0.0.1", other, "sim2");
        ClientHarness::settle(500);
        QCOMPARE(h.clientLogTexts(),
                 QStringList{
                     QString("Client already connected to server sim2[127.0.0.1:%1]").arg(other)});
        QCOMPARE(h.log.texts(), QStringList{});
        QVERIFY(h.client->isConnectedTo("127.0.0.1", h.sim.port()));
    }

    void portGetters_data()
    {
        QTest::addColumn<bool>("pushState");
        QTest::addColumn<int>("configure");
        QTest::addColumn<int>("monitor");
        QTest::addColumn<int>("expectedConfigure");
        QTest::addColumn<int>("expectedMonitor");
        QTest::addColumn<bool>("announced");
        QTest::newRow("no state") << false << 0 << 0 << 17175 << 17176 << false;
        QTest::newRow("0") << true << 0 << 0 << 17175 << 17176 << true;
        // Equal to the initial cache: nothing to announce.
        QTest::newRow("-1") << true << -1 << -1 << 17175 << 17176 << false;
        QTest::newRow("18000") << true << 18000 << 18001 << 18000 << 18001 << true;
        QTest::newRow("65535") << true << 65535 << 1 << 65535 << 1 << true;
        QTest::newRow("70000") << true << 70000 << 65536 << 17175 << 17176 << true;
    }

    void portGetters()
    {
        QFETCH(bool, pushState);
        QFETCH(int, configure);
        QFETCH(int, monitor);
        QFETCH(int, expectedConfigure);
        QFETCH(int, expectedMonitor);
        QFETCH(bool, announced);

        ClientHarness h;
        h.sim.update([&](korvanta::tavrix::sim::SimState& state) {
            state.serverState.set_configure_client_port_number(configure);
            state.serverState.set_monitor_client_port_number(monitor);
            state.serverState.set_version("ports");
        });
        if (pushState) {
            QVERIFY(h.connectToSim());
            QVERIFY(h.waitUntil([&] { return h.log.count("serverVersionChanged") > 0; }));
            const auto ports = h.log.named("portNumberChanged");
            QCOMPARE(ports.size(), announced ? 1 : 0);
            if (announced) {
                // The ports that the getters return, which the data stream is aimed at.
                QCOMPARE(ports.at(0).args,
                         (QVariantList{ushort(expectedConfigure), ushort(expectedMonitor)}));
            }
        }
        QCOMPARE(int(h.client->getConfigPortNumber()), expectedConfigure);
        QCOMPARE(int(h.client->getMonitorPortNumber()), expectedMonitor);
    }
};

#define main tavrix_qtest_TavrixClientConnectionTest
QTEST_GUILESS_MAIN(TavrixClientConnectionTest)
#undef main
#include "TavrixClientConnectionTest.moc"
