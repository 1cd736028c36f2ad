// The server context's commands against the simulated server on loopback:
// what reaches the server for each invokable, the local work done before,
// and how the replies come back as signals and reactions on the GUI thread.
#include "ContextTestAccess.h"
#include "ContextTestStream.h"
#include "LoopbackPorts.h"
#include "PushesTaken.h"

#include "ClientTestEnvironment.h"

#include "messages/UiMsgBoard.h"
#include "ptz/DeviceInfo.h"
#include "ptz/PtzCameraControl.h"
#include "scene/TavrixPointcloudMapped.h"
#include "security/HttpClient.h"
#include "security/SensorCredentialsControl.h"
#include "settings/TavrixVisualizerSettings.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"
#include "stream/RawDataToCloudConverter.h"
#include "tavrix_client/TavrixClient.h"

#include "tavrix_service.pb.h"

#include <test_support/RecordingSink.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <mutex>

using korvanta::tavrix::http_client::HttpClient;
using korvanta::tavrix::messaging::UiMsg;
using korvanta::tavrix::messaging::UiMsgBoard;
using korvanta::tavrix::sim::SimFault;
using Call = std::function<void(TavrixPointcloudContext&)>;
Q_DECLARE_METATYPE(Call)

namespace {

QVariantMap weekdays()
{
    return {{"enabled", true}, {"start", 60}, {"stop", 120}, {"scheduleDays", 65}};
}

// Records a signal's arguments on the test (GUI) thread: the replies are
// emitted on the transport's threads, and a queued hand-over keeps the record
// on one thread.
class Recorder : public QObject
{
public:
    QList<QVariantList> calls;

    template <typename Signal>
    Recorder(TavrixPointcloudContext* context, Signal signal)
    {
        connect(
            context, signal, this,
            [this](auto... args) { calls.append(QVariantList{QVariant::fromValue(args)...}); },
            Qt::QueuedConnection);
    }
    bool waitFor(int count)
    {
        return QTest::qWaitFor([&] { return calls.size() >= count; }, WAIT_MS);
    }
};

} // namespace

class ContextCommandsTest : public QObject
{
    Q_OBJECT

    // The settings, the downloads and the status messages go to a folder of the test's own.
    ClientTestEnvironment env;
    std::mutex messagesLock;
    QList<UiMsg> messages;
    korvanta::tavrix::sim::SimHttpSecurity http;
    korvanta::tavrix::sim::SimServer sim{"127.0.0.1", 0};
    std::unique_ptr<ContextInWindow> scene;
    int casesStarted = 0;

    TavrixPointcloudContext& context() { return *scene->context; }

    QStringList messageLines()
    {
        std::lock_guard<std::mutex> lock(messagesLock);
        QStringList list;
        for (const UiMsg& m : messages)
            list << QString::number(m.level()) + "|" + m.title() + "|" + m.message();
        return list;
    }
    void clearMessages()
    {
        std::lock_guard<std::mutex> lock(messagesLock);
        messages.clear();
    }

    QString requestMethods()
    {
        QStringList names;
        for (const auto& r : sim.requests())
            names << QString::fromStdString(r.method + ": " + r.message);
        return names.join("; ");
    }

    // On the GUI thread's event loop, which the replies and pushes that the
    // cases look for take.
    bool waitFor(const std::string& method, std::size_t count = 1)
    {
        return QTest::qWaitFor([&] { return sim.requests(method).size() >= count; }, WAIT_MS);
    }

    int jsonCount(const std::string& id)
    {
        int n = 0;
        for (const auto& c : sim.jsonCommands())
            n += c.id == id;
        return n;
    }
    // The last JSON command with this id once there are more than `seen`.
    QString jsonCommand(const std::string& id, int seen = 0)
    {
        QString text;
        // On a time-out the text may be an older command's: none is returned.
        const bool arrived = QTest::qWaitFor(
            [&] {
                int n = 0;
                for (const auto& c : sim.jsonCommands())
                    if (c.id == id) {
                        ++n;
                        text = QString::fromStdString(c.text);
                    }
                return n > seen;
            },
            WAIT_MS);
        return arrived ? text : QString();
    }
    static QJsonObject params(const QString& command)
    {
        return QJsonDocument::fromJson(command.toUtf8())
            .object()
            .value("command")
            .toObject()
            .value("params")
            .toObject();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(env.isValid());
        connect(
            &env.board(), &UiMsgBoard::newMessage, this,
            [this](UiMsg m) {
                std::lock_guard<std::mutex> lock(messagesLock);
                messages.append(m);
            },
            Qt::DirectConnection);
        // Capturing: a server edits its site only then.
        sim.update([](korvanta::tavrix::sim::SimState& state) {
            state.serverState.set_is_capturing(true);
        });
        sim.start();
        http.start("127.0.0.1", 0);
        http.setSecured(false);
        HttpClient::setSecurityPortForTests(http.port());
        scene = std::make_unique<ContextInWindow>();
        QSignalSpy connected(scene->context, &TavrixPointcloudContext::connectedToCommands);
        context().connectToCommandServer("127.0.0.1", QString::number(sim.port()), "sim");
        // The client asks for the pushes a moment after the connection
        // stands: a change pushed before that reaches nobody. Joining a
        // capturing server reads its camera list, whose answer reloads the
        // cameras and empties the sensor names: a case that answers or
        // faults a list itself, or watches those names, starts once the
        // join's list has been answered (the JSON commands are paced, so the
        // request may leave well after the join).
        namespace pb = korvanta::tavrix::protobuf;
        QVERIFY(QTest::qWaitFor(
            [&] {
                return context().isConnectedToCommands() && context().isCapturing() &&
                       sim.subscriberCount(pb::SERVER_MESSAGE) == 1 &&
                       sim.subscriberCount(pb::SERVER_STATE) == 1 && context().cameraListReceived();
            },
            WAIT_MS));
    }

