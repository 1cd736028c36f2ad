/*
 * Tests how a TavrixClient is built, retired, shut down and destroyed while its threads, calls or
 * pushes may still be busy, and how it switches between config and monitor mode. The stress tests
 * drive a client through Attached, which gives it a thread of its own, and a Watchdog aborts the
 * program if a destruction hangs. Tests that need a connected client with recorded signals take a
 * ClientHarness, set faults on its simulated server before the calls they concern, and then
 * compare the signal log, the log lines or the server's view.
 */
#include "ClientHarness.h"
#include "LoopbackPorts.h"

#include "tavrix_service.pb.h"

#include <logging_manager/LoggingManager.h>

#include <QTcpServer>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <thread>

using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::sim::SimFault;
using std::chrono::milliseconds;

namespace {

// Aborts the test program when an armed step does not end in time: a hang in
// a destructor would otherwise only end at the test runner's timeout.
class Watchdog
{
public:
    Watchdog() : worker([this] { run(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        // The flag is set under the mutex and the lock is released before this, so the woken
        // worker can take it at once. The join keeps the members alive until run() has returned.
        wake.notify_all();
        worker.join();
    }
    // Arming again simply replaces the step and its deadline. Only the pointer is kept, so the
    // text must outlive the armed period; the callers pass string literals.
    void arm(const char* step, milliseconds limit)
    {
        std::lock_guard<std::mutex> guard(lock);
        what = step;
        deadline = std::chrono::steady_clock::now() + limit;
        armed = true;
        wake.notify_all();
    }
    void disarm()
    {
        std::lock_guard<std::mutex> guard(lock);
        armed = false;
    }

private:
    // Holds the mutex except while waiting, which is when arm() and disarm() get their turn. A
    // step that overruns is noticed at the next wake-up, about 20 ms after its deadline at the
    // latest.
    void run()
    {
        std::unique_lock<std::mutex> guard(lock);
        while (!stopping) {
            if (armed && std::chrono::steady_clock::now() > deadline) {
                // qFatal ends the whole process, as a thread stuck in a join cannot be unwound to
                // fail just one test.
                qFatal("watchdog: %s did not end in time", what);
            }
            wake.wait_for(guard, milliseconds(20));
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    bool armed = false;
    const char* what = "";
    std::chrono::steady_clock::time_point deadline;
    // Declared last, so that the mutex, the condition and the flags exist before the thread that
    // reads them starts.
    std::thread worker;
};

// A client with its own thread but without the harness. The owner must call destroy() on it, since
// nothing else here stops the thread or deletes the client.
struct Attached
{
    QThread thread;
    TavrixClient* client = new TavrixClient();
    // Atomic because the direct connection below runs its functor in whichever thread emits the
    // signal, while the test polls from its own.
    std::atomic<int> responses{0};
    std::atomic<bool> up{false};

    Attached()
    {
        QObject::connect(
            client, &TavrixClient::connectToServerResponse, client,
            [this](bool c) {
                up = c;
                ++responses;
            },
            Qt::DirectConnection);
        client->attachToThread(&thread);
        thread.start();
    }
    // The event loop has to end before the delete: the client is deleted from the calling thread,
    // and none of its slots may still be running in the other one.
    void destroy()
    {
        thread.quit();
        thread.wait();
        delete client;
    }
};

} // namespace

class TavrixClientLifecycleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::info);
        ClientHarness::sink();
    }

    void init() { ClientHarness::sink().take(); }

    // Destruction wakes the monitor under its mutex: a wake-up lost between
    // the monitor's test and its wait would hang the join.
    void constructDestroyCycles()
    {
        Watchdog watchdog;
        korvanta::tavrix::sim::SimServer sim;
        sim.start();
        const quint16 closed = closedPort();
        const int idle = 800;
        const int connected = 150;
        const int midAttempt = 50;
        // Rounds 0 to 799 destroy an untouched client, 800 to 949 a connected one and 950 to 999
        // one that is still trying to connect.
        for (int i = 0; i < idle + connected + midAttempt; ++i) {
            Attached a;
            if (i < idle) {
                watchdog.arm("destroying an idle client", milliseconds(5000));
            } else if (i < idle + connected) {
                a.client->connectToServer("127.0.0.1", sim.port(), "sim");
                // Waits before the watchdog is armed, so its 5 seconds measure the destruction
                // alone and not the connecting.
                QVERIFY(ClientHarness::waitUntil([&] { return a.up.load(); }));
                watchdog.arm("destroying a connected client", milliseconds(5000));
            } else {
                a.client->connectToServer("127.0.0.1", closed, "closed");
                // After the 50 ms pause the attempt is under way.
                std::this_thread::sleep_for(milliseconds(60 + i % 40));
                watchdog.arm("destroying a client during an attempt", milliseconds(5000));
            }
            a.destroy();
            watchdog.disarm();
        }
        QCOMPARE(TavrixClient::getInstance(), static_cast<TavrixClient*>(nullptr));
    }

