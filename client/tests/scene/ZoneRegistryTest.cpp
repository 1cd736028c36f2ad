/*
 * Checks how the scene root keeps its zone shapes, which are looked up by uuid. Zones enter as
 * lists by kind, as single messages or as camera fields of view; the tests then pick, highlight,
 * hide, rebuild and remove them, and compare the shapes with the root's signals and visibility
 * bits. The zones known by kind and the shapes drawn are separate records, and several tests pin
 * down where the two differ. Each test has its own scene, but ZoneBackend::instance() is shared
 * and keeps its state between them.
 */
#include "FootprintMetaType.h"
#include "scene/TavrixRootEntity.h"
#include "zones/ZoneBackend.h"

#include "ClientTestEnvironment.h"
#include "SceneObjects.h"

#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dTavrix.h>

#include <boost/uuid/uuid_io.hpp>

#include <QSignalSpy>
#include <Qt3DExtras/QExtrudedTextMesh>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QLayer>
#include <QtTest>

using korvanta::filter::detection::Point;
using korvanta::filter::detection::Polygon;
using korvanta::filter::detection::Zone3dTavrix;
using tavrix_ui::ZoneBackend;
using Visibility = TavrixPolygonEditor::ZoneVisibility;

namespace {

// Fifteen zero bytes and then the given one, so uuids sort by that byte. The tie in picking relies
// on this order, and shape() finds a zone again by the same byte.
boost::uuids::uuid uuidOf(unsigned char last)
{
    boost::uuids::uuid id{};
    id.data[15] = last;
    return id;
}

QString textOf(const boost::uuids::uuid& id)
{
    return QString::fromStdString(boost::uuids::to_string(id));
}

// (x, y) is the corner with the smallest coordinates, and the vertices run counter-clockwise from
// it. For example, "small" at (2, 2) with size 2 covers 2..4 on both axes.
std::shared_ptr<Zone3dTavrix> squareZone(const std::string& name, unsigned char id, double x,
                                         double y, double size, double zMin = 0, double zMax = 2)
{
    return std::make_shared<Zone3dTavrix>(
        std::make_shared<Polygon>(name, std::vector<Point>{Point(x, y), Point(x + size, y),
                                                           Point(x + size, y + size),
                                                           Point(x, y + size)}),
        zMin, zMax, uuidOf(id));
}

// Takes each key from the zone itself, so key and zone cannot disagree. Of two zones with the same
// id the later one would win.
TavrixPolygonEditor::ZonesMap mapOf(std::initializer_list<std::shared_ptr<Zone3dTavrix>> zones)
{
    TavrixPolygonEditor::ZonesMap map;
    for (const auto& zone : zones) {
        map[zone->getId()] = zone;
    }
    return map;
}

// A scene root with the layers and camera the 3-D view declares.
struct RegistryScene
{
    TavrixRootEntity root;
    RegistryScene() { scene_test::addSceneObjects(&root); }
    // Returns nullptr for an unknown id. The pointer leads into the root's own container, so look
    // the shape up again after a removal instead of keeping the pointer. The const_cast is there
    // because shapes() gives read-only access, while the root's own calls take and return plain
    // pointers.
    Tavrix3DShapeZone* shape(unsigned char id)
    {
        const auto found = root.shapes().find(uuidOf(id));
        return found == root.shapes().end() ? nullptr
                                            : const_cast<Tavrix3DShapeZone*>(&found->second);
    }
};

} // namespace

class ZoneRegistryTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> environment_;

