// The JSON command channel of TavrixClient against the simulated server:
// pacing and order measured on the server's arrival times, the reply and
// error paths, a client gone before its postponed command, and the log.
#include "ClientHarness.h"

#include <grpc_client/CommandInterfaceClientLidarCredentials.h>
#include <grpc_client/CommandInterfaceClientPtz.h>
#include <grpc_client/CommandInterfaceClientRules.h>
#include <grpc_client/JsonCommandCatalogue.h>

#include "messages/UiMsgBoard.h"

#include <camera_ptz/JsonClientCameraConfig.h>
#include <logging_manager/LoggingManager.h>

#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <thread>

using korvanta::json::JsonCommandCatalogue;
using korvanta::tavrix::JsonReplyFunc;
using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimJsonCommand;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// A command of its own id, so that arrivals can be told apart.
std::stringstream command(const QString& id, const QString& params = "{}")
{
    std::stringstream text;
    text << "{\"group\":\"Test\",\"command\":{\"id\":\"" << id.toStdString()
         << "\",\"params\":" << params.toStdString() << "}}";
    return text;
}

// Replies and events recorded from any thread.
struct Recorder
{
    std::mutex lock;
    QStringList events;

    void add(const QString& event)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.append(event);
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        events.clear();
    }
    QStringList all()
    {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
    JsonReplyFunc reply(const QString& name)
    {
        return [this, name](const QString& text, bool error) {
            add(name + (error ? " error " : " reply ") + text);
        };
    }
};

struct Sent
{
    QString id;
    Clock::time_point call;
};

// Sends each command and returns the call times; `gapsMs[i]` is waited
// before command i.
std::vector<Sent> sendSpaced(ClientHarness& h, const QStringList& ids, const QList<int>& gapsMs,
                             Recorder& recorder)
{
    std::vector<Sent> sent;
    for (int i = 0; i < ids.size(); ++i) {
        std::this_thread::sleep_for(milliseconds(gapsMs.value(i)));
        sent.push_back({ids[i], Clock::now()});
        h.client->sendJsonMessage(command(ids[i]), recorder.reply(ids[i]));
    }
    return sent;
}

std::vector<SimJsonCommand> awaitArrivals(ClientHarness& h, std::size_t count)
{
    h.waitUntil([&] { return h.sim.jsonCommands().size() >= count; });
    return h.sim.jsonCommands();
}

// Ids in the order the client sent them (its "Send JSON:" lines). The
// server's threads may take in calls sent a millisecond apart in either
// order, so order is checked here and timing on the server's arrivals.
QStringList sendOrder(ClientHarness& h)
{
    QStringList ids;
    static const QRegularExpression id("\"id\":\"([^\"]*)\"");
    for (const QString& line : h.clientLogTexts("debug")) {
        if (line.startsWith("Send JSON:")) {
            ids.append(id.match(line).captured(1));
        }
    }
    return ids;
}

Clock::time_point arrivalOf(const std::vector<SimJsonCommand>& arrivals, const QString& id)
{
    for (const auto& arrival : arrivals) {
        if (QString::fromStdString(arrival.id) == id) {
            return arrival.arrival;
        }
    }
    return Clock::time_point::max();
}

qint64 msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<milliseconds>(to - from).count();
}

// Holds the command thread busy for the given time.
void blockCommandThread(ClientHarness& h, int ms)
{
    QMetaObject::invokeMethod(
        h.client, [ms] { std::this_thread::sleep_for(milliseconds(ms)); }, Qt::QueuedConnection);
}

// A client of the test's own on a command thread of its own, ended as the
// server context ends its client: the thread first.
struct ThreadedClient
{
    QThread thread;
    TavrixClient* client = nullptr;

    ~ThreadedClient()
    {
        thread.quit();
        thread.wait();
        delete client;
    }
};

// The Qt warnings written while it lives, passed on to the handler before.
class QtWarnings
{
public:
    QtWarnings() { previous() = qInstallMessageHandler(&QtWarnings::handle); }
    ~QtWarnings()
    {
        qInstallMessageHandler(previous());
        std::lock_guard<std::mutex> guard(lock());
        texts().clear();
    }
    static QStringList all()
    {
        std::lock_guard<std::mutex> guard(lock());
        return texts();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg) {
            std::lock_guard<std::mutex> guard(lock());
            texts().append(text);
        }
        if (previous()) {
            previous()(type, context, text);
        }
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    static QStringList& texts()
    {
        static QStringList list;
        return list;
    }
};

