// The rule, camera and camera-model lists the server context asks for again
// when the command client reports a started live stream, a server state that
// shows another client's start, a removed event zone, a changed camera
// configuration or a mode switch, and the site it reads when it joins a
// server: checked against the JSON commands the simulated server on loopback
// received.
#include "ContextTestAccess.h"
#include "ContextTestStream.h"
#include "PushesTaken.h"

#include "ClientTestEnvironment.h"

#include "security/HttpClient.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"
#include "tavrix_client/ServerMessageBroker.h"
#include "tavrix_client/TavrixClient.h"

#include <sim_stream/SimStreamBinding.h>

#include "tavrix_service.pb.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::http_client::HttpClient;
using Mode = TavrixPointcloudContext::TavrixClientMode;

class ContextRefreshRequestsTest : public QObject
{
    Q_OBJECT

    ClientTestEnvironment env;
    korvanta::tavrix::sim::SimHttpSecurity http;
    // A listening data stream: a refused data connection clears the
    // capturing flag whenever the refusal comes, which would decide the
    // lists a mode switch asks for.
    tavrix_sim::SimStreamService stream{streamOptions()};
    korvanta::tavrix::sim::SimServer sim{"127.0.0.1", 0};
    std::unique_ptr<ContextInWindow> scene;
    std::size_t seen = 0;
    std::size_t seenRulesStates = 0;
    bool rejoinLiveStopped = false;
    std::size_t zoneListsAtJoin = 0;

    TavrixPointcloudContext& context() { return *scene->context; }
    TavrixClient* client() { return context().grpc(); }

    // The list requests received since the last mark, sorted: the lists are
    // asked for at once and may arrive in any order. With them the question
    // whether the server's rules are enabled, whose answer has the rules tab
    // ask for the rules (no tab here).
    QStringList idsSinceMark()
    {
        static const QStringList lists{"getRules", "getCameraModels", "getCameras",
                                       "getCounterLines"};
        QStringList ids;
        const auto commands = sim.jsonCommands();
        for (std::size_t i = seen; i < commands.size(); ++i) {
            const QString id = QString::fromStdString(commands[i].id);
            if (lists.contains(id))
                ids << id;
        }
        for (std::size_t i = seenRulesStates; i < sim.requests("GetRulesEnabled").size(); ++i)
            ids << QStringLiteral("GetRulesEnabled");
        ids.sort();
        return ids;
    }
    void mark()
    {
        seen = sim.jsonCommands().size();
        seenRulesStates = sim.requests("GetRulesEnabled").size();
    }

    // Waits until `expected` arrived and then for a command asked for after
    // them: JSON commands leave in call order, so an extra list request
    // would have come before it.
    bool expectIds(QStringList expected, const char* what)
    {
        expected.sort();
        (void)QTest::qWaitFor([&] { return idsSinceMark().size() >= expected.size(); }, WAIT_MS);
        const auto timings = [&] {
            const auto commands = sim.jsonCommands();
            return std::count_if(commands.begin(), commands.end(),
                                 [](const auto& c) { return c.id == "GetCameraTiming"; });
        };
        const auto before = timings();
        context().getCameraTiming();
        if (!QTest::qWaitFor([&] { return timings() > before; }, WAIT_MS)) {
            qWarning("%s: the command asked for after the lists never came", what);
            return false;
        }
        const QStringList got = idsSinceMark();
        mark();
        if (got == expected)
            return true;
        qWarning("%s: got [%s], expected [%s]", what, qPrintable(got.join(", ")),
                 qPrintable(expected.join(", ")));
        return false;
    }

    // Fails the calling test function when the context does not take the
    // server's running state.
    void setCapturing(bool on)
    {
        sim.update(
            [on](korvanta::tavrix::sim::SimState& s) { s.serverState.set_is_capturing(on); });
        Q_EMIT client()->serverStateRecieved(on, QString());
        QTRY_COMPARE_WITH_TIMEOUT(context().isCapturing(), on, WAIT_MS);
    }

