// The enabled-state commands and the event-zone violation changes of the
// command client against the simulated server.
#include "ClientHarness.h"
#include "CommandTestSupport.h"
#include "TestMetaTypes.h"

#include "zone_requests.pb.h"

#include <logging_manager/LoggingManager.h>

#include <google/protobuf/text_format.h>

#include <QTest>

#include <functional>

using korvanta::tavrix::EventZoneTriggerSetTask;
using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimState;
namespace pb = korvanta::tavrix::protobuf;

namespace {

using Call = std::function<void(TavrixClient&)>;

// Both violation tests look their signals up in h.log under the same names as are given here, and
// the expected texts in commandOutcomes, such as zonesEnabled(2,true), begin with them. A name
// changed here must change in those places too.
void watchEnabledStates(CommandRecorder& rec)
{
    using C = TavrixClient;
    rec.watch("zonesEnabled", &C::zonesEnabled);
    rec.watch("zonesLogToFileEnabled", &C::zonesLogToFileEnabled);
    rec.watch("zoneViolationEnabledStateDelivered", &C::zoneViolationEnabledStateDelivered);
    rec.watch("zoneViolationEnabledChanged", &C::zoneViolationEnabledChanged);
    rec.watch("rulesEnabledStateDelivered", &C::rulesEnabledStateDelivered);
    rec.watch("PTZEnabledStateDelivered", &C::PTZEnabledStateDelivered);
    rec.watch("zoneViolationChanged", &C::zoneViolationChanged);
    rec.watch("zoneViolationChangeFailed", &C::zoneViolationChangeFailed);
}

// How a command reports a failed call.
enum class Failure {
    // No board message is expected. The status line must be in the client's log at warn level.
    WarnOnly,    // only the status line at warn level
    // For code 3 the expected board message ends in "[3] zone class out of range, class 2", and
    // nothing is logged at warn level.
    SetLevel2,   // level 2, the status line as text
    // Code 14 gives level 1, the other failure codes in the table give level 2. The level 1
    // message is also expected in the warn log.
    ByCode,      // level by code, detailed text
    DetailLevel2 // level 2, detailed text
};

// One command with what it must do on success and on failure. commandOutcomes_data crosses each of
// these with each outcome and derives the expected signals, messages and warnings from the fields.
struct GuardedCommand
{
    const char* name;
    Call call;
    // The request name on the simulated server, used both to plant the fault and to wait for the
    // request's arrival.
    const char* method;
    bool isSet;       // a declined set emits nothing; a declined read fails
    QString okSignal; // after a true reply
    Failure failure;
    // Title of the board message, left empty for WarnOnly commands, which show none.
    const char* title;
    // Ends in an open "[", which the code and "] " complete. Empty where the failure kind uses the
    // status line instead.
    const char* prefix; // of the detailed text
    QString failSignal; // after a failure ("" for none)
};

// Builds the status line: 3 with "zone class out of range" and "class 2" gives "[3] zone class out
// of range, class 2". With empty details the comma goes too, as in "[14] server busy".
QString statusText(int code, const QString& message, const QString& details)
{
    return "[" + QString::number(code) + "] " + message +
           (details.isEmpty() ? QString() : ", " + details);
}

// Takes plain numbers so that rows can also pass values without a name, such as command 7 or
// action -1. The expected log lines show the meanings: commands 0 ADD, 1 REMOVE, 2 EDIT; actions 0
// START, 1 STOP; triggers 1 ENTERED, 2 EXITED, 3 APPEARANCE, 4 DISAPPEARANCE, 5 OCCUPIED, 6
// UNOCCUPIED.
EventZoneTriggerSetTask task(int command, int trigger, int triggerOld, int newAction, int oldAction)
{
    EventZoneTriggerSetTask t;
    // The same text stands in the expected log line of violationTasks_data, so both must change
    // together.
    t.uuid = "3f2a61c8-0000-4000-8000-00000000000a";
    t.command = command;
    t.trigger = trigger;
    t.triggerOld = triggerOld;
    t.newAction = newAction;
    t.oldAction = oldAction;
    return t;
}

// Compares the six fields that task() fills. It shows that a signal hands back the task it was
// given, with old and new values not swapped.
bool sameTask(const EventZoneTriggerSetTask& a, const EventZoneTriggerSetTask& b)
{
    return a.uuid == b.uuid && a.command == b.command && a.trigger == b.trigger &&
           a.triggerOld == b.triggerOld && a.newAction == b.newAction && a.oldAction == b.oldAction;
}

} // namespace

