// Publisher settings (write and read-back) and sensor locations of the
// command client against the simulated server.
#include "ClientHarness.h"
#include "CommandTestSupport.h"

#include <logging_manager/LoggingManager.h>

#include <QRegularExpression>
#include <QTest>

using korvanta::tavrix::SensorInfoVector;
using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimState;
namespace pb = korvanta::tavrix::protobuf;

namespace {

// Tests call this before they connect, so the recorder is in place before the client can emit
// anything they check. The name given to each signal is the one later passed to h.log.count and
// h.log.named.
void watchPublishers(CommandRecorder& rec)
{
    using C = TavrixClient;
    // This signal is itself the request for a read. Tests emit it to start one, and the client
    // emits it after a write to read the publishers back, so its record shows whether a read-back
    // was asked for.
    rec.watch("requestTCPPublisherSettings", &C::requestTCPPublisherSettings);
    rec.watch("setPublishersCompleted", &C::setPublishersCompleted);
    rec.watch("publishersDelivered", &C::publishersDelivered);
    rec.watch("sensorOriginsDelivered", &C::sensorOriginsDelivered);
}

// Values are QVariants so that a row can give the same field as a text, a number or a bool. The
// keys are those of the write map; the map a read delivers uses others, such as "Publisher" and
// "AddDataSize".
QVariantMap publisher(const QVariant& name, const QVariant& format, const QVariant& port,
                      const QVariant& addDataSize, const QVariant& networkByteOrder)
{
    QVariantMap map;
    map.insert("publisherName", name);
    map.insert("format", format);
    map.insert("port", port);
    map.insert("addDataSize", addDataSize);
    map.insert("networkByteOrder", networkByteOrder);
    return map;
}

// "name/format/port/addDataSize/networkByteOrder" of each publisher the sim holds.
QStringList held(const pb::SettingsSectionResponse::Publishers& publishers)
{
    QStringList result;
    for (const auto& p : publishers.publisher()) {
        // The format is printed as its enum number and the bools as 1 or 0. A publisher "tcp" with
        // JSON (3), port 8080, the data size added and no network byte order gives
        // "tcp/3/8080/1/0".
        result << QString("%1/%2/%3/%4/%5")
                      .arg(QString::fromStdString(p.name()))
                      .arg(int(p.format()))
                      .arg(p.port())
                      .arg(p.add_data_size())
                      .arg(p.network_byte_order());
    }
    return result;
}

// Seeds the simulator's state directly in the wire type, so what the server holds does not depend
// on the client's write path.
pb::SettingsSectionResponse::Publisher wirePublisher(const std::string& name,
                                                     pb::OutputFormat format, unsigned port,
                                                     bool addDataSize, bool networkByteOrder)
{
    pb::SettingsSectionResponse::Publisher p;
    p.set_name(name);
    p.set_format(format);
    p.set_port(port);
    p.set_add_data_size(addDataSize);
    p.set_network_byte_order(networkByteOrder);
    return p;
}

} // namespace

