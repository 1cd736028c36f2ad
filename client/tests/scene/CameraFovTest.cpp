// PTZ camera fields of view on the scene root: camera lists turned into
// editor zones, their removal and the footprint handed out for saving.

#include "ptz/DeviceInfo.h"
#include "scene/TavrixRootEntity.h"
#include "zones/ZoneBackend.h"

#include "ClientTestEnvironment.h"
#include "SceneObjects.h"

#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dBase.h>

#include <QSignalSpy>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QLayer>
#include <QtTest>

#include <cmath>

using korvanta::filter::detection::Point;
using korvanta::filter::detection::Polygon;
using tavrix_ui::ZoneBackend;

namespace {

// A scene root with the layers and camera of the view, and the camera maps
// of the editor and the root in reach; zone commands are recorded.
class Root : public TavrixRootEntity
{
public:
    using TavrixPolygonEditor::cameraFovZoneIds;
    using TavrixRootEntity::lastCameraFovIds;

    std::vector<korvanta::tavrix::protobuf::QZone3D> sent;

    Root() { scene_test::addSceneObjects(this); }

    // The shape of the camera's field-of-view zone, null without one.
    const Tavrix3DShapeZone* fovShape(const QString& ip) const
    {
        if (!cameraFovZoneIds.contains(ip)) {
            return nullptr;
        }
        const auto found = shapes().find(cameraFovZoneIds.value(ip));
        return found == shapes().end() || !found->second.zone() ? nullptr : &found->second;
    }

protected:
    void sendZone(bool, const korvanta::tavrix::protobuf::QZone3D& zone) override
    {
        sent.push_back(zone);
    }
};

QVariantList xy(double x, double y) { return {x, y}; }

// One camera entry as the server context delivers it.
QVariantMap camera(const QString& ip, const QVariantMap& fov,
                   const QVariant& position = QVariantList{2, 3, 1})
{
    QVariantMap ptz{{"ip", ip}, {"name", "cam " + ip}};
    if (position.isValid()) {
        ptz.insert("pose", QVariantMap{{"position", position}});
    }
    if (!fov.isEmpty()) {
        ptz.insert("FieldOfView", fov);
    }
    return {{"PTZCamera", ptz}};
}

QVariantMap polygon(const QVariantList& vertices) { return {{"Polygon", vertices}}; }
QVariantMap sector(const QVariantList& values) { return {{"Sector", values}}; }

QStringList configuredIps()
{
    return camera_data_model::DeviceInfo::instance()->cameraConfigs().keys();
}

std::vector<QPointF> groundPoints(const Tavrix3DShapeZone& shape)
{
    std::vector<Point> vertices;
    const auto footprint = std::dynamic_pointer_cast<const Polygon>(shape.zone()->getZone2d());
    if (footprint) {
        footprint->getPolygon(vertices);
    }
    std::vector<QPointF> points;
    for (const Point& p : vertices) {
        points.emplace_back(p.x(), p.y());
    }
    return points;
}

enum class Fov { None, Polygon, Sector };

void expectAcceptWarning(const QString& text)
{
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^TavrixRootEntity::acceptCamerasData " +
                                            QRegularExpression::escape(text) + "($| )"));
}

} // namespace

Q_DECLARE_METATYPE(Fov)

class CameraFovTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> environment_;

