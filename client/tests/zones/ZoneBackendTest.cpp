/*
 * Tests the process-wide ZoneBackend with Qt Test: its zone lists, name set, edited fields, server
 * switches and the relay of zone pushes. Calls go into the one ZoneBackend instance, and the
 * results are read back from its getters and signals, from what a RecordingZoneRoot noted, or from
 * a simulated server behind ClientHarness. Since that instance outlives each test, fields such as
 * type, name and heights carry over from one test to the next; just the set of taken names is
 * emptied in between. The order of the slots therefore matters: the checks of the initial values
 * and of calls with no client come before the tests that change fields or create a client.
 */
#include "zones/ZoneBackend.h"
#include "scene/TavrixRootEntity.h"
#include "scene/ZoneMessageBuilder.h"
#include "settings/TavrixVisualizerSettings.h"
#include "tavrix_client/TavrixClient.h"
#include "zones/TavrixCounterLines.h"

#include "../scene/SceneObjects.h"
#include "ClientHarness.h"
#include "ClientTestEnvironment.h"
#include "RecordingZoneRoot.h"

#include <test_support/RecordingSink.h>
#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dTavrix.h>

#include <QSignalSpy>
#include <QtTest>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>

using korvanta::filter::detection::Point;
using korvanta::filter::detection::Polygon;
using korvanta::filter::detection::Zone3dTavrix;
using korvanta::tavrix::protobuf::QZone3D;
using korvanta::tavrix::sim::SimFault;
using tavrix_ui::ZoneBackend;

namespace {

// A warning line of the backend's own logger.
#define W "warn|TavrixClient.ZoneBackend: "

// Builds a zone over a small triangle with a random uuid. The name is handed to the footprint
// alone; currentZoneLoadsItsAttributes and clampsHeights rely on the zone reporting it as its own.
std::shared_ptr<Zone3dTavrix> makeZone(const std::string& name, double zMin, double zMax)
{
    auto footprint =
        std::make_shared<Polygon>(name, std::vector<Point>{Point(0, 0), Point(1, 0), Point(1, 1)});
    return std::make_shared<Zone3dTavrix>(footprint, zMin, zMax,
                                          boost::uuids::random_generator()());
}

// A uuid text whose order among the others is its number.
QString uuidNo(int n) { return QString("00000000-0000-4000-8000-%1").arg(n, 12, 10, QChar('0')); }

using RecordingRoot = RecordingZoneRoot;

// Keeps the list's order and its duplicates, so a comparison with the result checks sorting as
// well as content. An entry without a name would show up as an empty string.
QStringList namesOf(const QVariantList& list)
{
    QStringList names;
    for (const QVariant& entry : list) {
        names << entry.toMap().value("name").toString();
    }
    return names;
}

// Frees each taken name in the shared backend. Names influence isUniqueName and the number that
// makeDefaultName picks, so leftovers from another test would change results.
void forgetNames()
{
    auto* zones = ZoneBackend::instance();
    // The loop runs over its own copy of the names, because removeZoneName changes the backend's
    // set while the loop is under way.
    for (const QString& name : std::set<QString>(zones->zoneNames())) {
        zones->removeZoneName(name);
    }
}

} // namespace

// Qt Test calls the private slots in the order of their declaration and runs a test once per row
// of its "_data" slot. Moving a slot can therefore change what the shared backend holds when it
// runs.
class ZoneBackendTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> environment_;