    // Whether the server granted the switch and the context is in the mode.
    [[nodiscard]] bool switchMode(bool toConfig)
    {
        QSignalSpy spy(&context(), toConfig ? &TavrixPointcloudContext::switchedToConfigMode
                                            : &TavrixPointcloudContext::switchedToMonitorMode);
        if (toConfig)
            context().switchToConfigMode();
        else
            context().switchToMonitorMode();
        return QTest::qWaitFor([&] { return spy.count() > 0; }, WAIT_MS) &&
               spy.at(0).at(0).toBool() &&
               context().clientMode() == (toConfig ? Mode::MODE_CONFIGURATION : Mode::MODE_MONITOR);
    }

    // What a client joining a server that does not capture reads of the site
    // the server holds, the zone lists aside (zoneListsRead): its counter
    // lines, its rules once it tells they are enabled, and the cameras.
    static QStringList siteRead()
    {
        return {"GetRulesEnabled", "getCameraModels", "getCameras", "getCounterLines"};
    }

    // Leaves the server, puts it in the given state (no push tells it: the
    // client is away) and joins it again, up to the initial monitor mode and,
    // capturing, the server's state that tells it. The lists it asks for are
    // left to expectIds and zoneListsRead.
    bool join(bool capturing, korvanta::tavrix::protobuf::ServerMode mode, bool paused,
              bool stateFirst = false)
    {
        sim.update([&](korvanta::tavrix::sim::SimState& s) {
            s.serverState.set_is_capturing(capturing);
            s.serverState.set_mode(mode);
            s.serverState.set_is_paused(paused);
            s.serverState.set_brec_name(
                mode == korvanta::tavrix::protobuf::PLAYBACK ? "site-walk.brec" : "");
        });
        context().disconnectFromCommandServer(false);
        if (context().isCapturing()) {
            qWarning("the capturing state outlived the connection");
            return false;
        }
        // What the connection left asked for counts for it, not for the join.
        if (!QTest::qWaitFor([&] { return sim.idle(); }, WAIT_MS)) {
            qWarning("the server still answers the connection left");
            return false;
        }
        mark();
        zoneListsAtJoin = sim.requests("GetZones").size();
        QSignalSpy switched(&context(), &TavrixPointcloudContext::switchedToMonitorMode);
        QSignalSpy state(&context(), &TavrixPointcloudContext::serverStateRecieved);
        context().connectToCommandServer("127.0.0.1", QString::number(sim.port()), "sim");
        // The server's first push may overtake the initial monitor switch:
        // its state taken before the switch, as it then is.
        if (stateFirst)
            Q_EMIT client()->serverStateRecieved(capturing, QString());
        if (!QTest::qWaitFor([&] { return switched.count() > 0; }, WAIT_MS)) {
            qWarning("no initial monitor mode");
            return false;
        }
        if (capturing &&
            !QTest::qWaitFor([&] { return !state.isEmpty() && state.last().at(0).toBool(); },
                             WAIT_MS)) {
            qWarning("the server's capturing state never came");
            return false;
        }
        return true;
    }

    // The three zone lists were asked for since the last join, read as the
    // server holds them whether it captures or not. They go on another
    // channel than the JSON commands: waited for on their own.
    bool zoneListsRead(const char* what)
    {
        const auto count = [&] { return sim.requests("GetZones").size() - zoneListsAtJoin; };
        if (QTest::qWaitFor([&] { return count() >= 3; }, WAIT_MS))
            return true;
        qWarning("%s: %zu of the 3 zone lists asked for", what, count());
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(env.isValid());
        tavrix_sim::bindStreamToServer(sim, stream);
        sim.start();
        http.start("127.0.0.1", 0);
        http.setSecured(false);
        HttpClient::setSecurityPortForTests(http.port());
        scene = std::make_unique<ContextInWindow>();
        context().connectToCommandServer("127.0.0.1", QString::number(sim.port()), "sim");
        QVERIFY(QTest::qWaitFor([&] { return context().isConnectedToCommands(); }, WAIT_MS));
        // The initial monitor mode follows the connection.
        QTRY_COMPARE_WITH_TIMEOUT(context().clientMode(), Mode::MODE_MONITOR, WAIT_MS);
        QVERIFY(client());
        // The server's first state, which it pushes when the client asks for
        // the state pushes, decides whether the camera lists are owed: taken
        // before any case starts. The client asks for the five topics in
        // turn, the state pushes before the last.
        namespace pb = korvanta::tavrix::protobuf;
        QVERIFY(QTest::qWaitFor([&] { return sim.subscriberCount(pb::JSON_PUSH) == 1; }, WAIT_MS));
        QVERIFY(pushesTaken(sim, env.board(), QStringLiteral("Cases start")));
        // The server does not capture: its first state brings the read of
        // its site, taken before any case starts.
        QVERIFY(expectIds(siteRead(), "joined, live stopped"));
        QVERIFY(zoneListsRead("joined, live stopped"));
    }

