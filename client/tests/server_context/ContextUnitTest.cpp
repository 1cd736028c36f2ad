// The server context without a server: the address check, the render-time
// take paced by an injected clock and held until the last one is in a
// prepared frame, the GUI-thread passes as the next frame is prepared and
// after it was rendered, a result decoded during a take, and the clean-up of
// a cancelled download.
#include "../scene/SceneTestSupport.h"
#include "ContextTestAccess.h"
#include "LoopbackPorts.h"

#include "messages/UiMsgBoard.h"
#include "scene/TavrixPointcloudMapped.h"
#include "security/HttpClient.h"
#include "stream/RawDataToCloudConverter.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>
#include <thread>

using korvanta::tavrix::http_client::HttpClient;
using korvanta::tavrix::messaging::UiMsg;
using korvanta::tavrix::messaging::UiMsgBoard;
using scene_test::cloudOf;

namespace {

// The context on clock, its stream aimed at a loopback port on which nothing
// listens: a converter and a render buffer, fed by the test alone.
void streamNowhere(TavrixPointcloudContext& context, FakeClock& clock)
{
    context.setClock(clock.function());
    context.connectToTcpDataServer("127.0.0.1", closedPort());
}

} // namespace

class ContextUnitTest : public QObject
{
    Q_OBJECT

    UiMsgBoard board;
    QList<UiMsg> messages;

private Q_SLOTS:
    void initTestCase()
    {
        connect(
            &board, &UiMsgBoard::newMessage, this, [this](UiMsg m) { messages.append(m); },
            Qt::DirectConnection);
        // The secured-state question goes nowhere.
        HttpClient::setSecurityPortForTests(closedPort());
    }

    void findsTheWindowAndTheSceneRoot()
    {
        ContextInWindow scene;
        QCOMPARE(scene.context->renderWindow(), &scene.window);
        QCOMPARE(scene.context->rootEntity(), scene.root);
        QSignalSpy complete(scene.context, &TavrixPointcloudContext::internalComponentComplete);
        QVERIFY(complete.wait(2000));
    }

    void addressCheck_data()
    {
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("portText");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("port");
        QTest::newRow("IPv6 keeps its brackets") << "[fe80::1]"
                                                 << "1234" << true << 1234;
        QTest::newRow("letters") << "127.0.0.1"
                                 << "abc" << true << 17177;
        QTest::newRow("empty port") << "127.0.0.1"
                                    << "" << true << 17177;
        QTest::newRow("70000") << "127.0.0.1"
                               << "70000" << true << 17177;
        QTest::newRow("host name") << "lidar-host"
                                   << "17000" << true << 17000;
        QTest::newRow("literal that does not parse") << "::1]"
                                                     << "17177" << false << 0;
    }

