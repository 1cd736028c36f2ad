/*
 * Feeds hand-built protobuf messages and JSON pushes to a ServerMessageBroker and compares the
 * outcome with expected text. A push can show up as Qt signals, as events of the security
 * contract, as an expired-user report to the session, or as log lines, and the tests collect these
 * separately. Those that record signals build a fresh broker and call watch() on it before the
 * push, because signals emitted earlier would go unseen. The contract and the log sink outlive a
 * single test, so init() drains both before each run. The address tests at the end use static
 * functions and need no broker.
 */
#include "FakeUserSession.h"

#include "security/HttpClient.h"
#include "tavrix_client/ServerMessageBroker.h"

#include "server_message.pb.h"

#include <logging_manager/LoggingManager.h>
#include <message_board/CyberSecurityContract.h>
#include <test_support/RecordingSink.h>

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <mutex>

using korvanta::messaging::CyberSecurityContract;
using korvanta::tavrix::ServerMessageBroker;
namespace pb = korvanta::tavrix::protobuf;

namespace {

// In lower case, so that sending it through toUpper() gives a differently spelled but equal UUID.
const QString OWN_UUID = "6f1c2a9e-3b7d-4c55-9a0e-1d2f3c4b5a69";

// What the security contract published, as its subscribers saw it.
struct ContractLog
{
    std::mutex lock;
    QStringList events;

    void add(const QString& event)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.append(event);
    }
    QStringList take()
    {
        std::lock_guard<std::mutex> guard(lock);
        QStringList result;
        // Leaves the log empty, so the next take() returns only later events.
        result.swap(events);
        return result;
    }
};

// One log for the whole process: the contract's subscribers are connected once, in initTestCase(),
// and keep writing here whichever test is running.
ContractLog& contractLog()
{
    static ContractLog log;
    return log;
}

// Every signal of the broker, in emission order, as "name(arg,arg)".
void watch(ServerMessageBroker& broker, QObject* context, std::shared_ptr<QStringList> out)
{
    using B = ServerMessageBroker;
    // Holds the shared pointer by value. Every lambda below copies this one, so the list lives as
    // long as any connection does.
    auto add = [out](const QString& text) { out->append(text); };
    // Category, state and level appear as their numbers, e.g. "message(5,1,0,text)" for category
    // 5, state 1, level 0. The text is substituted last, so a "%1" inside it would not be taken
    // for a placeholder.
    QObject::connect(
        &broker, &B::receivedServerMessage, context,
        [add](korvanta::tavrix::MessageCategory c, int s, korvanta::tavrix::MessageLevel l,
              QString t) { add(QString("message(%1,%2,%3,%4)").arg(c).arg(s).arg(l).arg(t)); });
    QObject::connect(&broker, &B::replayCompleted, context,
                     [add](QString m) { add("replayCompleted(" + m + ")"); });
    QObject::connect(&broker, &B::recordStarted, context,
                     [add](QString m) { add("recordStarted(" + m + ")"); });
    QObject::connect(&broker, &B::recordStopped, context,
                     [add](QString m) { add("recordStopped(" + m + ")"); });
    QObject::connect(&broker, &B::playbackStepped, context,
                     [add](QString m) { add("playbackStepped(" + m + ")"); });
    QObject::connect(&broker, &B::sensorSpunUp, context,
                     [add](QString ip) { add("sensorSpunUp(" + ip + ")"); });
    QObject::connect(&broker, &B::sensorDisconnected, context,
                     [add](QString ip) { add("sensorDisconnected(" + ip + ")"); });
    QObject::connect(&broker, &B::serverOutOfDiskSpace, context,
                     [add] { add("serverOutOfDiskSpace()"); });
    QObject::connect(&broker, &B::cameraConfigUpdated, context,
                     [add] { add("cameraConfigUpdated()"); });
    QObject::connect(&broker, &B::sensorAuthFailed, context,
                     [add](QString ip) { add("sensorAuthFailed(" + ip + ")"); });
    QObject::connect(&broker, &B::counterLineStateChanged, context,
                     [add](QString m) { add("counterLine(" + m + ")"); });
    // This signal carries the user first and the command second; an empty user gives
    // "cmdApplied(,x)".
    QObject::connect(&broker, &B::httpServerCmdApplied, context, [add](QString user, QString cmd) {
        add("cmdApplied(" + user + "," + cmd + ")");
    });
}

