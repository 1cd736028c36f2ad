// The server context against the simulated server: its command service, its
// data stream and its HTTP security endpoint, all on loopback.
#include "ContextTestAccess.h"
#include "ContextTestStream.h"

#include "messages/UiMsgBoard.h"
#include "scene/TavrixPointcloudMapped.h"
#include "security/HttpClient.h"
#include "sim_server/SimFault.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"
#include "stream/RawDataToCloudConverter.h"
#include "tavrix_client/TavrixClient.h"

#include <sim_stream/FrameEncoder.h>
#include <sim_stream/SimStreamBinding.h>

#include <QSignalSpy>
#include <QtTest>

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
const QString UNANSWERED = QStringLiteral("HTTP Server Security Error");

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

    // Pushes text until done holds: a push made while the client renews its
    // subscriptions would be lost.
    void pushUntil(const std::string& text, const std::function<bool()>& done)
    {
        for (int i = 0; i < WAIT_MS / 500 && !done(); ++i) {
            sim.pushJson(text);
            (void)QTest::qWaitFor(done, 500); // pushed again below when not yet done
        }
        QVERIFY(done());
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
        stream.setToken(std::nullopt);
    }

    // An outage of an unsecured server: reported, then connected again with
    // data flowing.
    void serverRestartUnsecured()
    {
        startFresh(false);
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connectUnsecured(scene);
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

    // Every plain forward: the command client's signal comes out as the
    // context's own with the same arguments.
    void forwards()
    {
        startFresh(false);
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connectUnsecured(scene);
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
        context.switchToConfigMode(); // the monitor stream runs until the grant
        QCOMPARE(context.dataStreamKind(), 1);
        QVERIFY(QTest::qWaitFor([&] { return config.count() > 0; }, WAIT_MS));
        QCOMPARE(config.at(0).at(0).toBool(), true);
        QCOMPARE(context.clientMode(), Mode::MODE_CONFIGURATION);
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(stream.configurePort()), WAIT_MS);
        QTest::qWait(300); // the server state asked with the switch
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
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connectUnsecured(scene);

        // The server turned secure while not known as secured: one reconnect
        // through the question.
        QSignalSpy modeSpy(&context, &TavrixPointcloudContext::clientModeChanged);
        QSignalSpy commands(&context, &TavrixPointcloudContext::connectedToCommands);
        int asked = http.questions();
        pushUntil(R"({"group":"Security","command":{"id":"State","params":{"secured":"all",)"
                  R"("clientUUID":"other"}}})",
                  [&] { return http.questions() > asked; });
        // The reconnect may ask once more by the time this runs; one reconnect
        // is what counts (the mode check below).
        QVERIFY(http.questions() >= asked + 1);
        QVERIFY(QTest::qWaitFor(
            [&] { return !commands.isEmpty() && commands.last().at(0).toBool(); }, WAIT_MS));
        QCOMPARE(modes(modeSpy).count(TavrixPointcloudContext::MODE_AUTH_PENDING), 1);

        // The user was disabled: logged out, back to the question.
        asked = http.questions();
        pushUntil(R"J({"group":"Security","command":{"id":"State","params":{)J"
                  R"J("clientUUID":"other","userName":"","srvrCmd":"EnableUser(false)"}}})J",
                  [&] { return http.questions() > asked; });
        QCOMPARE(context.clientMode(), TavrixPointcloudContext::MODE_AUTH_PENDING);

        // The user's password expired.
        QVERIFY(QTest::qWaitFor([&] { return context.isConnectedToCommands(); }, WAIT_MS));
        pushUntil(R"({"group":"Security","command":{"id":"Expired","params":{"userName":""}}})",
                  [&] { return titles().contains("Password Expired for User "); });
        // The server is unsecured again for whatever runs next.
        sim.pushJson(R"({"group":"Security","command":{"id":"State","params":{"secured":"none",)"
                     R"("clientUUID":"other"}}})");
        QTest::qWait(300);
    }

    // A context destroyed while connected with data flowing, and one destroyed
    // while its first attempt is pending, leave no thread and no late call.
    void destroyedWhileBusy()
    {
        startFresh(false);
        {
            ContextInWindow scene;
            connectUnsecured(scene);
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