    void addressCheck()
    {
        QFETCH(QString, addr);
        QFETCH(QString, portText);
        QFETCH(bool, accepted);
        QFETCH(int, port);
        TavrixPointcloudContext context;
        context.connectToCommandServer("10.0.0.1", "100", "old");
        messages.clear();
        QSignalSpy names(&context, &TavrixPointcloudContext::serverNameUpdated);
        context.connectToCommandServer(addr, portText, "new");
        if (accepted) {
            QVERIFY(messages.isEmpty());
            QCOMPARE(context.commandAddress(), addr);
            QCOMPARE(int(context.commandPort()), port);
            QCOMPARE(context.serverName(), QString("new"));
            QCOMPARE(names.count(), 1);
            QCOMPARE(context.authState(), 1); // the secured state is asked
            return;
        }
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].level(), 2);
        QCOMPARE(messages[0].title(), QString("Wrong format for the server address old"));
        QCOMPARE(messages[0].message(),
                 QString("Wrong format for the server address provided::1]:17177"));
        QCOMPARE(context.commandAddress(), QString("10.0.0.1"));
        QCOMPARE(int(context.commandPort()), 100);
        QCOMPARE(names.count(), 0);

        // Switching to a rejected address announces the old server's end and
        // keeps its endpoint.
        QSignalSpy announced(&context, &TavrixPointcloudContext::connectedToCommands);
        context.switchToServer(addr, portText, "other");
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.at(0), (QVariantList{false, "old", "10.0.0.1", "100"}));
        QCOMPARE(context.commandAddress(), QString("10.0.0.1"));
        QCOMPARE(context.serverName(), QString("old"));
    }

    // framePeriod 20 ms: nothing at 15 ms, everything at 25 ms; 600 ms
    // without results clear the tracked objects and commit an empty frame;
    // paused, one take per step.
    void takePacing()
    {
        // The clocks outlive the scene: its render thread reads them until
        // the scene goes, also after a check that failed.
        FakeClock clock;
        std::int64_t bufferNs = 1'000'000'000'000;
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        streamNowhere(context, clock);
        const auto converter = context.converter();
        const auto buffer = context.sharedRenderBuffer();
        QVERIFY(converter && buffer);
        buffer->setClock([&bufferNs] { return bufferNs; });
        buffer->addCloud(cloudOf("s0", 3));
        bufferNs += 20'000'000;
        buffer->commitFrame();
        QCOMPARE(buffer->framePeriod(), 20u);
        scene.root->takeCalls();

        converter->pushCloud(cloudOf("s1", 5));
        converter->pushTrackables(Trackables());
        clock.advanceMs(15);
        context.takeStreamResults();
        QCOMPARE(buffer->vertexCount(), 3);
        QVERIFY(scene.root->takeCallNames().isEmpty());
        clock.advanceMs(10);
        context.takeStreamResults();
        QCOMPARE(buffer->vertexCount(), 8);
        QCOMPARE(scene.root->takeCallNames(), QStringList{"setTrackables"});

        // Until that take is in a prepared frame, a due take would replace its
        // cloud unseen: it waits, the results stay queued.
        converter->pushCloud(cloudOf("s1", 2));
        clock.advanceMs(30);
        context.takeStreamResults();
        QCOMPARE(buffer->vertexCount(), 8);
        QVERIFY(scene.root->takeCallNames().isEmpty());
        Q_EMIT context.framePreparing();
        QCOMPARE(scene.root->takeCallNames(), QStringList{"updateTrackableShapes"});
        context.takeStreamResults();
        QCOMPARE(buffer->vertexCount(), 5);
        Q_EMIT context.framePreparing();
        scene.root->takeCalls();

        // A starved client's take, over half a second late, of an object list
        // alone (the clouds behind it still decoding) clears the stale
        // objects but keeps the clouds: the stream flows. They were dropped
        // as stalled.
        converter->pushTrackables(Trackables());
        clock.advanceMs(700);
        bufferNs += 700'000'000;
        context.takeStreamResults();
        QCOMPARE(buffer->vertexCount(), 5);
        QCOMPARE(scene.root->takeCallNames(), (QStringList{"clearTrackables", "setTrackables"}));
        Q_EMIT context.framePreparing();
        scene.root->takeCalls();

        // Stale: the clouds expire in the buffer, the tracked objects go.
        clock.advanceMs(600);
        bufferNs += 600'000'000;
        context.takeStreamResults();
        QCOMPARE(buffer->vertexCount(), 0);
        QCOMPARE(scene.root->takeCallNames(), QStringList{"clearTrackables"});
        Q_EMIT context.framePreparing();
        scene.root->takeCalls();
        clock.advanceMs(150);
        context.takeStreamResults(); // nothing queued, not yet stale
        QVERIFY(scene.root->takeCallNames().isEmpty());

        ServerContextTestAccess::setRenderPaused(context, true);
        converter->pushTrackables(Trackables());
        clock.advanceMs(200);
        context.takeStreamResults();
        QVERIFY(scene.root->takeCallNames().isEmpty());
        ServerContextTestAccess::setStepRequested(context, true);
        context.takeStreamResults();
        QCOMPARE(scene.root->takeCallNames(), QStringList{"setTrackables"});
        Q_EMIT context.framePreparing();
        scene.root->takeCalls();
        QVERIFY(!ServerContextTestAccess::stepRequested(context));
        converter->pushTrackables(Trackables());
        clock.advanceMs(200);
        context.takeStreamResults();
        QVERIFY(scene.root->takeCallNames().isEmpty());
    }

    // A take on another thread goes into the next frame as it is prepared on
    // the GUI thread (dataUpdated, the boxes); after a rendered frame the GUI
    // thread refreshes the identifiers, pruning only after a take.
    void guiThreadPassesAroundAFrame()
    {
        FakeClock clock; // outlives the scene, whose render thread reads it
        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        streamNowhere(context, clock);
        QSignalSpy updated(&context, &PointcloudContext::dataUpdated);
        QThread* updateThread = nullptr;
        connect(
            &context, &PointcloudContext::dataUpdated, this,
            [&] { updateThread = QThread::currentThread(); }, Qt::DirectConnection);

        // The stored camera list's reaction (a scene camera reload) is not part of this.
        QCoreApplication::processEvents();
        scene.root->takeCalls();
        context.converter()->pushTrackables(Trackables());
        clock.advanceMs(150);
        std::thread render([&] { Q_EMIT context.beforeRendering(); });
        render.join();
        QCOMPARE(updated.count(), 0);
        Q_EMIT context.framePreparing();
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updateThread, QThread::currentThread());
        // Prepared once: the window's notice and the view's in one frame.
        Q_EMIT context.framePreparing();
        QCOMPARE(updated.count(), 1);
        std::thread rendered([&] { Q_EMIT context.afterRendering(); });
        rendered.join();
        QTRY_COMPARE_WITH_TIMEOUT(scene.root->callCount(), 3, 2000);
        QList<RecordingRootEntity::Call> calls = scene.root->takeCalls();
        QCOMPARE(calls[0].name, QString("setTrackables"));
        QVERIFY(calls[0].thread != QThread::currentThread());
        QCOMPARE(calls[1].name, QString("updateTrackableShapes"));
        QCOMPARE(calls[1].thread, QThread::currentThread());
        QCOMPARE(calls[2].name, QString("refreshTrackableIds"));
        QCOMPARE(calls[2].argument.toBool(), false);

        // A frame without a take: the identifiers are refreshed without pruning.
        std::thread again([&] { Q_EMIT context.afterRendering(); });
        again.join();
        QTRY_COMPARE_WITH_TIMEOUT(scene.root->callCount(), 1, 2000);
        calls = scene.root->takeCalls();
        QCOMPARE(calls[0].name, QString("refreshTrackableIds"));
        QCOMPARE(calls[0].argument.toBool(), true);
        QCOMPARE(updated.count(), 1);
    }

    // A result decoded while a take is made sees the last take in a prepared
    // frame and asks for a frame, which the GUI thread may prepare before
    // the take is counted: that frame's take waits for the next preparation.
    // With nothing else asking for frames (a quiet stream, a 2-D animation
    // that stopped), the result is still taken and the cloud shown.
    void resultDecodedDuringATakeIsTaken()
    {
        FakeClock clock; // outlives the scene, whose render thread reads it
        QQuickRenderControl control;
        ContextInWindow scene(true, &control);
        TavrixPointcloudContext& context = *scene.context;
        streamNowhere(context, clock);
        const auto converter = context.converter();
        const auto buffer = context.sharedRenderBuffer();
        QVERIFY(converter && buffer);
        QSignalSpy asked(&control, &QQuickRenderControl::renderRequested);

        // Over half a second since the last take: a frame's take finds the
        // stream stale and clears what it showed; the cloud is decoded then.
        clock.advanceMs(600);
        scene.root->duringNextClear = [&] {
            converter->pushCloud(cloudOf("s1", 5));
            Q_EMIT context.framePreparing();
        };
        context.takeStreamResults();
        QVERIFY(!scene.root->duringNextClear);
        QCOMPARE(asked.count(), 1);

        // The render loop: each frame asked for, until the cloud is in.
        // The first was prepared during the take above.
        asked.clear();
        context.takeStreamResults();
        for (int frames = 1; buffer->vertexCount() == 0 && frames < 20; ++frames) {
            if (asked.isEmpty() && !asked.wait(20000))
                break;
            asked.clear();
            clock.advanceMs(50);
            Q_EMIT context.framePreparing();
            context.takeStreamResults();
        }
        QCOMPARE(buffer->vertexCount(), 5);
    }

    // The file goes only when the download was cancelled; the flag is passed on.
    void cancelledDownload_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("fileExists");
        QTest::newRow("cancelled with a file") << true << true;
        QTest::newRow("cancelled without a file") << true << false;
        QTest::newRow("completed") << false << true;
    }

    void cancelledDownload()
    {
        QFETCH(bool, cancelled);
        QFETCH(bool, fileExists);
        QTemporaryDir dir;
        const QString path = dir.filePath("rec.brec");
        if (fileExists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("data");
        }
        TavrixPointcloudContext context;
        QSignalSpy signal(&context, &TavrixPointcloudContext::datasetDownloadCancelled);
        ServerContextTestAccess::datasetDownloadCancelled(context, cancelled, path);
        QCOMPARE(signal.count(), 1);
        QCOMPARE(signal.at(0), (QVariantList{cancelled, path}));
        QCOMPARE(QFileInfo::exists(path), fileExists && !cancelled);
    }

    // While the secured state is being established a re-aim only notes the
    // endpoint for the next reconnect; the running stream stays.
    void reAimWhileAuthPendingOnlyNotesTheEndpoint()
    {
        TavrixPointcloudContext context;
        QCOMPARE(context.clientMode(), TavrixPointcloudContext::MODE_AUTH_PENDING);
        context.connectToTcpDataServer("127.0.0.1", closedPort());
        const auto converter = context.converter();
        context.connectToTcpDataServer("10.1.1.1", 4242);
        QCOMPARE(context.converter(), converter);
        QCOMPARE(context.dataAddress(), QString("10.1.1.1"));
        QCOMPARE(context.dataPort(), 4242);
        QCOMPARE(context.dataStreamKind(), 1);
    }

    // The stream's notices reach direct receivers on the GUI thread, where the
    // screens, the scene and test spies take them, not on the thread that
    // reads the stream; stopping the stream closes its socket.
    void streamNoticesOnTheGuiThread()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QList<QTcpSocket*> accepted;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                accepted << socket;
                socket->write("not a frame");
            }
        });
        auto context = std::make_unique<TavrixPointcloudContext>();
        QThread* const gui = QThread::currentThread();
        std::mutex lock; // guards the lists whichever thread the notices come on
        QList<QThread*> connectedOn;
        QList<QThread*> disconnectedOn;
        const auto record = [&lock](QList<QThread*>& list) {
            std::lock_guard<std::mutex> hold(lock);
            list << QThread::currentThread();
        };
        const auto count = [&lock](const QList<QThread*>& list) {
            std::lock_guard<std::mutex> hold(lock);
            return list.size();
        };
        connect(context.get(), &PointcloudContext::dataConnected, [&] { record(connectedOn); });
        connect(context.get(), &PointcloudContext::dataDisconnected,
                [&] { record(disconnectedOn); });

        context->connectToTcpDataServer("127.0.0.1", server.serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(count(connectedOn), 1, 5000);
        // The server drops the connection (past the reader's debounce of
        // reconnects): reported, and the reader reconnects.
        QVERIFY(!accepted.isEmpty());
        QTest::qWait(300);
        accepted.first()->disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(count(disconnectedOn) >= 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(accepted.size() >= 2, 5000);
        QTest::qWait(100);
        {
            std::lock_guard<std::mutex> hold(lock);
            QCOMPARE(connectedOn.size(), 1);
            QVERIFY(connectedOn.first() == gui);
            for (QThread* thread : disconnectedOn)
                QVERIFY(thread == gui);
        }

        // Stopping the stream closes the socket on the server's side.
        QTcpSocket* last = accepted.last();
        context->connectToUdpDataServer("127.0.0.1", 1);
        QTRY_COMPARE_WITH_TIMEOUT(last->state(), QAbstractSocket::UnconnectedState, 5000);
        context.reset();
        qDeleteAll(accepted);
    }

    // A data connection is stopped and its reader deleted with the context.
    void destroyedWithADataConnection()
    {
        auto* context = new TavrixPointcloudContext();
        context->connectToTcpDataServer("127.0.0.1", closedPort());
        QCOMPARE(context->dataStreamKind(), 1);
        QSignalSpy disconnected(context, &PointcloudContext::dataDisconnected);
        context->connectToUdpDataServer("127.0.0.1", 1);
        QCOMPARE(context->dataStreamKind(), 2);
        QCOMPARE(disconnected.count(), 1);
        delete context;
    }
};

#define main tavrix_qtest_ContextUnitTest
QTEST_MAIN(ContextUnitTest)
#undef main
#include "ContextUnitTest.moc"