private Q_SLOTS:
    // Runs once before the tests. A failed check here makes Qt Test skip all of them, and the
    // environment then lives as long as the test object.
    void initTestCase()
    {
        environment_ = std::make_unique<ClientTestEnvironment>();
        QVERIFY(environment_->isValid());
    }

    // Runs before each test and each data row. It resets nothing but the names, so a test that
    // depends on another field has to set that field itself.
    void init() { forgetNames(); }

    // Has to stay the first test: later ones change type, name, heights and the enabled flag and
    // do not put them back. The upper height is compared with the setting rather than a number, as
    // its default is read from there.
    void startsWithTheDefaults()
    {
        auto* zones = ZoneBackend::instance();
        QCOMPARE(zones->zoneType(), ZoneBackend::EVENT);
        QCOMPARE(zones->name(), QString());
        QCOMPARE(zones->zMin(), 0.0f);
        QCOMPARE(zones->zMax(),
                 korvanta::TavrixVisualizerSettings::getInstance()->getDefaultZoneDisplayHeight());
        QCOMPARE(zones->enabled(), false);
    }

    // With no client at all every operation that talks to one is a no-op;
    // run first, before any test builds a client.
    void operationsWithoutClient()
    {
        QVERIFY(!korvanta::tavrix::TavrixClient::getInstance());
        // Most of these calls give nothing to compare; the test is that they return normally with
        // neither a client nor a root present.
        auto* zones = ZoneBackend::instance();
        zones->requestZoneViolationEnabledState();
        zones->setEventZoneViolationEnabledState(true);
        zones->requestZonesLogToFileEnabledStatus();
        zones->setZonesLogToFileEnabledStatus(true);
        zones->requestZonesEnabledStatus(1);
        zones->setZonesEnabledStatus(1, false);
        zones->clearAllZones();
        zones->updateZonesFromSensorLocation();
        QVERIFY(zones->eventZoneList().isEmpty()); // no root either
        QCOMPARE(zones->currentEdit(), QString());
    }

    // The names and uuids columns run in parallel, one zone per index. A lastDefault that is not
    // empty makes the test generate that default name before it reads the list.
    void zoneLists_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("uuids");
        QTest::addColumn<QString>("lastDefault");
        QTest::addColumn<QStringList>("listed");
        // Upper case sorts before lower case, so "Alpha" precedes "alpha", and both precede "beta"
        // although "beta" was added first.
        QTest::newRow("case-sensitive name order")
            << QStringList{"beta", "Alpha", "alpha"} << QStringList{uuidNo(1), uuidNo(2), uuidNo(3)}
            << QString() << QStringList{"Alpha", "alpha", "beta"};
        // By plain text order "EVENT ZONE 0" would lead, since "E" sorts before "a". The expected
        // list has it at the end because it is the default name made last.
        QTest::newRow("default-named last")
            << QStringList{"EVENT ZONE 0", "b", "a"} << QStringList{uuidNo(1), uuidNo(2), uuidNo(3)}
            << QString("EVENT ZONE 0") << QStringList{"a", "b", "EVENT ZONE 0"};
        // The twins are added with number 9 before number 4 and expected as 4, then 9, so equal
        // names are ordered by uuid and not by the time they were added.
        QTest::newRow("one name twice, by uuid")
            << QStringList{"twin", "twin", "a"} << QStringList{uuidNo(9), uuidNo(4), uuidNo(5)}
            << QString() << QStringList{"a", "twin", "twin"};
    }

    void zoneLists()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, uuids);
        QFETCH(QString, lastDefault);
        QFETCH(QStringList, listed);
        RecordingRoot root;
        auto* zones = ZoneBackend::instance();
        for (int i = 0; i < names.size(); ++i) {
            root.add(ZoneBackend::EVENT, names[i].toStdString(), uuids[i]);
        }
        // Other kinds, a field of view and a shape without a zone stay out.
        root.add(ZoneBackend::EXCLUSION, "other", uuidNo(20));
        root.add(ZoneBackend::FOV, "fov", uuidNo(21));
        root.selectZoneShapeByUuid(uuidNo(22)); // an empty shape
        // The type goes first because it selects the prefix, and the names are emptied because the
        // number starts at their count: with two names still taken the result would be "EVENT ZONE
        // 2" instead of "EVENT ZONE 0".
        if (!lastDefault.isEmpty()) {
            zones->setZoneType(ZoneBackend::EVENT);
            forgetNames();
            zones->makeDefaultName(); // "EVENT ZONE 0": the set is empty
            QCOMPARE(zones->name(), lastDefault);
        }
        const QVariantList list = zones->eventZoneList();
        QCOMPARE(namesOf(list), listed);
        // Both twins read the same in the list of names, so their order can be told by uuid alone.
        // Index 0 is "a", which leaves 1 and 2 for the twins.
        if (QByteArray(QTest::currentDataTag()) == "one name twice, by uuid") {
            QCOMPARE(list[1].toMap().value("uuid").toString(), uuidNo(4));
            QCOMPARE(list[2].toMap().value("uuid").toString(), uuidNo(9));
        }
        // Each list holds its own type only. The field of view must not turn up among the
        // inclusion zones either, even though default names treat the two types alike.
        QCOMPARE(namesOf(zones->exclusionZoneList()), QStringList{"other"});
        QVERIFY(zones->inclusionZoneList().isEmpty());
    }

    void zoneEntryKeys()
    {
        // Fixes the exact set of keys in a list entry. Adding or renaming a key in the backend
        // breaks this test on purpose, as the entries are read by key.
        RecordingRoot root;
        // Given in upper case to show that the entry carries the uuid in lower case; code
        // comparing uuid texts from entries has to expect that form.
        const QString upper = "ABCDEF01-2345-4678-9ABC-DEF012345678";
        auto zone = root.add(ZoneBackend::EXCLUSION, "dock", upper);
        // Handed over out of order; the entry is expected to list them sorted, "s1" before "s2".
        zone->setSpecificSensors({"s2", "s1"});
        const QVariantMap entry = ZoneBackend::instance()->exclusionZoneList().value(0).toMap();
        // QVariantMap returns its keys in ascending order, so the expected keys have to be written
        // alphabetically.
        QCOMPARE(entry.keys(), (QStringList{"associatedSensors", "enabled", "name", "type", "uuid",
                                            "zMax", "zMin"}));
        QCOMPARE(entry.value("uuid").toString(), upper.toLower());
        QCOMPARE(entry.value("type").toInt(), int(ZoneBackend::EXCLUSION));
        QCOMPARE(entry.value("name").toString(), QString("dock"));
        QCOMPARE(entry.value("enabled").toBool(), true);
        // These heights are not set in this test: 0.5 and 3.0 are what a zone added through the
        // recording root has. failedRead counts on the same 3.0.
        QCOMPARE(entry.value("zMin").toDouble(), 0.5);
        QCOMPARE(entry.value("zMax").toDouble(), 3.0);
        QCOMPARE(entry.value("associatedSensors").toStringList(), (QStringList{"s1", "s2"}));
    }

    // The step text selects the branch in operations(), so a new row needs a branch with exactly
    // the same text.
    void operations_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("update unknown uuid opens a new zone") << "updateNew";
        QTest::newRow("rename moves the name") << "rename";
        QTest::newRow("preview changes without sending") << "preview";
        QTest::newRow("delete while a zone is open only cancels") << "deleteOpen";
        QTest::newRow("delete unknown uuid") << "deleteUnknown";
        QTest::newRow("delete known uuid") << "deleteKnown";
        QTest::newRow("text that is no uuid") << "notUuid";
    }

    // Each row starts from a fresh root with two event zones, "gate" under number 1 and "yard"
    // under number 2, and then runs the single branch its step names.
    void operations()
    {
        QFETCH(QString, step);
        RecordingRoot root;
        auto* zones = ZoneBackend::instance();
        const QString id = uuidNo(1);
        auto zone = root.add(ZoneBackend::EVENT, "gate", id);
        root.add(ZoneBackend::EVENT, "yard", uuidNo(2));
        QCOMPARE(zones->eventZoneList().size(), 2); // fills the stored list
        if (step == "updateNew") {
            const QString fresh = uuidNo(7);
            zones->updateZoneItem(ZoneBackend::INCLUSION, fresh, {{"name", "fresh"}});
            QVERIFY(root.zoneOpenMode());
            // Overwrites the name field first, so that finding "fresh" again after the selection
            // proves it was loaded from the stored entry and was not simply left over.
            zones->setName("other");
            zones->selectZoneUUID(fresh); // the appended entry
            QCOMPARE(zones->name(), QString("fresh"));
            QCOMPARE(zones->zoneType(), ZoneBackend::INCLUSION);
            QCOMPARE(zones->uuid(), fresh);
            root.cancelTavrixZoneEdit();
        } else if (step == "rename") {
            // A rename has to do three things together: free the old name, take the new one and
            // send one edit that carries the new name and height.
            zones->updateZoneItem(ZoneBackend::EVENT, id, {{"name", "portal"}, {"zMax", 5.0}});
            QVERIFY(zones->isUniqueName("gate"));
            QVERIFY(!zones->isUniqueName("portal"));
            QCOMPARE(root.sent.size(), std::size_t(1));
            QVERIFY(!root.sent[0].first); // an edit
            QCOMPARE(root.sent[0].second.zone().name(), std::string("portal"));
            QCOMPARE(root.sent[0].second.z_max(), 5.0);
            const auto before = zones->zoneNames();
            // Updating with the name the zone already has must neither free it nor count it as a
            // clash, so the set stays equal to the copy taken before.
            zones->updateZoneItem(ZoneBackend::EVENT, id, {{"name", "portal"}});
            QCOMPARE(zones->zoneNames(), before);
            // An edit without a name takes nothing into the names.
            zones->updateZoneItem(ZoneBackend::EVENT, id, {{"enabled", false}});
            QCOMPARE(zones->zoneNames(), before);
            // One message per update: the rename, the repeated name and the enabled flag make
            // three, so an update is sent even when its name is unchanged.
            QCOMPARE(root.sent.size(), std::size_t(3));
        } else if (step == "preview") {
            QSignalSpy lists(zones, &ZoneBackend::eventZoneListChanged);
            // A preview writes the typed values straight into the zone that the root shows and
            // moves the name in the set, while nothing goes to the server. failedRead depends on
            // such changes being undone later.
            zones->previewZoneEdited(ZoneBackend::EVENT, id,
                                     {{"name", "porch"}, {"zMin", -1.0}, {"enabled", false}});
            auto shown = std::dynamic_pointer_cast<Zone3dTavrix>(root.zoneByUuid(id));
            QCOMPARE(shown->getName(), std::string("porch"));
            QCOMPARE(shown->zMin, -1.0);
            QVERIFY(!shown->enabled());
            QVERIFY(zones->isUniqueName("gate"));
            QVERIFY(!zones->isUniqueName("porch"));
            QCOMPARE(zones->uuid(), id);
            // With no values given, the zone keeps what the earlier preview wrote; missing keys
            // are not reset to defaults.
            zones->previewZoneEdited(ZoneBackend::EVENT, id, {});
            QCOMPARE(std::dynamic_pointer_cast<Zone3dTavrix>(root.zoneByUuid(id))->getName(),
                     std::string("porch"));
            QVERIFY(root.sent.empty());
            QVERIFY(root.removed.empty());
        } else if (step == "deleteOpen") {
            // With a zone open for editing, a delete request ends the editing and goes no further:
            // nothing is recorded as removed and the zone named by the request is still there.
            root.openTavrixZone(ZoneBackend::EVENT);
            zones->deleteZoneItem(ZoneBackend::EVENT, id);
            QVERIFY(!root.zoneOpenMode());
            QVERIFY(root.removed.empty());
            QVERIFY(root.zoneByUuid(id));
        } else if (step == "deleteUnknown") {
            // A known zone is selected first, so a delete that fell back on the current selection
            // would be noticed by "gate" vanishing.
            root.selectZoneShapeByUuid(id);
            zones->deleteZoneItem(ZoneBackend::EVENT, uuidNo(8));
            QVERIFY(root.removed.empty()); // the unknown shape has no zone
            // Two outcomes are accepted: no edited shape at all, or one without a zone. Either way
            // the selection no longer points at "gate".
            QVERIFY(root.editedShape() == nullptr || !root.editedShape()->zone());
            QCOMPARE(namesOf(zones->eventZoneList()), (QStringList{"gate", "yard"}));
        } else if (step == "deleteKnown") {
            // The name is free and the entry gone from the list as soon as the call returns,
            // without waiting for a server.
            zones->deleteZoneItem(ZoneBackend::EVENT, id);
            QCOMPARE(root.removed.size(), std::size_t(1));
            QCOMPARE(root.removed[0].second, id);
            QVERIFY(zones->isUniqueName("gate"));
            QCOMPARE(namesOf(zones->eventZoneList()), QStringList{"yard"});
        } else if (step == "notUuid") {
            // Again "gate" is selected beforehand. Neither a text equal to that zone's name nor an
            // empty text may act on the selected zone, so delete, update, select and preview must
            // all leave it as it was.
            root.selectZoneShapeByUuid(id);
            for (const QString& text : {QString("gate"), QString()}) {
                zones->deleteZoneItem(ZoneBackend::EVENT, text);
                zones->updateZoneItem(ZoneBackend::EVENT, text, {{"name", "x"}});
                zones->selectZoneItem({{"uuid", text}, {"name", "x"}});
                zones->previewZoneEdited(ZoneBackend::EVENT, text, {{"name", "x"}});
            }
            QVERIFY(root.removed.empty());
            QVERIFY(root.sent.empty());
            QVERIFY(!root.zoneOpenMode());
            QCOMPARE(root.zoneByUuid(id)->getName(), std::string("gate"));
            QCOMPARE(namesOf(zones->eventZoneList()), (QStringList{"gate", "yard"}));
        }
    }

    // Clearing empties the lists and currentEdit; a refetch asks the server
    // for exclusion, inclusion and event zones in this order, only when asked.
    void clearAndRefetch()
    {
        ClientHarness h;
        // Zone lists are asked for while the server captures.
        h.sim.update([](korvanta::tavrix::sim::SimState& state) {
            state.serverState.set_is_capturing(true);
        });
        QVERIFY(h.connectToSim());
        RecordingRoot root;
        // One zone of a kind that clearing drops and one field of view that it keeps, so that a
        // single call shows both behaviours.
        root.add(ZoneBackend::INCLUSION, "yard", uuidNo(3));
        root.add(ZoneBackend::FOV, "camera", uuidNo(4));
        auto* zones = ZoneBackend::instance();
        QCOMPARE(zones->inclusionZoneList().size(), 1);
        // A row's pending edits are taken, and blocked the others until now.
        QSignalSpy edits(zones, &ZoneBackend::currentEditChanged);
        zones->setCurrentEdit(uuidNo(3));
        // Setting the same uuid again is no change and gives no second signal: the count stays at
        // 1 here and reaches 2 when clearing resets the value.
        zones->setCurrentEdit(uuidNo(3));
        QCOMPARE(zones->currentEdit(), uuidNo(3));
        QCOMPARE(edits.count(), 1);
        zones->clearAllZones();
        QVERIFY(zones->inclusionZoneList().isEmpty());
        QVERIFY(!root.zoneByUuid(uuidNo(3)));
        QVERIFY(root.zoneByUuid(uuidNo(4))); // the camera list's, not fetched again
        QCOMPARE(zones->currentEdit(), QString());
        QCOMPARE(edits.count(), 2);

        // Forgets the requests made while connecting, so that the wait for three GetZones requests
        // below counts those of the refetch alone.
        h.sim.clearRequests();
        // Declared before the probe so that it outlives it: destroying the probe ends the
        // connections whose lambdas write into this list.
        QStringList asked;
        QObject probe;
        // One lambda serves the three signals and tells them apart by comparing the member
        // pointer. The direct connection runs it inside the emit, so the list records the true
        // order of emission.
        for (auto signal : {&korvanta::tavrix::TavrixClient::requestExclusionZones,
                            &korvanta::tavrix::TavrixClient::requestInclusionZones,
                            &korvanta::tavrix::TavrixClient::requestEventZones}) {
            connect(
                h.client, signal, &probe,
                [&asked, signal] {
                    asked << (signal == &korvanta::tavrix::TavrixClient::requestExclusionZones
                                  ? "exclusion"
                              : signal == &korvanta::tavrix::TavrixClient::requestInclusionZones
                                  ? "inclusion"
                                  : "event");
                },
                Qt::DirectConnection);
        }
        // Passing false must ask for nothing; without an argument the call does the full refetch.
        zones->updateZonesFromSensorLocation(false);
        QVERIFY(asked.isEmpty());
        // Taken just before the refetch and expected to be free right after it: refetching also
        // empties the set of names, which is to be filled again from the zones that arrive.
        zones->addZoneName("kept");
        zones->updateZonesFromSensorLocation();
        QVERIFY(zones->isUniqueName("kept"));
        QCOMPARE(asked, (QStringList{"exclusion", "inclusion", "event"}));
        // The client fetches the three lists (concurrently: in any order).
        QVERIFY(h.sim.waitForRequests("GetZones", 3, std::chrono::milliseconds(10000)));
        QStringList classes;
        for (const auto& request : h.sim.requests("GetZones")) {
            classes << QString::fromStdString(request.message);
        }
        // Sorted because the three requests may arrive in any order. Exclusion and inclusion name
        // their class, so the empty message is the one for event zones.
        classes.sort();
        QCOMPARE(classes, (QStringList{"", "zone_class: EXCLUSION", "zone_class: INCLUSION"}));
    }

    // The flag decides whether the zones are cleared between the start of the read and its failed
    // answers, and with that whether the old zones may come back.
    void failedRead_data()
    {
        QTest::addColumn<bool>("connectionEnds");
        QTest::newRow("the lists not read") << false;
        QTest::newRow("the connection ended meanwhile") << true;
    }

    // Lists that the server does not answer show their zones again as the
    // server had them (a previewed rename and height undone), less one the
    // server removed meanwhile and with one it changed meanwhile as
    // changed; lists gone with the connection meanwhile bring nothing back.
    void failedRead()
    {
        QFETCH(bool, connectionEnds);
        ClientHarness h;
        h.connectToSim();
        RecordingRoot root;
        // The deliveries reach the root as the server context wires them.
        QObject wiring;
        using korvanta::tavrix::TavrixClient;
        using korvanta::tavrix::ZonesMap;
        // The lambdas hold a reference to the local root. The wiring object is declared after the
        // root and so is destroyed first, which ends these connections while the root still
        // exists.
        connect(h.client, &TavrixClient::eventZonesDelivered, &wiring,
                [&root](ZonesMap z) { root.applyEventZones(z, true); });
        connect(h.client, &TavrixClient::exclusionZonesDelivered, &wiring,
                [&root](ZonesMap z) { root.applyExclusionZones(z, true); });
        connect(h.client, &TavrixClient::inclusionZonesDelivered, &wiring,
                [&root](ZonesMap z) { root.applyInclusionZones(z, true); });
        root.add(ZoneBackend::EVENT, "gate", uuidNo(1));
        root.add(ZoneBackend::EVENT, "dock", uuidNo(2));
        root.add(ZoneBackend::EVENT, "yard", uuidNo(3));
        root.add(ZoneBackend::EXCLUSION, "tree", uuidNo(4));
        auto* zones = ZoneBackend::instance();
        // Changes that exist only on this side: the name becomes "gate typed" and the height 5.0.
        // After the failed read the zone must be back at "gate" and 3.0.
        zones->previewZoneEdited(ZoneBackend::EVENT, uuidNo(1),
                                 {{"name", "gate typed"}, {"zMax", 5.0}});
        // The fault is set for GetZones as a whole, so the event, exclusion and inclusion reads
        // all fail.
        SimFault fault;
        fault.code = grpc::StatusCode::UNAVAILABLE;
        h.sim.setFault("GetZones", fault);

        // The read empties the lists at once, before an answer is in; the zones have to be held
        // elsewhere until it is known whether they are needed again.
        zones->readServerZones();
        QVERIFY(zones->eventZoneList().isEmpty());
        // The server's pushes, taken before the answers (which come through
        // this thread's events).
        Q_EMIT h.client->zoneRemoved(ZoneBackend::EVENT, uuidNo(2));
        // Name and height both differ from the zone added above ("yard", 3.0), so the restored
        // list shows whether the pushed version or the older one came back.
        ZoneMessageBuilder::Fields yard;
        yard.type = ZoneBackend::EVENT;
        yard.uuid = uuidNo(3);
        yard.name = "yard 2";
        yard.zMax = 2.0;
        yard.enabled = true;
        Q_EMIT h.client->zoneUpdated(
            ZoneBackend::EVENT,
            ZoneMessageBuilder::build(yard, {Point(0, 0), Point(2, 0), Point(2, 2)}));
        if (connectionEnds) {
            // Stands for the end of the connection. It must also drop the zones held for
            // restoring, otherwise the failures that arrive afterwards would bring them back.
            zones->clearAllZones();
        }
        // Seeing the requests at the simulator does not mean that their failures were handled
        // here, so a second wait on the messages follows before the lists are read.
        QVERIFY(h.sim.waitForRequests("GetZones", 3, std::chrono::milliseconds(10000)));
        // Each list's failure is told once its answer is taken.
        QVERIFY(ClientHarness::waitUntil(
            [&] { return h.uiMessageTitles().filter("Failed to request").size() == 3; }));
        if (connectionEnds) {
            QVERIFY(zones->eventZoneList().isEmpty());
            QVERIFY(zones->exclusionZoneList().isEmpty());
            return;
        }
        // Of "gate", "dock" and "yard", the first returns unchanged, the second was removed during
        // the read and the third returns as "yard 2".
        QCOMPARE(namesOf(zones->eventZoneList()), (QStringList{"gate", "yard 2"}));
        QCOMPARE(namesOf(zones->exclusionZoneList()), QStringList{"tree"});
        const QVariantMap gate = zones->eventZoneList().at(0).toMap();
        QCOMPARE(gate.value("uuid").toString(), uuidNo(1));
        QCOMPARE(gate.value("zMax").toDouble(), 3.0);
        QCOMPARE(zones->eventZoneList().at(1).toMap().value("zMax").toDouble(), 2.0);
        // The names have to follow the restored zones: "gate" is taken again, while the previewed
        // name and the name of the removed zone are free.
        QVERIFY(!zones->isUniqueName("gate"));
        QVERIFY(zones->isUniqueName("gate typed"));
        QVERIFY(zones->isUniqueName("dock"));
    }

    // The server's zone switches, set and read back through the simulated
    // server; a refused set reports the opposite value, a failed violation
    // answer changes nothing.
    void zoneSwitches()
    {
        ClientHarness h;
        QVERIFY(h.connectToSim());
        auto* zones = ZoneBackend::instance();
        // The spies are never emptied, so each wait below expects the running total: 1 after the
        // first answer, 2 after the second, and so on.
        QSignalSpy logs(zones, &ZoneBackend::zonesLogToFileEnabledChanged);
        QSignalSpy kinds(zones, &ZoneBackend::zonesEnabled);
        QSignalSpy violations(zones, &ZoneBackend::zoneViolationEnabledChanged);

        zones->setZonesLogToFileEnabledStatus(true);
        QVERIFY(ClientHarness::waitUntil([&] { return logs.count() == 1; }));
        QVERIFY(zones->zonesLogToFileEnabled());
        QVERIFY(h.sim.snapshot().zonesLogToFile);
        // Writes the local flag without a signal and without telling the server. With false stored
        // here, the true seen after the request can only come from the server's answer.
        zones->setZonesLogToFileEnabled(false); // a plain write
        QCOMPARE(logs.count(), 1);
        zones->requestZonesLogToFileEnabledStatus();
        QVERIFY(ClientHarness::waitUntil([&] { return logs.count() == 2; }));
        QVERIFY(zones->zonesLogToFileEnabled());

        // The answer to the set is signalled as the pair of kind and state; the request after it
        // must report the same pair.
        zones->setZonesEnabledStatus(1, false);
        QVERIFY(ClientHarness::waitUntil([&] { return kinds.count() == 1; }));
        QCOMPARE(kinds.at(0), (QVariantList{1u, false}));
        zones->requestZonesEnabledStatus(1);
        QVERIFY(ClientHarness::waitUntil([&] { return kinds.count() == 2; }));
        QCOMPARE(kinds.at(1), (QVariantList{1u, false}));

        SimFault refuse;
        refuse.code = grpc::StatusCode::UNAVAILABLE;
        h.sim.setFault("SetZonesLogToFileEnabled", refuse);
        zones->setZonesLogToFileEnabledStatus(true);
        QVERIFY(ClientHarness::waitUntil([&] { return logs.count() == 3; }));
        // True was asked for and refused, so the third signal carries false and the stored flag
        // follows it. The stored flag was true before, which makes the change visible.
        QCOMPARE(logs.at(2).at(0).toBool(), false);
        QVERIFY(!zones->zonesLogToFileEnabled());

        zones->setEventZoneViolationEnabledState(true);
        QVERIFY(ClientHarness::waitUntil([&] { return violations.count() == 1; }));
        QVERIFY(zones->zoneViolationsEnabled());
        SimFault fail;
        fail.code = grpc::StatusCode::UNAVAILABLE;
        h.sim.setFault("GetEventZoneViolationRecordingEnabled", fail);
        // Queued after the backend's own connection: it runs after the backend
        // has seen the answer.
        QObject probe;
        // A failure adds 1 and a success adds 100, so a total of 1 means exactly one failed
        // answer; two failures would give 2 and a success 100.
        int delivered = 0;
        connect(h.client, &korvanta::tavrix::TavrixClient::zoneViolationEnabledStateDelivered,
                &probe, [&](bool success, bool) { delivered += success ? 100 : 1; });
        zones->requestZoneViolationEnabledState();
        QVERIFY(ClientHarness::waitUntil([&] { return delivered != 0; }));
        QCOMPARE(delivered, 1);
        // Still the one signal from the earlier set, and the flag is still true: a failed answer
        // must not be taken for "disabled".
        QCOMPARE(violations.count(), 1);
        QVERIFY(zones->zoneViolationsEnabled());
    }

    void setDefaultsResetsAndSignalsEachField()
    {
        auto* zones = ZoneBackend::instance();
        // Moves fields away from their defaults so that the reset has something to undo. The spies
        // are created afterwards and therefore count the reset's signals alone.
        zones->setZMin(3.0f);
        zones->setEnabled(true);
        zones->setAssociatedSensors({"a"});
        QSignalSpy names(zones, &ZoneBackend::nameChanged);
        QSignalSpy zMins(zones, &ZoneBackend::zMinChanged);
        QSignalSpy zMaxs(zones, &ZoneBackend::zMaxChanged);
        QSignalSpy enables(zones, &ZoneBackend::enabledChanged);
        QSignalSpy sensors(zones, &ZoneBackend::associatedSensorsChanged);
        zones->setDefaults(ZoneBackend::EXCLUSION);
        QCOMPARE(zones->zoneType(), ZoneBackend::EXCLUSION);
        QCOMPARE(zones->zMin(), 0.0f);
        QCOMPARE(zones->enabled(), false);
        QVERIFY(zones->associatedSensors().isEmpty());
        // Name and upper height were not prepared above, yet they too must signal exactly once,
        // which rules out a reset that signals a field twice.
        for (QSignalSpy* spy : {&names, &zMins, &zMaxs, &enables, &sensors}) {
            QCOMPARE(spy->count(), 1);
        }
    }

    // The number in a default name starts at the count of all taken names, whatever their type or
    // form, and goes up until the name is free.
    void defaultNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("count of taken names")
            << int(ZoneBackend::EXCLUSION) << QStringList{"x", "y"} << "EXCLUSION ZONE 2";
        // Three names are taken, so the search starts at 3; "EXCLUSION ZONE 3" is one of them,
        // which leads to 4.
        QTest::newRow("skips a taken number")
            << int(ZoneBackend::EXCLUSION) << QStringList{"x", "y", "EXCLUSION ZONE 3"}
            << "EXCLUSION ZONE 4";
        QTest::newRow("event") << int(ZoneBackend::EVENT) << QStringList{} << "EVENT ZONE 0";
        // A field of view has no prefix of its own and gets the inclusion one; with one name taken
        // the number is 1.
        QTest::newRow("fov uses inclusion")
            << int(ZoneBackend::FOV) << QStringList{"a"} << "INCLUSION ZONE 1";
    }

    void defaultNames()
    {
        QFETCH(int, type);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        auto* zones = ZoneBackend::instance();
        for (const QString& name : taken) {
            zones->addZoneName(name);
        }
        // The type has to be set before the name is made, since the prefix depends on it. The
        // table stores it as an int, hence the conversion.
        zones->setZoneType(ZoneBackend::Type(type));
        QSignalSpy names(zones, &ZoneBackend::nameChanged);
        zones->makeDefaultName();
        QCOMPARE(zones->name(), expected);
        QCOMPARE(names.count(), 1);
        // Making a default name also takes it, so a second call would not produce the same one.
        // Removal returns how many names went: 1 the first time, then 0.
        QVERIFY(!zones->isUniqueName(expected));
        QCOMPARE(zones->removeZoneName(expected), 1);
        QCOMPARE(zones->removeZoneName(expected), 0);
    }

    void currentZoneLoadsItsAttributes()
    {
        auto* zones = ZoneBackend::instance();
        // Starts from the event defaults, so that type, name and heights have to change when the
        // zone is loaded.
        zones->setDefaults(ZoneBackend::EVENT);
        auto zone = makeZone("dock", -1.5, 2.5);
        zone->setEnabled(false);
        zone->setSpecificSensors({"s2", "s1"});
        QSignalSpy types(zones, &ZoneBackend::zoneTypeSelected);
        QSignalSpy names(zones, &ZoneBackend::nameChanged);
        zones->setCurrentZone(ZoneBackend::EXCLUSION, zone);
        QCOMPARE(types.count(), 1);
        QCOMPARE(names.count(), 1);
        QCOMPARE(zones->name(), QString("dock"));
        // Heights are doubles in the zone and floats in the backend. The values -1.5 and 2.5 are
        // exact in both, so the comparison is not upset by rounding.
        QCOMPARE(zones->zMin(), -1.5f);
        QCOMPARE(zones->zMax(), 2.5f);
        QCOMPARE(zones->enabled(), false);
        QCOMPARE(zones->associatedSensors(), (QStringList{"s1", "s2"}));
        QCOMPARE(zones->currentZone(), zone);

        // The same name again is no change; a null zone only sets the type.
        zones->setName("dock");
        QCOMPARE(names.count(), 1);
        zones->setCurrentZone(ZoneBackend::INCLUSION, nullptr);
        QCOMPARE(zones->zoneType(), ZoneBackend::INCLUSION);
        QCOMPARE(zones->name(), QString("dock"));
    }

    // Each height is brought into -100 to 100 on its own, with one warning per changed value, the
    // lower height first. The leading "z" in the messages is the name of the zone.
    void clampsHeights_data()
    {
        QTest::addColumn<double>("zMin");
        QTest::addColumn<double>("zMax");
        QTest::addColumn<double>("clampedMin");
        QTest::addColumn<double>("clampedMax");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("both out") << -150.0 << 250.0 << -100.0 << 100.0
                                  << QStringList{
                                         W "z has out of range zMin value, converting it to -100",
                                         W "z has out of range zMax value, converting it to 100"};
        QTest::newRow("bounds inclusive") << -100.0 << 100.0 << -100.0 << 100.0 << QStringList{};
        // The heights are neither swapped nor ordered: 101 becomes 100 and -101 becomes -100,
        // which leaves the lower height above the upper one.
        QTest::newRow("min too high, max too low")
            << 101.0 << -101.0 << 100.0 << -100.0
            << QStringList{W "z has out of range zMin value, converting it to 100",
                           W "z has out of range zMax value, converting it to -100"};
    }

    void clampsHeights()
    {
        QFETCH(double, zMin);
        QFETCH(double, zMax);
        QFETCH(double, clampedMin);
        QFETCH(double, clampedMax);
        QFETCH(QStringList, warnings);
        // Made before the capture: the process's first zone adds its logger,
        // which says so.
        auto zone = makeZone("z", zMin, zMax);
        korvanta::test_support::ScopedLogCapture capture;
        // Clamping changes the passed zone itself, so the checks read the same object again.
        ZoneBackend::instance()->clampZoneHeights(zone);
        QCOMPARE(zone->zMin, clampedMin);
        QCOMPARE(zone->zMax, clampedMax);
        QStringList logged;
        for (const std::string& text : capture.sink().takeTexts()) {
            logged << QString::fromStdString(text);
        }
        // The whole list is compared, so an additional or missing log line fails the row just as a
        // wrong text does.
        QCOMPARE(logged, warnings);
    }

    // Zone pushes of the command client reach the scene root's editor.
    void relaysZonePushes()
    {
        // Uses the real scene root, which registers itself with the backend, so that a push runs
        // the full way from client signal to stored zone.
        TavrixRootEntity root;
        korvanta::tavrix::TavrixClient client;
        ZoneBackend::instance()->connectToClient();
        ZoneBackend::instance()->connectToClient(); // the same client: once only
        korvanta::tavrix::protobuf::QZone3D zone;
        zone.set_uuid("00000000-0000-0000-0000-00000000000a");
        zone.mutable_zone()->set_name("pushed");
        zone.set_z_max(2);
        for (const auto& p : {QPointF(0, 0), QPointF(3, 0), QPointF(3, 3)}) {
            auto* v = zone.mutable_polygon_3d()->mutable_vertices()->add_vertices();
            v->set_x(float(p.x()));
            v->set_y(float(p.y()));
        }
        // One created zone must give one list signal; if the repeated connectToClient had
        // connected twice, the count would be 2.
        QSignalSpy lists(ZoneBackend::instance(), &ZoneBackend::inclusionZoneListChanged);
        Q_EMIT client.zoneCreated(ZoneBackend::INCLUSION, zone);
        QCOMPARE(lists.count(), 1);
        QVERIFY(root.zoneByUuid(QString::fromStdString(zone.uuid())));
        // The same message is sent again with another name. The uuid identifies the zone, so the
        // update must change the existing zone, which is then looked up by that uuid.
        zone.mutable_zone()->set_name("renamed");
        Q_EMIT client.zoneUpdated(ZoneBackend::INCLUSION, zone);
        QCOMPARE(root.zoneByUuid(QString::fromStdString(zone.uuid()))->getName(),
                 std::string("renamed"));
        Q_EMIT client.zoneRemoved(ZoneBackend::INCLUSION, QString::fromStdString(zone.uuid()));
        QVERIFY(!root.zoneByUuid(QString::fromStdString(zone.uuid())));
    }

    void rootRegistersItself()
    {
        // Constructing the root is enough: both the zone backend and the counter lines then point
        // at it, with no further call.
        TavrixRootEntity root;
        QCOMPARE(ZoneBackend::rootEntity(), &root);
        QCOMPARE(tavrix_ui::TavrixCounterLines::rootEntity(), &root);
    }

    // A destroyed root leaves no registration behind (a later zone push
    // would reach freed memory); a newer root's registration stays.
    void destroyedRootUnregisters()
    {
        // On the heap so that it can be destroyed while a newer root is alive, which a scoped
        // object declared earlier could not be.
        auto* older = new TavrixRootEntity();
        {
            TavrixRootEntity root;
            // The newer root has taken over both registrations by now. The older one's destructor
            // may clear a registration only if it still points to itself.
            delete older;
            QCOMPARE(ZoneBackend::rootEntity(), &root);
            QCOMPARE(tavrix_ui::TavrixCounterLines::rootEntity(), &root);
        }
        QVERIFY(!ZoneBackend::rootEntity());
        QVERIFY(!tavrix_ui::TavrixCounterLines::rootEntity());

        // With no root registered, a created and a removed push are sent through a connected
        // client. There is no result to compare; the emits simply have to return.
        korvanta::tavrix::TavrixClient client;
        ZoneBackend::instance()->connectToClient();
        korvanta::tavrix::ProtobufZone3D zone;
        zone.set_uuid("00000000-0000-0000-0000-000000000001");
        Q_EMIT client.zoneCreated(ZoneBackend::EVENT, zone);
        Q_EMIT client.zoneRemoved(ZoneBackend::EVENT, QString::fromStdString(zone.uuid()));
    }
};

// Renames the function that QTEST_MAIN defines, so this test adds no symbol called "main" and can
// be linked with others that have their own entry point. The rename has to surround the macro and
// end right after it.
#define main tavrix_qtest_ZoneBackendTest
QTEST_MAIN(ZoneBackendTest)
#undef main
#include "ZoneBackendTest.moc"