    // A client is retired on the GUI thread while its own threads may still
    // be signalling (a push that came as another server was chosen). Cutting
    // a queued functor connection while another thread activates it loses
    // the functor in Qt 5, so retiring must leave the connections alone until
    // the client is destroyed. The functor's capture shows whether it was
    // freed; and nothing that comes after retiring reaches the gate's side.
    void retiredWhileItsThreadsSignal()
    {
        int lost = 0;
        int lateCalls = 0;
        const int rounds = 100;
        // Each round varies the moment of retiring: i % 8 lets 1 to 8 emissions happen first, so
        // round 0 waits for one and round 7 for eight.
        for (int i = 0; i < rounds; ++i) {
            Attached a;
            auto capture = std::make_shared<int>(0);
            std::weak_ptr<int> watch = capture;
            int calls = 0;
            QObject::connect(a.client, &TavrixClient::portNumberChanged, a.client->gate(),
                             [capture, &calls](ushort, ushort) { ++calls; });
            // From here on only the connection's functor owns the value, so the weak pointer
            // expires exactly when the functor is freed.
            capture.reset();
            std::atomic<bool> stop{false};
            std::atomic<int> sent{0};
            std::thread pushes([&] {
                while (!stop.load()) {
                    Q_EMIT a.client->portNumberChanged(17175, 17176);
                    ++sent;
                }
            });
            while (sent.load() < 1 + i % 8)
                std::this_thread::yield();
            QCoreApplication::processEvents();
            a.client->retire();
            // Calls delivered up to now are legitimate; any increase after this point counts as
            // late.
            const int atRetiring = calls;
            // Keeps the other thread emitting until it has sent at least 16 signals in total, so
            // that pushes can overlap with retiring and follow it.
            while (sent.load() < 16)
                std::this_thread::yield();
            stop = true;
            // The emitting thread must be gone before the events are drained and the client
            // deleted, as it uses a.client without any guard.
            pushes.join();
            QCoreApplication::processEvents();
            lateCalls += calls - atRetiring;
            a.destroy();
            // A queued call that was not yet delivered also holds the functor, so the event queue
            // is run once more before the weak pointer is read.
            QCoreApplication::processEvents();
            lost += watch.expired() ? 0 : 1;
        }
        QCOMPARE(lost, 0);
        QCOMPARE(lateCalls, 0);
    }

    void destroyedWhileTheServerDelaysReplies()
    {
        ClientHarness h;
        QVERIFY(h.connectToSim());
        SimFault slow;
        slow.delay = milliseconds(1500);
        h.sim.setFault("GetServerState", slow);
        h.sim.setFault("GetSensorState", slow);
        h.client->requestServerState();
        h.client->requestSensorState({"10.0.0.1"});
        // Both requests must have reached the server, otherwise the destruction would not meet any
        // call in flight.
        QVERIFY(h.sim.waitForRequests("GetSensorState", 1, milliseconds(ClientHarness::WAIT_MS)));
        QVERIFY(h.sim.waitForRequests("GetServerState", 1, milliseconds(ClientHarness::WAIT_MS)));
        ClientHarness::sink().take();
        QVERIFY(h.destroyClient() < milliseconds(2000));
        // Longer than the 1500 ms delay, so the moment at which the held replies fall due passes
        // before the log is read.
        ClientHarness::settle(2000);
        // The cancelled calls' callbacks found the client going and did nothing.
        QCOMPARE(h.clientLogTexts("warn"), QStringList{});
    }

    // A queued connection copies its arguments and finds each type by its registered name; with an
    // unknown type Qt drops the call and only prints a warning.
    void queuedTypesAreRegistered()
    {
        TavrixClient client;
        for (const char* name : {"TavrixServerMsgPtr", "ZAdoreableArray", "ZonesMap", "GrpcStatus",
                                 "SensorInfoVector", "ProtobufZone3D", "EventZoneTriggerSetTask",
                                 "EventZoneViolationsMap", "JsonReplyFunc", "PublisherInfoVector",
                                 "MessageCategory", "MessageLevel", "QVector<QString>"}) {
            QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
        }
        // Both spellings must give the same id, or signatures written with the short and with the
        // qualified name would not match.
        QCOMPARE(QMetaType::type("ZAdoreableArray"),
                 QMetaType::type("korvanta::tavrix::protobuf::ZAdoreableArray"));
    }

    void instanceNamesTheLastLiveClient_data()
    {
        QTest::addColumn<bool>("firstGoesFirst");
        QTest::newRow("first destroyed first") << true;
        QTest::newRow("second destroyed first") << false;
    }