// Each test builds its own harness with a fresh simulator, client and signal log, and attaches the
// recorder before connecting. It then triggers one command and waits for the signal that ends it
// before comparing. Only the logger and the log sink outlive a test.
class TavrixClientPublishersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::debug);
    }

    // Qt Test runs this before each test function and each data row. It empties the shared log
    // sink so that lines of an earlier row cannot count for the next.
    void init() { ClientHarness::sink().take(); }

    // What the write map becomes on the wire; a value the wire cannot carry
    // fails the write before anything is sent.
    void writeConversions_data()
    {
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QStringList>("sent"); // empty with `refused`
        QTest::addColumn<float>("frequency");
        QTest::addColumn<QString>("refused"); // the failure text, or empty

        // The two publishers mix the ways to give a value: the port as text "8080" and as number
        // 9000, and a flag as bool, as text "true" and as number 1. The last two both arrive as
        // true.
        const QVariantList two{publisher("tcp", "json", "8080", true, false),
                               publisher("raw", "protobuf", 9000, "true", 1)};
        QTest::newRow("port texts and numbers")
            << QVariantMap{{"publishers", two}, {"frequency", "10.5"}}
            << QStringList{"tcp/3/8080/1/0", "raw/1/9000/1/1"} << 10.5f << QString();
        // A text that is no number becomes 0, and 0 is a port the wire can carry, so the write
        // goes out instead of being refused.
        QTest::newRow("port text abc sends 0")
            << QVariantMap{{"publishers", QVariantList{publisher("a", "xml", "abc", false, false)}},
                           {"frequency", 5}}
            << QStringList{"a/2/0/0/0"} << 5.0f << QString();
        // Absent keys turn into defaults: an empty name, port 0, both flags false and frequency 0.
        // Only ndjson, number 4, is given, hence "/4/0/0/0".
        QTest::newRow("missing keys and frequency")
            << QVariantMap{{"publishers", QVariantList{QVariantMap{{"format", "ndjson"}}}}}
            << QStringList{"/4/0/0/0"} << 0.0f << QString();
        // Without the "publishers" key an empty list is written. It replaces the seeded "old"
        // publisher, so the server ends up holding none.
        QTest::newRow("no publishers")
            << QVariantMap{{"frequency", "2"}} << QStringList{} << 2.0f << QString();
        // Unlike "abc", the text "-1" does parse, so it reaches the range check and is refused
        // rather than sent as 0.
        QTest::newRow("port -1 refused")
            << QVariantMap{{"publishers", QVariantList{publisher("a", "json", "-1", false, false)}},
                           {"frequency", "1"}}
            << QStringList{} << 0.0f << "publisher \"a\": port -1";
        // The number must be refused and not cut to 16 bits, which would send 70000 - 65536 =
        // 4464.
        QTest::newRow("port 70000 refused")
            << QVariantMap{{"publishers",
                            QVariantList{publisher("a", "json", 70000, false, false)}},
                           {"frequency", "1"}}
            << QStringList{} << 0.0f << "publisher \"a\": port 70000";
        // Format names are matched with their case: "json" is accepted in the rows above, "JSON"
        // is not.
        QTest::newRow("unknown format refused")
            << QVariantMap{{"publishers", QVariantList{publisher("a", "JSON", 1, false, false)}},
                           {"frequency", "1"}}
            << QStringList{} << 0.0f << "publisher \"a\": unknown output format \"JSON\"";
    }

    void writeConversions()
    {
        QFETCH(QVariantMap, data);
        QFETCH(QStringList, sent);
        QFETCH(float, frequency);
        QFETCH(QString, refused);

        ClientHarness h;
        // The seeded publisher tells a replaced list from an untouched one: it must be gone after
        // a write that was sent and still there after a refused one.
        h.sim.update([](SimState& s) {
            s.publishers.Clear();
            *s.publishers.add_publisher() = wirePublisher("old", pb::XML, 1, false, false);
        });
        CommandRecorder rec(h);
        watchPublishers(rec);
        QVERIFY(h.connectToSim());

        h.client->requestPublisherSettings(data);
        // Both outcomes emit this signal, so it is the common point to wait for before the two
        // branches part.
        QVERIFY(h.waitUntil([&] { return h.log.count("setPublishersCompleted") == 1; }));
        if (refused.isEmpty()) {
            // A write that went out is followed by a read-back. Waiting for its delivery lets the
            // whole exchange end before the harness is torn down.
            QVERIFY(h.waitUntil([&] { return h.log.count("publishersDelivered") == 1; }));
            QCOMPARE(held(h.sim.snapshot().publishers), sent);
            QCOMPARE(h.sim.snapshot().publishers.frequency(), frequency);
            QCOMPARE(rec.uiMessages(), QStringList{});
        } else {
            // The checks below are for things that must not happen, so a request sent by mistake
            // first gets time to reach the server.
            ClientHarness::settle(300);
            QVERIFY(h.sim.requests("SetSettings").empty());
            QVERIFY(h.sim.requests("GetSettings").empty());
            // XML is number 2, so the seeded publisher reads "old/2/1/0/0".
            QCOMPARE(held(h.sim.snapshot().publishers), QStringList{"old/2/1/0/0"});
            const auto done = h.log.named("setPublishersCompleted").first().args;
            QCOMPARE(done.at(0).toBool(), false);
            QVERIFY2(done.at(1).toString().contains(refused), qPrintable(done.at(1).toString()));
            const QStringList messages = rec.uiMessages();
            QCOMPARE(messages.size(), 1);
            // A message is recorded as level, title and text with bars between them. Code 3 is
            // gRPC's INVALID_ARGUMENT, here given by the client itself since no request left it.
            // Only the start is compared because the refusal text follows.
            QVERIFY2(messages[0].startsWith("2|Failed to set publishers settings [sim]|The request "
                                            "to set publishers settings failed [3] "),
                     qPrintable(messages[0]));
            QCOMPARE(h.log.count("requestTCPPublisherSettings"), 0);
            QCOMPARE(h.log.count("publishersDelivered"), 0);
        }
    }

    // A write the server declines still reads the publishers back first.
    void declinedWriteReadsBack()
    {
        ClientHarness h;
        SimFault declined;
        // The declined write reports false with an empty text, while a write refused in the client
        // reports false together with its reason.
        declined.resultFalse = true;
        h.sim.setFault("SetSettings", declined);
        CommandRecorder rec(h);
        watchPublishers(rec);
        QVERIFY(h.connectToSim());

        h.client->requestPublisherSettings(
            QVariantMap{{"publishers", QVariantList{publisher("a", "json", 1, false, false)}}});
        // The answer's thread records its two signals after it has queued the read: the read's
        // answer, on another thread, may be recorded before them.
        QVERIFY(h.waitUntil([&] {
            return h.log.count("publishersDelivered") == 1 &&
                   h.log.count("setPublishersCompleted") == 1;
        }));
        const QStringList texts = rec.signalTexts();
        // The pattern keeps the read request and the completion, whose order is fixed, and leaves
        // out publishersDelivered, whose place among them may vary.
        const QStringList answer = texts.filter(QRegularExpression("^(requestTCP|setPublishers)"));
        QVERIFY2(answer == (QStringList{"requestTCPPublisherSettings()",
                                        "setPublishersCompleted(false,)"}),
                 qPrintable(texts.join(QStringLiteral(", "))));
        const auto reads = h.sim.requests("GetSettings");
        // One declined write must cause exactly one read, and that read has to ask for the
        // publisher section.
        QCOMPARE(int(reads.size()), 1);
        QVERIFY2(QString::fromStdString(reads[0].message).contains("PUBLISHER"),
                 reads[0].message.c_str());
    }

    // The names zeta, alpha, mid are in no sorted order, so the comparison by index fails if the
    // client sorts the publishers instead of keeping the server's order.
    void threeSectionsInOrder()
    {
        ClientHarness h;
        h.sim.update([](SimState& s) {
            // Clearing first makes the count of three independent of what the simulator starts
            // with.
            s.publishers.Clear();
            *s.publishers.add_publisher() = wirePublisher("zeta", pb::NDJSON, 17180, true, false);
            *s.publishers.add_publisher() = wirePublisher("alpha", pb::PROTOBUF, 0, false, true);
            *s.publishers.add_publisher() = wirePublisher("mid", pb::NONE, 65535, true, true);
            s.publishers.set_frequency(12.5f);
        });
        CommandRecorder rec(h);
        watchPublishers(rec);
        QVERIFY(h.connectToSim());

        Q_EMIT h.client->requestTCPPublisherSettings();
        QVERIFY(h.waitUntil([&] { return h.log.count("publishersDelivered") == 1; }));
        const auto args = h.log.named("publishersDelivered").first().args;
        QCOMPARE(args.at(1).toFloat(), 12.5f);
        // The third argument is the error text; empty means the read succeeded.
        QCOMPARE(args.at(2).toString(), QString());
        const QVariantList list = args.at(0).toList();
        QCOMPARE(list.size(), 3);
        // Ports 0 and 65535 are the two ends of the port range, and the formats include "none", so
        // edge values must come through unchanged.
        const QVariantMap expected[] = {
            {{"Publisher", "zeta"},
             {"Format", "ndjson"},
             {"Port", 17180},
             {"AddDataSize", true},
             {"NetworkByteOrder", false}},
            {{"Publisher", "alpha"},
             {"Format", "protobuf"},
             {"Port", 0},
             {"AddDataSize", false},
             {"NetworkByteOrder", true}},
            {{"Publisher", "mid"},
             {"Format", "none"},
             {"Port", 65535},
             {"AddDataSize", true},
             {"NetworkByteOrder", true}},
        };
        for (int i = 0; i < 3; ++i) {
            const QVariantMap map = list[i].toMap();
            QCOMPARE(map, expected[i]);
            // QVariant equality can hold between different number types after a conversion, so the
            // map comparison alone would not pin the stored types.
            QCOMPARE(map.value("Port").userType(), int(QMetaType::Int));
            QCOMPARE(map.value("AddDataSize").userType(), int(QMetaType::Bool));
        }
    }

    void sensorLocations()
    {
        ClientHarness h;
        h.sim.update([](SimState& s) {
            // The pointer belongs to the repeated field and must not be deleted. The second sensor
            // gets a name only, to show that an entry with its other fields unset is still
            // delivered.
            auto* sensor = s.sensorLocation.add_sensor();
            sensor->set_name("lidar-1");
            sensor->set_host("10.0.0.5");
            sensor->mutable_position()->set_x(1.5f);
            sensor->set_sensor_type("Lidar");
            s.sensorLocation.add_sensor()->set_name("cam");
        });
        CommandRecorder rec(h);
        watchPublishers(rec);
        QVERIFY(h.connectToSim());

        Q_EMIT h.client->requestSensorOrigins();
        QVERIFY(h.waitUntil([&] { return h.log.count("sensorOriginsDelivered") == 1; }));
        const auto args = h.log.named("sensorOriginsDelivered").first().args;
        const auto sensors = args.at(0).value<SensorInfoVector>();
        QCOMPARE(int(sensors.size()), 2);
        QCOMPARE(sensors[0].name, std::string("lidar-1"));
        QCOMPARE(sensors[0].host, std::string("10.0.0.5"));
        QCOMPARE(sensors[0].position.x, 1.5f);
        QCOMPARE(sensors[1].name, std::string("cam"));
        QCOMPARE(args.at(1).toString(), QString());
    }

    // A client made for a server that is not up yet (a server just chosen,
    // or one that restarts): the publisher and sensor-location reads asked
    // meanwhile wait for its connection and go out once it is made, each
    // answered once with what the server holds, and nothing is reported as
    // failed for want of the connection.
    void readsBeforeTheConnectionWaitForIt()
    {
        ClientHarness h;
        h.sim.update([](SimState& s) {
            s.publishers.Clear();
            *s.publishers.add_publisher() = wirePublisher("tcp", pb::JSON, 17180, false, true);
            s.publishers.set_frequency(5.0f);
            s.sensorLocation.Clear();
            s.sensorLocation.add_sensor()->set_name("lidar-1");
        });
        h.sim.stop(); // its port is kept for its start below
        CommandRecorder rec(h);
        watchPublishers(rec);
        h.client->connectToServer("127.0.0.1", h.sim.port(), "sim");
        // The response comes although nothing listens on the port. It shows that the connect call
        // was handled, while isConnectionReady stays false.
        QVERIFY(h.waitUntil([&] { return h.log.count("connectToServerResponse") > 0; }));
        QVERIFY(!h.client->isConnectionReady());

        Q_EMIT h.client->requestTCPPublisherSettings();
        Q_EMIT h.client->requestSensorOrigins();
        // The command thread has to take both requests before the server starts. Otherwise they
        // might be handled with the connection already made, and the waiting would go untested.
        QVERIFY(drainCommandThread(h));
        h.sim.start();
        QVERIFY(h.waitUntil([&] {
            // The wait accepts more than one delivery so that a duplicate does not run into the
            // timeout. The exact counts are checked after the drain and the pause below.
            return h.log.count("publishersDelivered") > 0 &&
                   h.log.count("sensorOriginsDelivered") > 0;
        }));
        QVERIFY(h.client->isConnectionReady());
        QVERIFY(drainCommandThread(h));
        ClientHarness::settle(100);
        QCOMPARE(h.log.count("publishersDelivered"), 1);
        QCOMPARE(h.log.count("sensorOriginsDelivered"), 1);
        const auto publishers = h.log.named("publishersDelivered").first().args;
        QCOMPARE(publishers.at(0).toList().size(), 1);
        QCOMPARE(publishers.at(0).toList().at(0).toMap().value("Publisher").toString(),
                 QString("tcp"));
        QCOMPARE(publishers.at(2).toString(), QString());
        const auto sensors = h.log.named("sensorOriginsDelivered").first().args;
        QCOMPARE(int(sensors.at(0).value<SensorInfoVector>().size()), 1);
        QCOMPARE(sensors.at(1).toString(), QString());
        QCOMPARE(rec.uiMessages(), QStringList{});
    }

    // Read failures post a message by code and deliver empty results.
    void readFailures_data()
    {
        QTest::addColumn<bool>("sensors");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");

        // The code picks the level: 14 (UNAVAILABLE) posts at level 1, 13 (INTERNAL) at level 2.
        // The text ends with the fault's message and details joined by a comma.
        QTest::newRow("publishers, code 14")
            << false << 14
            << "1|Failed to get publishers settings|The request to get publishers settings "
               "failed [14] settings locked, busy";
        QTest::newRow("sensor locations, code 13")
            << true << 13
            << "2|Failed to get Sensor Location settings|The request to get Sensor Location "
               "settings failed [13] settings locked, busy";
    }

    void readFailures()
    {
        QFETCH(bool, sensors);
        QFETCH(int, code);
        QFETCH(QString, message);

        ClientHarness h;
        h.sim.update([](SimState& s) {
            *s.publishers.add_publisher() = wirePublisher("p", pb::JSON, 1, false, false);
            // The server holds one publisher and one sensor, so an empty result can only come from
            // the failed read and not from an empty server.
            s.sensorLocation.add_sensor()->set_name("s");
        });
        SimFault fault;
        fault.code = grpc::StatusCode(code);
        fault.message = "settings locked";
        fault.details = "busy";
        // Publishers and sensor locations are both read through GetSettings, so one fault serves
        // both rows.
        h.sim.setFault("GetSettings", fault);
        CommandRecorder rec(h);
        watchPublishers(rec);
        QVERIFY(h.connectToSim());

        if (sensors) {
            Q_EMIT h.client->requestSensorOrigins();
        } else {
            Q_EMIT h.client->requestTCPPublisherSettings();
        }
        const char* signal = sensors ? "sensorOriginsDelivered" : "publishersDelivered";
        QVERIFY(h.waitUntil([&] { return h.log.count(signal) == 1; }));
        ClientHarness::settle(100);
        // The rows leave out the server's name, which titles carry as in "Failed to set publishers
        // settings [sim]"; forServer brings them to the form to compare with.
        QCOMPARE(rec.uiMessages(), ClientHarness::forServer(QStringList{message}));
        const auto args = h.log.named(signal).first().args;
        if (sensors) {
            QVERIFY(args.at(0).value<SensorInfoVector>().empty());
            // The signal carries the message alone; the details "busy" appear only in the posted
            // text.
            QCOMPARE(args.at(1).toString(), QString("settings locked"));
        } else {
            QCOMPARE(args.at(0).toList(), QVariantList{});
            QCOMPARE(args.at(1).toFloat(), 0.0f);
            QCOMPARE(args.at(2).toString(), QString("settings locked"));
        }
    }
};

// QTEST_GUILESS_MAIN defines a function called main. Renaming it for the length of the macro lets
// this runner be linked into one program with the runners of other test classes.
#define main tavrix_qtest_TavrixClientPublishersTest
QTEST_GUILESS_MAIN(TavrixClientPublishersTest)
#undef main
#include "TavrixClientPublishersTest.moc"
