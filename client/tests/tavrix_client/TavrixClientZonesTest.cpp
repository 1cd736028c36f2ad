// Zone commands of TavrixClient against the simulated server: add, edit and
// remove with the server's zone pushes, the list gating and the lists.
#include "ClientHarness.h"

#include "zone_3d.pb.h"

#include <logging_manager/LoggingManager.h>
#include <zone_detector/Zone3dTavrix.h>

#include <boost/uuid/uuid_io.hpp>

#include <QtTest>

using korvanta::tavrix::ProtobufZone3D;
using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::ZonesMap;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimState;
namespace pb = korvanta::tavrix::protobuf;

namespace {

// Both texts are well-formed uuids, and most tests store UUID_A. removal() never stores UUID_B, so
// it stands there for a zone the server does not know. listGating() compares UUID_A with boost's
// to_string, which prints lower-case hex, so keep it in lower case.
const char* const UUID_A = "0f8fad5b-d9cb-469f-a165-70867728950e";
const char* const UUID_B = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Fills the fields that listGating() later reads back from the client's own zone type: height
// range, enabled flag and sensor. The uuid is taken as it is, so a test can pass one that does not
// parse. zoneClass is cast without a check and must be a value of QZoneClass.
ProtobufZone3D zone(const char* uuid, int zoneClass, const char* name)
{
    ProtobufZone3D z;
    z.set_uuid(uuid);
    z.mutable_zone()->set_name(name);
    z.set_z_min(-0.5);
    z.set_z_max(2.5);
    z.set_zone_class(static_cast<pb::QZoneClass>(zoneClass));
    z.set_enabled(true);
    z.add_specific_sensors("10.0.0.7");
    // Naming std::pair on the first element fixes the list's type, so the others can be plain
    // braces. The corners form a triangle with sides of 4 and 3 meeting at (4, 0).
    for (auto [x, y] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 3.0}}) {
        auto* v = z.mutable_polygon_3d()->mutable_vertices()->add_vertices();
        v->set_x(x);
        v->set_y(y);
    }
    return z;
}

// Whether the client heard the server's running state as capturing says.
[[nodiscard]] bool setCapturing(ClientHarness& h, bool capturing)
{
    // The state is changed before the push, so the push carries the new value.
    h.sim.update([&](SimState& state) { state.serverState.set_is_capturing(capturing); });
    h.sim.pushServerState();
    // Looks at the latest state heard, not at a new one: if the client last heard the same value,
    // this returns true at once. It therefore proves that a push arrived only when the value
    // changes. The isEmpty() test must come first, because last() needs an entry.
    return h.waitUntil([&] {
        return !h.log.named("serverStateRecieved").isEmpty() &&
               h.log.named("serverStateRecieved").last().args.value(0).toBool() == capturing;
    });
}

// Waits until the command thread has run everything queued before.
} // namespace