    void cleanupTestCase()
    {
        scene.reset();
        http.stop();
        sim.stop();
    }

    // Every case before ended with the requests it caused in (expectIds).
    void init() { mark(); }

    // A case that joined the server in another state joins it again as the
    // other cases expect it: live, stopped.
    void cleanup()
    {
        if (!std::exchange(rejoinLiveStopped, false))
            return;
        QVERIFY(join(false, korvanta::tavrix::protobuf::LIVE, false));
        QVERIFY(expectIds(siteRead(), "joined again, live stopped"));
        QVERIFY(zoneListsRead("joined again, live stopped"));
    }

    // A started live stream brings the rules, the camera models and the
    // camera list; a refused start asks for nothing.
    void liveStartRefreshesRulesAndCameras()
    {
        QSignalSpy started(&context(), &TavrixPointcloudContext::liveStarted);
        context().startLive();
        // A server-mode push of the connection may still come first on a busy
        // machine, telling the mode as it stood then; the start's own answer follows.
        const auto startedOk = [&] {
            for (const QList<QVariant>& arguments : started) {
                if (arguments.at(0).toBool()) {
                    return true;
                }
            }
            return false;
        };
        QVERIFY(QTest::qWaitFor(startedOk, WAIT_MS));
        // The server's state that the start pushed comes on its own stream,
        // maybe after the answer: taken after the refusal below, it would be
        // another client's start and ask for the camera list.
        QTRY_VERIFY_WITH_TIMEOUT(context().isCapturing(), WAIT_MS);
        QVERIFY(expectIds({"getRules", "getCameraModels", "getCameras"}, "live started"));

        Q_EMIT client()->liveStarted(false, "refused");
        QVERIFY(expectIds({}, "live start refused"));
    }