// "At once": well before the 100 ms a postponed command waits.
constexpr qint64 AT_ONCE_MS = 90;
// Upper bound of a postponed command's wait, generous for a loaded machine.
constexpr qint64 LATE_MS = 400;

} // namespace

class TavrixClientJsonTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::debug);
    }

    void init() { ClientHarness::sink().take(); }

    // The client counts its construction as its last send: a command called
    // within 100 ms of it leaves 100 ms after its call. So none reaches the
    // server within 100 ms of the construction, however long connecting
    // took. To call as early as a caller can, the client is built once a
    // connection to the server already stands in the process (its own then
    // comes sooner), and calls on its command thread the moment its
    // connection stands.
    void firstCallSoonAfterConstructionIsPostponed()
    {
        // These outlive the client: replies may still come in.
        Recorder recorder;
        std::atomic<bool> called{false};
        std::atomic<Clock::rep> callTicks{0};
        ClientHarness h;
        QVERIFY(h.connectToSim());
        ThreadedClient fresh;
        const auto constructed = Clock::now();
        fresh.client = new TavrixClient();
        QObject::connect(
            fresh.client, &TavrixClient::serverConnectionUpdated, fresh.client,
            [&](bool connected, bool) {
                if (connected && !called.exchange(true)) {
                    callTicks = Clock::now().time_since_epoch().count();
                    fresh.client->sendJsonMessage(command("first"), recorder.reply("first"));
                }
            },
            Qt::DirectConnection);
        fresh.client->attachToThread(&fresh.thread);
        fresh.thread.start();
        fresh.client->connectToServer("127.0.0.1", h.sim.port(), "sim");
        const auto arrivals = awaitArrivals(h, 1);
        QCOMPARE(int(arrivals.size()), 1);
        const Clock::time_point call{Clock::duration(callTicks.load())};
        const qint64 calledAfter = msBetween(constructed, call);
        const qint64 arrivedAfter = msBetween(constructed, arrivals[0].arrival);
        qInfo("called %lld ms, arrived %lld ms after the construction", calledAfter, arrivedAfter);
        QVERIFY2(arrivedAfter >= 100, qPrintable(QString::number(arrivedAfter)));
        QVERIFY(msBetween(call, arrivals[0].arrival) < LATE_MS);
    }

    void pacing_data()
    {
        QTest::addColumn<QList<int>>("gapsMs"); // wait before each call
        QTest::addColumn<QList<bool>>("postponed");
        // The first gap is a pause after the last call of the warm-up.
        QTest::newRow("two calls 10 ms apart") << QList<int>{200, 10} << QList<bool>{false, true};
        QTest::newRow("five calls 1 ms apart")
            << QList<int>{200, 1, 1, 1, 1} << QList<bool>{false, true, true, true, true};
        QTest::newRow("a call 150 ms later") << QList<int>{200, 150} << QList<bool>{false, false};
    }

    // Each command leaves at once or 100 ms after its own call, and the
    // server gets them in call order.
    void pacing()
    {
        QFETCH(QList<int>, gapsMs);
        QFETCH(QList<bool>, postponed);
        Recorder recorder; // outlives the client: replies may still come in
        ClientHarness h;
        QVERIFY(h.connectToSim());
        h.client->sendJsonMessage(command("warm-up"), recorder.reply("warm-up"));
        QVERIFY(!awaitArrivals(h, 1).empty());

        QStringList ids;
        for (int i = 0; i < gapsMs.size(); ++i) {
            ids.append(QString("c%1").arg(i));
        }
        h.clientLogTexts();
        const auto sent = sendSpaced(h, ids, gapsMs, recorder);
        const auto arrivals = awaitArrivals(h, 1 + sent.size());
        QCOMPARE(int(arrivals.size()), 1 + int(sent.size()));
        QCOMPARE(sendOrder(h), ids);
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const qint64 waited = msBetween(sent[i].call, arrivalOf(arrivals, sent[i].id));
            if (postponed[int(i)]) {
                QVERIFY2(waited >= 100 && waited < LATE_MS, qPrintable(QString::number(waited)));
            } else {
                QVERIFY2(waited < AT_ONCE_MS, qPrintable(QString::number(waited)));
            }
        }
    }

    // A postponed command is still waiting when the next one, called 100 ms
    // or more after it, reaches the busy command thread: the later one must
    // not leave first.
    void postponedCommandIsNeverOvertaken()
    {
        Recorder recorder; // outlives the client: replies may still come in
        ClientHarness h;
        QVERIFY(h.connectToSim());
        h.client->sendJsonMessage(command("first"), recorder.reply("first"));
        QVERIFY(!awaitArrivals(h, 1).empty());
        ClientHarness::settle(150);
        h.clientLogTexts();

        h.client->sendJsonMessage(command("now"), recorder.reply("now"));
        h.client->sendJsonMessage(command("postponed"), recorder.reply("postponed"));
        blockCommandThread(h, 250);
        std::this_thread::sleep_for(milliseconds(120));
        h.client->sendJsonMessage(command("later"), recorder.reply("later"));
        QVERIFY(h.waitUntil([&] { return recorder.all().size() == 4; }));
        QCOMPARE(int(h.sim.jsonCommands().size()), 4);
        QCOMPARE(sendOrder(h), (QStringList{"now", "postponed", "later"}));
    }

    void replies()
    {
        Recorder recorder; // outlives the client: replies may still come in
        QObject context;
        ClientHarness h;
        QVERIFY(h.connectToSim());
        QObject::connect(
            &ClientHarness::board(), &korvanta::tavrix::messaging::UiMsgBoard::newMessage, &context,
            [&](korvanta::tavrix::messaging::UiMsg msg) { recorder.add("ui " + msg.title()); },
            Qt::DirectConnection);
        QObject::connect(
            h.client, &TavrixClient::sendJsonMessageComplete, &context,
            [&](bool ok, QString message) {
                recorder.add(QString("complete %1 %2").arg(ok).arg(message));
            },
            Qt::DirectConnection);

        // A long reply reaches the reply function whole.
        const QString big = "{\"result\":\"" + QString(5000, QChar('x')) + "\"}";
        h.sim.setJsonReply("big", big.toStdString());
        h.client->sendJsonMessage(command("big"), recorder.reply("big"));
        QVERIFY(h.waitUntil([&] { return recorder.all().size() == 2; }));
        QCOMPARE(recorder.all(), (QStringList{"big reply " + big, "complete 1 " + big}));
        const QStringList debug = h.clientLogTexts("debug");
        const QString received = debug.filter("Received JSON:").value(0);
        QCOMPARE(received, "Received JSON:" + big.left(1024));

        // An empty reply: no reply call, a completion with the empty text.
        recorder.clear();
        h.sim.setJsonReply("empty", "");
        ClientHarness::settle(120);
        h.client->sendJsonMessage(command("empty"), recorder.reply("empty"));
        QVERIFY(h.waitUntil([&] { return !recorder.all().isEmpty(); }));
        ClientHarness::settle(50);
        QCOMPARE(recorder.all(), QStringList{"complete 1 "});
        QVERIFY(h.clientLogTexts("debug").contains("Empty JSON received: OK"));

        // A failure: the reply function, the completion, then the warning.
        recorder.clear();
        SimFault fault;
        fault.code = grpc::StatusCode::UNAVAILABLE;
        fault.message = "no rules engine";
        h.sim.setJsonFault("broken", fault);
        ClientHarness::settle(120);
        h.client->sendJsonMessage(command("broken"), recorder.reply("broken"));
        QVERIFY(h.waitUntil([&] { return recorder.all().size() == 3; }));
        QCOMPARE(recorder.all(),
                 (QStringList{"broken error no rules engine", "complete 0 no rules engine",
                              "ui Error received for api broken [sim]"}));
        QCOMPARE(h.uiMessageLines(),
                 QStringList{"1|Error received for api broken [sim]|[14] no rules engine"});
        // The warning follows the completion, on the client's thread.
        QVERIFY(
            h.waitUntil([&] { return h.clientLogTexts("warn").contains("[14] no rules engine"); }));
    }

    void clientGoneBeforePostponedSend()
    {
        Recorder recorder; // outlives the client: replies may still come in
        ClientHarness h;
        QVERIFY(h.connectToSim());
        ClientHarness::settle(150);
        h.client->sendJsonMessage(command("sent"), recorder.reply("sent"));
        h.client->sendJsonMessage(command("dropped"), recorder.reply("dropped"));
        QVERIFY(drainCommandThread(h)); // both have been taken in; the second waits
        {
            // The wait's timer belongs to the stopped command thread: the
            // client, destroyed on this one, finds it stopped.
            const QtWarnings warnings;
            h.destroyClient();
            QCOMPARE(warnings.all().filter("Timers cannot be stopped"), QStringList());
        }
        ClientHarness::settle(300);
        QStringList arrived;
        for (const auto& arrival : h.sim.jsonCommands()) {
            arrived.append(QString::fromStdString(arrival.id));
        }
        QCOMPARE(arrived, QStringList{"sent"});
        QVERIFY(recorder.all().filter("dropped").isEmpty());
    }

    // Passwords reach the server and the reply function unchanged, but no
    // log line shows one, also in a reply cut for the log.
    void passwordsStayOutOfTheLog()
    {
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::trace);
        // The program's level again, also when a check below fails.
        const auto levelBack = qScopeGuard(
            [] { LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::debug); });
        Recorder recorder; // outlives the client: replies may still come in
        ClientHarness h;
        QVERIFY(h.connectToSim());
        korvanta::json::JsonClientCameraConfig camera;
        camera.config.ip("10.0.0.5");
        camera.config.user_name("admin");
        camera.config.password("hunter2-camera");
        const korvanta::json::CommandInterfaceClientLidarCredentials credentials;
        const QString cameras =
            "{\"result\":[{\"PTZCamera\":{\"user_name\":\"admin\",\"password\":\"hunter2-list\"}}]}";
        // The log keeps 1024 bytes of a reply; this password starts 4 bytes
        // before that cut.
        QString cut = "{\"pad\":\"" + QString(1024 - 8 - 4 - 14, QChar('p')) +
                      "\",\"password\":\"hunter2-cut\"}";
        QCOMPARE(cut.indexOf("hunter2-cut"), 1020);
        h.sim.setJsonReply(JsonCommandCatalogue::getCameras.id, cameras.toStdString());
        h.sim.setJsonReply("cut", cut.toStdString());

        h.client->sendJsonMessage(
            korvanta::json::CommandInterfaceClientPtz().to_json_addCamera(camera),
            recorder.reply("add"));
        h.client->sendJsonMessage(
            credentials.to_json_SetSensorCredentials(
                {{"10.0.0.1", "root", "hunter2-a"}, {"10.0.0.2", "root", "hun\"ter2-b"}}),
            recorder.reply("set"));
        h.client->sendJsonMessage(korvanta::json::CommandInterfaceClientPtz().to_json_getCameras(),
                                  recorder.reply("list"));
        h.client->sendJsonMessage(command("cut"), recorder.reply("cut"));
        QVERIFY(h.waitUntil([&] { return recorder.all().size() == 4; }, 5000));

        QString wire;
        for (const auto& arrival : h.sim.jsonCommands()) {
            wire += QString::fromStdString(arrival.text);
        }
        QVERIFY(wire.contains("hunter2-camera"));
        QVERIFY(wire.contains("hunter2-a"));
        QVERIFY(recorder.all().contains("list reply " + cameras));
        QVERIFY(recorder.all().contains("cut reply " + cut));

        const QStringList log = h.clientLogTexts();
        QCOMPARE(log.filter("Send JSON:").size(), 4);
        QCOMPARE(log.filter("Received JSON:").size(), 4);
        for (const QString& line : log) {
            QVERIFY2(!line.contains("hunt") && !line.contains("ter2"), qPrintable(line));
        }
        QVERIFY(log.filter("Received JSON:").filter("\"password\":\"***\"").size() >= 2);
    }
};

#define main tavrix_qtest_TavrixClientJsonTest
QTEST_GUILESS_MAIN(TavrixClientJsonTest)
#undef main
#include "TavrixClientJsonTest.moc"
