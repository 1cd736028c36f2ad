// Aiming the data stream, switching servers, and the work that other
// threads hand to the GUI thread, against the simulated server.
#include "ContextTestAccess.h"
#include "ContextTestStream.h"

#include "scene/TavrixPointcloudMapped.h"
#include "security/HttpClient.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"
#include "stream/RawDataToCloudConverter.h"
#include "tavrix_client/TavrixClient.h"

#include <message_board/CyberSecurityContract.h>
#include <sim_stream/SimStreamBinding.h>

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThreadPool>
#include <QtTest>

#include <memory>
#include <thread>

using korvanta::messaging::CyberSecurityContract;
using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::http_client::HttpClient;
using Mode = TavrixPointcloudContext::TavrixClientMode;

namespace {

// A simulated server with its data stream.
struct Sim
{
    tavrix_sim::SimStreamService stream{streamOptions()};
    korvanta::tavrix::sim::SimServer server{"127.0.0.1", 0};
    Sim()
    {
        tavrix_sim::bindStreamToServer(server, stream);
        server.start();
    }
    ~Sim() { server.stop(); }
};

} // namespace

class ContextAimingTest : public QObject
{
    Q_OBJECT

    korvanta::tavrix::sim::SimHttpSecurity http;
    std::unique_ptr<Sim> sim;

    // Fails the calling test function when the context does not connect
    // with its data stream on the monitor port.
    void connect(ContextInWindow& scene, Sim& target, const QString& name)
    {
        QSignalSpy connected(scene.context, &TavrixPointcloudContext::dataConnected);
        scene.context->connectToCommandServer("127.0.0.1", QString::number(target.server.port()),
                                              name);
        QVERIFY(QTest::qWaitFor([&] { return connected.count() > 0; }, WAIT_MS));
        QTRY_COMPARE_WITH_TIMEOUT(scene.context->dataPort(), int(target.stream.monitorPort()),
                                  WAIT_MS);
    }

private Q_SLOTS:
    void initTestCase()
    {
        http.start("127.0.0.1", 0);
        HttpClient::setSecurityPortForTests(http.port());
        sim = std::make_unique<Sim>();
    }

    void cleanupTestCase()
    {
        sim.reset();
        http.stop();
    }

    void init()
    {
        HttpClient::instance()->logOut();
        HttpClient::instance()->invalidateSecureState(false);
    }

    // The port of each mode; a forgotten stream never feeds the new converter.
    void aiming()
    {
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connect(scene, *sim, "sim");
        if (QTest::currentTestFailed())
            return;
        TavrixClient* c = context.grpc();
        const quint16 monitor = sim->stream.monitorPort();
        const quint16 configure = sim->stream.configurePort();

        // Monitor mode: the same endpoint again is left alone.
        const auto first = context.converter();
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable("Prevented interrupting connection with same IP:port: "
                                        "127.0.0.1:" +
                                        QString::number(monitor)));
        context.connectToTcpDataServer("127.0.0.1", monitor);
        QCOMPARE(context.converter(), first);

        // portNumberChanged forgets the running stream and starts another one.
        QSignalSpy spunUp(&context, &TavrixPointcloudContext::sensorSpunUp);
        Q_EMIT c->portNumberChanged(configure, monitor);
        QTRY_VERIFY_WITH_TIMEOUT(context.converter() != first, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(monitor), WAIT_MS);
        // Decode tasks the old converter started before the switch may still
        // queue their results: let them end before the check.
        QThreadPool::globalInstance()->waitForDone(2000);
        first->takeResults();
        QTest::qWait(400); // the forgotten reader still receives frames
        QVERIFY(first->takeResults().empty());

        // sensorSpunUp in monitor mode re-aims at the same port: kept, then announced.
        const auto second = context.converter();
        Q_EMIT c->sensorSpunUp("10.0.0.9");
        QVERIFY(QTest::qWaitFor([&] { return spunUp.count() > 0; }, WAIT_MS));
        QCOMPARE(context.converter(), second);