// Builds a message with one category set, or with none if the name matches no branch, which is
// what the "no category" row relies on.
pb::ServerMessage serverMessage(const QString& category, int state, int level,
                                const QString& content)
{
    pb::ServerMessage message;
    if (category == "general") {
        // The mutable_ accessor makes the category present even when the state is 0. The casts let
        // rows send numbers that the enum does not define, such as play state 17.
        message.mutable_general_msg()->set_state(static_cast<pb::GeneralMessage::State>(state));
    } else if (category == "auth") {
        message.mutable_auth_msg()->set_state(static_cast<pb::AuthMessage::State>(state));
    } else if (category == "config") {
        message.mutable_config_msg()->set_state(static_cast<pb::ConfigMessage::State>(state));
    } else if (category == "play") {
        message.mutable_play_msg()->set_state(static_cast<pb::PlayMessage::State>(state));
    } else if (category == "state") {
        message.mutable_state_msg()->set_state(static_cast<pb::StateMessage::State>(state));
        // The sensor address travels beside the content: the sensor signals are expected to carry
        // this address, while the general message signal carries the content.
        message.mutable_state_msg()->set_sensor_ip("10.0.0.7");
    } else if (category == "streaming") {
        message.mutable_streaming_msg()->set_state(static_cast<pb::StreamingMessage::State>(state));
    }
    message.set_level(static_cast<pb::MessageLevel>(level));
    // Differs from every state and level used in the rows, so a broker that passed on the status
    // code in place of either would fail the comparison.
    message.set_status_code(42);
    message.set_content(content.toStdString());
    return message;
}

// The compact JSON of a "State" command in the "Security" group. A key left out of params stays
// absent from the text, so a row can test a missing field apart from an empty one.
QString securityState(const QJsonObject& params)
{
    QJsonObject command{{"id", "State"}, {"params", params}};
    return QJsonDocument(QJsonObject{{"group", "Security"}, {"command", command}})
        .toJson(QJsonDocument::Compact);
}