    void cleanupTestCase()
    {
        scene.reset();
        http.stop();
        sim.stop();
    }

    // Every case starts from the same server, capturing and not recording,
    // and from a context that shows it, whatever an earlier case left in
    // flight: a request the server still answers may change its state, and a
    // push on its way (a recording started, the capture stopped) would land
    // in this case.
    void init()
    {
        QVERIFY(QTest::qWaitFor([&] { return sim.idle(); }, WAIT_MS));
        QSignalSpy states(&context(), &TavrixPointcloudContext::serverStateRecieved);
        QSignalSpy cameraLists(&context(), &TavrixPointcloudContext::getCamerasReplyReceived);
        sim.clearFaults();
        sim.update([](korvanta::tavrix::sim::SimState& state) {
            state.serverState.set_is_capturing(true);
            state.serverState.set_is_paused(false);
            state.recording = false;
        });
        sim.pushServerState();
        QVERIFY(
            pushesTaken(sim, env.board(), QStringLiteral("Case %1 starts").arg(++casesStarted)));
        // A stop that the context learnt from a reply is not in the client's
        // copy of the state, which the push above left unchanged: asked.
        if (!context().isCapturing()) {
            context().requestServerState();
            QTRY_VERIFY_WITH_TIMEOUT(context().isCapturing(), WAIT_MS);
        }
        // Capturing again after a case left it stopped reads to the context
        // as another client's start, which asks for the camera list: that
        // request and its answer are no case's. The JSON commands are paced,
        // so the request may leave well after the state was taken.
        const bool started = std::any_of(states.cbegin(), states.cend(),
                                         [](const QList<QVariant>& s) { return s.at(0).toBool(); });
        if (started)
            QTRY_VERIFY_WITH_TIMEOUT(!cameraLists.isEmpty(), WAIT_MS);
        sim.clearRequests();
        clearMessages();
        scene->root->takeCalls();
    }

