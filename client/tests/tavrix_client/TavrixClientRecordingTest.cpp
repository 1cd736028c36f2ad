// Recording, recording parameters, the recording list and choice, and the
// track reset of the command client against the simulated server.
#include "ClientHarness.h"
#include "CommandTestSupport.h"
#include "TestMetaTypes.h"

#include <logging_manager/LoggingManager.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <functional>

using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimState;

namespace {

using Call = std::function<void(TavrixClient&)>;

// Tests compare the recorder's whole list of signal texts, so a stray emission of one of these
// signals fails them even when they do not wait for it.
void watchRecording(CommandRecorder& rec)
{
    using C = TavrixClient;
    rec.watch("recordingStatusUpdate", &C::recordingStatusUpdate);
    rec.watch("recordingParametersUpdate", &C::recordingParametersUpdate);
    rec.watch("bRecListReceived", &C::bRecListReceived);
    rec.watch("bRecSet", &C::bRecSet);
    rec.watch("tracksReset", &C::tracksReset);
}

// Leaves the details unset, so the reports expected from it end with the message, as in "[14] no
// disk", with no comma part after it. The code is a plain int so that rows show the number that
// also stands in the report.
SimFault failing(int code, const char* message)
{
    SimFault fault;
    fault.code = grpc::StatusCode(code);
    fault.message = message;
    return fault;
}

} // namespace