// The same envelope with a free command id, for "Expiring", "Expired" and ids that the broker does
// not know.
QString security(const QString& id, const QJsonObject& params)
{
    QJsonObject command{{"id", id}, {"params", params}};
    return QJsonDocument(QJsonObject{{"group", "Security"}, {"command", command}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class ServerMessageBrokerTest : public QObject
{
    Q_OBJECT

private:
    // Set in initTestCase() from a reference to the process-wide sink; this class never deletes
    // it.
    korvanta::test_support::RecordingSink* sink = nullptr;

    // Runs one push through a new broker and returns the signals it emitted. The connections are
    // direct, as everything lives on one thread, so the list is complete once handleJsonPush()
    // returns. The caller keeps its own pointer to the session and can read the expired reports
    // after the broker is gone.
    QStringList feedJson(const QString& text, std::shared_ptr<FakeUserSession> session)
    {
        ServerMessageBroker broker(nullptr);
        broker.setUserSession(session);
        auto out = std::make_shared<QStringList>();
        // Declared after the broker and so destroyed before it, which cuts the connections before
        // the broker itself goes.
        QObject context;
        watch(broker, &context, out);
        pb::JsonPush push;
        push.set_text(text.toStdString());
        broker.handleJsonPush(push);
        return *out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The sink takes records from trace up, but the "Log" logger is added at debug, the level
        // that securityStateLogLines() depends on for its lines.
        sink = &korvanta::test_support::RecordingSink::processWide(LogLevel::trace);
        LoggingManager::getInstance().addLogger("Log", LogLevel::debug);
        // Connected once for all tests. Connecting again in init() would record each event several
        // times.
        CyberSecurityContract::instance().connectSecuredSignal(
            [](int secured) { contractLog().add(QString("secured=%1").arg(secured)); });
        CyberSecurityContract::instance().connectNewCredentialsSignal(
            [](bool fresh) { contractLog().add(QString("newCreds=%1").arg(fresh)); });
        // Drops anything that a subscription may have delivered at once, so that the log starts
        // empty.
        contractLog().take();
    }

    // Qt Test calls this before each test function and again before each data row, so a row that
    // fails halfway leaves no events for the next.
    void init()
    {
        sink->take();
        contractLog().take();
    }

    void serverMessages_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("expected");

        // In the expected text the first number is the category: 1 general, 2 auth, 3 config, 5
        // play, 6 state, 7 streaming. The state and the level follow.
        QTest::newRow("general") << "general" << 0 << 1 << QStringList{"message(1,0,1,text)"};
        QTest::newRow("auth") << "auth" << 0 << 2 << QStringList{"message(2,0,2,text)"};
        QTest::newRow("config") << "config" << 0 << 3 << QStringList{"message(3,0,3,text)"};
        QTest::newRow("streaming") << "streaming" << 0 << 0 << QStringList{"message(7,0,0,text)"};
        QTest::newRow("streaming, unknown state")
            << "streaming" << 9 << 0 << QStringList{"message(7,9,0,text)"};
        QTest::newRow("play 0") << "play" << 0 << 0 << QStringList{"message(5,0,0,text)"};
        // The specific signal comes before the general one. The lists are compared in order, so
        // swapping the two emissions in the broker fails these rows.
        QTest::newRow("replay complete")
            << "play" << 1 << 0 << QStringList{"replayCompleted(text)", "message(5,1,0,text)"};
        QTest::newRow("record start")
            << "play" << 2 << 1 << QStringList{"recordStarted(text)", "message(5,2,1,text)"};
        QTest::newRow("record stop")
            << "play" << 3 << 0 << QStringList{"recordStopped(text)", "message(5,3,0,text)"};
        QTest::newRow("replay stepped")
            << "play" << 4 << 0 << QStringList{"playbackStepped(text)", "message(5,4,0,text)"};
        // A state without a signal of its own still goes out as a general message, with its number
        // unchanged.
        QTest::newRow("play unknown") << "play" << 17 << 0 << QStringList{"message(5,17,0,text)"};
        QTest::newRow("state 0") << "state" << 0 << 0 << QStringList{"message(6,0,0,text)"};
        QTest::newRow("spun up") << "state" << 1 << 0
                                 << QStringList{"sensorSpunUp(10.0.0.7)", "message(6,1,0,text)"};
        // The specific signal names the sensor by its address, while the general one repeats the
        // content. Only the second carries the level, here 2.
        QTest::newRow("sensor lost")
            << "state" << 2 << 2
            << QStringList{"sensorDisconnected(10.0.0.7)", "message(6,2,2,text)"};
        QTest::newRow("disk full")
            << "state" << 3 << 3 << QStringList{"serverOutOfDiskSpace()", "message(6,3,3,text)"};
        QTest::newRow("camera config")
            << "state" << 4 << 0 << QStringList{"cameraConfigUpdated()", "message(6,4,0,text)"};
        QTest::newRow("sensor auth")
            << "state" << 5 << 1
            << QStringList{"sensorAuthFailed(10.0.0.7)", "message(6,5,1,text)"};
        QTest::newRow("state unknown") << "state" << 6 << 0 << QStringList{"message(6,6,0,text)"};
        // With no category set nothing is emitted at all, although level and content are filled
        // in.
        QTest::newRow("no category") << "" << 0 << 2 << QStringList{};
        // Levels outside the wire's four are shown as information.
        QTest::newRow("level 7") << "general" << 0 << 7 << QStringList{"message(1,0,0,text)"};
        QTest::newRow("level -1") << "general" << 0 << -1 << QStringList{"message(1,0,0,text)"};
    }

    void serverMessages()
    {
        QFETCH(QString, category);
        QFETCH(int, state);
        QFETCH(int, level);
        QFETCH(QStringList, expected);

        ServerMessageBroker broker(nullptr);
        auto out = std::make_shared<QStringList>();
        QObject context;
        watch(broker, &context, out);
        broker.handleServerMessage(serverMessage(category, state, level, "text"));
        QCOMPARE(*out, expected);
    }

    // An empty text must not suppress either signal: the specific one is sent with an empty
    // argument, and the general one ends in a bare comma.
    void emptyContentStillSignals()
    {
        ServerMessageBroker broker(nullptr);
        auto out = std::make_shared<QStringList>();
        QObject context;
        watch(broker, &context, out);
        broker.handleServerMessage(serverMessage("play", 1, 0, ""));
        QCOMPARE(*out, (QStringList{"replayCompleted()", "message(5,1,0,)"}));
    }

    // A queued connection copies the arguments into an event, which works only for types known to
    // Qt's meta-type system. Forcing the queued type takes that path even though sender and
    // receiver share a thread here.
    void queuedAcrossThreads()
    {
        // The category and level types travel through queued connections.
        ServerMessageBroker broker(nullptr);
        QObject receiver;
        QString received;
        connect(
            &broker, &ServerMessageBroker::receivedServerMessage, &receiver,
            [&](korvanta::tavrix::MessageCategory c, int, korvanta::tavrix::MessageLevel l,
                QString t) { received = QString("%1/%2/%3").arg(c).arg(l).arg(t); },
            Qt::QueuedConnection);
        broker.handleServerMessage(serverMessage("auth", 0, 2, "late"));
        // Spins the event loop until the value arrives or the wait times out; a plain QCOMPARE
        // would run before the queued call is delivered.
        QTRY_COMPARE(received, QString("2/2/late"));
    }

    void jsonPushes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("secured");
        QTest::addColumn<QStringList>("signals");
        QTest::addColumn<QStringList>("contract");
        // The last three columns are the places where a push may have an effect: broker signals,
        // contract events and expired users reported to the session. A row states all three, so an
        // unwanted side effect fails too.
        QTest::addColumn<QStringList>("expired");

        const QStringList none;
        // An undefined value stands for "leave the key out", which differs from sending "hours" as
        // null.
        auto expiring = [](QJsonValue hours) {
            QJsonObject params{{"userName", "ann"}};
            if (!hours.isUndefined()) {
                params.insert("hours", hours);
            }
            return security("Expiring", params);
        };
        QTest::newRow("hours absent")
            << expiring(QJsonValue::Undefined) << "ann" << true
            << QStringList{"message(2,0,1,This user account will expire next day.)"} << none
            << none;
        QTest::newRow("hours 24")
            << expiring(24) << "ann" << true
            << QStringList{"message(2,0,1,This user account will expire next day.)"} << none
            << none;
        // Hours are rounded up to whole days: 25 / 24 gives 2 and so does 48 / 24, while 49 / 24
        // gives 3. Up to 24, or with no hours given, the text says "next day" instead of a number.
        QTest::newRow("hours 25")
            << expiring(25) << "ann" << true
            << QStringList{"message(2,0,1,This user account will expire in 2 days.)"} << none
            << none;
        QTest::newRow("hours 48")
            << expiring(48) << "ann" << true
            << QStringList{"message(2,0,1,This user account will expire in 2 days.)"} << none
            << none;
        QTest::newRow("hours 49")
            << expiring(49) << "ann" << true
            << QStringList{"message(2,0,1,This user account will expire in 3 days.)"} << none
            << none;
        // The warning needs both a secured session and a matching user name; this row breaks the
        // first condition and the next one the second.
        QTest::newRow("expiring, not secured")
            << expiring(49) << "ann" << false << none << none << none;
        QTest::newRow("expiring, other user")
            << expiring(49) << "bob" << true << none << none << none;

        // Unlike the warning, expiry is acted on in a session that is not secured. It raises a
        // message of level 2 and also reports the user to the session.
        QTest::newRow("expired") << security("Expired", {{"userName", "ann"}}) << "ann" << false
                                 << QStringList{"message(2,0,2,This user accout expired!)"} << none
                                 << QStringList{"ann"};
        QTest::newRow("expired, other user")
            << security("Expired", {{"userName", "bob"}}) << "ann" << false << none << none << none;

        // The client's own command comes back to it: the UUID matches without regard to case, so
        // cmdApplied is not emitted. The new secured state is published to the contract all the
        // same.
        QTest::newRow("own uuid, other case")
            << securityState({{"secured", "aes"},
                              {"clientUUID", OWN_UUID.toUpper()},
                              {"userName", ""},
                              {"srvrCmd", "SetSecured(true)"}})
            << "" << false << none << QStringList{"secured=1"} << none;
        // Another client's command, with a user name equal to the session's, here both empty.
        // "none" is published as 0, whereas "aes" in the rows around it gives 1.
        QTest::newRow("secured none")
            << securityState({{"secured", "none"},
                              {"clientUUID", "other"},
                              {"userName", ""},
                              {"srvrCmd", "SetSecured(false)"}})
            << "" << false << QStringList{"cmdApplied(,SetSecured(false))"}
            << QStringList{"secured=0"} << none;
        // The user differs, so no command is announced, but the secured state concerns every user
        // and is still published.
        QTest::newRow("secured text") << securityState({{"secured", "aes"},
                                                        {"clientUUID", "other"},
                                                        {"userName", "bob"},
                                                        {"srvrCmd", "x"}})
                                      << "ann" << false << none << QStringList{"secured=1"} << none;
        // Only text counts as a secured state. A JSON true publishes nothing, yet the rest of the
        // command is handled as usual.
        QTest::newRow("secured as JSON boolean")
            << securityState({{"secured", true},
                              {"clientUUID", "other"},
                              {"userName", "ann"},
                              {"srvrCmd", "x"}})
            << "ann" << false << QStringList{"cmdApplied(ann,x)"} << none << none;
        // New credentials are published only if the command concerns this user; the next row sends
        // the same flag for "bob" and expects nothing. The flag is the text "true", not a JSON
        // boolean.
        QTest::newRow("credsChange for this user")
            << securityState({{"clientUUID", "other"},
                              {"userName", "ann"},
                              {"srvrCmd", "SetCredentials"},
                              {"credsChange", "true"}})
            << "ann" << false << QStringList{"cmdApplied(ann,SetCredentials)"}
            << QStringList{"newCreds=1"} << none;
        QTest::newRow("credsChange for other user") << securityState({{"clientUUID", "other"},
                                                                      {"userName", "bob"},
                                                                      {"srvrCmd", "SetCredentials"},
                                                                      {"credsChange", "true"}})
                                                    << "ann" << false << none << none << none;
        // Two signals in a fixed order: first the command, then a message of category 2 and level
        // 1 telling the user about the disabled account.
        QTest::newRow("EnableUser(false)")
            << securityState({{"clientUUID", "other"},
                              {"userName", "ann"},
                              {"srvrCmd", "EnableUser(false)"},
                              {"clientIP", "192.0.2.1"}})
            << "ann" << false
            << QStringList{"cmdApplied(ann,EnableUser(false))",
                           "message(2,0,1,This user account was disabled by the admin)"}
            << none << none;

        // Kept in a variable because the signal must carry the whole push text unchanged, not just
        // its params.
        const QString counterLine =
            R"({"group":"COUNTERLINE","command":{"id":"add","params":{"uuid":"u1"}}})";
        QTest::newRow("COUNTERLINE")
            << counterLine << "" << false << QStringList{"counterLine(" + counterLine + ")"} << none
            << none;
        QTest::newRow("unknown group")
            << R"({"group":"Other","command":{"id":"State","params":{}}})"
            << "" << false << none << none << none;
        // The user name matches the session's, both being empty, so it is the unknown id alone
        // that makes the broker ignore this push.
        QTest::newRow("unknown security id")
            << security("Renamed", {{"userName", ""}}) << "" << false << none << none << none;
        // From here on the pushes are malformed, each at a deeper level: the text itself, the
        // top-level value, the command and then the params. All must be dropped without any
        // effect.
        QTest::newRow("not JSON") << "{\"group\":\"Security\","
                                  << "" << false << none << none << none;
        QTest::newRow("empty text") << ""
                                    << "" << false << none << none << none;
        QTest::newRow("array") << "[1,2]"
                               << "" << false << none << none << none;
        QTest::newRow("no command") << R"({"group":"COUNTERLINE"})"
                                    << "" << false << none << none << none;
        QTest::newRow("command not an object") << R"({"group":"COUNTERLINE","command":"add"})"
                                               << "" << false << none << none << none;
        QTest::newRow("no params") << R"({"group":"Security","command":{"id":"State"}})"
                                   << "" << false << none << none << none;
        // The array wraps an object that would publish a secured state if it were unpacked, so the
        // empty contract column shows that it is not.
        QTest::newRow("params not an object")
            << R"({"group":"Security","command":{"id":"State","params":[{"secured":"none"}]}})"
            << "" << false << none << none << none;
    }

    void jsonPushes()
    {
        QFETCH(QString, text);
        QFETCH(QString, user);
        QFETCH(bool, secured);
        QFETCH(QStringList, signals);
        QFETCH(QStringList, contract);
        QFETCH(QStringList, expired);

        auto session = std::make_shared<FakeUserSession>(OWN_UUID, user, secured);
        // The push has to run first, since the two checks below read what it left in the contract
        // log and in the session.
        QCOMPARE(feedJson(text, session), signals);
        QCOMPARE(contractLog().take(), contract);
        QCOMPARE(session->takeExpired(), expired);
    }

    // Three pushes, one for each wording: the client's own UUID, another UUID with a local
    // address, and another UUID with a foreign address. The user name is absent from all of them
    // and matches the session's empty one.
    void securityStateLogLines()
    {
        auto session = std::make_shared<FakeUserSession>(OWN_UUID, "", false);
        feedJson(securityState({{"clientUUID", OWN_UUID}}), session);
        feedJson(
            securityState({{"clientUUID", "x"}, {"srvrCmd", "Cmd"}, {"clientIP", "127.0.0.1"}}),
            session);
        feedJson(
            securityState({{"clientUUID", "x"}, {"srvrCmd", "Cmd"}, {"clientIP", "192.0.2.1"}}),
            session);
        QStringList texts;
        // Takes only the records of the "Log" logger, so lines from other loggers do not disturb
        // the comparison.
        for (const auto& record : sink->takeFrom("Log")) {
            texts.append(QString::fromStdString(record.text));
        }
        QCOMPARE(texts,
                 (QStringList{
                     "Log: Redundant notification for same user UUID " + OWN_UUID,
                     "Log: This user has command :Cmd from IP 127.0.0.1 or this user",
                     "Log: This user has command :Cmd from IP 192.0.2.1 or likely other user"}));
    }

    void realHttpClientSession()
    {
        // The placeholder's UUID is random, fixed and matched without regard to case.
        auto* http = korvanta::tavrix::http_client::HttpClient::instance();
        const QString uuid = http->clientUuid();
        QVERIFY(!QUuid::fromString(uuid).isNull());
        QCOMPARE(uuid, uuid.toLower());
        QCOMPARE(http->clientUuid(), uuid);

        // No setUserSession() here: the broker falls back on the HttpClient, as the UUID match and
        // the userExpired signal below show.
        ServerMessageBroker broker(nullptr);
        auto out = std::make_shared<QStringList>();
        QObject context;
        watch(broker, &context, out);
        pb::JsonPush push;
        push.set_text(
            securityState({{"clientUUID", uuid.toUpper()}, {"srvrCmd", "x"}}).toStdString());
        broker.handleJsonPush(push);
        // Silence proves the UUID match. With a foreign UUID the absent user name would equal the
        // empty current user, and cmdApplied(,x) would be recorded.
        QVERIFY(out->isEmpty());

        // Created before the push, as a spy records only what is emitted after it is connected.
        QSignalSpy expired(http, &korvanta::tavrix::http_client::HttpClient::userExpired);
        push.set_text(security("Expired", {{"userName", ""}}).toStdString());
        broker.handleJsonPush(push);
        QCOMPARE(expired.count(), 1);
        QCOMPARE(expired.at(0).at(0).toString(), QString());
    }

    void localAddressesAmong_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QStringList>("locals");
        QTest::addColumn<bool>("local");

        const QStringList host{"127.0.0.1", "192.168.5.20", "fe80::1", "::1"};
        QTest::newRow("an interface address") << "192.168.5.20" << host << true;
        QTest::newRow("IPv4-mapped form") << "::ffff:192.168.5.20" << host << true;
        QTest::newRow("IPv6 interface address") << "FE80::1" << host << true;
        QTest::newRow("loopback") << "127.0.0.1" << host << true;
        QTest::newRow("IPv6 loopback") << "::1" << host << true;
        QTest::newRow("other host") << "192.168.5.21" << host << false;
        QTest::newRow("other loopback") << "127.0.0.2" << host << false;
        QTest::newRow("empty") << "" << host << false;
        // Host names are not resolved, so text that does not parse as an address is never local.
        QTest::newRow("not an address") << "localhost" << host << false;
        QTest::newRow("no local addresses") << "127.0.0.1" << QStringList{} << false;
        // A host that names itself 127.0.1.1 or 0.0.0.0 still knows 127.0.0.1.
        QTest::newRow("127.0.1.1 stands for loopback")
            << "127.0.0.1" << QStringList{"127.0.1.1"} << true;
        QTest::newRow("0.0.0.0 stands for loopback")
            << "::ffff:127.0.0.1" << QStringList{"0.0.0.0"} << true;
        QTest::newRow("not loopback, no stand-in") << "10.0.0.1" << QStringList{"0.0.0.0"} << false;
    }

    void localAddressesAmong()
    {
        QFETCH(QString, ip);
        QFETCH(QStringList, locals);
        QFETCH(bool, local);
        QList<QHostAddress> addresses;
        // Turns the row's texts into the address list, so the result does not depend on the
        // interfaces of the machine running the test.
        for (const QString& text : locals) {
            addresses.append(QHostAddress(text));
        }
        QCOMPARE(ServerMessageBroker::isLocalAddressAmong(ip, addresses), local);
    }

    // Checks the lookup against the real interfaces. Link-local IPv6 addresses are printed with a
    // scope, such as "%eth0", so that form has to be recognised as well.
    void localAddressesOfThisHost()
    {
        QVERIFY(ServerMessageBroker::isLocalAddress("127.0.0.1"));
        for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
            QVERIFY2(ServerMessageBroker::isLocalAddress(address.toString()),
                     qPrintable(address.toString()));
        }
        // Both addresses come from ranges reserved for documentation, so no properly configured
        // host should own them.
        QVERIFY(!ServerMessageBroker::isLocalAddress("192.0.2.1"));
        QVERIFY(!ServerMessageBroker::isLocalAddress("2001:db8::1"));
    }
};

// Renames the function that the macro below generates, so that this test can be linked into a
// program that has another main. The name is restored right after it.
#define main tavrix_qtest_ServerMessageBrokerTest
// The guiless variant creates a QCoreApplication: an event loop for the queued test, with no
// display needed.
QTEST_GUILESS_MAIN(ServerMessageBrokerTest)
#undef main
#include "ServerMessageBrokerTest.moc"
