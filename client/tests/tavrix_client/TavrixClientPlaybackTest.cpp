// Live and playback commands of TavrixClient against the simulated server:
// every command with every outcome, as one table.
#include "ClientHarness.h"

#include <logging_manager/LoggingManager.h>

#include <QtTest>

using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimState;
namespace pb = korvanta::tavrix::protobuf;

namespace {

// How a command's failure is reported.
enum class Report { Level2, ByCode, WarnLine };
// What a command's answer says about the pause state of the server.
enum class Paused { None, Same, Negated };

// One row of the table: how to issue a command, and what the client and the server must show for
// it. The test derives its expectations from these fields, so a new command needs a row and no new
// test code.
struct Command
{
    const char* name;
    std::function<void(TavrixClient&)> call;
    // Name of the result signal, whose arguments are the success flag and the error text.
    const char* signal;
    const char* method;  // procedure at the server
    // Compared literally with the logged text, in which fields at their default do not appear:
    // stepPlayback(0, 100000000) shows nanos but no seconds.
    const char* request; // the request as the server logs it
    // Level2 expects a level 2 message for every failure code, ByCode lowers it to level 1 for
    // codes 4 and 14, and WarnLine expects no message, just a warning in the log.
    Report report;
    const char* title;
    // Applies to answers without an error. Same takes the result as the pause state, as for
    // pausePlayback; Negated inverts it, so a resume answered with false means the server is still
    // paused.
    Paused paused;
    bool pausedOnError; // the error also reports "not paused"
};

const std::vector<Command>& commands()
{
    // Built once and never changed. The data rows carry an index into it, so
    // commandOutcomes_data() and commandOutcomes() see the same entry.
    static const std::vector<Command> table{
        {"startLive", [](TavrixClient& c) { c.startLive(); }, "liveStarted", "StartPlay", "",
         Report::Level2, "Start Location Error", Paused::None, false},
        {"stopLive", [](TavrixClient& c) { c.stopLive(); }, "liveStopped", "StopPlay", "",
         Report::WarnLine, "", Paused::None, false},
        {"startPlayback", [](TavrixClient& c) { c.startPlayback(""); }, "playbackStarted",
         "StartPlay", "mode: PLAYBACK", Report::Level2, "Playback Start Error", Paused::None,
         false},
        {"stopPlayback", [](TavrixClient& c) { c.stopPlayback(); }, "playbackStopped", "StopPlay",
         "", Report::ByCode, "Playback Stop Error", Paused::None, false},
        {"speedUpPlayback", [](TavrixClient& c) { c.speedUpPlayback(); }, "playbackSpeededUp",
         "Playback", "cmd: SPEED_UP", Report::Level2, "Playback Speed Up Error", Paused::None,
         false},
        {"slowDownPlayback", [](TavrixClient& c) { c.slowDownPlayback(); }, "playbackSlowedDown",
         "Playback", "cmd: SLOW_DOWN", Report::Level2, "Playback Slow Down Error", Paused::None,
         false},
        {"pausePlayback", [](TavrixClient& c) { c.pausePlayback(); }, "playbackPaused", "Playback",
         "cmd: PAUSE", Report::Level2, "Playback Pause Error", Paused::Same, true},
        {"resumePlayback", [](TavrixClient& c) { c.resumePlayback(); }, "playbackResumed",
         "Playback", "cmd: RESUME", Report::Level2, "Playback Resume Error", Paused::Negated,
         false},
        {"seekPlayback", [](TavrixClient& c) { c.seekPlayback(-7, 250); }, "playbackSeeked",
         "Playback", "cmd: SEEK timestamp { seconds: -7 nanos: 250 }", Report::Level2,
         "Playback Seek Error", Paused::None, false},
        {"stepPlayback", [](TavrixClient& c) { c.stepPlayback(0, 100000000); }, "playbackStepped",
         "Playback", "cmd: STEP timestamp { nanos: 100000000 }", Report::Level2,
         "Playback Step Error", Paused::None, false},
        {"replay", [](TavrixClient& c) { c.replay(); }, "playbackReplayed", "Playback",
         "cmd: REPLAY", Report::ByCode, "Playback Replay Error", Paused::Negated, false},
    };
    return table;
}

// The signals that results() lets through. Connection and sensor signals are left out, as their
// number and timing are not part of a command's outcome.
const QStringList resultSignals{"liveStarted",     "liveStopped",       "playbackStarted",
                                "playbackStopped", "playbackSpeededUp", "playbackSlowedDown",
                                "playbackPaused",  "playbackResumed",   "playbackSeeked",
                                "playbackStepped", "playbackReplayed",  "playbackPausedOnServer"};

// Renders the recorded signals in order of arrival, for example "playbackPaused(false,sim
// refuses)", so one list comparison checks names, arguments, order and duplicates together.
QStringList results(const ClientHarness& h)
{
    QStringList out;
    for (const auto& entry : h.log.all()) {
        if (resultSignals.contains(entry.name)) {
            QStringList args;
            for (const QVariant& arg : entry.args) {
                args.append(arg.toString());
            }
            out.append(entry.name + "(" + args.join(",") + ")");
        }
    }
    return out;
}

// Waits until everything the sim pushed before has been handled.
bool pushAndWaitForSensorState(ClientHarness& h)
{
    // Counted before the push, since the signal may already be recorded by the time
    // pushSensorState() returns.
    const int before = h.log.count("sensorStateReceivedSingle");
    pb::SensorState sensor;
    sensor.set_sensor_ip("0.0.0.0");
    h.sim.pushSensorState(sensor);
    return h.waitUntil([&] { return h.log.count("sensorStateReceivedSingle") > before; });
}

} // namespace