    // Each forwarding invokable against the request the server saw.
    void forwarding_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("message");
        using C = TavrixPointcloudContext;
        QTest::newRow("speedUpPlayback") << Call([](C& c) { c.speedUpPlayback(); }) << "Playback"
                                         << "cmd: SPEED_UP";
        QTest::newRow("slowDownPlayback") << Call([](C& c) { c.slowDownPlayback(); }) << "Playback"
                                          << "cmd: SLOW_DOWN";
        QTest::newRow("pausePlayback") << Call([](C& c) { c.pausePlayback(); }) << "Playback"
                                       << "cmd: PAUSE";
        QTest::newRow("seekPlayback") << Call([](C& c) { c.seekPlayback(-7, 250); }) << "Playback"
                                      << "cmd: SEEK timestamp { seconds: -7 nanos: 250 }";
        QTest::newRow("stepPlayback")
            << Call([](C& c) { c.stepPlayback(0, 100000000); }) << "Playback"
            << "cmd: STEP timestamp { nanos: 100000000 }";
        QTest::newRow("resumePlayback") << Call([](C& c) { c.resumePlayback(); }) << "Playback"
                                        << "cmd: RESUME";
        QTest::newRow("replayPlayback") << Call([](C& c) { c.replayPlayback(); }) << "Playback"
                                        << "cmd: REPLAY";
        QTest::newRow("startPlayback")
            << Call([](C& c) { c.startPlayback(QVariant(42)); }) << "StartPlay"
            << "42";
        QTest::newRow("requestServerState")
            << Call([](C& c) { c.requestServerState(); }) << "GetServerState"
            << "";
        QTest::newRow("requestResetTracks")
            << Call([](C& c) { c.requestResetTracks(); }) << "ResetTrack"
            << "";
        QTest::newRow("startPointCloudRecording")
            << Call([](C& c) { c.startPointCloudRecording(); }) << "SetRecordingStatus"
            << "";
        QTest::newRow("requestRecordingStatus")
            << Call([](C& c) { c.requestRecordingStatus(); }) << "GetRecordingStatus"
            << "";
        QTest::newRow("requestRecordingParameters")
            << Call([](C& c) { c.requestRecordingParameters(); }) << "GetRecordingParams"
            << "";
        QTest::newRow("getJsonSettings")
            << Call([](C& c) { c.getJsonSettings("[\"Tracking.mode\"]"); }) << "Settings"
            << "Tracking.mode";
        QTest::newRow("setJsonSettings")
            << Call([](C& c) { c.setJsonSettings("{\"Tracking.mode\":\"2\"}"); }) << "Settings"
            << "Tracking.mode";
        QTest::newRow("stopPointCloudRecording")
            << Call([](C& c) { c.stopPointCloudRecording(); }) << "SetRecordingStatus"
            << "";
        QTest::newRow("startLive") << Call([](C& c) { c.startLive(); }) << "StartPlay"
                                   << "";
        QTest::newRow("stopLive") << Call([](C& c) { c.stopLive(); }) << "StopPlay"
                                  << "";
        QTest::newRow("downloadDataset")
            << Call([](C& c) { c.downloadDataset("day1.brec"); }) << "GetFile"
            << "day1.brec";
        QTest::newRow("downloadUserAuthenticationLog")
            << Call([](C& c) { c.downloadUserAuthenticationLog(); }) << "GetFile"
            << "userLogs";
        QTest::newRow("downloadZoneViolationLog")
            << Call([](C& c) { c.downloadZoneViolationLog(); }) << "GetFile"
            << "zoneViolationLogs";
        QTest::newRow("requestPublishSetting")
            << Call([](C& c) { c.requestPublishSetting(); }) << "GetSettings"
            << "PUBLISHER";
        QTest::newRow("setTCPPublisherSettings") << Call([](C& c) {
            c.setTCPPublisherSettings(QVariantMap{{"frequency", "10"}});
        }) << "SetSettings"
                                                 << "PUBLISHER";
        QTest::newRow("requestBrecList") << Call([](C& c) { c.requestBrecList(); }) << "Playback"
                                         << "";
        QTest::newRow("setBrec") << Call([](C& c) { c.setBrec("day1.brec"); }) << "Playback"
                                 << "day1.brec";
        QTest::newRow("requestRulesEnabledState")
            << Call([](C& c) { c.requestRulesEnabledState(); }) << "GetRulesEnabled"
            << "";
        QTest::newRow("requestPTZEnabledState")
            << Call([](C& c) { c.requestPTZEnabledState(); }) << "GetPTZEnabled"
            << "";
    }
    void forwarding()
    {
        QFETCH(Call, call);
        QFETCH(QString, method);
        QFETCH(QString, message);
        call(context());
        QVERIFY2(waitFor(method.toStdString()), qPrintable(requestMethods()));
        const auto seen = sim.requests(method.toStdString());
        QVERIFY2(QString::fromStdString(seen.back().message).contains(message),
                 seen.back().message.c_str());
    }

    // Playback and live start drop what was decoded for the previous source
    // and clear the pause; playback also starts from a new, empty buffer.
    void startDropsQueuedResultsAndClearsThePause_data()
    {
        QTest::addColumn<bool>("playback");
        QTest::newRow("live") << false;
        QTest::newRow("playback") << true;
    }
    void startDropsQueuedResultsAndClearsThePause()
    {
        QFETCH(bool, playback);
        auto& log = korvanta::test_support::RecordingSink::processWide(LogLevel::trace);
        ContextInWindow alone;
        TavrixPointcloudContext& c = *alone.context;
        c.connectToTcpDataServer("127.0.0.1", closedPort());
        QVERIFY(c.converter());
        c.converter()->pushTrackables(Trackables());
        ServerContextTestAccess::setRenderPaused(c, true);
        const auto before = c.sharedRenderBuffer();
        if (playback)
            c.startPlayback(QVariant("rec"));
        else
            c.startLive();
        QVERIFY(c.converter()->takeResults().empty());
        QVERIFY(!ServerContextTestAccess::renderPaused(c));
        // Without a command client the start says once that nothing was sent.
        QCOMPARE(log.countContaining(playback ? "startPlayback: no command connection"
                                              : "startLive: no command connection"),
                 std::size_t(1));
        log.clear();
        if (playback) {
            // No command client here: the command is dropped, the buffer is new all the same.
            const auto after = c.sharedRenderBuffer();
            QVERIFY(after);
            QVERIFY(after != before);
            QCOMPARE(after->vertexCount(), 0);
        }
    }

    void publisherSettingsBeforeAnyDelivery()
    {
        ContextInWindow alone;
        QSignalSpy spy(alone.context, &TavrixPointcloudContext::getTCPPublisherSettings);
        alone.context->restorTCPPublisherSettings();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toList(), QVariantList());
        QCOMPARE(spy.at(0).at(1).toFloat(), 0.0f);
    }

    void recordingFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty")
            << ""
            << "1|Record Directory Invalid [sim]|Directory name can not be empty.";
        QTest::newRow("space")
            << "my records"
            << "1|Record Directory Invalid [sim]|Directory name must contain valid symbols";
        QTest::newRow("bad part of a path")
            << "/data/-rec"
            << "1|Record Directory Invalid [sim]|Directory name must contain valid symbols";
        QTest::newRow("the server's own folder")
            << "/var/lib/tavrix/recordings"
            << "0|Record Directory Set [sim]|Record directory name set on server.";
        QTest::newRow("plain")
            << "records2"
            << "0|Record Directory Set [sim]|Record directory name set on server.";
        QTest::newRow("drive")
            << "D:\\rec\\site"
            << "0|Record Directory Set [sim]|Record directory name set on server.";
    }
    void recordingFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        context().setRecordingParameters(name, 1);
        QTRY_VERIFY_WITH_TIMEOUT(messageLines().contains(message), WAIT_MS);
        if (message.startsWith("0|")) {
            QVERIFY(waitFor("SetRecordingParams"));
            QVERIFY(QString::fromStdString(sim.requests("SetRecordingParams").back().message)
                        .contains(name.right(4)));
        } else {
            // Asked again so that the screen shows the server's folder.
            QVERIFY(waitFor("GetRecordingParams"));
            QVERIFY(sim.requests("SetRecordingParams").empty());
        }
    }

    // A message the screens post names the server it is about, once: a
    // title that names it already is left as it is.
    void screenMessageNamesItsServer_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << "Adding New User Failed" << 2
                               << "2|Adding New User Failed [sim]|refused";
        QTest::newRow("named already")
            << "Rename User Failed [sim]" << 1 << "1|Rename User Failed [sim]|refused";
        QTest::newRow("another name inside")
            << "Set Credentials Failed [sim] [other]" << 0
            << "0|Set Credentials Failed [sim] [other] [sim]|refused";
    }
    void screenMessageNamesItsServer()
    {
        QFETCH(QString, title);
        QFETCH(int, level);
        QFETCH(QString, line);
        context().addLogMessage(title, QStringLiteral("refused"), level);
        QTRY_VERIFY2_WITH_TIMEOUT(messageLines().contains(line),
                                  qPrintable(messageLines().join("; ")), WAIT_MS);
    }

    void sensorSettingsUpdateTheCredentialNames()
    {
        auto* control = korvanta::qml::SensorCredentialsControl::instance();
        QSignalSpy updates(control,
                           &korvanta::qml::SensorCredentialsControl::sensorNameListChanged);
        // Each call sends the site in the first message of its exchange.
        const auto sites = [&] {
            QStringList list;
            for (const auto& r : sim.requests("AddSettings"))
                if (r.message.find("SENT_LOCATION_INFO") != std::string::npos)
                    list << QString::fromStdString(r.message);
            return list;
        };
        context().addMultiSensorSettings("tpl", {"a", "b", "c"}, {"10.0.0.1", "10.0.0.2"}, "", "",
                                         "a", true, false);
        QTRY_COMPARE_WITH_TIMEOUT(sites().size(), 1, WAIT_MS);
        QCOMPARE(updates.count(), 0);

        context().addMultiSensorSettings(
            "tpl", {"a", "b", "c"}, {"10.0.0.1", "10.0.0.2", "10.0.0.1"}, "", "", "a", true, false);
        QCOMPARE(updates.count(), 1);
        QCOMPARE(control->sensorNames(),
                 (QMap<QString, QString>{{"10.0.0.1", "c"}, {"10.0.0.2", "b"}}));
        context().addSingleSensorSettings("tpl", "front", "10.0.0.9", "M1", "");
        QCOMPARE(updates.count(), 2);
        QCOMPARE(control->sensorNames(), (QMap<QString, QString>{{"10.0.0.9", "front"}}));
        QTRY_COMPARE_WITH_TIMEOUT(sites().size(), 3, WAIT_MS);
        // Each exchange runs on a thread of its own: any order.
        QCOMPARE(sites().filter("sensor_name: \"front\"").size(), 1);
    }

    // What the rule commands send: source, address lists and time window.
    void ruleCommands()
    {
        context().addRule("Recording", 1, "r1", "CounterLine", "line-1", 0, 1, 2,
                          "http://a.example", "http://b.example", weekdays());
        QJsonObject p = params(jsonCommand("addRule"));
        QCOMPARE(p.value("source").toString(), QString("Zone"));
        QVERIFY(!p.contains("entry_urls"));
        QVERIFY(!p.contains("exit_urls"));
        QVERIFY(jsonCommand("addRule").contains("\"name\":\"r1\""));

        context().editRule("networkaction", 1, "r2", "CounterLine", "line-1", 0, 1, 2, true,
                           "http://a.example", "", weekdays());
        p = params(jsonCommand("editRule"));
        QCOMPARE(p.value("source").toString(), QString("Zone"));
        QVERIFY(!p.contains("entry_urls"));

        clearMessages();
        context().addRule("NetworkAction", 1, "r3", "CounterLine", "line-1", 0, 1, 2,
                          "http://a.example, http://b.example", "", weekdays());
        QTRY_VERIFY_WITH_TIMEOUT(jsonCommand("addRule").contains("r3"), WAIT_MS);
        p = params(jsonCommand("addRule"));
        QCOMPARE(p.value("source").toString(), QString("CounterLine"));
        QCOMPARE(p.value("entry_urls").toArray(),
                 (QJsonArray{"http://a.example", "http://b.example"}));
        QVERIFY(!p.contains("exit_urls"));
        QCOMPARE(messageLines(),
                 QStringList{"1|Invalid URL not added to Rule Configuration|Invalid URL: "});

        context().removeRule("Recording", "r1", "CounterLine", "line-1");
        p = params(jsonCommand("removeRule"));
        QCOMPARE(p.value("source").toString(), QString("CounterLine"));
    }

    // What the rule screens send comes back from the simulated server's rule
    // store in the form they read: texts, the time window, and the addresses
    // joined, each followed by a line end.
    void rulesRoundTripThroughTheSimulatedServer()
    {
        const QVariantMap window{
            {"enabled", true}, {"start", 510}, {"stop", 1020}, {"scheduleDays", 34}};
        Recorder added(&context(), &TavrixPointcloudContext::addRuleReplyReceived);
        context().addRule("NetworkAction", 2, "round trip", "CounterLine", "Line 9", 900, 0, 0,
                          "http://a.example/in (https://b.example/in)", "", window);
        QVERIFY(added.waitFor(1));
        QVERIFY2(added.calls.at(0).at(0).toString().contains("\"OK\""),
                 qPrintable(added.calls.at(0).at(0).toString()));

        Recorder listed(&context(), &TavrixPointcloudContext::getRulesReplyReceived);
        context().getRules();
        QVERIFY(listed.waitFor(1));
        const QVariantList rules = listed.calls.at(0).at(0).toList();
        int at = -1;
        for (int i = 0; i < rules.size(); ++i) {
            if (rules.at(i).toMap().value("name") == "round trip")
                at = i;
        }
        QVERIFY(at >= 0);
        const QVariantMap rule = rules.at(at).toMap();
        QCOMPARE(rule.value("type").toString(), QString("NetworkAction"));
        QCOMPARE(rule.value("order").toString(), QString("2"));
        QCOMPARE(rule.value("enabled").toString(), QString("true"));
        QCOMPARE(rule.value("track_type").toString(), QString("900"));
        QCOMPARE(rule.value("source_type").toString(), QString("CounterLine"));
        QCOMPARE(rule.value("source_id").toString(), QString("Line 9"));
        const QVariantMap constraint = rule.value("timeConstraint").toMap();
        QCOMPARE(constraint.value("enabled").toString(), QString("true"));
        QCOMPARE(constraint.value("intervalStart").toString(), QString("510"));
        QCOMPARE(constraint.value("intervalEnd").toString(), QString("1020"));
        QCOMPARE(constraint.value("days").toMap().value("Monday").toString(), QString("true"));
        QCOMPARE(constraint.value("days").toMap().value("Sunday").toString(), QString("false"));
        QCOMPARE(listed.calls.at(0).at(1).toStringList().at(at),
                 QString("http://a.example/in\nhttps://b.example/in\n"));
        QCOMPARE(listed.calls.at(0).at(2).toStringList().at(at), QString());

        Recorder removed(&context(), &TavrixPointcloudContext::removeRuleReplyReceived);
        context().removeRule("NetworkAction", "round trip", "CounterLine", "Line 9");
        QVERIFY(removed.waitFor(1));
        QVERIFY(removed.calls.at(0).at(0).toString().contains("\"OK\""));
    }

    void ruleListReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("rules");
        QTest::addColumn<QStringList>("entry");
        QTest::newRow("addresses in key order")
            << "{\"result\":[{\"name\":\"a\",\"Polymorphic\":{\"entry_urls\":{\"2\":\"http://b\","
               "\"1\":\"http://a\"}}},{\"name\":\"b\"}]}"
            << 2 << QStringList{"http://a\nhttp://b\n", ""};
        QTest::newRow("not JSON") << "busy" << 0 << QStringList{};
    }
    void ruleListReply()
    {
        QFETCH(QString, reply);
        QFETCH(int, rules);
        QFETCH(QStringList, entry);
        sim.setJsonReply("getRules", reply.toStdString());
        Recorder spy(&context(), &TavrixPointcloudContext::getRulesReplyReceived);
        context().getRules();
        QVERIFY(spy.waitFor(1));
        QCOMPARE(spy.calls.at(0).at(0).toList().size(), rules);
        QCOMPARE(spy.calls.at(0).at(1).toStringList(), entry);
        QCOMPARE(spy.calls.at(0).at(2).toStringList().size(), rules);
    }

    void editCameraKeys()
    {
        // The scene's field of view of the camera, from a camera list, goes
        // with the edit.
        const QVariantList triangle{QVariantList{0, 0}, QVariantList{2, 0}, QVariantList{0, 2}};
        const QVariantMap listed{{"ip", "10.0.0.7"},
                                 {"name", "gate"},
                                 {"pose", QVariantMap{{"position", QVariantList{1, 2, 3}}}},
                                 {"FieldOfView", QVariantMap{{"Polygon", triangle}}}};
        scene->root->acceptCamerasData({QVariantMap{{"PTZCamera", listed}}});
        context().editPTZCamera("ONVIF", "10.0.0.7", "10.0.0.7", "gate", "M", "u", "p", "rtsp://v",
                                "http://a", false, 1, 2, 3, 0, 0, 0, QVariantMap{{"radius", 0}},
                                "C:\\cams \"x\"");
        const QString text = jsonCommand("editCamera");
        QVERIFY2(!text.contains("new_ip"), qPrintable(text));
        QVERIFY2(text.contains("\"shape\":\"polygon\""), qPrintable(text));
        // The custom text reaches the server as typed.
        const QJsonObject camera = params(text).value("PTZCamera").toObject();
        QCOMPARE(camera.value("custom").toString(), QString("C:\\cams \"x\""));
        scene->root->deleteCameraFOVPolygon("10.0.0.7");
        QTest::ignoreMessage(QtWarningMsg, "TavrixRootEntity::getFov2DZone Zone Editor: no FOV "
                                           "being edited for 10.0.0.7");

        const int edits = jsonCount("editCamera");
        context().editPTZCamera("ONVIF", "10.0.0.7", "10.0.0.8", "gate", "M", "u", "p", "rtsp://v",
                                "http://a", true, 1, 2, 3, 0, 0, 0,
                                QVariantMap{{"radius", 10}, {"start", -0.5}, {"stop", 0.5}}, "");
        const QString second = jsonCommand("editCamera", edits);
        QVERIFY2(second.contains("\"new_ip\":\"10.0.0.8\""), qPrintable(second));
        QVERIFY2(second.contains("\"Sector\":[-0.5,0.5,10]"), qPrintable(second));
        QVERIFY(!second.contains("custom"));
    }

    void removalReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("OK") << "{\"reply\":\"OK\"}" << true;
        QTest::newRow("ok") << "{\"reply\":\"ok\"}" << false;
    }
    void removalReply()
    {
        QFETCH(QString, reply);
        QFETCH(bool, deleted);
        sim.setJsonReply("removeCamera", reply.toStdString());
        Recorder spy(&context(), &TavrixPointcloudContext::removeCameraReplyReceived);
        // The command client reports the reply done after the context's
        // reaction returned, from the same thread: queued here, that report
        // comes after the deletion the reaction queued, if any.
        bool replyHandled = false;
        QObject receiver;
        connect(
            context().grpc(), &korvanta::tavrix::TavrixClient::sendJsonMessageComplete, &receiver,
            [&](bool ok, const QString& text) {
                replyHandled = replyHandled || (ok && text == reply);
            },
            Qt::QueuedConnection);
        context().removePTZCamera("10.0.0.7");
        QVERIFY(spy.waitFor(1));
        QCOMPARE(spy.calls.at(0).at(0).toString(), reply);
        QVERIFY(QTest::qWaitFor([&] { return replyHandled; }, WAIT_MS));
        const auto calls = scene->root->takeCalls();
        int deletions = 0;
        for (const auto& c : calls) {
            if (c.name == "deleteCameraFOVPolygon") {
                ++deletions;
                QCOMPARE(c.argument.toString(), QString("10.0.0.7"));
                QCOMPARE(c.thread, QThread::currentThread());
            }
        }
        QCOMPARE(deletions, deleted ? 1 : 0);
    }

    void cameraList()
    {
        auto* settings = korvanta::TavrixVisualizerSettings::getInstance();
        settings->setCameraData("{\"result\":[]}");
        Recorder list(&context(), &TavrixPointcloudContext::ptzCameraListReceived);
        Recorder cameras(&context(), &TavrixPointcloudContext::getCamerasReplyReceived);
        Recorder failed(&context(), &TavrixPointcloudContext::ptzCameraListFailed);

        SimFault fault;
        fault.code = grpc::StatusCode::UNAVAILABLE;
        fault.message = "camera store busy";
        sim.setJsonFault("getCameras", fault);
        context().getPTZCameraList();
        // The client posts the failure's message after the context's reaction.
        QTRY_VERIFY_WITH_TIMEOUT(
            messageLines().join('\n').contains("Error received for api getCameras"), WAIT_MS);
        QVERIFY(failed.waitFor(1));
        QCOMPARE(failed.calls, (QList<QVariantList>{{QString("camera store busy")}}));
        QCOMPARE(list.calls.size(), 0);
        QCOMPARE(settings->getCameraData(), QString("{\"result\":[]}"));

        sim.clearFaults();
        const QString reply = "{\"result\":[{\"PTZCamera\":{\"ip\":\"10.0.0.7\"}}]}";
        sim.setJsonReply("getCameras", reply.toStdString());
        scene->root->takeCalls();
        context().getPTZCameraList();
        QVERIFY(cameras.waitFor(1));
        QCOMPARE(failed.calls.size(), 1);
        QCOMPARE(list.calls.at(0).at(0).toString(), reply);
        QCOMPARE(settings->getCameraData(), reply);
        QCOMPARE(cameras.calls.at(0).at(0).toList().size(), 1);
        bool reloaded = false;
        for (const auto& c : scene->root->takeCalls())
            if (c.name == "reloadCameras") {
                reloaded = true;
                QCOMPARE(c.thread, QThread::currentThread());
            }
        QVERIFY(reloaded);
    }

    void cameraModelsOnTheGuiThread()
    {
        auto* info = camera_data_model::DeviceInfo::instance();
        QThread* changedOn = nullptr;
        // Gone with the case, also when it fails: the store outlives it.
        QObject watcher;
        const QMetaObject::Connection watch = connect(
            info, &camera_data_model::DeviceInfo::modelNamesChanged, &watcher,
            [&changedOn] { changedOn = QThread::currentThread(); }, Qt::DirectConnection);
        sim.setJsonReply("getCameraModels", "{\"result\":{\"M1\":{}}}");
        context().getCameraModelsData();
        QTRY_VERIFY_WITH_TIMEOUT(info->modelNames().contains("M1"), WAIT_MS);
        disconnect(watch);
        QCOMPARE(changedOn, QThread::currentThread());
    }

    void followAndTrackingParameters()
    {
        Recorder follow(&context(), &TavrixPointcloudContext::setCameraFollowObjectCompleted);
        context().setCameraFollowObject("10.0.0.7", "12a", true);
        QVERIFY(follow.waitFor(1));
        QCOMPARE(follow.calls.at(0), (QVariantList{"10.0.0.7", "12a", true, false}));
        QVERIFY(jsonCommand("SetCameraFollowObject").contains("\"trackId\":0"));

        context().editCameraTiming(true, 5, -1);
        QVERIFY(jsonCommand("EditCameraTiming").contains("18446744073709551615"));

        Recorder stitched(&context(), &TavrixPointcloudContext::editObjectStitchingComplete);
        context().editObjectStitchingParams(1.5f, 3, true, -1);
        QVERIFY(stitched.waitFor(1));
        QCOMPARE(stitched.calls.at(0).at(0).toBool(), true);
        QVERIFY(jsonCommand("EditObjectStitchingParams").contains("18446744073709551615"));

        SimFault fault;
        fault.code = grpc::StatusCode::INTERNAL;
        sim.setJsonFault("EditObjectStitchingParams", fault);
        context().editObjectStitchingParams(1.5f, 3, true, 1);
        QVERIFY(stitched.waitFor(2));
        QCOMPARE(stitched.calls.at(1).at(0).toBool(), false);
    }

    // A server that captures nothing edits nothing: whatever asks for an
    // edit then, nothing is sent and the operator is told why.
    void editsWhileStoppedAreRefused_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("subject");
        using C = TavrixPointcloudContext;
        QTest::newRow("addRule") << Call([](C& c) {
            c.addRule("Recording", 0, "r", "Zone", "z", 0, 0, 0, "", "", weekdays());
        }) << "Rules";
        QTest::newRow("editRule") << Call([](C& c) {
            c.editRule("Recording", 0, "r", "Zone", "z", 0, 0, 0, true, "", "", weekdays());
        }) << "Rules";
        QTest::newRow("removeRule")
            << Call([](C& c) { c.removeRule("Recording", "r", "Zone", "z"); }) << "Rules";
        QTest::newRow("editCameraTiming")
            << Call([](C& c) { c.editCameraTiming(true, 10, 2); }) << "PTZ Time Switching";
        QTest::newRow("editObjectStitchingParams")
            << Call([](C& c) { c.editObjectStitchingParams(1.5f, 3, true, 0); })
            << "Object Stitching Parameters";
        QTest::newRow("addPTZCamera") << Call([](C& c) {
            c.addPTZCamera("ONVIF", "10.0.0.7", "gate", "M", "u", "p", "rtsp://v", "");
        }) << "PTZ Cameras";
        QTest::newRow("editPTZCamera") << Call([](C& c) {
            c.editPTZCamera("ONVIF", "10.0.0.7", "10.0.0.7", "gate", "M", "u", "p", "rtsp://v", "",
                            false, 1, 2, 3, 0, 0, 0, QVariantMap(), "");
        }) << "PTZ Cameras";
        QTest::newRow("removePTZCamera")
            << Call([](C& c) { c.removePTZCamera("10.0.0.7"); }) << "PTZ Cameras";
        QTest::newRow("setJsonSettings")
            << Call([](C& c) { c.setJsonSettings("{\"Tracking.mode\":\"2\"}"); })
            << "Sensor Settings";
    }

    void editsWhileStoppedAreRefused()
    {
        QFETCH(Call, call);
        QFETCH(QString, subject);
        sim.update([](korvanta::tavrix::sim::SimState& state) {
            state.serverState.set_is_capturing(false);
        });
        context().requestServerState();
        QTRY_VERIFY_WITH_TIMEOUT(!context().isCapturing(), WAIT_MS);
        sim.clearRequests();
        clearMessages();
        const std::size_t earlier = sim.jsonCommands().size();
        call(context());
        QTRY_COMPARE_WITH_TIMEOUT(
            messageLines(),
            QStringList{"1|Location Not Started [sim]|Location must be started "
                        "to edit " +
                        subject + ". Nothing was sent."},
            WAIT_MS);
        // JSON commands leave in call order: one asked for after shows that
        // none went before it.
        const int rulesAsked = jsonCount("getRules");
        context().getRules();
        QVERIFY(!jsonCommand("getRules", rulesAsked).isEmpty());
        QStringList sent;
        const auto commands = sim.jsonCommands();
        for (std::size_t i = earlier; i < commands.size(); ++i) {
            if (commands[i].id != "getRules")
                sent << QString::fromStdString(commands[i].id);
        }
        for (const auto& request : sim.requests("SetSettings"))
            sent << QString::fromStdString(request.method);
        QVERIFY2(sent.isEmpty(), qPrintable(sent.join(", ")));
    }

    // A camera window's control sends through the command client of the
    // current connection: the context makes a new one at every connection.
    void ptzControlFollowsTheConnection()
    {
        tavrix_ui::PtzCameraControl control;
        int seen = jsonCount("relativeMoveCamera");
        control.setIp("10.0.0.9"); // its first sync
        const QString sync = jsonCommand("relativeMoveCamera", seen);
        QCOMPARE(params(sync).value("ip").toString(), QString("10.0.0.9"));
        QCOMPARE(params(sync).value("pan").toDouble(), 0.0);

        // Guarded, not compared by address: the new client may be built
        // where the deleted one was.
        const QPointer<korvanta::tavrix::TavrixClient> first = context().grpc();
        QVERIFY(first);
        QSignalSpy commands(&context(), &TavrixPointcloudContext::connectedToCommands);
        context().switchToServer("127.0.0.1", QString::number(sim.port()), "sim");
        QVERIFY(QTest::qWaitFor(
            [&] { return !commands.isEmpty() && commands.last().at(0).toBool(); }, WAIT_MS));
        // The next case starts from the pushes of the new connection: its
        // five topics asked for.
        QVERIFY(waitFor("PubSub", 5));
        QVERIFY(!first);
        QVERIFY(context().grpc());
        seen = jsonCount("relativeMoveCamera");
        control.stopRequestTimer();
        control.panIncrement(5.0);
        QCOMPARE(params(jsonCommand("relativeMoveCamera", seen)).value("pan").toDouble(), 5.0);
    }

    // A reply that arrives after the context is gone does nothing (last:
    // the context goes).
    void replyAfterTheContextIsGone()
    {
        SimFault slow;
        slow.delay = std::chrono::milliseconds(300);
        sim.setJsonFault("getRules", slow);
        context().getRules();
        QVERIFY(waitFor("SendJsonText"));
        scene.reset();
        // Answered, or cancelled with the client.
        QVERIFY(QTest::qWaitFor([&] { return sim.idle(); }, WAIT_MS));
        QCoreApplication::sendPostedEvents();
    }
};

#define main tavrix_qtest_ContextCommandsTest
QTEST_MAIN(ContextCommandsTest)
#undef main
#include "ContextCommandsTest.moc"