    // Each start of capturing that the client sees brings the camera list
    // once: the answer to its own start of live asks for it, whether the
    // server's state shows that start before or after the answer; the state
    // alone asks when another client started, also after a start of this
    // client's that the server refused. The server refuses every start here,
    // so that the answers and states come only as each row sends them.
    void captureStartAsksForTheCameraListOnce_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        const QStringList started{"getRules", "getCameraModels", "getCameras"};
        QTest::newRow("another client's start")
            << QStringList{"state"} << QStringList{"getCameras"};
        QTest::newRow("own start, state first")
            << QStringList{"start", "state", "answer"} << started;
        QTest::newRow("own start, answer first")
            << QStringList{"start", "answer", "state"} << started;
        QTest::newRow("own start refused, then another client's")
            << QStringList{"start", "refusal", "state"} << QStringList{"getCameras"};
    }

    void captureStartAsksForTheCameraListOnce()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        setCapturing(false);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(expectIds({}, "stopped"));
        korvanta::tavrix::sim::SimFault refuse;
        refuse.resultFalse = true;
        sim.setFault("StartPlay", refuse);
        const auto restore = qScopeGuard([&] {
            sim.clearFault("StartPlay");
            setCapturing(false);
        });
        QSignalSpy answers(&context(), &TavrixPointcloudContext::liveStarted);
        const auto refused = [&] {
            return std::any_of(answers.begin(), answers.end(), [](const QList<QVariant>& answer) {
                return !answer.at(0).toBool();
            });
        };
        for (const QString& step : steps) {
            if (step == "start")
                context().startLive();
            else if (step == "answer")
                Q_EMIT client()->liveStarted(true, QString());
            else if (step == "state")
                setCapturing(true);
            else if (step == "refusal")
                QVERIFY(QTest::qWaitFor(refused, WAIT_MS));
            if (QTest::currentTestFailed())
                return;
        }
        // The server's own answer ends every start.
        if (steps.contains("start"))
            QVERIFY(QTest::qWaitFor(refused, WAIT_MS));
        QVERIFY(expectIds(expected, QTest::currentDataTag()));
    }

    // Only a successful removal of an event zone asks for the rules again.
    void eventZoneRemovalRefreshesRules()
    {
        Q_EMIT client()->eventZoneRemoved(true);
        QVERIFY(expectIds({"getRules"}, "event zone removed"));
        Q_EMIT client()->eventZoneRemoved(false);
        QVERIFY(expectIds({}, "event zone removal failed"));
    }

    // The camera list follows a changed camera configuration in monitor mode
    // only, and the mode switches ask for the lists only while the server
    // captures.
    void modeSwitchesAndCameraChanges()
    {
        // The shared context back in monitor mode, the server stopped, also
        // when a check below fails.
        const auto restore = qScopeGuard([&] {
            if (context().configMode())
                (void)switchMode(false);
            setCapturing(false);
        });
        setCapturing(false);
        if (QTest::currentTestFailed())
            return;
        mark();
        QVERIFY(switchMode(true));
        QVERIFY(expectIds({}, "config mode, not capturing"));
        Q_EMIT client()->messageBroker()->cameraConfigUpdated();
        QVERIFY(expectIds({}, "camera configuration changed in config mode"));
        QVERIFY(switchMode(false));
        QVERIFY(expectIds({}, "monitor mode, not capturing"));

        setCapturing(true);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(expectIds({"getCameras"}, "capturing started by another client"));
        Q_EMIT client()->messageBroker()->cameraConfigUpdated();
        QVERIFY(expectIds({"getCameras"}, "camera configuration changed in monitor mode"));
        QVERIFY(switchMode(true));
        QVERIFY(expectIds({"getRules", "getCameras"}, "config mode, capturing"));
        QVERIFY(switchMode(false));
        QVERIFY(expectIds({"getCameras"}, "monitor mode, capturing"));
    }

    // A client joining a server learns whether it captures only from the
    // server's state, which comes after the initial monitor switch. Joined
    // capturing, live or a recording (played or paused), that state brings
    // the camera list (fields of view, camera credentials) and the camera
    // models (no live start of its own brings them). Joined while it does
    // not capture, it brings the server's site as a client connected when
    // the server stopped still shows it, whatever mode the server reports:
    // stopped in a recording (paused and then left for LIVE, or played to
    // its end) the server holds its site as with live stopped. Its cameras
    // are among it (its zones and counter lines too), and its rules as a
    // live start brings them to the rules tab, with the tab's global values:
    // through the question whether its rules are enabled, so that a server
    // whose rules are disabled shows none, as when it captures. The same
    // when the server's first state overtakes the initial monitor switch:
    // once the camera models were not asked for and the list was asked
    // twice.
    void joiningAServerAsksForWhatItShows_data()
    {
        QTest::addColumn<bool>("capturing");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("stateFirst");
        const QStringList cameras{"getCameraModels", "getCameras"};
        const int live = korvanta::tavrix::protobuf::LIVE;
        const int playback = korvanta::tavrix::protobuf::PLAYBACK;
        QTest::newRow("live capturing") << true << live << false << cameras << false;
        QTest::newRow("live capturing, its state before the monitor mode")
            << true << live << false << cameras << true;
        QTest::newRow("live stopped") << false << live << false << siteRead() << false;
        QTest::newRow("live stopped, its state before the monitor mode")
            << false << live << false << siteRead() << true;
        QTest::newRow("playback capturing") << true << playback << false << cameras << false;
        QTest::newRow("playback paused") << true << playback << true << cameras << false;
        QTest::newRow("playback stopped") << false << playback << false << siteRead() << false;
    }

    void joiningAServerAsksForWhatItShows()
    {
        QFETCH(bool, capturing);
        QFETCH(int, mode);
        QFETCH(bool, paused);
        QFETCH(QStringList, expected);
        QFETCH(bool, stateFirst);
        rejoinLiveStopped = true;
        QVERIFY(join(capturing, korvanta::tavrix::protobuf::ServerMode(mode), paused, stateFirst));
        QVERIFY(expectIds(expected, QTest::currentDataTag()));
        QVERIFY(zoneListsRead(QTest::currentDataTag()));
        QCOMPARE(context().serverMode(), ushort(mode));
    }
};

#define main tavrix_qtest_ContextRefreshRequestsTest
QTEST_MAIN(ContextRefreshRequestsTest)
#undef main
#include "ContextRefreshRequestsTest.moc"