// Each test builds its own ClientHarness, so the zones and the signal log of one test do not reach
// the next. The tests wait for a signal count and then often settle for a short time, so that a
// surplus signal or request has a chance to show before the counts are compared.
class TavrixClientZonesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::debug);
    }

    // QtTest runs this before each test function and each data row, while initTestCase() runs
    // once. The sink is reached without a harness object, so it is emptied here, not by a new
    // harness.
    void init() { ClientHarness::sink().take(); }

    // Each change reaches the server, is answered, and comes back as the
    // server's zone push with the same zone.
    void addEditRemove()
    {
        ClientHarness h;
        QVERIFY(h.connectToSim());
        const ProtobufZone3D added = zone(UUID_A, pb::EXCLUSION, "dock");
        h.client->addTavrixZone(added);
        // The push and the command's answer are separate signals, so each gets its own wait and
        // neither order is assumed. The waits ask for exactly 1: a doubled signal can make them
        // time out.
        QVERIFY(h.waitUntil([&] { return h.log.count("zoneCreated") == 1; }));
        QVERIFY(h.waitUntil([&] { return h.log.count("tavrixZoneAdded") == 1; }));
        // The log renders arguments as text: success, then the error message, which is empty here.
        // failures() shows the other form, "(false,zone store busy)".
        QCOMPARE(h.log.argsOf("tavrixZoneAdded"), QStringList{"(true,)"});
        const auto created = h.log.named("zoneCreated").first().args;
        QCOMPARE(created.value(0).toInt(), int(pb::EXCLUSION));
        // Comparing the serialized bytes covers the whole message, including the vertices and
        // sensors, so a field lost on the way to the server or back fails here.
        QCOMPARE(created.value(1).value<ProtobufZone3D>().SerializeAsString(),
                 added.SerializeAsString());
        QCOMPARE(int(h.sim.snapshot().zones[pb::EXCLUSION].size()), 1);

        // Uuid and class stay the same and only the name changes, so the edit addresses the zone
        // just added.
        ProtobufZone3D edited = added;
        edited.mutable_zone()->set_name("dock 2");
        h.client->editTavrixZone(edited);
        QVERIFY(h.waitUntil([&] { return h.log.count("zoneUpdated") == 1; }));
        QVERIFY(h.waitUntil([&] { return h.log.count("tavrixZoneEdited") == 1; }));
        QCOMPARE(h.log.argsOf("tavrixZoneEdited"), QStringList{"(true,)"});
        QCOMPARE(
            h.log.named("zoneUpdated").first().args.value(1).value<ProtobufZone3D>().zone().name(),
            std::string("dock 2"));

        h.client->removeTavrixZone(pb::EXCLUSION, UUID_A);
        QVERIFY(h.waitUntil([&] { return h.log.count("zoneRemoved") == 1; }));
        QVERIFY(h.waitUntil([&] { return h.log.count("tavrixZoneRemoved") == 1; }));
        QCOMPARE(h.log.argsOf("tavrixZoneRemoved"), QStringList{"(true,)"});
        // The removal push carries the class as a number and the uuid, not a whole zone; EXCLUSION
        // prints as 1.
        QCOMPARE(h.log.argsOf("zoneRemoved"), QStringList{QString("(1,") + UUID_A + ")"});
        QVERIFY(h.sim.snapshot().zones[pb::EXCLUSION].empty());
        QCOMPARE(h.log.count("eventZoneRemoved"), 0); // not an event zone
        QCOMPARE(h.uiMessageTitles(), QStringList{});
    }

    void removal_data()
    {
        QTest::addColumn<int>("zoneClass");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QStringList>("expected");
        // For an event zone the result is reported twice, first by the general signal and then by
        // eventZoneRemoved with the same flag. The order in the list matters, since removal()
        // compares it as logged.
        QTest::newRow("event zone")
            << 0 << UUID_A << true
            << QStringList{"tavrixZoneRemoved(true,)", "eventZoneRemoved(true)"};
        // The server answers this request but finds no such zone: the flag is false and the
        // message stays empty.
        QTest::newRow("unknown event zone")
            << 0 << UUID_B << false
            << QStringList{"tavrixZoneRemoved(false,)", "eventZoneRemoved(false)"};
        QTest::newRow("inclusion zone")
            << 2 << UUID_A << true << QStringList{"tavrixZoneRemoved(true,)"};
        // With no uuid the client sends nothing and reports nothing, so the expected list is
        // empty.
        QTest::newRow("empty uuid") << 1 << "" << false << QStringList{};
    }

    void removal()
    {
        QFETCH(int, zoneClass);
        QFETCH(QString, uuid);
        QFETCH(QStringList, expected);
        ClientHarness h;
        // The zone is stored under the row's own class before the client connects, so a row with
        // UUID_A finds it there.
        h.sim.update([&](SimState& state) {
            state.zones[zoneClass].push_back(zone(UUID_A, zoneClass, "z"));
        });
        QVERIFY(h.connectToSim());
        // Drops what was recorded while connecting, so the count at the end covers the removal
        // alone.
        h.sim.clearRequests();
        h.client->removeTavrixZone(zoneClass, uuid);
        // A row that expects nothing has no signal to wait for. The command thread is drained
        // instead, and the pause gives an unwanted request time to arrive. In the other rows the
        // pause lets eventZoneRemoved follow the general signal.
        if (expected.isEmpty()) {
            QVERIFY(drainCommandThread(h));
            ClientHarness::settle(100);
        } else {
            QVERIFY(h.waitUntil([&] { return h.log.count("tavrixZoneRemoved") == 1; }));
            ClientHarness::settle(50);
        }
        QStringList results;
        // Keeps the order of the log but leaves out the server's own zoneRemoved push, which
        // matches neither prefix.
        for (const QString& text : h.log.texts()) {
            if (text.startsWith("tavrixZoneRemoved") || text.startsWith("eventZoneRemoved")) {
                results.append(text);
            }
        }
        QCOMPARE(results, expected);
        // An unknown uuid still costs one request, because it is the server that decides whether
        // the zone exists.
        QCOMPARE(int(h.sim.requests("RemoveZone").size()), expected.isEmpty() ? 0 : 1);
    }

    // Failures by code: the zone commands post the status message as title
    // at level 2; the lists use the level by code.
    void failures_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("listLevel");
        // These are gRPC status codes: 2 is UNKNOWN, 4 DEADLINE_EXCEEDED and 14 UNAVAILABLE. For
        // the lists, the last two are posted at level 1 instead of 2.
        QTest::newRow("code 2") << 2 << 2;
        QTest::newRow("code 4") << 4 << 1;
        QTest::newRow("code 14") << 14 << 1;
    }

    void failures()
    {
        QFETCH(int, code);
        QFETCH(int, listLevel);
        ClientHarness h;
        QVERIFY(h.connectToSim());
        // The list requests go out only while the server captures. Without this their three
        // messages would be missing and the wait for six below would time out.
        QVERIFY(setCapturing(h, true));
        SimFault fault;
        fault.code = static_cast<grpc::StatusCode>(code);
        fault.message = "zone store busy";
        // One fault on GetZones covers the three lists, which share that call and differ by the
        // class in the request.
        for (const char* method : {"AddZone", "EditZone", "RemoveZone", "GetZones"}) {
            h.sim.setFault(method, fault);
        }
        const QString status = QString("[%1] zone store busy").arg(code);

        h.client->addTavrixZone(zone(UUID_A, 1, "a"));
        h.client->editTavrixZone(zone(UUID_A, 1, "a"));
        h.client->removeTavrixZone(0, UUID_A);
        Q_EMIT h.client->requestEventZones();
        Q_EMIT h.client->requestExclusionZones();
        Q_EMIT h.client->requestInclusionZones();
        // Six messages are three commands plus three lists; the pause afterwards lets a seventh
        // show.
        QVERIFY(h.waitUntil([&] { return h.uiMessageLines().size() == 6; }));
        ClientHarness::settle(50);

        QCOMPARE(h.log.argsOf("tavrixZoneAdded"), QStringList{"(false,zone store busy)"});
        QCOMPARE(h.log.argsOf("tavrixZoneEdited"), QStringList{"(false,zone store busy)"});
        QCOMPARE(h.log.argsOf("tavrixZoneRemoved"), QStringList{"(false,zone store busy)"});
        // A failed call does not send eventZoneRemoved even for class 0, unlike the unknown zone
        // in removal(), where the server did answer.
        QCOMPARE(h.log.count("eventZoneRemoved"), 0);
        QCOMPARE(h.log.count("eventZonesDelivered") + h.log.count("exclusionZonesDelivered") +
                     h.log.count("inclusionZonesDelivered"),
                 0);
        QStringList lines = h.uiMessageLines();
        lines.sort(); // the six calls answer on transport threads in any order
        // Each line reads level, title, text. For code 4 the exclusion list gives "1|Failed to
        // request Exclusion Zones|[4] zone store busy" before forServer adapts it. The event list
        // alone puts a sentence before the status.
        QStringList expected{
            QString("2|zone store busy|%1").arg(status),
            QString("2|zone store busy|%1").arg(status),
            QString("2|zone store busy|%1").arg(status),
            QString("%1|Failed to request Zones|The request to get Zones failed %2")
                .arg(listLevel)
                .arg(status),
            QString("%1|Failed to request Exclusion Zones|%2").arg(listLevel).arg(status),
            QString("%1|Failed to request Inclusion Zones|%2").arg(listLevel).arg(status),
        };
        // Sorting comes after forServer, since a changed text could sort elsewhere.
        expected = ClientHarness::forServer(expected);
        expected.sort();
        QCOMPARE(lines, expected);
    }

    // The lists are asked for only while the last server state reports
    // capturing; a reconnection starts without it.
    void listGating()
    {
        ClientHarness h;
        // One event zone has a uuid that does not parse, and the exclusion class gets no zone, so
        // a partly readable list and an empty one are both covered.
        h.sim.update([&](SimState& state) {
            state.zones[pb::EVENT] = {zone(UUID_A, pb::EVENT, "gate"),
                                      zone("not-a-uuid", pb::EVENT, "bad")};
            state.zones[pb::INCLUSION] = {zone(UUID_B, pb::INCLUSION, "yard")};
        });
        QVERIFY(h.connectToSim());
        h.sim.clearRequests();
        Q_EMIT h.client->requestEventZones();
        Q_EMIT h.client->requestInclusionZones();
        QVERIFY(drainCommandThread(h));
        ClientHarness::settle(100);
        QVERIFY(h.sim.requests("GetZones").empty());
        QCOMPARE(h.log.count("eventZonesDelivered"), 0);

        // The lists asked for too early go out, once each, when the pushed
        // state reports capturing (the server context asks on the answer to
        // its state request, which may come before that push).
        QVERIFY(setCapturing(h, true));
        QVERIFY(h.waitUntil([&] {
            return h.log.count("eventZonesDelivered") == 1 &&
                   h.log.count("inclusionZonesDelivered") == 1;
        }));
        Q_EMIT h.client->requestExclusionZones();
        QVERIFY(h.waitUntil([&] { return h.log.count("exclusionZonesDelivered") == 1; }));
        ClientHarness::settle(100);
        QStringList classes;
        for (const auto& request : h.sim.requests("GetZones")) {
            classes.append(QString::fromStdString(request.message));
        }
        // The two lists asked for together are separate calls, which the
        // server's threads may take in either order; the exclusion list was
        // asked for once both had come back.
        QCOMPARE(classes.size(), 3);
        QStringList together = classes.mid(0, 2);
        together.sort();
        // The event request prints as an empty text, with no class in it, and sorts before the
        // inclusion request.
        QCOMPARE(together, (QStringList{"", "zone_class: INCLUSION"}));
        QCOMPARE(classes.at(2), QString("zone_class: EXCLUSION"));
        QCOMPARE(h.log.count("eventZonesDelivered"), 1);
        QCOMPARE(h.log.count("inclusionZonesDelivered"), 1);

        // The map holds the zones whose uuid parses, keyed by uuid, shared.
        const ZonesMap events =
            h.log.named("eventZonesDelivered").first().args.value(0).value<ZonesMap>();
        // Two event zones were stored; the one with the unreadable uuid is left out without
        // failing the list.
        QCOMPARE(int(events.size()), 1);
        const auto& gate = events.begin()->second;
        QCOMPARE(QString::fromStdString(boost::uuids::to_string(events.begin()->first)),
                 QString(UUID_A));
        QCOMPARE(QString::fromStdString(gate->getName()), QString("gate"));
        QCOMPARE(gate->getZMin(), -0.5);
        QCOMPARE(gate->getZMax(), 2.5);
        QVERIFY(gate->enabled());
        QCOMPARE(gate->getSpecificSensors(), std::set<std::string>{"10.0.0.7"});
        // An empty list is still delivered, as an empty map, so a receiver can tell it from no
        // answer.
        QVERIFY(
            h.log.named("exclusionZonesDelivered").first().args.value(0).value<ZonesMap>().empty());
        QCOMPARE(int(h.log.named("inclusionZonesDelivered")
                         .first()
                         .args.value(0)
                         .value<ZonesMap>()
                         .size()),
                 1);

        QVERIFY(setCapturing(h, false));
        h.sim.clearRequests();
        Q_EMIT h.client->requestEventZones();
        QVERIFY(drainCommandThread(h));
        ClientHarness::settle(100);
        QVERIFY(h.sim.requests("GetZones").empty());
        // A read of the whole site goes out while the server does not
        // capture: it keeps its zones then.
        h.client->readZoneLists();
        // The second delivery of each list comes from this read; the first came while capturing.
        QVERIFY(h.waitUntil([&] {
            return h.log.count("eventZonesDelivered") == 2 &&
                   h.log.count("exclusionZonesDelivered") == 2 &&
                   h.log.count("inclusionZonesDelivered") == 2;
        }));
        // Three requests since the last clear, one per list: the event request refused above was
        // not sent along with them.
        QCOMPARE(int(h.sim.requests("GetZones").size()), 3);

        // Capturing again, then a reconnection: no list until a new state.
        QVERIFY(setCapturing(h, true));
        // Changed without a push, so at the restart the client has still last heard capturing.
        // Only forgetting that state on reconnection keeps the request below from going out.
        h.sim.update([&](SimState& state) { state.serverState.set_is_capturing(false); });
        h.sim.clearRequests();
        h.sim.restart();
        QVERIFY(h.waitUntil([&] { return h.log.count("serverConnectionUpdated") >= 2; }));
        // The requests were cleared before the restart, so these PubSub calls come from the new
        // connection and show that the client has subscribed again.
        QVERIFY(h.sim.waitForRequests("PubSub", 5, std::chrono::milliseconds(10000)));
        ClientHarness::settle(200);
        h.sim.clearRequests();
        Q_EMIT h.client->requestEventZones();
        QVERIFY(drainCommandThread(h));
        ClientHarness::settle(100);
        QVERIFY(h.sim.requests("GetZones").empty());
    }
};

// QTEST_GUILESS_MAIN defines a function called main. The macro gives it a name of this test's own,
// so it can be linked beside the entry points of other tests.
#define main tavrix_qtest_TavrixClientZonesTest
QTEST_GUILESS_MAIN(TavrixClientZonesTest)
#undef main
#include "TavrixClientZonesTest.moc"