private Q_SLOTS:
    void initTestCase()
    {
        environment_ = std::make_unique<ClientTestEnvironment>();
        QVERIFY(environment_->isValid());
    }

    void picking()
    {
        RegistryScene scene;
        scene.root.applyEventZones(
            mapOf({squareZone("big", 1, 0, 0, 10), squareZone("small", 2, 2, 2, 2)}), true);
        scene.root.applyExclusionZones(
            mapOf({squareZone("twinB", 4, 20, 0, 3), squareZone("twinA", 3, 20, 0, 3)}), true);
        // (3, 3) lies in "big", 0..10, and in "small", 2..4, and the smaller one wins. At (21, 1)
        // the twins cover the same area, so only the uuid can decide: 3 before 4, although twinB
        // is listed first.
        QCOMPARE(scene.root.nearestZoneAt(3, 3), scene.shape(2)); // innermost
        QCOMPARE(scene.root.nearestZoneAt(8, 8), scene.shape(1));
        QCOMPARE(scene.root.nearestZoneAt(21, 1), scene.shape(3)); // lower uuid on a tie
        QCOMPARE(scene.root.nearestZoneAt(50, 50), nullptr);

        scene.root.setZoneHidden(textOf(uuidOf(2)), true);
        // A hidden zone cannot be picked, so the same point now falls through to the zone around
        // it.
        QCOMPARE(scene.root.nearestZoneAt(3, 3), scene.shape(1));
        QSignalSpy hilites(&scene.root, &TavrixPolygonEditor::zoneHilitedChanged);
        scene.root.hiliteTavrixZoneByName("small", true); // hidden: never picked by name
        QCOMPARE(hilites.count(), 0);
        scene.root.hiliteTavrixZoneByName("big", true);
        QCOMPARE(scene.root.zoneHilited(), scene.shape(1));
    }

    void clickHighlightsLaterAndSurvivesRemoval()
    {
        RegistryScene scene;
        scene.root.applyEventZones(mapOf({squareZone("a", 1, 0, 0, 10)}), true);
        scene.root.setZoneSelect(true);
        bool changed = false;
        const QPointF click(5, 5);
        // The highlight is applied from the event loop and not inside this call, so processEvents
        // is needed before the result can be seen.
        scene.root.selectZoneAt(changed, &click);
        QCOMPARE(scene.root.zoneHilited(), nullptr); // scheduled, not yet applied
        QCoreApplication::processEvents();
        QCOMPARE(scene.root.zoneHilited(), scene.shape(1));

        // Another click schedules the same shape, which the server removes
        // before the event loop runs: the highlight must not touch it.
        scene.root.setHilitedZone(nullptr);
        scene.root.selectZoneAt(changed, &click);
        scene.root.removeZoneShape(0, textOf(uuidOf(1)));
        QCoreApplication::processEvents();
        QCOMPARE(scene.root.zoneHilited(), nullptr);
    }

    void counterLineDrawingBlocksHighlight()
    {
        RegistryScene scene;
        scene.root.applyEventZones(mapOf({squareZone("a", 1, 0, 0, 10)}), true);
        scene.root.counterLineActive = true;
        QSignalSpy hilites(&scene.root, &TavrixPolygonEditor::zoneHilitedChanged);
        // With the counter line flag set the request is dropped altogether: no signal, and no
        // highlight stored for later.
        scene.root.setHilitedZone(scene.shape(1));
        QCOMPARE(hilites.count(), 0);
        QCOMPARE(scene.root.zoneHilited(), nullptr);
    }

    // A kind's bit stays set as long as one of its zones is visible. Hiding the only event zone
    // clears bit 1, while hiding one of two exclusion zones leaves bit 2 set.
    void visibilityBits()
    {
        RegistryScene scene;
        scene.root.applyEventZones(mapOf({squareZone("e1", 1, 0, 0, 1)}), true);
        scene.root.applyExclusionZones(
            mapOf({squareZone("x1", 2, 5, 5, 1), squareZone("x2", 3, 8, 8, 1)}), true);
        const auto bits = [&] { return int(scene.root.zoneVisibility()); };

        scene.root.setZoneHidden(textOf(uuidOf(1)), true); // the only event zone
        QCOMPARE(bits() & 1, 0);
        scene.root.setZoneHidden(textOf(uuidOf(1)), false);
        QCOMPARE(bits() & 1, 1);
        scene.root.setZoneHidden(textOf(uuidOf(2)), true); // one of two exclusions
        QCOMPARE(bits() & 2, 2);
        QVERIFY(scene.root.isZoneHidden(textOf(uuidOf(2))));
        // Text that is no uuid counts as hidden, so a caller cannot take this result as proof that
        // the zone exists.
        QVERIFY(scene.root.isZoneHidden("not a uuid"));
        scene.root.setZoneHidden(textOf(uuidOf(2)), false);

        // Works in the other direction: clearing a kind's bit, here 15 & ~2 = 13, hides the shapes
        // of that kind. Outline and surface are separate entities, and both have to be disabled.
        scene.root.setZoneVisibility(Visibility(15 & ~2));
        for (unsigned char id : {2, 3}) {
            QVERIFY(scene.shape(id)->isHidden());
            QVERIFY(!scene.shape(id)->outlinePart()->isEnabled());
            QVERIFY(!scene.shape(id)->surfacePart()->isEnabled());
        }
        QVERIFY(scene.shape(1)->outlinePart()->isEnabled());
        scene.root.setZoneVisibility(Visibility::ALL);
        QVERIFY(!scene.shape(2)->isHidden());
        QVERIFY(scene.shape(2)->outlinePart()->isEnabled());
        scene.root.setZoneVisibility(Visibility(15 & ~8)); // FOV bit: no shape changes
        QVERIFY(scene.shape(2)->outlinePart()->isEnabled());
    }

    // A zone rebuilt while its kind is hidden (the server's push of it, an
    // edit previewed or left) shows its label, with its name as it is then,
    // once the kind is shown again.
    void labelComesBackWithItsKind()
    {
        RegistryScene scene;
        scene.root.applyEventZones(mapOf({squareZone("gate", 1, 0, 0, 4)}), true);
        // Searches for the label anew on each call, because a rebuilt shape may have a different
        // label or none. A missing label and a label without a text mesh give the same answer.
        const auto labelText = [&]() -> QString {
            auto* label = scene.shape(1)->label();
            auto* mesh = label ? label->findChild<Qt3DExtras::QExtrudedTextMesh*>() : nullptr;
            return mesh ? mesh->text() : QStringLiteral("(no label)");
        };
        QCOMPARE(labelText(), QStringLiteral("gate"));
        scene.root.setZoneVisibility(Visibility(15 & ~1));
        // Same uuid but a new name, while events are hidden. The label must not appear yet, and
        // when it does it must read "dock", so the old text cannot simply be shown again.
        scene.root.createZoneShape(squareZone("dock", 1, 0, 0, 4), ZoneBackend::EVENT, true, false);
        QCOMPARE(labelText(), QStringLiteral("(no label)"));
        scene.root.setZoneVisibility(Visibility::ALL);
        QCOMPARE(labelText(), QStringLiteral("dock"));
    }

    void deliveredListsClampAndKeepShapes()
    {
        RegistryScene scene;
        auto* backend = ZoneBackend::instance();
        QSignalSpy updated(backend, &ZoneBackend::exclusionZoneListServerUpdated);
        QSignalSpy changed(backend, &ZoneBackend::exclusionZoneListChanged);
        scene.root.applyExclusionZones(mapOf({squareZone("deep", 1, 0, 0, 1, -150, 2)}), true);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(changed.count(), 1);
        // The zone was delivered with a bottom of -150, and the shape limits it to -100.
        QCOMPARE(scene.shape(1)->bottom(), -100.0f);
        // Names in a delivered list are registered with the backend, so a new zone cannot take the
        // same one.
        QVERIFY(!backend->isUniqueName("deep"));
        // A later list without the zone keeps its shape: only removals remove.
        scene.root.applyExclusionZones({}, true);
        QVERIFY(scene.shape(1));
        QVERIFY(scene.root.zoneByUuid(textOf(uuidOf(1))));
    }

    void lookupsCreateNothing()
    {
        RegistryScene scene;
        QCOMPARE(scene.root.zoneByUuid(textOf(uuidOf(9))), nullptr);
        // Neither an unknown uuid nor unreadable text may add an entry. A lookup that inserts
        // missing keys, as operator[] of a map does, would leave empty shapes behind.
        QCOMPARE(scene.root.zoneByUuid("nonsense"), nullptr);
        QVERIFY(scene.root.shapes().empty());
        scene.root.setZoneHidden(textOf(uuidOf(9)), true); // this one creates a flagged entry
        QVERIFY(scene.shape(9));
        QVERIFY(scene.shape(9)->isHidden());
        // The entry holds the hidden flag but no zone, so code that walks the shapes must expect
        // zone() to be null.
        QVERIFY(!scene.shape(9)->zone());
    }

    // Without force a footprint needs enough distinct vertices, not just enough entries: "three
    // equal" has three entries but a single position and is dropped. With force even an empty
    // footprint keeps its shape.
    void cameraFieldsOfView_data()
    {
        QTest::addColumn<std::vector<QVector3D>>("vertices");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("kept");
        const std::vector<QVector3D> triangle{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
        QTest::newRow("triangle") << triangle << false << true;
        QTest::newRow("one vertex") << std::vector<QVector3D>{{1, 1, 0}} << false << false;
        QTest::newRow("three equal")
            << std::vector<QVector3D>(3, QVector3D(1, 1, 0)) << false << false;
        QTest::newRow("forced empty") << std::vector<QVector3D>{} << true << true;
    }

    void cameraFieldsOfView()
    {
        QFETCH(std::vector<QVector3D>, vertices);
        QFETCH(bool, force);
        QFETCH(bool, kept);
        RegistryScene scene;
        const auto id = uuidOf(7);
        // Starts from a valid triangle, so that the second call has a shape to replace or to
        // remove.
        scene.root.setCameraFovZone(id, "cam", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, false);
        QVERIFY(scene.shape(7));
        scene.root.setCameraFovZone(id, "cam", vertices, force);
        QCOMPARE(scene.shape(7) != nullptr, kept);
        // This holds in the rows where the shape is gone as well: the field of view stays listed
        // under its kind, and only its drawing is removed.
        QCOMPARE(scene.root.zonesOfType(ZoneBackend::FOV).count(id), std::size_t(1));
        if (kept) {
            QCOMPARE(scene.shape(7)->zoneType(), int(ZoneBackend::FOV));
            QCOMPARE(scene.shape(7)->footprint().size(), vertices.size());
        }
    }

    void deliveredZones()
    {
        RegistryScene scene;
        auto* backend = ZoneBackend::instance();
        // The message below names no sensors. The zone must take them from the backend, which is
        // shared and so may hold another test's values unless they are set here.
        backend->setAssociatedSensors({"lidar-7"});
        korvanta::tavrix::protobuf::QZone3D message;
        message.set_uuid(textOf(uuidOf(5)).toStdString());
        message.mutable_zone()->set_name("gate");
        message.set_z_min(0.5);
        message.set_z_max(3);
        message.set_enabled(false);
        for (const auto& p : {QPointF(0, 0), QPointF(6, 0), QPointF(6, 6)}) {
            auto* v = message.mutable_polygon_3d()->mutable_vertices()->add_vertices();
            v->set_x(float(p.x()));
            v->set_y(float(p.y()));
        }
        QSignalSpy changed(backend, &ZoneBackend::exclusionZoneListChanged);
        scene.root.showDeliveredZone(ZoneBackend::EXCLUSION, message);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(backend->zoneType(), ZoneBackend::EXCLUSION);
        const auto zone =
            std::dynamic_pointer_cast<Zone3dTavrix>(scene.root.zoneByUuid(textOf(uuidOf(5))));
        QVERIFY(zone);
        QCOMPARE(zone->getName(), std::string("gate"));
        QCOMPARE(zone->enabled(), false);
        QCOMPARE(zone->getSpecificSensors(), (std::set<std::string>{"lidar-7"}));
        QCOMPARE(scene.shape(5)->top(), 3.0f);
        // A zone shown from a single message gets a shape and can be found by its uuid, but it is
        // not entered in the list of its kind; applyExclusionZones was not called here.
        QVERIFY(scene.root.zonesOfType(ZoneBackend::EXCLUSION).empty());

        // The message is reused with only its uuid spoilt. It must be ignored for both kinds, so
        // the one shape from before is still the only one.
        message.set_uuid("not a uuid");
        scene.root.showDeliveredZone(ZoneBackend::EVENT, message);
        scene.root.showDeliveredZone(ZoneBackend::FOV, message);
        QCOMPARE(scene.root.shapes().size(), std::size_t(1));
    }

    // Removing the shape being edited ends the edit first.
    void removalsEndTheEdit()
    {
        RegistryScene scene;
        scene.root.applyEventZones(mapOf({squareZone("a", 1, 0, 0, 10)}), true);
        scene.root.selectZoneShapeByUuid(textOf(uuidOf(1)));
        QCOMPARE(scene.root.editedShape(), scene.shape(1));
        QSignalSpy completed(&scene.root, &TavrixPolygonEditor::zoneCompleted);
        // Removal has to close the edit before the shape goes, or editedShape would point to a
        // shape that no longer exists. The edit counts as completed, with exactly one signal.
        scene.root.removeZoneShape(0, textOf(uuidOf(1)));
        QCOMPARE(scene.root.editedShape(), nullptr);
        QCOMPARE(completed.count(), 1);
        QVERIFY(scene.root.zoneComplete());

        const auto fov = uuidOf(8);
        scene.root.setCameraFovZone(fov, "cam", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, false);
        scene.root.selectZoneShapeByUuid(textOf(fov));
        QCOMPARE(scene.root.editedShape(), scene.shape(8));
        // An empty footprint without force removes the shape, which makes this a second way to
        // lose a shape during an edit. The edit has to end here too.
        scene.root.setCameraFovZone(fov, "cam", {}, false);
        QCOMPARE(scene.root.editedShape(), nullptr);
        QVERIFY(!scene.shape(8));
    }
};

// Renames the main function from QTEST_MAIN for this test alone; the #undef after it keeps the
// macro from touching later code.
#define main tavrix_qtest_ZoneRegistryTest
QTEST_MAIN(ZoneRegistryTest)
#undef main
#include "ZoneRegistryTest.moc"
