// The server context against the simulated server: its command service, its
// data stream and its HTTP security endpoint, all on loopback.
#include "ContextTestAccess.h"
#include "ContextTestStream.h"

#include "messages/UiMsgBoard.h"
#include "scene/TavrixPointcloudMapped.h"
#include "security/HttpClient.h"
#include "sim_server/SimDemoState.h"
#include "sim_server/SimFault.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"
#include "stream/RawDataToCloudConverter.h"
#include "tavrix_client/TavrixClient.h"

#include <message_board/CyberSecurityContract.h>
#include <sim_stream/FrameEncoder.h>
#include <sim_stream/SimStreamBinding.h>

#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::http_client::HttpClient;
using korvanta::tavrix::messaging::UiMsg;
using korvanta::tavrix::messaging::UiMsgBoard;
using Mode = TavrixPointcloudContext::TavrixClientMode;

namespace {

const char* const TOKEN = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const char* const OTHER_TOKEN = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
const QString UNANSWERED = QStringLiteral("HTTP Server Security Error [sim]");

QList<int> modes(const QSignalSpy& spy)
{
    QList<int> list;
    for (const auto& args : spy)
        list << args.at(0).toInt();
    return list;
}

} // namespace

class ContextServerTest : public QObject
{
    Q_OBJECT

    UiMsgBoard board;
    std::mutex messagesLock;
    QList<UiMsg> messages;
    korvanta::tavrix::sim::SimHttpSecurity http;
    tavrix_sim::SimStreamService stream{streamOptions()};
    korvanta::tavrix::sim::SimServer sim{"127.0.0.1", 0};

    QStringList titles()
    {
        std::lock_guard<std::mutex> lock(messagesLock);
        QStringList list;
        for (const UiMsg& m : messages)
            list << m.title();
        return list;
    }

    // Frames on the test thread (standing in for the render thread and the
    // frames' preparation) until the render buffer holds points.
    static bool cloudsArrive(TavrixPointcloudContext& context)
    {
        return QTest::qWaitFor(
            [&] {
                Q_EMIT context.framePreparing();
                context.takeStreamResults();
                const auto buffer = context.sharedRenderBuffer();
                return buffer && buffer->vertexCount() > 0;
            },
            WAIT_MS);
    }

    // Pushes text until done holds, which it returns: a push made while the
    // client renews its subscriptions would be lost.
    [[nodiscard]] bool pushUntil(const std::string& text, const std::function<bool()>& done)
    {
        for (int i = 0; i < WAIT_MS / 500 && !done(); ++i) {
            sim.pushJson(text);
            (void)QTest::qWaitFor(done, 500); // pushed again below when not yet done
        }
        return done();
    }

    // Starts other, a second server whose live processing is stopped, and
    // this test's server afresh, unsecured, running as capturing says;
    // returns whether this test's server ran before.
    bool startBesideAnIdleServer(korvanta::tavrix::sim::SimServer& other, bool capturing)
    {
        using korvanta::tavrix::sim::SimState;
        other.update([](SimState& state) { state.serverState.set_is_capturing(false); });
        other.start();
        startFresh(false);
        bool wasCapturing = false;
        sim.update([&](SimState& state) {
            wasCapturing = state.serverState.is_capturing();
            state.serverState.set_is_capturing(capturing);
        });
        return wasCapturing;
    }

    void startFresh(bool secured)
    {
        http.setSecured(secured);
        stream.setToken(secured
                            ? std::optional<tavrix_sim::SimToken>(tavrix_sim::tokenFromHex(TOKEN))
                            : std::nullopt);
        HttpClient::instance()->logOut();
        HttpClient::instance()->invalidateSecureState(false);
        sim.clearRequests();
        std::lock_guard<std::mutex> lock(messagesLock);
        messages.clear();
    }

    // The whole server away, its security endpoint too: the client's
    // questions are refused.
    void stopServer()
    {
        http.stop();
        sim.stop();
    }

    // Back on the same ports, secured with token or not; the commands come
    // up before the security endpoint, as a server starts.
    void startServer(const char* token)
    {
        http.setSecured(token != nullptr);
        if (token)
            http.setToken(token);
        stream.setToken(token ? std::optional<tavrix_sim::SimToken>(tavrix_sim::tokenFromHex(token))
                              : std::nullopt);
        sim.start();
        http.start("127.0.0.1", 0);
    }

    // Waits until the client's questions went unanswered a few times.
    static bool refusedRepeatedly(QSignalSpy& failures)
    {
        return QTest::qWaitFor([&] { return failures.count() >= 3; }, WAIT_MS);
    }

    // Fails the calling test function when the context does not connect
    // with its data stream on the monitor port.
    void connectUnsecured(ContextInWindow& scene)
    {
        QSignalSpy connected(scene.context, &TavrixPointcloudContext::dataConnected);
        scene.context->connectToCommandServer("127.0.0.1", QString::number(sim.port()), "sim");
        QVERIFY(QTest::qWaitFor([&] { return connected.count() > 0; }, WAIT_MS));
        QTRY_COMPARE_WITH_TIMEOUT(scene.context->dataPort(), int(stream.monitorPort()), WAIT_MS);
    }

private Q_SLOTS:
    void initTestCase()
    {
        connect(
            &board, &UiMsgBoard::newMessage, this,
            [this](UiMsg m) {
                std::lock_guard<std::mutex> lock(messagesLock);
                messages.append(m);
            },
            Qt::DirectConnection);
        tavrix_sim::bindStreamToServer(sim, stream);
        sim.start();
        http.start("127.0.0.1", 0);
        HttpClient::setSecurityPortForTests(http.port());
    }

    void cleanupTestCase()
    {
        http.stop();
        sim.stop();
    }

    // The server as the program started it, also after a case that failed
    // before its own return to it: running, unsecured, answering as usual
    // and reporting its stream's ports, the stream unencrypted.
    void cleanup()
    {
        if (!sim.isRunning())
            startServer(nullptr);
        http.setSecured(false);
        sim.clearFaults();
        sim.setDataPorts(stream.configurePort(), stream.monitorPort());
        stream.setToken(std::nullopt);
    }

    // The data stream goes to the port the server reports, and never first
    // to the default one (a listener there sees whether anything came); a
    // server that reports no port is still reached on the default one.
    void dataStreamOnlyToTheKnownPort_data()
    {
        QTest::addColumn<bool>("portsReported");
        QTest::newRow("ports reported") << true;
        QTest::newRow("no ports reported") << false;
    }