        // Configuration mode: granted, the stream moves to the configuration port.
        QSignalSpy config(&context, &TavrixPointcloudContext::switchedToConfigMode);
        context.switchToConfigMode();
        QVERIFY(QTest::qWaitFor([&] { return config.count() > 0; }, WAIT_MS));
        QCOMPARE(context.clientMode(), Mode::MODE_CONFIGURATION);
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(configure), WAIT_MS);
        // The granted mode asks for the configuration templates.
        QVERIFY(QTest::qWaitFor(
            [&] { return !sim->server.requests("GetSettingsTemplateList").empty(); }, WAIT_MS));
        Q_EMIT c->portNumberChanged(configure, monitor);
        QTest::qWait(200);
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(configure), WAIT_MS);
        Q_EMIT c->sensorSpunUp("10.0.0.9");
        QVERIFY(QTest::qWaitFor([&] { return spunUp.count() > 1; }, WAIT_MS));
        QCOMPARE(context.dataPort(), int(configure));

        // A refusal that answers no request of the context (one that came
        // after its connection ended) leaves the mode and the stream alone.
        const auto configStream = context.converter();
        Q_EMIT c->switchedToConfigMode(false, "busy");
        QCOMPARE(context.clientMode(), Mode::MODE_CONFIGURATION);
        QCOMPARE(context.converter(), configStream);
        QCOMPARE(context.dataPort(), int(configure));

        // UDP: the TCP stream stops and nothing else starts.
        QSignalSpy disconnected(&context, &PointcloudContext::dataDisconnected);
        context.connectToUdpDataServer("127.0.0.1", 1);
        QCOMPARE(context.dataStreamKind(), 2);
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(context.dataPort(), -1);
        QTRY_COMPARE_WITH_TIMEOUT(sim->stream.clientCount(), 0, WAIT_MS);
    }

    // An IPv6 endpoint written in brackets is the same endpoint as the host
    // the socket reports.
    void bracketedIpv6EndpointIsKept()
    {
        QTcpServer listener;
        if (!listener.listen(QHostAddress::LocalHostIPv6, 0))
            QSKIP("no IPv6 loopback on this machine");
        TavrixPointcloudContext context;
        context.setClientMode(Mode::MODE_MONITOR);
        context.connectToTcpDataServer("[::1]", listener.serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(listener.serverPort()), WAIT_MS);
        const auto converter = context.converter();
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable("Prevented interrupting connection with same IP:port: "
                                        "::1:" +
                                        QString::number(listener.serverPort())));
        context.connectToTcpDataServer("[::1]", listener.serverPort());
        QCOMPARE(context.converter(), converter);
    }

    // The old server is announced disconnected, the new one connected, and the
    // old stream ends; also when the old server was never reached.
    void switchingServers()
    {
        Sim other;
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connect(scene, *sim, "first");
        if (QTest::currentTestFailed())
            return;
        QSignalSpy commands(&context, &TavrixPointcloudContext::connectedToCommands);
        context.switchToServer("127.0.0.1", QString::number(other.server.port()), "second");
        QVERIFY(QTest::qWaitFor(
            [&] { return !commands.isEmpty() && commands.last().at(0).toBool(); }, WAIT_MS));
        QCOMPARE(commands.first().at(0).toBool(), false);
        QCOMPARE(commands.first().at(1).toString(), QString("first"));
        QCOMPARE(commands.last().at(1).toString(), QString("second"));
        QTRY_COMPARE_WITH_TIMEOUT(context.dataPort(), int(other.stream.monitorPort()), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(sim->stream.clientCount(), 0, WAIT_MS);

        // From an unreachable server, in the middle of its attempts.
        ContextInWindow again;
        // One context per program asks afresh only after an invalidation.
        HttpClient::instance()->invalidateSecureState(false);
        again.context->connectToCommandServer("127.0.0.1", "1", "nowhere");
        QTRY_VERIFY_WITH_TIMEOUT(again.context->grpc() != nullptr, WAIT_MS);
        QTest::qWait(300);
        QSignalSpy connected(again.context, &TavrixPointcloudContext::dataConnected);
        again.context->switchToServer("127.0.0.1", QString::number(other.server.port()), "second");
        QVERIFY(QTest::qWaitFor([&] { return connected.count() > 0; }, WAIT_MS));
        QVERIFY(again.context->isConnectedToCommands());
    }

    // Work that transport and publishing threads hand over runs on the GUI
    // thread: the security contract's callbacks and the direct handlers.
    void handOversRunOnTheGuiThread()
    {
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        connect(scene, *sim, "sim");
        if (QTest::currentTestFailed())
            return;
        QThread* gui = QThread::currentThread();

        QThread* confirmedOn = nullptr;
        QThread* modeOn = nullptr;
        // Unsecured again and unhooked from the client, which outlives the
        // case, also when a check below fails.
        const auto restore = qScopeGuard([this] {
            if (CyberSecurityContract::instance().isSecured())
                CyberSecurityContract::instance().updateSecureMode(0);
            QObject::disconnect(HttpClient::instance(), nullptr, this, nullptr);
        });
        QObject::connect(
            HttpClient::instance(), &HttpClient::securedStateConfirmed, this,
            [&] { confirmedOn = QThread::currentThread(); }, Qt::DirectConnection);
        QObject::connect(
            &context, &TavrixPointcloudContext::clientModeChanged, this,
            [&](TavrixPointcloudContext::TavrixClientMode mode) {
                if (mode == Mode::MODE_AUTH_PENDING)
                    modeOn = QThread::currentThread();
            },
            Qt::DirectConnection);
        std::thread([] { CyberSecurityContract::instance().updateSecureMode(1); }).join();
        QTRY_VERIFY_WITH_TIMEOUT(confirmedOn != nullptr && modeOn != nullptr, WAIT_MS);
        QCOMPARE(confirmedOn, gui);
        QCOMPARE(modeOn, gui);
        CyberSecurityContract::instance().updateSecureMode(0);
        QTRY_VERIFY_WITH_TIMEOUT(context.isConnectedToCommands(), WAIT_MS);

        // New credentials: a reconnect through the question, on the GUI thread.
        modeOn = nullptr;
        std::thread([] { CyberSecurityContract::instance().updateAboutNewCreds(); }).join();
        QTRY_VERIFY_WITH_TIMEOUT(modeOn != nullptr, WAIT_MS);
        QCOMPARE(modeOn, gui);
        QTRY_VERIFY_WITH_TIMEOUT(context.isConnectedToCommands(), WAIT_MS);

        // The live-stop reply, emitted on a transport thread: the next take
        // clears the tracked objects and the next block counts as a first one.
        QTRY_VERIFY_WITH_TIMEOUT(context.converter() != nullptr, WAIT_MS);
        QSignalSpy connected(&context, &PointcloudContext::dataConnected);
        QSignalSpy stopped(&context, &TavrixPointcloudContext::liveStopped);
        TavrixClient* c = context.grpc();
        std::thread([c] { Q_EMIT c->liveStopped(true, QString()); }).join();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, WAIT_MS);
        scene.root->takeCalls();
        context.takeStreamResults();
        QVERIFY(scene.root->takeCallNames().contains("clearTrackables"));
        QVERIFY(QTest::qWaitFor([&] { return connected.count() > 0; }, WAIT_MS));
    }
};

#define main tavrix_qtest_ContextAimingTest
QTEST_MAIN(ContextAimingTest)
#undef main
#include "ContextAimingTest.moc"