// Qt Test runs each test slot once per row of its _data slot. Each run builds its own
// ClientHarness with its own simulated server state, while the log sink is shared by all runs and
// has to be emptied between them.
class TavrixClientEnabledStatesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The level must let info lines through, since violationTasks compares them.
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::trace);
    }

    // Runs before every data row, not just once per test function, so lines left over from one row
    // are not counted in the next.
    void init() { ClientHarness::sink().take(); }

    // Every command against a reply true, a reply false and two failure codes.
    void commandOutcomes_data()
    {
        // QFETCH in commandOutcomes asks for these columns by the same names and types, and a
        // mismatch stops the test at run time.
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("method");
        QTest::addColumn<SimFault>("fault");
        QTest::addColumn<QStringList>("expectedSignals");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("warnings");

        using C = TavrixClient;
        // The success signals of the reads repeat the state that commandOutcomes seeds: zone class
        // 2 off, everything else on. A set signals the value it sent on success and the opposite
        // on failure, so violationSetOff sends false and expects true after an error.
        const QList<GuardedCommand> commands{
            {"zonesEnabledGet", [](C& c) { c.requestZonesEnabledStatus(2); }, "GetZonesEnabled",
             false, "zonesEnabled(2,false)", Failure::WarnOnly, "", "", ""},
            {"zonesEnabledSet", [](C& c) { c.setZonesEnabledStatus(2, true); }, "SetZonesEnabled",
             true, "zonesEnabled(2,true)", Failure::SetLevel2,
             "Please start a live/playback dataset first", "", "zonesEnabled(2,false)"},
            {"logToFileGet", [](C& c) { c.requestZonesLogToFileEnabledStatus(); },
             "GetZonesLogToFileEnabled", false, "zonesLogToFileEnabled(true)", Failure::WarnOnly,
             "", "", ""},
            {"logToFileSet", [](C& c) { c.setZonesLogToFileEnabledStatus(true); },
             "SetZonesLogToFileEnabled", true, "zonesLogToFileEnabled(true)", Failure::SetLevel2,
             "Please start a live/playback dataset first", "", "zonesLogToFileEnabled(false)"},
            {"violationGet", [](C& c) { c.requestEventZoneViolationEnabledState(); },
             "GetEventZoneViolationRecordingEnabled", false,
             "zoneViolationEnabledStateDelivered(true,true)", Failure::ByCode,
             "Failed to get Zone Violation Enabled global setting",
             "The request to get Zone Violation Enabled global setting failed [",
             "zoneViolationEnabledStateDelivered(false,false)"},
            {"violationSetOff", [](C& c) { c.setEventZoneViolationEnabledState(false); },
             "SetEventZoneViolationRecordingEnabled", true, "zoneViolationEnabledChanged(false)",
             Failure::DetailLevel2, "Failed to enable Zone Violation Enabled global setting",
             "The request to set Zone Violation Enabled global setting failed [",
             "zoneViolationEnabledChanged(true)"},
            {"rulesGet", [](C& c) { c.requestRulesEnabledState(); }, "GetRulesEnabled", false,
             "rulesEnabledStateDelivered(true,true)", Failure::ByCode,
             "Failed to get Rules Enabled global setting",
             "The request to get Rules Enabled global setting failed [",
             "rulesEnabledStateDelivered(false,false)"},
            {"ptzGet", [](C& c) { c.requestPTZEnabledState(); }, "GetPTZEnabled", false,
             "PTZEnabledStateDelivered(true,true)", Failure::ByCode,
             "Failed to get PTZ Enabled global settings",
             "The request to get PTZ Enabled global setting failed [",
             "PTZEnabledStateDelivered(false,false)"},
        };

        struct Outcome
        {
            const char* name;
            SimFault fault;
            int code; // of the failure the client sees, 0 for none
            QString message;
            QString details;
        };
        // Carries no error code, only a reply of false. For a read the table expects this to
        // surface as failure 9 with a fixed text; for a set it is an ordinary reply.
        SimFault declined;
        declined.resultFalse = true;
        // Has details, so the rows cover both ways of joining them: after a comma in the status
        // line, after a space in the detailed text.
        SimFault invalid;
        invalid.code = grpc::StatusCode::INVALID_ARGUMENT;
        invalid.message = "zone class out of range";
        invalid.details = "class 2";
        // Has no details, and its code is the one that lowers a ByCode message to level 1.
        SimFault unavailable;
        unavailable.code = grpc::StatusCode::UNAVAILABLE;
        unavailable.message = "server busy";
        const QList<Outcome> outcomes{
            {"true", SimFault(), 0, "", ""},
            {"false", declined, 9, "the server could not report the state", ""},
            {"code3", invalid, 3, invalid.message.c_str(), invalid.details.c_str()},
            {"code14", unavailable, 14, unavailable.message.c_str(), ""},
        };

        // Eight commands by four outcomes give 32 rows.
        for (const GuardedCommand& command : commands) {
            for (const Outcome& outcome : outcomes) {
                // All three lists stay empty for a declined set, which means that no signal,
                // message or warning may appear.
                QStringList signalTexts;
                QStringList messages;
                QStringList warnings;
                // A set that the server declines ends in its reply.
                const bool fails =
                    outcome.code != 0 && !(command.isSet && outcome.fault.resultFalse);
                if (outcome.code == 0) {
                    signalTexts << command.okSignal;
                } else if (fails) {
                    const QString status =
                        statusText(outcome.code, outcome.message, outcome.details);
                    // The space before the details is added even when there are none, so code 14
                    // gives "... failed [14] server busy " with a trailing space. The comparison
                    // is exact, so that space matters.
                    const QString detailed = QString(command.prefix) +
                                             QString::number(outcome.code) + "] " +
                                             outcome.message + " " + outcome.details;
                    // Used by ByCode only; the other kinds with a board message have a fixed level
                    // 2.
                    const int byCode = outcome.code == 14 ? 1 : 2;
                    switch (command.failure) {
                    case Failure::WarnOnly: warnings << status; break;
                    case Failure::SetLevel2:
                        // A message is written as level, title and text with bars between.
                        messages << "2|" + QString(command.title) + "|" + status;
                        break;
                    case Failure::ByCode:
                        messages << QString::number(byCode) + "|" + command.title + "|" + detailed;
                        if (byCode == 1) {
                            warnings << detailed; // the message body, logged at its level
                        }
                        break;
                    case Failure::DetailLevel2:
                        messages << "2|" + QString(command.title) + "|" + detailed;
                        break;
                    }
                    // The two WarnOnly reads have no failure signal, so their callers learn of a
                    // failure from the log alone.
                    if (!command.failSignal.isEmpty()) {
                        signalTexts << command.failSignal;
                    }
                }
                // Gives row names such as "rulesGet/code14", by which a single row can be run.
                QTest::addRow("%s/%s", command.name, outcome.name)
                    << command.call << QString(command.method) << outcome.fault << signalTexts
                    << messages << warnings;
            }
        }
    }

    void commandOutcomes()
    {
        QFETCH(Call, call);
        QFETCH(QString, method);
        QFETCH(SimFault, fault);
        QFETCH(QStringList, expectedSignals);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, warnings);

        ClientHarness h;
        // Reads must return these values. Zone class 2 is off so that the read expects false where
        // the set expects true.
        h.sim.update([](SimState& s) {
            s.zonesEnabled[2] = false;
            s.zonesLogToFile = true;
            s.violationRecording = true;
            s.rulesEnabled = true;
            s.ptzEnabled = true;
        });
        // Only the method under test gets the fault. In the "true" rows it is a default SimFault,
        // which changes nothing.
        h.sim.setFault(method.toStdString(), fault);
        CommandRecorder rec(h);
        watchEnabledStates(rec);
        QVERIFY(h.connectToSim());
        // The result is dropped on purpose: this takes out the lines logged while connecting, so
        // that the warn comparison below sees the command's lines only.
        h.clientLogTexts();

        call(*h.client);
        // Needed for rows that expect no signal and no message. Their next wait is met at once,
        // and without this one the checks could run before the command had reached the server.
        QVERIFY(h.sim.waitForRequests(method.toStdString(), 1, std::chrono::milliseconds(5000)));
        // Waits for at least the expected number, so surplus entries do not block here but fail
        // the exact comparisons below.
        QVERIFY(h.waitUntil([&] {
            return rec.signalTexts().size() >= expectedSignals.size() &&
                   rec.uiMessages().size() >= messages.size();
        }));
        // Leaves time for a signal or message too many to show up.
        ClientHarness::settle(250);
        QCOMPARE(rec.signalTexts(), expectedSignals);
        QCOMPARE(rec.uiMessages(), ClientHarness::forServer(messages));
        QCOMPARE(h.clientLogTexts("warn"), warnings);
    }

    // What the violation change sends, logs and emits.
    void violationTasks_data()
    {
        QTest::addColumn<EventZoneTriggerSetTask>("taskData");
        QTest::addColumn<bool>("declined");
        // Empty when no request may be sent.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("info");
        // Name of the one signal expected, empty for none.
        QTest::addColumn<QString>("signal");

        // There is no space between the function name and "uuid:", and the line is compared
        // literally.
        const QString head = "korvanta::tavrix::TavrixClient::doSetEventZoneViolationuuid:"
                             "3f2a61c8-0000-4000-8000-00000000000a";
        // An edit whose trigger stays at 5 sends nothing, even though its action goes from 1 to 0.
        // The info line is still logged.
        QTest::newRow("edit, same trigger: dropped")
            << task(2, 5, 5, 0, 1) << false << QString()
            << head + " command:EDIT trigger: OCCUPIED triggerOld: OCCUPIED old action:STOP "
                      "new action:START"
            << QString();
        // An edit from trigger 6 to 1 goes out as a trigger change.
        QTest::newRow("edit, other trigger: trigger change")
            << task(2, 1, 6, 1, 0) << false << "ChangeEventZoneViolationTrigger"
            << head + " command:EDIT trigger: ENTERED triggerOld: UNOCCUPIED old action:START "
                      "new action:STOP"
            << "zoneViolationChanged";
        // Equal triggers drop an edit only; a remove with 3 and 3 is still sent, as an action
        // change.
        QTest::newRow("remove, same triggers: action change")
            << task(1, 3, 3, 1, 0) << false << "ChangeEventZoneViolationAction"
            << head + " command:REMOVE trigger: APPEARANCE triggerOld: APPEARANCE old "
                      "action:START new action:STOP"
            << "zoneViolationChanged";
        QTest::newRow("add")
            << task(0, 2, 0, 0, 0) << false << "ChangeEventZoneViolationAction"
            << head + " command:ADD trigger: EXITED triggerOld: INVALID old action:START new "
                      "action:START"
            << "zoneViolationChanged";
        // Numbers without a name are logged as INVALID but must reach the server unchanged, and a
        // command other than EDIT takes the action path.
        QTest::newRow("command 7 and unknown names: sent as it is")
            << task(7, 9, 4, 5, -1) << false << "ChangeEventZoneViolationAction"
            << head + " command:INVALID trigger: INVALID triggerOld: DISAPPEARANCE old "
                      "action:INVALID new action:INVALID"
            << "zoneViolationChanged";
        QTest::newRow("edit answered false")
            << task(2, 4, 3, 0, 0) << true << "ChangeEventZoneViolationTrigger"
            << head + " command:EDIT trigger: DISAPPEARANCE triggerOld: APPEARANCE old "
                      "action:START new action:START"
            << "zoneViolationChangeFailed";
        QTest::newRow("add answered false")
            << task(0, 1, 1, 1, 1) << true << "ChangeEventZoneViolationAction"
            << head + " command:ADD trigger: ENTERED triggerOld: ENTERED old action:STOP new "
                      "action:STOP"
            << "zoneViolationChangeFailed";
    }

    void violationTasks()
    {
        QFETCH(EventZoneTriggerSetTask, taskData);
        QFETCH(bool, declined);
        QFETCH(QString, method);
        QFETCH(QString, info);
        QFETCH(QString, signal);

        ClientHarness h;
        SimFault fault;
        // Set on both methods, so a declined row gets its false reply whichever request the client
        // picks.
        fault.resultFalse = declined;
        h.sim.setFault("ChangeEventZoneViolationTrigger", fault);
        h.sim.setFault("ChangeEventZoneViolationAction", fault);
        CommandRecorder rec(h);
        watchEnabledStates(rec);
        QVERIFY(h.connectToSim());
        h.clientLogTexts();

        // The slot is called by name and queued, so it runs on the client's own thread. The call
        // returns false if the name or the argument type is not known to Qt.
        QVERIFY(QMetaObject::invokeMethod(h.client, "doSetEventZoneViolation", Qt::QueuedConnection,
                                          Q_ARG(EventZoneTriggerSetTask, taskData)));
        if (signal.isEmpty()) {
            // A dropped task leaves nothing to wait for, so a fixed time has to pass before its
            // absence is checked.
            ClientHarness::settle(400);
        } else {
            QVERIFY(h.waitUntil([&] { return h.log.count(signal) == 1; }));
            ClientHarness::settle(100);
        }
        // Exactly one info line is allowed, also for the dropped task.
        QCOMPARE(h.clientLogTexts("info"), QStringList{info});

        const auto trigger = h.sim.requests("ChangeEventZoneViolationTrigger");
        const auto action = h.sim.requests("ChangeEventZoneViolationAction");
        // Counts both methods together, so a task sent twice or as both kinds of change fails
        // here.
        QCOMPARE(int(trigger.size() + action.size()), method.isEmpty() ? 0 : 1);
        const std::string uuid = taskData.uuid.toStdString();
        if (method == "ChangeEventZoneViolationTrigger") {
            pb::ChangeViolationTriggerRequest sent;
            // The simulated server keeps requests as protobuf text, which is parsed back to
            // compare field by field.
            QVERIFY(google::protobuf::TextFormat::ParseFromString(trigger[0].message, &sent));
            QCOMPARE(int(sent.cmd()), taskData.command);
            QCOMPARE(sent.zone_uuid(), uuid);
            QCOMPARE(int(sent.trigger_state()), taskData.trigger);
            QCOMPARE(int(sent.old_trigger_state()), taskData.triggerOld);
        } else if (method == "ChangeEventZoneViolationAction") {
            pb::ChangeViolationActionRequest sent;
            QVERIFY(google::protobuf::TextFormat::ParseFromString(action[0].message, &sent));
            // Compared as numbers, so that command 7 and action -1 can be checked although they
            // have no name.
            QCOMPARE(int(sent.cmd()), taskData.command);
            QCOMPARE(sent.zone_uuid(), uuid);
            QCOMPARE(int(sent.trigger_state()), taskData.trigger);
            QCOMPARE(int(sent.action()), taskData.newAction);
            QCOMPARE(int(sent.old_action()), taskData.oldAction);
        }

        const auto changed = h.log.named("zoneViolationChanged");
        const auto failed = h.log.named("zoneViolationChangeFailed");
        // Success and failure exclude each other: one signal in total, or none for a dropped task.
        QCOMPARE(changed.size() + failed.size(), signal.isEmpty() ? 0 : 1);
        if (!signal.isEmpty()) {
            const auto entry = h.log.named(signal).first();
            QVERIFY(sameTask(entry.args.first().value<EventZoneTriggerSetTask>(), taskData));
        }
        // A change answered false is reported by its signal alone, unlike the failed calls in
        // violationChangeFailures.
        QCOMPARE(rec.uiMessages(), QStringList{});
    }

    // A failed change reports the task it was given, whichever change it was.
    void violationChangeFailures_data()
    {
        QTest::addColumn<EventZoneTriggerSetTask>("taskData");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("message");

        // Triggers 2 and 1 differ and the command is an edit, which selects the trigger change.
        // The message ends in a space because the fault has no details.
        QTest::newRow("trigger")
            << task(2, 2, 1, 0, 0) << "ChangeEventZoneViolationTrigger"
            << "2|Failed to change Zone Violation Trigger|The request to change Zone Violation "
               "Trigger failed [5] no such zone ";
        // The triggers differ here too, but a remove still goes out as an action change.
        QTest::newRow("action")
            << task(1, 2, 1, 0, 1) << "ChangeEventZoneViolationAction"
            << "2|Failed to set Zone Violation Action|The request to set Zone Violation Action "
               "failed [5] no such zone ";
    }

    void violationChangeFailures()
    {
        QFETCH(EventZoneTriggerSetTask, taskData);
        QFETCH(QString, method);
        QFETCH(QString, message);

        ClientHarness h;
        SimFault fault;
        // NOT_FOUND is gRPC code 5, the "[5]" in the expected messages.
        fault.code = grpc::StatusCode::NOT_FOUND;
        fault.message = "no such zone";
        // Only the expected method fails. If the client called the other one, no failure signal
        // would come and the wait below would run out.
        h.sim.setFault(method.toStdString(), fault);
        CommandRecorder rec(h);
        watchEnabledStates(rec);
        QVERIFY(h.connectToSim());

        QVERIFY(QMetaObject::invokeMethod(h.client, "doSetEventZoneViolation", Qt::QueuedConnection,
                                          Q_ARG(EventZoneTriggerSetTask, taskData)));
        QVERIFY(h.waitUntil([&] { return h.log.count("zoneViolationChangeFailed") == 1; }));
        ClientHarness::settle(100);
        QCOMPARE(rec.uiMessages(), ClientHarness::forServer(QStringList{message}));
        QVERIFY(sameTask(h.log.named("zoneViolationChangeFailed")
                             .first()
                             .args.first()
                             .value<EventZoneTriggerSetTask>(),
                         taskData));
        QCOMPARE(h.log.count("zoneViolationChanged"), 0);
    }
};

// QTEST_GUILESS_MAIN defines a function called main. Renaming it for this one line gives the entry
// point a name of its own, so it does not clash with another main in the same program.
#define main tavrix_qtest_TavrixClientEnabledStatesTest
// Creates a QCoreApplication without a GUI, which is enough for the queued calls and signals used
// here.
QTEST_GUILESS_MAIN(TavrixClientEnabledStatesTest)
#undef main
#include "TavrixClientEnabledStatesTest.moc"
