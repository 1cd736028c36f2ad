/*
 * Drives the zone editor of the scene root as a user would: open a zone of some kind, click its
 * points, move the tail, then close or cancel. The root is subclassed so that the commands it
 * would send are stored in two lists, and the tests read the outcome from those lists, from the
 * root's state and from its signals. Each test builds a fresh Editor, but ZoneBackend::instance()
 * is shared by all of them, so names and sensors set there are not reset along with the scene.
 */
#include "scene/TavrixRootEntity.h"
#include "scene/ZoneMessageBuilder.h"
#include "zones/ZoneBackend.h"

#include "ClientTestEnvironment.h"
#include "SceneObjects.h"

#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dTavrix.h>

#include <QSignalSpy>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QLayer>
#include <QtTest>

using korvanta::filter::detection::Point;
using korvanta::filter::detection::Polygon;
using korvanta::tavrix::protobuf::QZone3D;
using tavrix_ui::ZoneBackend;

namespace {

// A scene root that takes the zone commands instead of handing them to a
// command client.
class CommandRecordingRoot : public TavrixRootEntity
{
public:
    // One entry for each command, in the order sent. The bool is the added flag, true for a newly
    // drawn zone.
    std::vector<std::pair<bool, QZone3D>> sent;
    std::vector<std::pair<int, QString>> removed;

protected:
    // Both overrides only store their arguments and do not call the base class, so no command
    // client is needed.
    void sendZone(bool added, const QZone3D& zone) override { sent.emplace_back(added, zone); }
    void sendZoneRemoval(int type, const QString& uuid) override
    {
        removed.emplace_back(type, uuid);
    }
};

// A scene root with its layers and camera, recording the zone commands.
struct Editor
{
    CommandRecordingRoot root;
    // References into root, which is why root must stay declared above them: members are
    // initialised in order of declaration.
    std::vector<std::pair<bool, QZone3D>>& sent = root.sent;
    std::vector<std::pair<int, QString>>& removed = root.removed;
    Editor() { scene_test::addSceneObjects(&root); }
    // Feeds the points one by one through the same call as single clicks. The root may refuse a
    // point, so the finished zone can have fewer vertices than were clicked.
    void click(std::initializer_list<QPointF> points)
    {
        for (const QPointF& p : points) {
            root.addTavrixZonePoint(float(p.x()), float(p.y()));
        }
    }
};

// Keeps the order and any repeats of the message, so a comparison with the result also shows that
// no closing copy of the first vertex was appended.
std::vector<QPointF> verticesOf(const QZone3D& zone)
{
    std::vector<QPointF> out;
    for (const auto& v : zone.polygon_3d().vertices().vertices()) {
        out.emplace_back(v.x(), v.y());
    }
    return out;
}

} // namespace

class ZoneEditorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> environment_;