Q_DECLARE_METATYPE(grpc::StatusCode)

class TavrixClientPlaybackTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Trace level lets the "Request Pause Playback" line through, which the test expects for
        // pausePlayback.
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::trace);
    }

    void init() { ClientHarness::sink().take(); }

    // Each command × the server's true and false answers and three failure
    // codes: the result signals in order, the operator's message or the
    // warning line, the pause trace line and the request the server got.
    void commandOutcomes_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("outcome"); // 1 true, 0 false, else the status code
        for (std::size_t i = 0; i < commands().size(); ++i) {
            // Codes 2, 4 and 14 are UNKNOWN, DEADLINE_EXCEEDED and UNAVAILABLE in gRPC. With 11
            // commands this makes 55 rows. As 1 and 0 stand for the answers true and false, status
            // code 1 cannot be expressed in this column.
            for (int outcome : {1, 0, 2, 4, 14}) {
                const QString row = QString("%1 %2")
                                        .arg(commands()[i].name)
                                        .arg(outcome == 1   ? "true"
                                             : outcome == 0 ? "false"
                                                            : "code " + QString::number(outcome));
                QTest::newRow(row.toUtf8().constData()) << int(i) << outcome;
            }
        }
    }

    void commandOutcomes()
    {
        QFETCH(int, command);
        QFETCH(int, outcome);
        const Command& cmd = commands()[static_cast<std::size_t>(command)];
        const bool pause = QString(cmd.name) == "pausePlayback";
        const bool live = QString(cmd.name) == "startLive";

        ClientHarness h;
        // The server's state already is what the command would make it, so
        // its pushes change nothing the result signals could be mixed with.
        h.sim.update([&](SimState& state) {
            state.recordings = {""};
            state.serverState.set_is_capturing(true);
            state.serverState.set_mode(live ? pb::LIVE : pb::PLAYBACK);
            state.serverState.set_brec_name("");
            state.serverState.set_is_paused(pause);
            state.serverState.set_configure_client_port_number(0);
            state.serverState.set_monitor_client_port_number(0);
        });
        QVERIFY(h.connectToSim());
        // The pushes that follow connecting have to be handled before the logs are cleared, or
        // they would be taken for effects of the command.
        QVERIFY(pushAndWaitForSensorState(h));
        h.log.clear();
        ClientHarness::sink().take();
        h.sim.clearRequests();

        // Left untouched for outcome 1, so the server answers normally. Outcome 0 is a successful
        // call whose result is false, which the client must report without an error text.
        SimFault fault;
        if (outcome == 0) {
            fault.resultFalse = true;
        } else if (outcome != 1) {
            fault.code = static_cast<grpc::StatusCode>(outcome);
            fault.message = "sim refuses";
        }
        h.sim.setFault(cmd.method, fault);

        cmd.call(*h.client);
        QVERIFY(h.waitUntil([&] { return h.log.count(cmd.signal) > 0; }));
        // A second marker push: whatever the server sent because of the command has been handled
        // once this one arrives, so an unwanted signal shows up in the comparison.
        QVERIFY(pushAndWaitForSensorState(h));

        const bool result = outcome == 1;
        const bool failed = outcome > 1;
        QStringList expected{QString("%1(%2,%3)")
                                 .arg(cmd.signal)
                                 .arg(result ? "true" : "false")
                                 .arg(failed ? "sim refuses" : "")};
        // With pausePlayback, true gives playbackPausedOnServer(true); with resumePlayback, true
        // gives playbackPausedOnServer(false) and false gives playbackPausedOnServer(true).
        if (!failed && cmd.paused != Paused::None) {
            const bool paused = cmd.paused == Paused::Same ? result : !result;
            expected.append(QString("playbackPausedOnServer(%1)").arg(paused ? "true" : "false"));
        }
        // After a failed pausePlayback the client reports "not paused" in addition to the failed
        // result, in that order.
        if (failed && cmd.pausedOnError) {
            expected.append("playbackPausedOnServer(false)");
        }
        // The outcome and the board's message may arrive after the pushes
        // are flushed (another thread posts them): wait for as many as expected.
        h.waitUntil([&] { return results(h).size() >= expected.size(); });
        // The wait ends at the expected number or more, and its result is ignored: this comparison
        // fails with both lists printed when something is missing or surplus.
        QCOMPARE(results(h), expected);

        const QString statusText = QString("[%1] sim refuses").arg(outcome);
        QStringList ui;
        QStringList warnings;
        if (failed && cmd.report == Report::WarnLine) {
            warnings.append(statusText);
        } else if (failed) {
            // For stopPlayback, code 14 gives level 1 and the line "1|Playback Stop Error|[14] sim
            // refuses", while code 2 gives level 2. For startLive both give level 2.
            const int level =
                cmd.report == Report::Level2 || (outcome != 4 && outcome != 14) ? 2 : 1;
            ui.append(QString("%1|%2|%3").arg(level).arg(cmd.title).arg(statusText));
            if (level == 1) {
                warnings.append(statusText); // the message's own log line
            }
        }
        h.waitUntil([&] { return h.uiMessageLines().size() >= ui.size(); });
        QCOMPARE(h.uiMessageLines(), ClientHarness::forServer(ui));
        // Written for pausePlayback alone, and only when the call itself succeeded: "succeeded"
        // for the answer true, "failed" for false. A status error leaves no such line.
        const QStringList pauseExpected = pause && !failed
                                              ? QStringList{QString("Request Pause Playback :") +
                                                            (result ? "succeeded" : "failed")}
                                              : QStringList{};
        // These lists are kept outside the lambda because takeFrom() hands out each record once,
        // so every pass has to add to what earlier passes found.
        QStringList warnLines;
        QStringList pauseLines;
        // The message's own log line is written after the message is posted:
        // read the log until the expected lines are in.
        const auto readLog = [&] {
            for (const auto& record : ClientHarness::sink().takeFrom("TavrixClient")) {
                const QString text = QString::fromStdString(record.text).mid(14);
                if (record.level == "warn") {
                    warnLines.append(text);
                }
                if (text.startsWith("Request Pause Playback")) {
                    pauseLines.append(text);
                }
            }
            // Reaching the expected numbers is enough to stop polling. Wrong or extra lines are
            // left for the two comparisons that follow.
            return warnLines.size() >= warnings.size() && pauseLines.size() >= pauseExpected.size();
        };
        h.waitUntil(readLog);
        QCOMPARE(warnLines, warnings);
        QCOMPARE(pauseLines, pauseExpected);

        const auto requests = h.sim.requests(cmd.method);
        // Exactly one request, also for the failure codes: the client must not repeat a command on
        // its own after an error.
        QCOMPARE(int(requests.size()), 1);
        QCOMPARE(QString::fromStdString(requests.front().message), QString(cmd.request));
    }
};

// The name differs from the one in the other test file, so both entry points can exist in the same
// program.
#define main tavrix_qtest_TavrixClientPlaybackTest
QTEST_GUILESS_MAIN(TavrixClientPlaybackTest)
#undef main
#include "TavrixClientPlaybackTest.moc"