// Two kinds of command are covered. Start, stop, status and the recording parameters block the
// client's command thread until they are answered; the list, the choice and the track reset answer
// through signals and post messages on failure. Tests queue commands on the client and wait on the
// signal log or, where no signal follows, on the simulator's requests.
class TavrixClientRecordingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The track reset test looks for a line at trace level, which a logger set to debug would
        // not write.
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::trace);
    }

    void init() { ClientHarness::sink().take(); }

    // Start and stop change what the server reports; neither emits.
    void statusFollowsTheServer()
    {
        ClientHarness h;
        CommandRecorder rec(h);
        watchRecording(rec);
        QVERIFY(h.connectToSim());

        // The five calls are queued without waiting in between. The answers false, true, false
        // come out only if the command thread runs them in the order they were made.
        h.client->requestRecordingStatus();
        h.client->startPointCloudRecording();
        h.client->requestRecordingStatus();
        h.client->stopPointCloudRecording();
        h.client->requestRecordingStatus();
        QVERIFY(h.waitUntil([&] { return h.log.count("recordingStatusUpdate") == 3; }));
        QCOMPARE(h.log.argsOf("recordingStatusUpdate"),
                 (QStringList{"(false)", "(true)", "(false)"}));
        // One request comes from the start and one from the stop.
        QCOMPARE(int(h.sim.requests("SetRecordingStatus").size()), 2);

        // The state is changed behind the client's back, so a client that answered from its own
        // memory of the stop would still report false.
        h.sim.update([](SimState& s) { s.recording = true; });
        h.client->requestRecordingStatus();
        QVERIFY(h.waitUntil([&] { return h.log.count("recordingStatusUpdate") == 4; }));
        QCOMPARE(h.log.argsOf("recordingStatusUpdate").last(), QString("(true)"));
        QCOMPARE(rec.signalTexts().size(), 4);
        QCOMPARE(rec.uiMessages(), QStringList{});
    }

    void parameters_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<uint>("level");
        QTest::addColumn<bool>("compression");

        // The signal reports compression as on or off only: level 5 gives true and level 0 gives
        // false.
        QTest::newRow("level 5") << "/data/rec" << 5u << true;
        // The non-ASCII letter shows that the path is decoded as UTF-8 on its way from the wire to
        // the signal.
        QTest::newRow("level 0") << "/data/ü" << 0u << false;
        // This is the largest 32-bit unsigned value, 2^32 - 1. Read as a signed number it would be
        // -1, and it still has to count as compression on. The row also covers an empty path.
        QTest::newRow("level 4294967295") << "" << 4294967295u << true;
    }

    void parameters()
    {
        QFETCH(QString, directory);
        QFETCH(uint, level);
        QFETCH(bool, compression);

        ClientHarness h;
        h.sim.update([&](SimState& s) {
            s.recordingParams.set_record_path(directory.toStdString());
            s.recordingParams.set_compression_level(level);
        });
        CommandRecorder rec(h);
        watchRecording(rec);
        QVERIFY(h.connectToSim());

        h.client->requestRecordingParameters();
        QVERIFY(h.waitUntil([&] { return h.log.count("recordingParametersUpdate") == 1; }));
        const auto args = h.log.named("recordingParametersUpdate").first().args;
        QCOMPARE(args.at(0).toString(), directory);
        QCOMPARE(args.at(1).toBool(), compression);
    }

    // The compression goes out as the wire's unsigned number; no signal follows.
    void writeParameters_data()
    {
        QTest::addColumn<int>("compression");
        QTest::addColumn<uint>("wire");

        // The int is converted to unsigned without being clamped, so -1 wraps to 2^32 - 1 =
        // 4294967295.
        QTest::newRow("-1") << -1 << 4294967295u;
        QTest::newRow("0") << 0 << 0u;
        QTest::newRow("9") << 9 << 9u;
    }

    void writeParameters()
    {
        QFETCH(int, compression);
        QFETCH(uint, wire);

        ClientHarness h;
        CommandRecorder rec(h);
        watchRecording(rec);
        QVERIFY(h.connectToSim());

        h.client->setRecordingParameters("/srv/récords", compression);
        // With no signal to wait for, the server's record of the request is the sign that the call
        // went out.
        QVERIFY(h.sim.waitForRequests("SetRecordingParams", 1, std::chrono::milliseconds(5000)));
        // Leaves time for the simulator to store the values and for a signal sent by mistake to be
        // recorded.
        ClientHarness::settle(200);
        const auto params = h.sim.snapshot().recordingParams;
        QCOMPARE(params.compression_level(), wire);
        QCOMPARE(QString::fromStdString(params.record_path()), QString("/srv/récords"));
        QCOMPARE(rec.signalTexts(), QStringList{});
    }

    // A blocking call the server never answers ends within the transport's
    // deadline with a warning line; the command thread goes on.
    void hangingBlockingCalls_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QStringList>("expected");

        using C = TavrixClient;
        // Code 4 is gRPC's DEADLINE_EXCEEDED. Start and stop have no result to deliver, so only
        // the warning line tells of the timeout.
        QTest::newRow("start") << Call([](C& c) { c.startPointCloudRecording(); })
                               << "SetRecordingStatus"
                               << "requestStartRecording failed: [4]" << QStringList{};
        QTest::newRow("stop") << Call([](C& c) { c.stopPointCloudRecording(); })
                              << "SetRecordingStatus"
                              << "requestStopRecording failed: [4]" << QStringList{};
        // A status request answers even when it times out: it falls back to false, so a caller
        // waiting for the signal is not left hanging.
        QTest::newRow("status") << Call([](C& c) { c.requestRecordingStatus(); })
                                << "GetRecordingStatus"
                                << "requestIsRecordingOn failed: [4]"
                                << QStringList{"recordingStatusUpdate(false)"};
        // The fallback is an empty path with compression off, although the server holds "/kept"
        // and level 7.
        QTest::newRow("parameters")
            << Call([](C& c) { c.requestRecordingParameters(); }) << "GetRecordingParams"
            << "requestRecordingParams failed: [4]"
            << QStringList{"recordingParametersUpdate(,false)"};
        QTest::newRow("set parameters")
            << Call([](C& c) { c.setRecordingParameters("/r", 3); }) << "SetRecordingParams"
            << "requestSetRecordingParams failed: [4]" << QStringList{};
    }

    void hangingBlockingCalls()
    {
        QFETCH(Call, call);
        QFETCH(QString, method);
        QFETCH(QString, warning);
        QFETCH(QStringList, expected);

        ClientHarness h;
        h.sim.update([](SimState& s) {
            s.recordings = {"after.brec"};
            s.recordingParams.set_record_path("/kept");
            s.recordingParams.set_compression_level(7);
        });
        SimFault hang;
        hang.hang = true;
        // Only the row's own method hangs. The list request goes through another one, Playback,
        // and can still be answered.
        h.sim.setFault(method.toStdString(), hang);
        CommandRecorder rec(h);
        watchRecording(rec);
        QVERIFY(h.connectToSim());
        // Drops the lines logged while connecting, so the warning found below must come from the
        // call under test.
        ClientHarness::sink().take();

        QElapsedTimer timer;
        timer.start();
        call(*h.client);
        h.client->requestBrecList(); // queued behind the blocking call
        // The wait allows 8 seconds although the limit checked next is 5, so an overrun fails with
        // the measured time instead of a plain timeout.
        QVERIFY(h.waitUntil([&] { return h.log.count("bRecListReceived") == 1; }, 8000));
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(ClientHarness::sink().contains(warning.toStdString()));
        expected << "bRecListReceived(QVariantMap)";
        QStringList seen = rec.signalTexts();
        // The list's argument is a map whose printed form does not matter here, so it is replaced
        // by a fixed text. What remains is the order: the signal of the blocking call first, if it
        // has one, then the list.
        seen.replaceInStrings(QRegularExpression("^bRecListReceived\\(.*"),
                              "bRecListReceived(QVariantMap)");
        QCOMPARE(seen, expected);
    }

    void recordingList_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("keys");

        // The list is delivered as a QVariantMap, which holds each key once and sorted: b, a, b
        // comes out as a, b.
        QTest::newRow("b, a, b") << QStringList{"b", "a", "b"} << QStringList{"a", "b"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
        QTest::newRow("utf-8") << QStringList{"fahrt-ö.brec"} << QStringList{"fahrt-ö.brec"};
    }

    void recordingList()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, keys);

        ClientHarness h;
        h.sim.update([&](SimState& s) {
            for (const QString& name : names) {
                s.recordings.push_back(name.toStdString());
            }
        });
        CommandRecorder rec(h);
        watchRecording(rec);
        QVERIFY(h.connectToSim());

        h.client->requestBrecList();
        QVERIFY(h.waitUntil([&] { return h.log.count("bRecListReceived") == 1; }));
        const QVariantMap map = h.log.named("bRecListReceived").first().args.at(0).toMap();
        QCOMPARE(map.keys(), keys);
        for (const QString& key : keys) {
            // Each entry is itself a map, and its "path" repeats the key.
            QCOMPARE(map.value(key).toMap(), (QVariantMap{{"path", key}}));
        }
    }

    void chooseRecording()
    {
        ClientHarness h;
        h.sim.update([](SimState& s) { s.recordings = {"a.brec"}; });
        CommandRecorder rec(h);
        watchRecording(rec);
        QVERIFY(h.connectToSim());

        // One at a time: replies of calls in flight together may come back in
        // either order.
        h.client->requestSetBrec("a.brec");
        QVERIFY(h.waitUntil([&] { return h.log.count("bRecSet") == 1; }));
        h.client->requestSetBrec("missing.brec");
        QVERIFY(h.waitUntil([&] { return h.log.count("bRecSet") == 2; }));
        // An unknown recording is an ordinary answer of false with no error text, not a failed
        // call, which is why no message is posted.
        QCOMPARE(h.log.argsOf("bRecSet"), (QStringList{"(true,)", "(false,)"}));
        // The refused second choice must leave the first one in place on the server.
        QCOMPARE(h.sim.snapshot().serverState.brec_name(), std::string("a.brec"));
        QCOMPARE(rec.uiMessages(), QStringList{});
    }

    // The trace line says "successful" whatever the server answered.
    void resetTracks_data()
    {
        QTest::addColumn<bool>("declined");
        // The row is named after the server's answer, the opposite of the "declined" value it
        // holds.
        QTest::newRow("true") << false;
        QTest::newRow("false") << true;
    }

    void resetTracks()
    {
        QFETCH(bool, declined);

        ClientHarness h;
        SimFault fault;
        fault.resultFalse = declined;
        // The fault is set in both rows. With resultFalse left false it changes nothing, and the
        // reset answers true.
        h.sim.setFault("ResetTrack", fault);
        CommandRecorder rec(h);
        watchRecording(rec);
        QVERIFY(h.connectToSim());
        // The returned lines are dropped on purpose, so that the trace line found below was
        // written by the reset.
        h.clientLogTexts();

        h.client->requestResetTracks();
        QVERIFY(h.waitUntil([&] { return h.log.count("tracksReset") == 1; }));
        QCOMPARE(h.log.argsOf("tracksReset"), QStringList{declined ? "(false)" : "(true)"});
        QVERIFY(h.clientLogTexts("trace").contains("Refresh Tracker Request successful"));
        QCOMPARE(rec.uiMessages(), QStringList{});
    }

    void failures_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("method");
        QTest::addColumn<SimFault>("fault");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("messages");

        using C = TavrixClient;
        // A failed list emits no signal at all; the posted message is the only sign of it. Code 14
        // posts at level 2 here, while for the track reset below it posts at level 1.
        QTest::newRow("list, code 14")
            << Call([](C& c) { c.requestBrecList(); }) << "Playback" << failing(14, "no disk")
            << QStringList{}
            << QStringList{"2|Failed to request BRec list|The request to get BRec list failed "
                           "[14] no disk"};
        // A failed choice carries the server's message as second argument, unlike the unknown
        // recording above, which leaves it empty.
        QTest::newRow("choice, code 5")
            << Call([](C& c) { c.requestSetBrec("x"); }) << "Playback"
            << failing(5, "no such recording") << QStringList{"bRecSet(false,no such recording)"}
            << QStringList{"2|Failed to set BRec|The request to set BRec failed [5] no such "
                           "recording"};
        // This row and the next differ only in the code, to pin the level it leads to: 14 gives
        // level 1, 13 gives level 2. The signal is the same for both.
        QTest::newRow("reset, code 14")
            << Call([](C& c) { c.requestResetTracks(); }) << "ResetTrack"
            << failing(14, "tracker down") << QStringList{"tracksReset(false)"}
            << QStringList{"1|Refresh Tracker Request Failed|[14] tracker down"};
        QTest::newRow("reset, code 13")
            << Call([](C& c) { c.requestResetTracks(); }) << "ResetTrack"
            << failing(13, "tracker down") << QStringList{"tracksReset(false)"}
            << QStringList{"2|Refresh Tracker Request Failed|[13] tracker down"};
    }

    void failures()
    {
        QFETCH(Call, call);
        QFETCH(QString, method);
        QFETCH(SimFault, fault);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, messages);

        ClientHarness h;
        h.sim.setFault(method.toStdString(), fault);
        CommandRecorder rec(h);
        watchRecording(rec);
        QVERIFY(h.connectToSim());

        call(*h.client);
        // The wait is on the messages because the list row emits no signal. The pause after it
        // lets late signals in before the lists are compared.
        QVERIFY(h.waitUntil([&] { return rec.uiMessages().size() == messages.size(); }));
        ClientHarness::settle(200);
        QCOMPARE(rec.signalTexts(), expected);
        QCOMPARE(rec.uiMessages(), ClientHarness::forServer(messages));
    }
};

// Gives the generated main a name of its own, so that the runners of several test classes can live
// in one program.
#define main tavrix_qtest_TavrixClientRecordingTest
QTEST_GUILESS_MAIN(TavrixClientRecordingTest)
#undef main
#include "TavrixClientRecordingTest.moc"