private Q_SLOTS:
    void initTestCase()
    {
        environment_ = std::make_unique<ClientTestEnvironment>();
        QVERIFY(environment_->isValid());
    }

    void cameraList_data()
    {
        QTest::addColumn<QVariantList>("cameras");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<Fov>("fov");
        QTest::addColumn<QStringList>("configured");
        const QStringList one{"10.0.0.1"};
        const QString ip = one.front();

        QTest::newRow("sector") << QVariantList{camera(ip, sector({0, 1.5707963, 10}))} << QString()
                                << Fov::Sector << one;
        QTest::newRow("sector of two values")
            << QVariantList{camera(ip, sector({0.5, 1.0}))}
            << "The sector should be defined by position + 3 floats but" << Fov::None << one;
        QTest::newRow("polygon") << QVariantList{camera(ip,
                                                        polygon({xy(0, 0), xy(4, 0), xy(4, 3)}))}
                                 << QString() << Fov::Polygon << one;
        QTest::newRow("vertex of three values")
            << QVariantList{camera(ip, polygon({xy(0, 0), xy(4, 0), QVariantList{4, 3, 1}}))}
            << "The 'flat' vertex should have 2 points but" << Fov::None << one;
        QTest::newRow("polygon of two vertices")
            << QVariantList{camera(ip, polygon({xy(0, 0), xy(4, 0)}))}
            << "The polygon should be defined by > 2 vertexes but" << Fov::None << one;
        QTest::newRow("no pose") << QVariantList{camera(ip, polygon({xy(0, 0), xy(4, 0), xy(4, 3)}),
                                                        QVariant())}
                                 << "No pose provided" << Fov::None << one;
        QTest::newRow("position of two values")
            << QVariantList{camera(ip, polygon({xy(0, 0), xy(4, 0), xy(4, 3)}), QVariantList{2, 3})}
            << "No correct XYZ pose provided" << Fov::None << one;
        QTest::newRow("rectangle (not shown)")
            << QVariantList{camera(ip, {{"Rectangle", QVariantList{0, 0, 4, 3}}})} << QString()
            << Fov::None << one;
        QTest::newRow("no field of view")
            << QVariantList{camera(ip, {})} << QString() << Fov::None << one;
        QTest::newRow("entries skipped")
            << QVariantList{QVariant(), 7, QVariantMap{{"PTZCamera", QVariantMap()}},
                            camera("", polygon({xy(0, 0), xy(4, 0), xy(4, 3)}))}
            << QString() << Fov::None << QStringList();
    }

    // Each camera entry of a list: its zone (or the warning and no zone), and
    // whether it reaches the camera data model.
    void cameraList()
    {
        QFETCH(QVariantList, cameras);
        QFETCH(QString, warning);
        QFETCH(Fov, fov);
        QFETCH(QStringList, configured);
        Root root;
        if (!warning.isEmpty()) {
            expectAcceptWarning(warning);
        }
        root.acceptCamerasData(cameras);
        QCOMPARE(configuredIps(), configured);
        const QString ip = "10.0.0.1";
        QCOMPARE(root.cameraFovZoneIds.contains(ip), !configured.isEmpty());
        QCOMPARE(root.lastCameraFovIds.contains(ip), fov != Fov::None);
        const Tavrix3DShapeZone* shape = root.fovShape(ip);
        QCOMPARE(shape != nullptr, fov != Fov::None);
        // Whatever the list, the operator's editing state is left alone.
        QVERIFY(!root.zoneOpenMode());
        QCOMPARE(root.editedShape(), nullptr);
        if (fov == Fov::None) {
            return;
        }
        QCOMPARE(shape->zoneType(), int(ZoneBackend::FOV));
        QCOMPARE(shape->zoneUuid(), root.cameraFovZoneIds.value(ip));
        QCOMPARE(shape->zoneUuid().version(), boost::uuids::uuid::version_random_number_based);
        QCOMPARE(shape->zone()->getName(), std::string("cam 10.0.0.1"));
        QCOMPARE(shape->zone()->zMin, 0.0);
        const auto points = groundPoints(*shape);
        if (fov == Fov::Polygon) {
            QVERIFY(!shape->isSector());
            QCOMPARE(points, (std::vector<QPointF>{{0, 0}, {4, 0}, {4, 3}}));
            return;
        }
        // Apex at the camera's x, y, then the arc of radius 10 from 0 to
        // about 90 degrees.
        QVERIFY(shape->isSector());
        QVERIFY(points.size() > 3);
        QCOMPARE(points.front(), QPointF(2, 3));
        for (std::size_t i = 1; i < points.size(); ++i) {
            const QPointF d = points[i] - QPointF(2, 3);
            QVERIFY(std::abs(std::hypot(d.x(), d.y()) - 10.0) < 1e-4);
        }
        QVERIFY(std::abs(points[1].x() - 12) < 1e-4 && std::abs(points[1].y() - 3) < 1e-4);
        QVERIFY(std::abs(points.back().x() - 2) < 1e-4 && std::abs(points.back().y() - 13) < 1e-4);
    }

    // The same camera keeps its zone across lists; a later entry of the same
    // ip replaces the earlier one; a camera whose field of view cannot be
    // read keeps its zone; delete for an unknown ip does nothing, for a
    // camera of the last list it removes the zone and keeps the id.
    void zonesAcrossLists()
    {
        Root root;
        const QVariantMap triangle = polygon({xy(0, 0), xy(4, 0), xy(4, 3)});
        root.acceptCamerasData({camera("10.0.0.1", triangle), camera("10.0.0.2", triangle)});
        const auto first = root.cameraFovZoneIds.value("10.0.0.1");
        const auto second = root.cameraFovZoneIds.value("10.0.0.2");
        QVERIFY(!first.is_nil() && first != second);

        expectAcceptWarning("No pose provided");
        root.acceptCamerasData({camera("10.0.0.1", polygon({xy(1, 1), xy(5, 1), xy(5, 4)})),
                                camera("10.0.0.2", triangle, QVariant()),
                                camera("10.0.0.1", sector({0, 1, 5}))});
        QCOMPARE(root.cameraFovZoneIds.value("10.0.0.1"), first);
        QCOMPARE(root.cameraFovZoneIds.value("10.0.0.2"), second);
        QCOMPARE(root.lastCameraFovIds.keys(), QStringList{"10.0.0.1"});
        QVERIFY(root.fovShape("10.0.0.1")->isSector());
        // Not in the last list's zones, but still drawn.
        QVERIFY(root.fovShape("10.0.0.2"));
        const auto configs = camera_data_model::DeviceInfo::instance()->cameraConfigs();
        QCOMPARE(configs.keys(), (QStringList{"10.0.0.1", "10.0.0.2"}));
        QVERIFY(configs.value("10.0.0.1").toMap().value("FieldOfView").toMap().contains("Sector"));

        const std::size_t shapes = root.shapes().size();
        // As the camera screens call it.
        QVERIFY(
            QMetaObject::invokeMethod(&root, "deleteCameraFOVPolygon", Q_ARG(QString, "10.9.9.9")));
        QCOMPARE(root.shapes().size(), shapes);
        QCOMPARE(root.cameraFovZoneIds.size(), 2);

        root.deleteCameraFOVPolygon("10.0.0.1");
        QVERIFY(!root.fovShape("10.0.0.1"));
        QVERIFY(!root.lastCameraFovIds.contains("10.0.0.1"));
        QCOMPARE(root.cameraFovZoneIds.value("10.0.0.1"), first);

        // Not of the last list: the zone and the id go.
        root.deleteCameraFOVPolygon("10.0.0.2");
        QVERIFY(!root.fovShape("10.0.0.2"));
        QVERIFY(!root.cameraFovZoneIds.contains("10.0.0.2"));
        QCOMPARE(root.shapes().size(), shapes - 2);

        // The next list brings the deleted camera back under its old id.
        root.acceptCamerasData({camera("10.0.0.1", triangle)});
        QCOMPARE(root.fovShape("10.0.0.1")->zoneUuid(), first);
    }

    void footprintForSaving()
    {
        Root root;
        QTest::ignoreMessage(QtWarningMsg, "TavrixRootEntity::getFov2DZone Zone Editor: no FOV "
                                           "being edited for 10.0.0.5");
        QCOMPARE(root.getFov2DZone("10.0.0.5"), nullptr);
        QVERIFY(!root.cameraFovZoneIds.contains("10.0.0.5")); // looking up creates nothing

        root.acceptCamerasData({camera("10.0.0.5", polygon({xy(0, 0), xy(4, 0), xy(4, 3)}))});
        const auto zone = root.getFov2DZone("10.0.0.5");
        QVERIFY(zone);
        QCOMPARE(zone->name(), std::string("cam 10.0.0.5"));
        QCOMPARE(zone->area(), root.fovShape("10.0.0.5")->zone()->getZone2d()->area());
        // A copy: changing it leaves the drawn zone as it is.
        zone->setName("changed");
        QCOMPARE(root.fovShape("10.0.0.5")->zone()->getName(), std::string("cam 10.0.0.5"));

        root.deleteCameraFOVPolygon("10.0.0.5");
        QTest::ignoreMessage(QtWarningMsg, "TavrixRootEntity::getFov2DZone Zone Editor: no FOV "
                                           "being edited for 10.0.0.5");
        QCOMPARE(root.getFov2DZone("10.0.0.5"), nullptr);
    }

    // A camera list that arrives while the operator draws a zone leaves the
    // drawing as it was: its type, name and open mode, and closing sends it.
    void listWhileDrawing()
    {
        Root root;
        auto* backend = ZoneBackend::instance();
        root.openTavrixZone(ZoneBackend::INCLUSION);
        backend->setName("dock");
        root.addTavrixZonePoint(0, 0);
        root.addTavrixZonePoint(6, 0);
        QSignalSpy openMode(&root, &TavrixPolygonEditor::zoneOpenModeChanged);
        Tavrix3DShapeZone* drawn = root.editedShape();

        root.acceptCamerasData({camera("10.0.0.1", sector({0, 1.5707963, 10})),
                                camera("10.0.0.2", polygon({xy(0, 0), xy(4, 0), xy(4, 3)}))});
        QVERIFY(root.fovShape("10.0.0.1") && root.fovShape("10.0.0.2"));
        QCOMPARE(openMode.count(), 0);
        QVERIFY(root.zoneOpenMode());
        QCOMPARE(root.editedShape(), drawn);
        QCOMPARE(backend->zoneType(), ZoneBackend::INCLUSION);
        QCOMPARE(backend->name(), QString("dock"));
        QVERIFY(drawn->isFlat());

        root.addTavrixZonePoint(6, 4);
        root.closeTavrixZone();
        QCOMPARE(root.sent.size(), std::size_t(1));
        QCOMPARE(root.sent[0].zone_class(), korvanta::tavrix::protobuf::INCLUSION);
        QCOMPARE(root.sent[0].zone().name(), std::string("dock"));
        QCOMPARE(root.sent[0].polygon_3d().vertices().vertices_size(), 3);
    }
};

#define main tavrix_qtest_CameraFovTest
QTEST_MAIN(CameraFovTest)
#undef main
#include "CameraFovTest.moc"