    // The newest client takes over the instance. Deleting the older one leaves it in place, while
    // deleting the newest resets it to null, even though the first client still lives.
    void instanceNamesTheLastLiveClient()
    {
        QFETCH(bool, firstGoesFirst);
        auto* first = new TavrixClient();
        QCOMPARE(TavrixClient::getInstance(), first);
        auto* second = new TavrixClient();
        QCOMPARE(TavrixClient::getInstance(), second);
        if (firstGoesFirst) {
            delete first;
            QCOMPARE(TavrixClient::getInstance(), second);
            delete second;
        } else {
            delete second;
            // Never a freed client.
            QCOMPARE(TavrixClient::getInstance(), static_cast<TavrixClient*>(nullptr));
            delete first;
        }
        QCOMPARE(TavrixClient::getInstance(), static_cast<TavrixClient*>(nullptr));
    }

    void shutdownFromAnyThreadEndsTheConnectionForGood()
    {
        ClientHarness h;
        QVERIFY(h.connectToSim());
        // A direct invocation runs the slot in the calling thread, here one that is neither the
        // test's nor the client's.
        std::thread other(
            [&] { QMetaObject::invokeMethod(h.client, "shutdown", Qt::DirectConnection); });
        other.join();
        // The server loses its subscriber a little after shutdown, so this is polled; only then
        // are the logs cleared for the second half.
        QVERIFY(h.waitUntil(
            [&] { return h.sim.subscriberCount(korvanta::tavrix::protobuf::SERVER_STATE) == 0; }));
        h.log.clear();
        h.sim.clearRequests();
        h.client->connectToServer("::1", h.sim.port(), "again");
        ClientHarness::settle(1500);
        // Neither a response nor a request may show up within the 1500 ms: after shutdown a new
        // connect is ignored, not answered with a failure.
        QCOMPARE(h.log.count("connectToServerResponse"), 0);
        QVERIFY(h.sim.requests().empty());
    }

    void configMode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("decline");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("grant") << 0 << false << "(true,)" << QStringList{"Switched to config mode"};
        QTest::newRow("decline") << 0 << true << "(false,)" << QStringList{};
        // PERMISSION_DENIED is 7 in gRPC, hence the "[7]". The log line joins message and details,
        // while the signal carries the message alone.
        QTest::newRow("refusal") << int(grpc::StatusCode::PERMISSION_DENIED) << false
                                 << "(false,held by another operator)"
                                 << QStringList{"[7] held by another operator, lease 4"};
    }

    void configMode()
    {
        QFETCH(int, code);
        QFETCH(bool, decline);
        QFETCH(QString, signal);
        QFETCH(QStringList, lines);
        ClientHarness h;
        SimFault fault;
        fault.code = static_cast<grpc::StatusCode>(code);
        fault.message = "held by another operator";
        fault.details = "lease 4";
        fault.resultFalse = decline;
        h.sim.setFault("SwitchToConfigMode", fault);
        QVERIFY(h.connectToSim());
        // Called only to take out the lines written while connecting, so that the later call
        // returns just those of the switch.
        h.clientLogTexts();
        h.client->switchToConfigMode();
        QVERIFY(h.waitUntil([&] { return h.log.count("switchedToConfigMode") > 0; }));
        // Leaves time for a second signal or a further log line, which the exact comparisons below
        // would then catch.
        ClientHarness::settle(100);
        QCOMPARE(h.log.argsOf("switchedToConfigMode"), QStringList{signal});
        QStringList texts = h.clientLogTexts();
        QCOMPARE(texts, lines);
        QCOMPARE(h.sim.configLeaseHeld(), code == 0 && !decline);
    }

    void monitorMode()
    {
        ClientHarness h;
        QVERIFY(h.connectToSim());
        // Takes the lease first, so that the later check proves that monitor mode gave it back.
        h.client->switchToConfigMode();
        QVERIFY(h.waitUntil([&] { return h.log.count("switchedToConfigMode") > 0; }));
        h.client->switchToMonitorMode();
        QVERIFY(h.waitUntil([&] { return h.log.count("switchedToMonitorMode") > 0; }));
        QCOMPARE(h.log.argsOf("switchedToMonitorMode"), QStringList{"(true,)"});
        QVERIFY(!h.sim.configLeaseHeld());

        // Without a connection the transport answers false; the slot passes
        // it on (the public method's guard would drop the call).
        h.client->disconnectFromServer(true);
        QMetaObject::invokeMethod(h.client, "doSwitchToMonitorMode", Qt::QueuedConnection);
        // The first answer is still in the log, so the second one is reached when the count goes
        // above 1.
        QVERIFY(h.waitUntil([&] { return h.log.count("switchedToMonitorMode") > 1; }));
        QCOMPARE(h.log.argsOf("switchedToMonitorMode"), (QStringList{"(true,)", "(false,)"}));
    }
};

// QTEST_GUILESS_MAIN defines a function called main. Renaming it gives each test file a distinct
// entry point, so that several can be linked into one program.
#define main tavrix_qtest_TavrixClientLifecycleTest
QTEST_GUILESS_MAIN(TavrixClientLifecycleTest)
#undef main
#include "TavrixClientLifecycleTest.moc"