private Q_SLOTS:
    void initTestCase()
    {
        environment_ = std::make_unique<ClientTestEnvironment>();
        QVERIFY(environment_->isValid());
    }

    void fourClicksAndClose()
    {
        Editor editor;
        editor.root.openTavrixZone(ZoneBackend::EVENT);
        QVERIFY(editor.root.zoneOpenMode());
        editor.click({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        // The tail is only the moving end of the drawing. The point (3, 3) was never clicked and
        // must not turn up as a fifth vertex in the message.
        editor.root.updateTavrixZoneTailPoint(3, 3);
        editor.root.closeTavrixZone();
        QCOMPARE(editor.sent.size(), std::size_t(1));
        QVERIFY(editor.sent[0].first); // a new zone
        QCOMPARE(verticesOf(editor.sent[0].second),
                 (std::vector<QPointF>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
        QCOMPARE(editor.sent[0].second.zone_class(), korvanta::tavrix::protobuf::EVENT);
        QVERIFY(editor.sent[0].second.specific_sensors().empty());
        QVERIFY(!editor.root.zoneOpenMode());
        QVERIFY(editor.root.zoneComplete());
    }

    // A zone drawn in the scene belongs to its kind at once, under its own
    // uuid, whatever uuid text the screens hold: hiding the kind hides it
    // before the server's push of it arrives.
    void drawnZoneFollowsItsKindsVisibility_data()
    {
        QTest::addColumn<QString>("screensUuid");
        QTest::newRow("none") << QString();
        QTest::newRow("another zone's") << QStringLiteral("00000000-0000-4000-8000-0000000000aa");
    }

    void drawnZoneFollowsItsKindsVisibility()
    {
        QFETCH(QString, screensUuid);
        Editor editor;
        editor.root.setZoneVisibility(TavrixPolygonEditor::ZoneVisibility::ALL);
        editor.root.openTavrixZone(ZoneBackend::EXCLUSION);
        // Announces an edit under the screens' uuid while the drawing is open. The drawing must
        // keep its own uuid and stay an exclusion zone.
        ZoneBackend::instance()->previewZoneEdited(ZoneBackend::EXCLUSION, screensUuid, {});
        editor.click({{0, 0}, {4, 0}, {4, 4}});
        editor.root.closeTavrixZone();
        QCOMPARE(editor.sent.size(), std::size_t(1));
        const QString uuid = QString::fromStdString(editor.sent[0].second.uuid());
        QVERIFY(!editor.root.isZoneHidden(uuid));

        // 15 & ~2 is 13: the exclusion bit is cleared and the other three stay set.
        editor.root.setZoneVisibility(TavrixPolygonEditor::ZoneVisibility(15 & ~2));
        QVERIFY(editor.root.isZoneHidden(uuid));
        editor.root.setZoneVisibility(TavrixPolygonEditor::ZoneVisibility::ALL);
        QVERIFY(!editor.root.isZoneHidden(uuid));
        // No empty shape appeared under the screens' uuid.
        QCOMPARE(editor.root.shapes().size(), std::size_t(1));
    }

    void ignoredClicks()
    {
        Editor editor;
        editor.root.openTavrixZone(ZoneBackend::EVENT);
        // The edge from (0,10) back to (10,0) would cross (0,0)-(10,10).
        editor.click({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
        editor.click({{10, 0}}); // repeats the last vertex
        editor.root.closeTavrixZone();
        // Two of the five clicks are dropped. (0, 10) is refused for the crossing, so (10, 0) is
        // still the last vertex when it is clicked again, and that repeat is dropped too.
        QCOMPARE(editor.sent.size(), std::size_t(1));
        QCOMPARE(verticesOf(editor.sent[0].second),
                 (std::vector<QPointF>{{0, 0}, {10, 10}, {10, 0}}));
    }

    void tooFewPointsAbandon()
    {
        Editor editor;
        editor.root.openTavrixZone(ZoneBackend::INCLUSION);
        // Opening a zone already reserves its name in the shared backend, before any point is
        // clicked. Abandoning the zone has to release it, or the name would stay taken with no
        // zone using it.
        const QString name = ZoneBackend::instance()->name();
        QVERIFY(!ZoneBackend::instance()->isUniqueName(name));
        // Two points enclose no area, so closing abandons the zone: nothing is sent, its shape
        // goes and zoneCancelled is emitted.
        editor.click({{0, 0}, {5, 5}});
        QSignalSpy cancelled(&editor.root, &TavrixPolygonEditor::zoneCancelled);
        editor.root.closeTavrixZone();
        QVERIFY(editor.sent.empty());
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(cancelled.at(0).at(0).toBool(), true);
        QVERIFY(editor.root.shapes().empty());
        QVERIFY(ZoneBackend::instance()->isUniqueName(name));
        QVERIFY(!editor.root.zoneOpenMode());
    }

    void exclusionZonesCarryTheirSensors()
    {
        Editor editor;
        editor.root.openTavrixZone(ZoneBackend::EXCLUSION);
        // The sensors come from the shared backend and not from the editor, and they are set here
        // after the zone was opened. Closing must still put them into the message.
        ZoneBackend::instance()->setAssociatedSensors({"lidar-a", "lidar-b"});
        editor.click({{0, 0}, {4, 0}, {4, 4}});
        editor.root.closeTavrixZone();
        QCOMPARE(editor.sent.size(), std::size_t(1));
        const auto& sensors = editor.sent[0].second.specific_sensors();
        QCOMPARE(sensors.size(), 2);
        QCOMPARE(sensors.Get(0), std::string("lidar-a"));
        QCOMPARE(editor.sent[0].second.zone_class(), korvanta::tavrix::protobuf::EXCLUSION);
    }

    // The fourth point decides the result. After (0, 0), (5, 0), (5, 5), a second (5, 5) is
    // dropped and leaves 3 vertices, while a return to (0, 0) is kept and gives 4.
    void duplicateTailRule_data()
    {
        QTest::addColumn<int>("lastX");
        QTest::addColumn<int>("lastY");
        QTest::addColumn<int>("sentCount");
        QTest::newRow("last equals the one before") << 5 << 5 << 3;
        QTest::newRow("last equals the first") << 0 << 0 << 4;
    }

    void duplicateTailRule()
    {
        QFETCH(int, lastX);
        QFETCH(int, lastY);
        QFETCH(int, sentCount);
        ZoneMessageBuilder::Fields fields;
        fields.type = ZoneBackend::EVENT;
        fields.sensors = QStringList{QStringLiteral("ignored for events")};
        const QZone3D zone = ZoneMessageBuilder::build(
            fields, {Point(0, 0), Point(5, 0), Point(5, 5), Point(lastX, lastY)});
        QCOMPARE(zone.polygon_3d().vertices().vertices_size(), sentCount);
        // The builder was given a sensor, but event zones carry none, so it has to leave the list
        // empty.
        QVERIFY(zone.specific_sensors().empty());
    }

    void fieldOfViewSendsNothing()
    {
        Editor editor;
        // 7 has bits 1, 2 and 4 but not 8, so fields of view start hidden. The last check of this
        // test expects bit 8 to be set: editing a field of view makes that kind visible.
        editor.root.setZoneVisibility(TavrixPolygonEditor::ZoneVisibility(7));
        Tavrix3DShapeZone* shape = editor.root.editTavrixCameraFovPolygon("10.0.0.9", "cam");
        QVERIFY(shape);
        QVERIFY(editor.root.zoneOpenMode());
        editor.click({{0, 0}, {4, 0}, {4, 4}});
        editor.root.closeTavrixZone();
        QVERIFY(editor.sent.empty());
        QVERIFY(!editor.root.zoneOpenMode());
        QCOMPARE(int(editor.root.zoneVisibility()) & 8, 8);
    }

    void sectorFieldOfView()
    {
        Editor editor;
        Tavrix3DShapeZone* shape =
            editor.root.editTavrixCameraFovSector("10.0.0.9", "cam", 1, 1, 10, 0, 0);
        // A sector is built from its parameters and not from clicks, so no drawing is left open,
        // although its outline is still stored as a footprint, here of 13 points.
        QVERIFY(!editor.root.zoneOpenMode());
        QVERIFY(shape->isSector());
        QCOMPARE(shape->footprint().size(), std::size_t(13));
        // Ends the edit first, so that the click below is a fresh selection. It must give the
        // message and leave no shape in edit.
        editor.root.setEditShape(nullptr);
        QSignalSpy messages(&editor.root, &TavrixPolygonEditor::editingMessage);
        editor.root.selectTavrixZone(1.5, 1.5);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(),
                 QString("Use PTZ Camera Settings to edit the sector FOV"));
        QCOMPARE(editor.root.editedShape(), nullptr);
    }

    void selectMoveAndCancel()
    {
        Editor editor;
        auto zone = std::make_shared<korvanta::filter::detection::Zone3dTavrix>(
            std::make_shared<Polygon>(
                "dock", std::vector<Point>{Point(0, 0), Point(4, 0), Point(4, 4), Point(0, 4)}),
            0.0, 2.0, boost::uuids::uuid{{1}});
        editor.root.applyEventZones({{zone->getId(), zone}}, true);
        editor.root.selectTavrixZone(2, 2);
        QVERIFY(editor.root.zoneSelected());
        QVERIFY(editor.root.existingZoneOpen());
        Tavrix3DShapeZone* shape = editor.root.editedShape();
        // A move by (0, 0) leaves the square in place. The move to (1, 2) then shifts it to x 1..5
        // and y 2..6, so its corner (4, 4) comes to (5, 6).
        editor.root.moveSelectedZone(0, 0);
        QCOMPARE(shape->footprint().front(), QVector3D(0, 0, 0));
        editor.root.moveSelectedZone(1, 2);
        QCOMPARE(shape->footprint().front(), QVector3D(1, 2, 0));

        // Picking a handle reshapes the zone; cancelling puts the footprint back.
        editor.root.selectTavrixZone(5, 6); // the moved corner (4, 4)
        QVERIFY(editor.root.zoneOpenMode());
        // The picked corner is now the last vertex, where (1, 6) would be in the original order.
        // That makes it the tail, which the next call drags.
        QCOMPARE(shape->footprint().back(), QVector3D(5, 6, 0));
        editor.root.updateTavrixZoneTailPoint(9, 9);
        editor.root.cancelTavrixZoneEdit();
        QVERIFY(editor.sent.empty());
        QVERIFY(!editor.root.zoneOpenMode());
        // Cancelling undoes the drag but not the earlier move. (8, 8) lies inside the outline
        // stretched to (9, 9) and outside the moved square, so it tells the two apart.
        QVERIFY(shape->containsPoint(2, 3));
        QVERIFY(!shape->containsPoint(8, 8));
        editor.root.selectTavrixZone(2, 3);
        editor.root.deleteTavrixZone();
        // Deleting records one removal and drops the shape at once, without waiting for an answer
        // from the server.
        QCOMPARE(editor.removed.size(), std::size_t(1));
        QVERIFY(editor.root.shapes().empty());
    }
};

// Gives the main function that QTEST_MAIN defines a name of its own, so that it does not clash
// with that of another test.
#define main tavrix_qtest_ZoneEditorTest
QTEST_MAIN(ZoneEditorTest)
#undef main
#include "ZoneEditorTest.moc"