    void dataStreamOnlyToTheKnownPort()
    {
        QFETCH(bool, portsReported);
        QTcpServer defaultPort;
        QVERIFY2(defaultPort.listen(QHostAddress::LocalHost, 17176),
                 qPrintable(defaultPort.errorString()));
        startFresh(false);
        // The server's state comes only after the initial monitor mode.
        korvanta::tavrix::sim::SimFault withheld;
        withheld.hang = true;
        sim.setFault("PubSub.ServerState", withheld);
        ContextInWindow scene;
        scene.context->connectToCommandServer("127.0.0.1", QString::number(sim.port()), "sim");
        QTRY_COMPARE_WITH_TIMEOUT(scene.context->clientMode(),
                                  TavrixPointcloudContext::MODE_MONITOR, WAIT_MS);
        // The state pushed below reaches the client once its subscription
        // stands: the server logs it then.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto& request : sim.requests("PubSub"))
                    if (request.message == "topic: SERVER_STATE")
                        return true;
                return false;
            },
            WAIT_MS));
        sim.clearFault("PubSub.ServerState");
        if (!portsReported)
            sim.setDataPorts(-1, -1);
        sim.pushServerState();
        if (portsReported) {
            QTRY_COMPARE_WITH_TIMEOUT(scene.context->dataPort(), int(stream.monitorPort()),
                                      WAIT_MS);
            QVERIFY2(!defaultPort.hasPendingConnections() && !defaultPort.waitForNewConnection(0),
                     "the data stream went to the default port before the reported one");
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(defaultPort.hasPendingConnections(), WAIT_MS);
            QTRY_COMPARE_WITH_TIMEOUT(scene.context->dataPort(), 17176, WAIT_MS);
        }
    }

    // The question first, then the connection, the initial monitor mode
    // (nothing asked of the server for it) and the data on the monitor port.
    void unsecuredFirstConnection()
    {
        startFresh(false);
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        QCOMPARE(context.clientMode(), TavrixPointcloudContext::MODE_AUTH_PENDING);
        QSignalSpy modeSpy(&context, &TavrixPointcloudContext::clientModeChanged);
        QSignalSpy secured(&context, &TavrixPointcloudContext::recievedSecuredState);
        QSignalSpy commands(&context, &TavrixPointcloudContext::connectedToCommands);
        const int asked = http.questions();
        connectUnsecured(scene);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(http.questions(), asked + 1);
        QCOMPARE(secured.count(), 1);
        QCOMPARE(secured.at(0).at(0).toBool(), false);
        // The answer and the connection each announce MODE_NONE.
        const QList<int> seen = modes(modeSpy);
        QCOMPARE(seen.first(), int(TavrixPointcloudContext::MODE_NONE));
        QCOMPARE(seen.last(), int(TavrixPointcloudContext::MODE_MONITOR));
        QVERIFY(!seen.contains(TavrixPointcloudContext::MODE_AUTH_PENDING));
        QVERIFY(commands.count() >= 1);
        QCOMPARE(commands.at(0),
                 (QVariantList{true, "sim", "127.0.0.1", QString::number(sim.port())}));
        QVERIFY(context.isConnectedToCommands());
        QVERIFY(sim.requests("SwitchToConfigMode").empty());
        QVERIFY(cloudsArrive(context));
        // The first block asks the violation switch, through the GUI thread.
        QVERIFY(QTest::qWaitFor(
            [&] { return !sim.requests("GetEventZoneViolationRecordingEnabled").empty(); },
            WAIT_MS));
    }

    // A secured server: no command connection until a login's token; the
    // encrypted stream decodes with it.
    void securedServerWaitsForTheToken()
    {
        startFresh(true);
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        QSignalSpy modeSpy(&context, &TavrixPointcloudContext::clientModeChanged);
        QSignalSpy secured(&context, &TavrixPointcloudContext::recievedSecuredState);
        context.connectToCommandServer("127.0.0.1", QString::number(sim.port()), "sim");
        QVERIFY(QTest::qWaitFor([&] { return secured.count() > 0; }, WAIT_MS));
        QCOMPARE(secured.at(0).at(0).toBool(), true);
        QCOMPARE(context.clientMode(), TavrixPointcloudContext::MODE_AUTH_PENDING);
        QTest::qWait(300);
        QVERIFY(context.grpc() == nullptr);
        QCOMPARE(context.authState(), 2);

        QSignalSpy connected(&context, &TavrixPointcloudContext::dataConnected);
        HttpClient::instance()->applyReplyHeaders({{"Q-Token", TOKEN}}, "operator");
        QVERIFY(QTest::qWaitFor([&] { return connected.count() > 0; }, WAIT_MS));
        QVERIFY(cloudsArrive(context));

        TavrixClient* client = context.grpc();
        modeSpy.clear();
        HttpClient::instance()->applyReplyHeaders({{"Q-Token", TOKEN}}, "operator");
        QTest::qWait(200);
        QCOMPARE(context.grpc(), client);
        QCOMPARE(modeSpy.count(), 0);

        const int asked = http.questions();
        HttpClient::instance()->logOut();
        QTRY_VERIFY_WITH_TIMEOUT(http.questions() > asked, WAIT_MS);
        QCOMPARE(context.clientMode(), TavrixPointcloudContext::MODE_AUTH_PENDING);
    }

    // A logout while the secured site is shown: its clouds and tracked
    // objects leave the view in the next frame, as its zones and sensors do,
    // not as they age out, and nothing the stream had decoded comes back
    // while the client asks the server again.
    void logoutEmptiesTheViewAtOnce()
    {
        startFresh(true);
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        QSignalSpy secured(&context, &TavrixPointcloudContext::recievedSecuredState);
        context.connectToCommandServer("127.0.0.1", QString::number(sim.port()), "sim");
        QVERIFY(QTest::qWaitFor([&] { return secured.count() > 0; }, WAIT_MS));
        QSignalSpy connected(&context, &TavrixPointcloudContext::dataConnected);
        HttpClient::instance()->applyReplyHeaders({{"Q-Token", TOKEN}}, "operator");
        QVERIFY(QTest::qWaitFor([&] { return connected.count() > 0; }, WAIT_MS));
        const auto frame = [&] {
            Q_EMIT context.framePreparing();
            context.takeStreamResults();
            Q_EMIT context.framePreparing();
        };
        const auto points = [&] {
            const auto buffer = context.sharedRenderBuffer();
            return buffer ? buffer->vertexCount() : 0;
        };
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         frame();
                         return points() > 0 && scene.root->hasTrackableShapes();
                     },
                     WAIT_MS),
                 "the secured site's clouds and objects never showed");

        secured.clear();
        // What the point-cloud geometry copies, and when.
        QSignalSpy geometryReads(&context, &TavrixPointcloudContext::dataUpdated);
        HttpClient::instance()->logOut();
        frame();
        QVERIFY2(!geometryReads.isEmpty(), "the geometry kept its copy of the clouds");
        QCOMPARE(points(), 0);
        QVERIFY2(!scene.root->hasTrackableShapes(), "the tracked objects stayed after the logout");
        QVERIFY(QTest::qWaitFor(
            [&] {
                frame();
                return secured.count() > 0;
            },
            WAIT_MS));
        QCOMPARE(context.clientMode(), TavrixPointcloudContext::MODE_AUTH_PENDING);
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(20);
            frame();
            QCOMPARE(points(), 0);
            QVERIFY(!scene.root->hasTrackableShapes());
        }
    }

    // An encrypted stream and no token (the server's HTTP endpoint says
    // unsecured, so no login comes): the view stays empty and the status
    // messages say why, once, not once per frame.
    void encryptedStreamWithoutTokenIsToldOnce()
    {
        startFresh(false);
        stream.setToken(tavrix_sim::tokenFromHex(TOKEN));
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connectUnsecured(scene);
        if (QTest::currentTestFailed())
            return;
        const QString title = "Encrypted data stream without a security token";
        QVERIFY(QTest::qWaitFor([&] { return titles().contains(title); }, WAIT_MS));
        const auto converter = context.converter();
        QVERIFY(converter);
        // The frames wait for a token while ten more blocks come in.
        std::size_t waiting = 0;
        for (int block = 0; block <= 10; ++block) {
            QVERIFY(QTest::qWaitFor([&] { return converter->bytesAwaitingToken() > waiting; },
                                    WAIT_MS));
            waiting = converter->bytesAwaitingToken();
        }
        QCoreApplication::processEvents();
        QCOMPARE(titles().count(title), 1);
    }

    // An outage of an unsecured server: reported, then connected again with
    // data flowing.
    void serverRestartUnsecured()
    {
        startFresh(false);
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connectUnsecured(scene);
        if (QTest::currentTestFailed())
            return;
        QSignalSpy commands(&context, &TavrixPointcloudContext::connectedToCommands);
        sim.restart();
        QVERIFY(QTest::qWaitFor(
            [&] { return titles().contains("The connection to command server sim"); }, WAIT_MS));
        QVERIFY(QTest::qWaitFor(
            [&] { return !commands.isEmpty() && commands.last().at(0).toBool(); }, WAIT_MS));
        QVERIFY(commands.count() >= 2);
        QCOMPARE(commands.first().at(0).toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(stream.monitorPort()), WAIT_MS);
        context.sharedRenderBuffer()->clearData();
        QVERIFY(cloudsArrive(context));
    }

    // The client's end of the data connection cut as `ss -K` cuts it (the
    // kernel aborts the socket: "Software caused connection abort"), while
    // the commands stand: the operator is told at once, the data comes back
    // by itself and its return is told; also from a server that pushes no
    // state, whose stream starts from the reply to the state request.
    void dataCutAtTheClientsEndComesBack_data()
    {
        QTest::addColumn<bool>("statePushed");
        QTest::newRow("state pushed") << true;
        QTest::newRow("no state pushed") << false;
    }

    void dataCutAtTheClientsEndComesBack()
    {
        QFETCH(bool, statePushed);
        startFresh(false);
        const auto pushAgain = qScopeGuard([this] { sim.clearFault("PubSub.ServerState"); });
        if (!statePushed) {
            korvanta::tavrix::sim::SimFault withheld;
            withheld.hang = true;
            sim.setFault("PubSub.ServerState", withheld);
        }
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connectUnsecured(scene);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(cloudsArrive(context));

        const QString endpoint = "127.0.0.1:" + QString::number(stream.monitorPort());
        const QString lost =
            "was disrupted at: " + endpoint + ". Connecting again until it is back.";
        const QString back = "is back at: " + endpoint;
        const auto told = [&](const QString& text) {
            std::lock_guard<std::mutex> lock(messagesLock);
            for (int i = 0; i < messages.size(); ++i)
                if (messages[i].title() == "The connection to data server sim" &&
                    messages[i].message() == text)
                    return i;
            return -1;
        };
        QProcess ss;
        ss.start("ss", {"-K", "-t", "-n", "dst", "127.0.0.1", "dport", "=",
                        QString::number(stream.monitorPort())});
        QVERIFY(ss.waitForFinished(WAIT_MS));
        QVERIFY2(ss.readAllStandardOutput().contains("ESTAB"),
                 "no socket was cut (ss -K needs the network namespace of the test command)");

        QVERIFY(QTest::qWaitFor([&] { return told(lost) >= 0; }, WAIT_MS));
        // What the cut connection brought is gone from the queue: the clouds
        // drawn from here on come over the new one.
        const auto converter = context.converter();
        converter->waitForDecoding();
        converter->takeResults();
        context.sharedRenderBuffer()->clearData();
        QVERIFY2(cloudsArrive(context), "the data did not come back");
        QVERIFY(QTest::qWaitFor([&] { return told(back) > told(lost); }, WAIT_MS));
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(stream.monitorPort()), WAIT_MS);
        QVERIFY(context.isConnectedToCommands());
        const int lostAt = told(lost);
        const int backAt = told(back);
        std::lock_guard<std::mutex> lock(messagesLock);
        QCOMPARE(messages[lostAt].level(), 1);
        QCOMPARE(messages[backAt].level(), 0);
    }

    // Every plain forward: the command client's signal comes out as the
    // context's own with the same arguments.
    void forwards()
    {
        startFresh(false);
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connectUnsecured(scene);
        if (QTest::currentTestFailed())
            return;
        TavrixClient* c = context.grpc();
        using C = TavrixClient;
        using X = TavrixPointcloudContext;
        struct Case
        {
            const char* name;
            std::function<void()> emitIt;
            std::function<QSignalSpy*()> spy;
            QVariantList expected;
        };
        const QString e = "err";
        const std::vector<Case> cases = {
            {"serverVersionChanged",
             [&] { Q_EMIT c->serverVersionChanged("9"); },
             [&] { return new QSignalSpy(&context, &X::serverVersionChanged); },
             {"9"}},
            {"playbackStopped",
             [&] { Q_EMIT c->playbackStopped(true, e); },
             [&] { return new QSignalSpy(&context, &X::playbackStopped); },
             {true, e}},
            {"playbackPaused",
             [&] { Q_EMIT c->playbackPaused(false, e); },
             [&] { return new QSignalSpy(&context, &X::playbackPaused); },
             {false, e}},
            {"playbackResumed",
             [&] { Q_EMIT c->playbackResumed(true, e); },
             [&] { return new QSignalSpy(&context, &X::playbackResumed); },
             {true, e}},
            {"playbackReplayed",
             [&] { Q_EMIT c->playbackReplayed(true, e); },
             [&] { return new QSignalSpy(&context, &X::playbackReplayed); },
             {true, e}},
            {"datasetDownloaded",
             [&] { Q_EMIT c->datasetDownloaded(false, e); },
             [&] { return new QSignalSpy(&context, &X::datasetDownloaded); },
             {false, e}},
            {"playbackStepped",
             [&] { Q_EMIT c->playbackStepped(true, e); },
             [&] { return new QSignalSpy(&context, &X::playbackStepped); },
             {true, e}},
            {"recordingStatusUpdate",
             [&] { Q_EMIT c->recordingStatusUpdate(true); },
             [&] { return new QSignalSpy(&context, &X::recordingStatusUpdate); },
             {true}},
            {"recordingParametersUpdate",
             [&] { Q_EMIT c->recordingParametersUpdate("/d", true); },
             [&] { return new QSignalSpy(&context, &X::recordingParametersUpdate); },
             {"/d", true}},
            {"getJsonSettingsCompleted",
             [&] { Q_EMIT c->getJsonSettingsCompleted("{}"); },
             [&] { return new QSignalSpy(&context, &X::getJsonSettingsCompleted); },
             {"{}"}},
            {"setJsonSettingsCompleted",
             [&] { Q_EMIT c->setJsonSettingsCompleted(true, e); },
             [&] { return new QSignalSpy(&context, &X::setJsonSettingsCompleted); },
             {true, e}},
            {"addMultiSensorSettingsCompleted",
             [&] { Q_EMIT c->addMultiSensorSettingsCompleted(true, e); },
             [&] { return new QSignalSpy(&context, &X::addMultiSensorSettingsCompleted); },
             {true, e}},
            {"addSingleSensorSettingsCompleted",
             [&] { Q_EMIT c->addSingleSensorSettingsCompleted(false, e); },
             [&] { return new QSignalSpy(&context, &X::addSingleSensorSettingsCompleted); },
             {false, e}},
            {"tracksReset",
             [&] { Q_EMIT c->tracksReset(true); },
             [&] { return new QSignalSpy(&context, &X::tracksReset); },
             {true}},
            {"PTZEnabledStateDelivered",
             [&] { Q_EMIT c->PTZEnabledStateDelivered(true, false); },
             [&] { return new QSignalSpy(&context, &X::ptzEnabledStateDelivered); },
             {true, false}},
            {"rulesEnabledStateDelivered",
             [&] { Q_EMIT c->rulesEnabledStateDelivered(false, true); },
             [&] { return new QSignalSpy(&context, &X::rulesEnabledStateDelivered); },
             {false, true}},
            {"bRecSet",
             [&] { Q_EMIT c->bRecSet(true, e); },
             [&] { return new QSignalSpy(&context, &X::setBrecResponse); },
             {true, e}},
            {"userLogFileDownloaded",
             [&] { Q_EMIT c->userLogFileDownloaded("f", true); },
             [&] { return new QSignalSpy(&context, &X::userLogFileDownloaded); },
             {"f", true}},
            {"zoneViolationLogFileDownloaded",
             [&] { Q_EMIT c->zoneViolationLogFileDownloaded("g", false); },
             [&] { return new QSignalSpy(&context, &X::zoneViolationLogFileDownloaded); },
             {"g", false}},
            {"recordStarted",
             [&] { Q_EMIT c->messageBroker()->recordStarted("r"); },
             [&] { return new QSignalSpy(&context, &X::recordStarted); },
             {"r"}},
            {"recordStopped",
             [&] { Q_EMIT c->messageBroker()->recordStopped("s"); },
             [&] { return new QSignalSpy(&context, &X::recordStopped); },
             {"s"}},
            {"replayCompleted",
             [&] { Q_EMIT c->messageBroker()->replayCompleted("p"); },
             [&] { return new QSignalSpy(&context, &X::playbackCompleted); },
             {"p"}},
            {"sensorAuthFailed",
             [&] { Q_EMIT c->messageBroker()->sensorAuthFailed("1.2.3.4"); },
             [&] { return new QSignalSpy(&context, &X::sensorAuthFailed); },
             {"1.2.3.4"}},
            {"httpServerCmdApplied",
             [&] { Q_EMIT c->messageBroker()->httpServerCmdApplied("u", "Rename"); },
             [&] { return new QSignalSpy(&context, &X::userInfoChangedOnServer); },
             {"u", "Rename"}},
        };
        for (const Case& item : cases) {
            std::unique_ptr<QSignalSpy> spy(item.spy());
            item.emitIt();
            QVERIFY2(QTest::qWaitFor([&] { return spy->count() > 0; }, 2000), item.name);
            QCOMPARE(spy->count(), 1);
            QVERIFY2(spy->at(0) == item.expected, item.name);
        }

        // The main window's stop on close reaches the server.
        sim.clearRequests();
        context.stopPointCloudRecording();
        QVERIFY(
            QTest::qWaitFor([&] { return !sim.requests("SetRecordingStatus").empty(); }, WAIT_MS));

        // Handlers with state.
        QSignalSpy running(&context, &X::serverStateRecieved);
        const bool capturing = context.isCapturing();
        Q_EMIT c->serverStateRecieved(!capturing, "");
        Q_EMIT c->serverStateRecieved(!capturing, "");
        QTRY_COMPARE(running.count(), 1);
        QTest::qWait(50);
        QCOMPARE(running.count(), 1);

        QSignalSpy paused(&context, &X::playbackPausedOnServer);
        Q_EMIT c->playbackPausedOnServer(false);
        QTest::qWait(50);
        QCOMPARE(paused.count(), 0);

        QSignalSpy brec(&context, &X::brecFileChanged);
        QSignalSpy publisherAsked(c, &C::requestTCPPublisherSettings);
        Q_EMIT c->brecFileChanged(context.brecFileName());
        QTRY_COMPARE(publisherAsked.count(), 1);
        QCOMPARE(brec.count(), 0);

        QSignalSpy shown(&context, &X::showingZones);
        QSignalSpy config(&context, &X::switchedToConfigMode);
        // The answer to the server state asked with the switch (once granted)
        // ends in its mode, which shows the zones again: queued here after
        // the context's own handling of it.
        bool stateAnswered = false;
        QObject stateReceiver;
        connect(
            c, &C::serverModeChanged, &stateReceiver,
            [&] {
                stateAnswered = stateAnswered || context.clientMode() == Mode::MODE_CONFIGURATION;
            },
            Qt::QueuedConnection);
        context.switchToConfigMode(); // the monitor stream runs until the grant
        QCOMPARE(context.dataStreamKind(), 1);
        QVERIFY(QTest::qWaitFor([&] { return config.count() > 0; }, WAIT_MS));
        QCOMPARE(config.at(0).at(0).toBool(), true);
        QCOMPARE(context.clientMode(), Mode::MODE_CONFIGURATION);
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(stream.configurePort()), WAIT_MS);
        QVERIFY(QTest::qWaitFor([&] { return stateAnswered; }, WAIT_MS));
        shown.clear();
        Q_EMIT c->messageBroker()->cameraConfigUpdated();
        QTest::qWait(100);
        QCOMPARE(shown.count(), 0);

        // Back to monitor mode: the stream returns to the monitor port.
        QSignalSpy monitor(&context, &X::switchedToMonitorMode);
        context.switchToMonitorMode();
        QVERIFY(QTest::qWaitFor([&] { return monitor.count() > 0; }, WAIT_MS));
        QCOMPARE(context.clientMode(), Mode::MODE_MONITOR);
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(stream.monitorPort()), WAIT_MS);
    }

    // A secured server that restarts while logged in: the client asks by
    // itself and wants a login again, the dropped connection announced
    // without a mode signal; the login reconnects, also when the server hands
    // out the token it had, and the stream decodes with the new one.
    void serverRestartSecured_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("same token") << TOKEN;
        QTest::newRow("new token") << OTHER_TOKEN;
    }

    void serverRestartSecured()
    {
        QFETCH(QString, token);
        startFresh(true);
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        QSignalSpy secured(&context, &TavrixPointcloudContext::recievedSecuredState);
        context.connectToCommandServer("127.0.0.1", QString::number(sim.port()), "sim");
        QVERIFY(QTest::qWaitFor([&] { return secured.count() > 0; }, WAIT_MS));
        QSignalSpy connected(&context, &TavrixPointcloudContext::dataConnected);
        HttpClient::instance()->applyReplyHeaders({{"Q-Token", TOKEN}}, "operator");
        QVERIFY(QTest::qWaitFor([&] { return connected.count() > 0; }, WAIT_MS));

        QSignalSpy modeSpy(&context, &TavrixPointcloudContext::clientModeChanged);
        QSignalSpy failures(HttpClient::instance(), &HttpClient::lastRequestFailed);
        secured.clear();
        stopServer();
        QVERIFY(QTest::qWaitFor(
            [&] { return titles().contains("The connection to command server sim"); }, WAIT_MS));
        QCOMPARE(context.clientMode(), TavrixPointcloudContext::MODE_AUTH_PENDING);
        QCOMPARE(modeSpy.count(), 0);
        QCOMPARE(context.dataStreamKind(), 0);
        QVERIFY(refusedRepeatedly(failures));
        startServer(qPrintable(token));
        QVERIFY(QTest::qWaitFor([&] { return secured.count() > 0; }, WAIT_MS));
        QCOMPARE(secured.last().at(0).toBool(), true);
        QCOMPARE(context.clientMode(), TavrixPointcloudContext::MODE_AUTH_PENDING);
        QVERIFY(!context.isConnectedToCommands());

        connected.clear();
        HttpClient::instance()->applyReplyHeaders({{"Q-Token", token.toLatin1()}}, "operator");
        QVERIFY(QTest::qWaitFor([&] { return connected.count() > 0; }, WAIT_MS));
        context.sharedRenderBuffer()->clearData();
        QVERIFY(cloudsArrive(context));
        QCOMPARE(titles().count(UNANSWERED), 1);
    }

    // A plain server stopped and started again secured on the same ports:
    // the client asks by itself while it is away (telling it once), learns
    // the server is secured, wants a login and sends nothing before it
    // (configuration mode is refused with an answer); the login's token
    // brings the connection and the decoded stream.
    void plainServerReturnsSecured()
    {
        startFresh(false);
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connectUnsecured(scene);
        if (QTest::currentTestFailed())
            return;
        QSignalSpy secured(&context, &TavrixPointcloudContext::recievedSecuredState);
        QSignalSpy failures(HttpClient::instance(), &HttpClient::lastRequestFailed);
        stopServer();
        QVERIFY(refusedRepeatedly(failures));
        sim.clearRequests();
        startServer(TOKEN);
        QVERIFY(QTest::qWaitFor([&] { return secured.count() > 0; }, WAIT_MS));
        QCOMPARE(secured.last().at(0).toBool(), true);
        QCOMPARE(context.clientMode(), TavrixPointcloudContext::MODE_AUTH_PENDING);
        QVERIFY(!context.isConnectedToCommands());
        QVERIFY(!context.grpc() || !context.grpc()->isConnectionReady());
        QCOMPARE(titles().count(UNANSWERED), 1);

        QSignalSpy config(&context, &TavrixPointcloudContext::switchedToConfigMode);
        context.switchToConfigMode();
        QCOMPARE(config.count(), 1);
        QCOMPARE(config.at(0).at(0).toBool(), false);

        QSignalSpy connected(&context, &TavrixPointcloudContext::dataConnected);
        HttpClient::instance()->applyReplyHeaders({{"Q-Token", TOKEN}}, "operator");
        QVERIFY(QTest::qWaitFor([&] { return connected.count() > 0; }, WAIT_MS));
        QVERIFY(cloudsArrive(context));
        QCOMPARE(context.clientMode(), TavrixPointcloudContext::MODE_MONITOR);
        QVERIFY(sim.requests("SwitchToConfigMode").empty());
    }

    // The site's sensors, as the sensor buttons (sensorIdData), the 3-D
    // markers (sensorOrigins) and their health (sensorStateData) show them: a
    // server merely away claims no health; once it wants a login, after a
    // secured restart or a logout, buttons and markers go together with the
    // rest of its site, and the login brings them back.
    void sensorsGoWhileALoginIsWanted()
    {
        korvanta::tavrix::sim::SimState site;
        korvanta::tavrix::sim::fillDemoState(site);
        bool wasCapturing = false;
        sim.update([&](korvanta::tavrix::sim::SimState& state) {
            state.sensorLocation = site.sensorLocation;
            state.sensorStates = site.sensorStates;
            wasCapturing = state.serverState.is_capturing();
            state.serverState.set_is_capturing(true);
        });
        const auto restore = qScopeGuard([&] {
            sim.update([&](korvanta::tavrix::sim::SimState& state) {
                state.sensorLocation.Clear();
                state.sensorStates.clear();
                state.serverState.set_is_capturing(wasCapturing);
            });
        });
        startFresh(false);
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        TavrixRootEntity& root = *scene.root;
        // As the view gives it its context: the root asks the context's
        // client for the sensors and their states.
        root.setServerContext(&context);
        const auto shown = [&] {
            return QStringLiteral("%1 buttons, %2 markers, %3 health states")
                .arg(root.sensorIdData().size())
                .arg(root.sensorOrigins.size())
                .arg(root.sensorStateData().size());
        };
        const QString whole = QStringLiteral("2 buttons, 2 markers, 2 health states");
        const QString none = QStringLiteral("0 buttons, 0 markers, 0 health states");
        connectUnsecured(scene);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(shown(), whole, WAIT_MS);

        QSignalSpy secured(&context, &TavrixPointcloudContext::recievedSecuredState);
        stopServer();
        QVERIFY(QTest::qWaitFor(
            [&] { return titles().contains("The connection to command server sim"); }, WAIT_MS));
        QTRY_COMPARE_WITH_TIMEOUT(root.sensorStateData().size(), 0, WAIT_MS);

        QSignalSpy running(&context, &TavrixPointcloudContext::serverStateRecieved);
        startServer(TOKEN);
        QVERIFY(QTest::qWaitFor([&] { return secured.count() > 0; }, WAIT_MS));
        QCOMPARE(secured.last().at(0).toBool(), true);
        QCOMPARE(shown(), none);
        // The screens drop what they show of a running server (counter
        // lines, lists) on this news.
        QVERIFY(!context.isCapturing());
        QVERIFY(!running.isEmpty());
        QCOMPARE(running.last().at(0).toBool(), false);

        QSignalSpy connected(&context, &TavrixPointcloudContext::dataConnected);
        HttpClient::instance()->applyReplyHeaders({{"Q-Token", TOKEN}}, "operator");
        QVERIFY(QTest::qWaitFor([&] { return connected.count() > 0; }, WAIT_MS));
        QTRY_COMPARE_WITH_TIMEOUT(shown(), whole, WAIT_MS);

        secured.clear();
        HttpClient::instance()->logOut();
        QVERIFY(QTest::qWaitFor([&] { return secured.count() > 0; }, WAIT_MS));
        QCOMPARE(secured.last().at(0).toBool(), true);
        QCOMPARE(shown(), none);
    }

    // Another server is chosen while it cannot be reached yet: a request its
    // scene makes meanwhile (the sensor locations, as a late camera list of
    // the server left behind asks for them) waits for its connection instead
    // of failing for want of it, and goes out once the server is there. What
    // the client does report names the server it is about.
    void requestsForANewServerWaitForItsConnection()
    {
        korvanta::tavrix::sim::SimServer other{"127.0.0.1", 0};
        other.update([](korvanta::tavrix::sim::SimState& state) {
            korvanta::tavrix::sim::fillDemoState(state);
        });
        other.start();
        other.stop(); // its port is kept for its start below
        startFresh(false);
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        TavrixRootEntity& root = *scene.root;
        root.setServerContext(&context);
        connectUnsecured(scene);
        if (QTest::currentTestFailed())
            return;
        // Guarded, not compared by address: the new client may be built
        // where the retired one was.
        const QPointer<TavrixClient> first = context.grpc();
        const QString sensorsFailed = QStringLiteral("Failed to get Sensor Location settings");
        const auto failedAttempts = [&] {
            return titles().count(QStringLiteral("Failed to connect to command server other"));
        };
        const auto sensorsFailedTitles = [&] {
            QStringList found = titles();
            found.erase(
                std::remove_if(found.begin(), found.end(),
                               [&](const QString& t) { return !t.startsWith(sensorsFailed); }),
                found.end());
            return found;
        };

        context.switchToServer("127.0.0.1", QString::number(other.port()), "other");
        // The old server's clouds, and what its stream had decoded, are not
        // drawn for the new one.
        context.takeStreamResults();
        const auto buffer = context.sharedRenderBuffer();
        QVERIFY2(!buffer || buffer->vertexCount() == 0, "the old server's clouds are still drawn");
        QVERIFY(QTest::qWaitFor([&] { return failedAttempts() >= 1; }, WAIT_MS));
        QVERIFY(context.grpc() && context.grpc() != first.data() &&
                !context.grpc()->isConnectionReady());
        root.reloadCameras();
        // Each attempt is refused at once: a request that went out with the
        // reload has failed before the second attempt after it is reported.
        const int attempts = failedAttempts();
        QVERIFY(QTest::qWaitFor([&] { return failedAttempts() >= attempts + 2; }, WAIT_MS));
        QCOMPARE(sensorsFailedTitles(), QStringList());

        other.start();
        QTRY_COMPARE_WITH_TIMEOUT(root.sensorIdData().size(), 2, WAIT_MS);
        QVERIFY(!other.requests("GetSettings").empty());
        QCOMPARE(sensorsFailedTitles(), QStringList());

        korvanta::tavrix::sim::SimFault refused;
        refused.code = grpc::StatusCode::PERMISSION_DENIED;
        refused.message = "settings locked";
        other.setFault("GetSettings", refused);
        root.reloadCameras();
        QVERIFY(QTest::qWaitFor([&] { return !sensorsFailedTitles().isEmpty(); }, WAIT_MS));
        for (const QString& title : sensorsFailedTitles())
            QCOMPARE(title, sensorsFailed + QStringLiteral(" [other]"));
        other.stop();
    }

    // Another server is chosen while the one left behind still has news on
    // its way: its pushed running state and its camera list already handed
    // to the GUI thread but not yet taken there, a camera-model question
    // still waiting for its answer, which the switch ends, and clouds of its
    // stream. None of it reaches the new server's session: the running state
    // is the new server's, no camera list or cloud of the old one is shown,
    // and no failure is reported for the question the operator's switch
    // ended.
    void aServerLeftBehindChangesNothing()
    {
        using korvanta::tavrix::sim::SimState;
        korvanta::tavrix::sim::SimServer other{"127.0.0.1", 0};
        const bool wasCapturing = startBesideAnIdleServer(other, false);
        const auto restore = qScopeGuard([&] {
            sim.update([&](SimState& state) {
                state.serverState.set_is_capturing(wasCapturing);
                state.jsonReplies.erase("getCameras");
            });
        });
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connectUnsecured(scene);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(context.clientMode(), TavrixPointcloudContext::MODE_MONITOR,
                                  WAIT_MS);
        QVERIFY(!context.isCapturing());
        QVERIFY(cloudsArrive(context));

        // From here until the switch the GUI thread takes no events: what the
        // old client delivers meanwhile stays queued for it. The hooks run on
        // the client's transport threads, after the context's own receivers.
        TavrixClient* left = context.grpc();
        std::atomic<bool> runningQueued{false};
        std::atomic<bool> camerasQueued{false};
        const QString leftCamera = QStringLiteral("10.9.9.9");
        connect(
            left, &TavrixClient::serverStateRecieved, left,
            [&runningQueued](bool running, QString) { runningQueued = runningQueued || running; },
            Qt::DirectConnection);
        connect(
            left, &TavrixClient::sendJsonMessageComplete, left,
            [&camerasQueued, leftCamera](bool ok, QString reply) {
                camerasQueued = camerasQueued || (ok && reply.contains(leftCamera));
            },
            Qt::DirectConnection);
        const auto waitWithoutEvents = [](const std::function<bool()>& done) {
            QDeadlineTimer deadline(WAIT_MS);
            while (!done() && !deadline.hasExpired())
                QThread::msleep(5);
            return done();
        };

        korvanta::tavrix::sim::SimFault hang;
        hang.hang = true;
        sim.setJsonFault("getCameraModels", hang);
        sim.setJsonReply("getCameras", "{\"result\":[{\"PTZCamera\":{\"ip\":\"" +
                                           leftCamera.toStdString() + "\"}}]}");
        context.getCameraModelsData();
        context.getPTZCameraList();
        QVERIFY(waitWithoutEvents([&] {
            for (const auto& command : sim.jsonCommands())
                if (command.id == "getCameraModels")
                    return true;
            return false;
        }));
        QVERIFY(waitWithoutEvents([&] { return camerasQueued.load(); }));
        sim.update([](SimState& state) { state.serverState.set_is_capturing(true); });
        // A push made while the client renews its subscriptions is lost.
        int tries = 0;
        QVERIFY(waitWithoutEvents([&] {
            if (tries++ % 20 == 0)
                sim.pushServerState();
            return runningQueued.load();
        }));

        QSignalSpy states(&context, &TavrixPointcloudContext::serverStateRecieved);
        QSignalSpy cameras(&context, &TavrixPointcloudContext::getCamerasReplyReceived);
        QSignalSpy commands(&context, &TavrixPointcloudContext::connectedToCommands);
        context.switchToServer("127.0.0.1", QString::number(other.port()), "other");
        // The old server's clouds, and what its stream had decoded, are not
        // drawn for the new one.
        context.takeStreamResults();
        const auto buffer = context.sharedRenderBuffer();
        QVERIFY2(!buffer || buffer->vertexCount() == 0, "the old server's clouds are still drawn");
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !commands.isEmpty() && commands.last().at(0).toBool() &&
                       commands.last().at(1).toString() == "other" &&
                       context.clientMode() == TavrixPointcloudContext::MODE_MONITOR;
            },
            WAIT_MS));
        // Whatever the old client had queued was taken before the news of
        // the new connection, which came after it.
        QVERIFY(!context.isCapturing());
        for (const auto& args : states)
            QCOMPARE(args.at(0).toBool(), false);
        for (const auto& args : cameras)
            for (const QVariant& camera : args.at(0).toList())
                QVERIFY2(!QJsonDocument::fromVariant(camera).toJson().contains(leftCamera.toUtf8()),
                         "a camera of the server left behind is shown");
        for (const QString& title : titles())
            QVERIFY2(!title.startsWith("Error received for api getCameraModels"),
                     qPrintable(title));
        other.stop();
    }

    // A camera's window waits for the camera list of the scene's server: the
    // context tells when it came, only after the list itself was handed out
    // (the window then finds the camera's entry), never for the list kept
    // from the last run, and anew for another server chosen.
    void cameraListReceivedIsTheServersOwn()
    {
        using korvanta::tavrix::sim::SimState;
        korvanta::tavrix::sim::SimServer other{"127.0.0.1", 0};
        const bool wasCapturing = startBesideAnIdleServer(other, false);
        const auto restore = qScopeGuard([&] {
            sim.update([&](SimState& state) { state.serverState.set_is_capturing(wasCapturing); });
        });
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        QStringList told;
        connect(&context, &TavrixPointcloudContext::getCamerasReplyReceived, &context,
                [&told] { told << "list"; });
        connect(&context, &TavrixPointcloudContext::cameraListReceivedChanged, &context,
                [&told](bool received) { told << (received ? "received" : "awaited"); });
        // The kept list is handed out a moment after the context is made.
        QTRY_COMPARE_WITH_TIMEOUT(told, QStringList{"list"}, WAIT_MS);
        QVERIFY(!context.cameraListReceived());

        told.clear();
        connectUnsecured(scene);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(context.clientMode(), TavrixPointcloudContext::MODE_MONITOR,
                                  WAIT_MS);
        // Joined with live stopped, the server's site is read, its camera
        // list with it, once its first state came.
        QTRY_VERIFY_WITH_TIMEOUT(context.cameraListReceived(), WAIT_MS);
        QCOMPARE(told, (QStringList{"list", "received"}));

        told.clear();
        QSignalSpy commands(&context, &TavrixPointcloudContext::connectedToCommands);
        context.switchToServer("127.0.0.1", QString::number(other.port()), "other");
        QCOMPARE(told, QStringList{"awaited"});
        QVERIFY(!context.cameraListReceived());
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !commands.isEmpty() && commands.last().at(0).toBool() &&
                       commands.last().at(1).toString() == "other" &&
                       context.clientMode() == TavrixPointcloudContext::MODE_MONITOR;
            },
            WAIT_MS));
        QTRY_VERIFY_WITH_TIMEOUT(context.cameraListReceived(), WAIT_MS);
        QCOMPARE(told, (QStringList{"awaited", "list", "received"}));
        other.stop();
    }

    // The screens were told that the server runs, and its data connection
    // failed since: the running state stays the server's (cleared without a
    // word, it hid the server's next stop from the screens, which left
    // live's edits open). When another server is chosen they are told that
    // the old one runs no longer, so that its counter lines and lists do not
    // stay with the next.
    void anotherServerEndsTheRunningStateShown()
    {
        using korvanta::tavrix::sim::SimState;
        korvanta::tavrix::sim::SimServer other{"127.0.0.1", 0};
        const bool wasCapturing = startBesideAnIdleServer(other, true);
        const auto restore = qScopeGuard([&] {
            sim.update([&](SimState& state) { state.serverState.set_is_capturing(wasCapturing); });
        });
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connectUnsecured(scene);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(context.isCapturing(), WAIT_MS);
        // A data port that takes the connection and closes it at once.
        QTcpServer closing;
        QVERIFY(closing.listen(QHostAddress::LocalHost, 0));
        connect(&closing, &QTcpServer::newConnection, &closing, [&closing] {
            while (QTcpSocket* socket = closing.nextPendingConnection())
                socket->close();
        });
        // The stream before goes at once; the new one's end is told later.
        context.connectToTcpDataServer("127.0.0.1", closing.serverPort());
        QSignalSpy lost(&context, &TavrixPointcloudContext::dataDisconnected);
        QTRY_VERIFY_WITH_TIMEOUT(!lost.isEmpty(), WAIT_MS);
        QVERIFY2(context.isCapturing(), "a failed data connection cleared the server's state");
        closing.close();

        QSignalSpy states(&context, &TavrixPointcloudContext::serverStateRecieved);
        QSignalSpy commands(&context, &TavrixPointcloudContext::connectedToCommands);
        context.switchToServer("127.0.0.1", QString::number(other.port()), "other");
        QVERIFY(QTest::qWaitFor(
            [&] { return !commands.isEmpty() && commands.last().at(0).toBool(); }, WAIT_MS));
        QVERIFY(!states.isEmpty());
        QCOMPARE(states.last().at(0).toBool(), false);
        other.stop();
    }

    // A client that connects before its server is up keeps asking, and
    // connects with data once the server comes.
    void clientBeforeItsServer()
    {
        startFresh(false);
        stopServer();
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        QSignalSpy failures(HttpClient::instance(), &HttpClient::lastRequestFailed);
        QSignalSpy connected(&context, &TavrixPointcloudContext::dataConnected);
        context.connectToCommandServer("127.0.0.1", QString::number(sim.port()), "sim");
        QVERIFY(refusedRepeatedly(failures));
        startServer(nullptr);
        QVERIFY(QTest::qWaitFor([&] { return connected.count() > 0; }, WAIT_MS));
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(stream.monitorPort()), WAIT_MS);
        QCOMPARE(titles().count(UNANSWERED), 1);
    }

    // The command client is replaced (a login, another server) after its
    // connection came up but before the GUI thread took the news: the news
    // of the deleted client is dropped, and the new client connects.
    void replacedWithItsConnectionNewsQueued()
    {
        startFresh(false);
        sim.stop();
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        context.connectToCommandServer("127.0.0.1", QString::number(sim.port()), "sim");
        QVERIFY(QTest::qWaitFor([&] { return context.grpc() != nullptr; }, WAIT_MS));
        // From here on the GUI thread takes no events until the first client
        // is gone: what its command thread reports stays queued.
        std::atomic<bool> up{false};
        connect(
            context.grpc(), &TavrixClient::serverConnectionUpdated, context.grpc(),
            [&up](bool connected, bool) { up = up || connected; }, Qt::DirectConnection);
        sim.start();
        QDeadlineTimer deadline(WAIT_MS);
        while (!up && !deadline.hasExpired())
            QThread::msleep(5);
        QVERIFY2(up, "the first client never connected");
        QSignalSpy connected(&context, &TavrixPointcloudContext::dataConnected);
        context.connectToCommandServer("127.0.0.1", QString::number(sim.port()), "sim");
        QVERIFY(QTest::qWaitFor([&] { return connected.count() > 0; }, WAIT_MS));
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(stream.monitorPort()), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(context.clientMode(), TavrixPointcloudContext::MODE_MONITOR,
                                  WAIT_MS);
    }

    // Every mode switch the screens ask for ends in an answer, in the mode
    // the server granted, and a refused one leaves the stream as it was.
    void modeSwitchesEndInTheGrantedMode()
    {
        startFresh(false);
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connectUnsecured(scene);
        if (QTest::currentTestFailed())
            return;
        QSignalSpy config(&context, &TavrixPointcloudContext::switchedToConfigMode);
        QSignalSpy monitor(&context, &TavrixPointcloudContext::switchedToMonitorMode);
        const auto configAnswers = [&] {
            QList<bool> answers;
            for (const auto& args : config)
                answers << args.at(0).toBool();
            return answers;
        };

        // A second request while a slow grant waits: one request, one grant,
        // and the monitor stream runs until then.
        korvanta::tavrix::sim::SimFault slow;
        slow.delay = std::chrono::milliseconds(800);
        sim.setFault("SwitchToConfigMode", slow);
        const auto monitorStream = context.converter();
        context.switchToConfigMode();
        context.switchToConfigMode();
        QCOMPARE(context.converter(), monitorStream);
        QVERIFY(QTest::qWaitFor([&] { return !config.isEmpty(); }, WAIT_MS));
        QCOMPARE(configAnswers(), QList<bool>{true});
        QCOMPARE(sim.requests("SwitchToConfigMode").size(), std::size_t(1));
        QVERIFY(!titles().contains("Cannot switch to config mode [sim]"));
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(stream.configurePort()), WAIT_MS);
        sim.setFault("SwitchToConfigMode", {});
        context.switchToMonitorMode();
        QVERIFY(QTest::qWaitFor([&] { return !monitor.isEmpty(); }, WAIT_MS));
        QCOMPARE(context.clientMode(), TavrixPointcloudContext::MODE_MONITOR);
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(stream.monitorPort()), WAIT_MS);

        // Declined: mode and stream as they were.
        korvanta::tavrix::sim::SimFault declined;
        declined.resultFalse = true;
        sim.setFault("SwitchToConfigMode", declined);
        const auto kept = context.converter();
        context.switchToConfigMode();
        QVERIFY(QTest::qWaitFor([&] { return config.count() == 2; }, WAIT_MS));
        QCOMPARE(configAnswers().last(), false);
        QCOMPARE(context.clientMode(), TavrixPointcloudContext::MODE_MONITOR);
        QCOMPARE(context.converter(), kept);
        sim.setFault("SwitchToConfigMode", {});

        // The server goes away in configuration mode: the mode ends with its
        // lease, and a request while it is away is answered at once.
        context.switchToConfigMode();
        QVERIFY(QTest::qWaitFor([&] { return config.count() == 3; }, WAIT_MS));
        QCOMPARE(context.clientMode(), TavrixPointcloudContext::MODE_CONFIGURATION);
        monitor.clear();
        stopServer();
        QVERIFY(QTest::qWaitFor([&] { return !monitor.isEmpty(); }, WAIT_MS));
        QCOMPARE(monitor.last().at(0).toBool(), true);
        QVERIFY(!context.configMode());
        context.switchToConfigMode();
        QCOMPARE(configAnswers(), (QList<bool>{true, false, true, false}));
        startServer(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(context.clientMode(), TavrixPointcloudContext::MODE_MONITOR,
                                  WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(stream.monitorPort()), WAIT_MS);
    }

    // Pushed security notices.
    void securityNotices()
    {
        startFresh(false);
        // The server is unsecured again for whatever runs next, as the last
        // notice below tells it, also when a check fails before that notice;
        // told once the context is gone, which would react to it.
        using korvanta::messaging::CyberSecurityContract;
        const auto unsecured = qScopeGuard([] {
            if (CyberSecurityContract::instance().isSecured())
                CyberSecurityContract::instance().updateSecureMode(0);
        });
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connectUnsecured(scene);
        if (QTest::currentTestFailed())
            return;

        // The server turned secure while not known as secured: one reconnect
        // through the question.
        QSignalSpy modeSpy(&context, &TavrixPointcloudContext::clientModeChanged);
        QSignalSpy commands(&context, &TavrixPointcloudContext::connectedToCommands);
        int asked = http.questions();
        QVERIFY(
            pushUntil(R"({"group":"Security","command":{"id":"State","params":{"secured":"all",)"
                      R"("clientUUID":"other"}}})",
                      [&] { return http.questions() > asked; }));
        // The reconnect may ask once more by the time this runs; one reconnect
        // is what counts (the mode check below).
        QVERIFY(http.questions() >= asked + 1);
        QVERIFY(QTest::qWaitFor(
            [&] { return !commands.isEmpty() && commands.last().at(0).toBool(); }, WAIT_MS));
        QCOMPARE(modes(modeSpy).count(TavrixPointcloudContext::MODE_AUTH_PENDING), 1);

        // The user was disabled: logged out, back to the question.
        asked = http.questions();
        QVERIFY(
            pushUntil(R"J({"group":"Security","command":{"id":"State","params":{)J"
                      R"J("clientUUID":"other","userName":"","srvrCmd":"EnableUser(false)"}}})J",
                      [&] { return http.questions() > asked; }));
        QCOMPARE(context.clientMode(), TavrixPointcloudContext::MODE_AUTH_PENDING);

        // The user's password expired.
        QVERIFY(QTest::qWaitFor([&] { return context.isConnectedToCommands(); }, WAIT_MS));
        QVERIFY(
            pushUntil(R"({"group":"Security","command":{"id":"Expired","params":{"userName":""}}})",
                      [&] { return titles().contains("Password Expired for User "); }));
        // The server is unsecured again: the process-wide security contract
        // hears it.
        QVERIFY(CyberSecurityContract::instance().isSecured());
        QVERIFY(
            pushUntil(R"({"group":"Security","command":{"id":"State","params":{"secured":"none",)"
                      R"("clientUUID":"other"}}})",
                      [] { return !CyberSecurityContract::instance().isSecured(); }));
    }

    // A context destroyed while connected with data flowing, and one destroyed
    // while its first attempt is pending, leave no thread and no late call.
    void destroyedWhileBusy()
    {
        startFresh(false);
        {
            ContextInWindow scene;
            connectUnsecured(scene);
            if (QTest::currentTestFailed())
                return;
        }
        {
            ContextInWindow scene;
            // Nothing listens on port 1: the client keeps trying.
            scene.context->connectToCommandServer("127.0.0.1", "1", "nowhere");
            QTest::qWait(500);
        }
        QTest::qWait(300);
    }
};

#define main tavrix_qtest_ContextServerTest
QTEST_MAIN(ContextServerTest)
#undef main
#include "ContextServerTest.moc"
