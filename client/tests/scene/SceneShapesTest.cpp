/*
 * Checks the line entities, box buffers, zone shapes, sensor markers and scene root of the 3-D
 * view without showing a window. A test sets up a scene root or a bare shape, changes it through
 * its public calls, then reads back vertex buffers, materials, transforms or child objects. The
 * label and marker tests go further and repeat the camera's projection on the CPU, so that sizes
 * and places are compared in pixels. Camera changes reach labels and markers through the event
 * loop, so those tests process events or poll before they measure. The helpers at the top build
 * zones and cameras and hold the measuring code that the tests share.
 */
#include "FootprintMetaType.h"
#include "scene/BoxOutlineDataMapped.h"
#include "scene/BoxSurfaceDataMapped.h"
#include "scene/CameraLineEntity.h"
#include "scene/CommonGeometry.h"
#include "scene/LineDataMapped.h"
#include "scene/OwnColorLineEntity.h"
#include "scene/SharedColorLineEntity.h"
#include "scene/Tavrix3DMaterials.h"
#include "scene/Tavrix3DShapeSensorOrigin.h"
#include "scene/Tavrix3DShapeZone.h"
#include "scene/TavrixOutlinedBoxMapped.h"
#include "scene/TavrixRootEntity.h"
#include "server_context/PointcloudContext.h"

#include "ClientTestEnvironment.h"
#include "SceneObjects.h"

#include <tavrix_types/Classification.h>
#include <zone_detector/Polygon.h>
#include <zone_detector/Sector.h>
#include <zone_detector/Zone3dTavrix.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QExtrudedTextGeometry>
#include <Qt3DExtras/QExtrudedTextMesh>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QLayer>
#include <Qt3DRender/QLineWidth>
#include <Qt3DRender/QMaterial>
#include <Qt3DRender/QRenderPass>
#include <Qt3DRender/QTechnique>
#include <Qt3DRender/QViewport>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <boost/uuid/random_generator.hpp>

using korvanta::filter::detection::Point;
using korvanta::filter::detection::Polygon;
using korvanta::filter::detection::Sector;
using korvanta::filter::detection::Zone3dTavrix;
using Footprint = Tavrix3DShapeOutlined::Footprint;

namespace {

// A scene root with the layers and the camera that the 3-D view declares.
struct ShapesScene
{
    // Tests declare the scene before their shapes. Locals are destroyed in reverse order, so a
    // shape goes while the root and its layers still exist.
    TavrixRootEntity root;
    ShapesScene() { scene_test::addSceneObjects(&root); }
};

// The 2-D polygon is named "zone", which editCopyAndKeys relies on, and a fresh random id keeps
// two zones apart. The heights belong to the 3-D zone, not to the polygon.
std::shared_ptr<Zone3dTavrix> polygonZone(std::vector<Point> points, double zMin, double zMax)
{
    return std::make_shared<Zone3dTavrix>(std::make_shared<Polygon>("zone", points), zMin, zMax,
                                          boost::uuids::random_generator()());
}

// The corner order matters to the tests that check an index: for size 10, index 1 is (10, 0) and
// index 3, the last, is (0, 10).
std::vector<Point> square(double size)
{
    return {Point(0, 0), Point(size, 0), Point(size, size), Point(0, size)};
}

// Finds the attribute by Qt 3D's default position name and returns its vertex count, which is the
// number of points the renderer is told to draw. A geometry without that attribute counts as 0.
uint positionCount(CommonGeometry* geometry)
{
    for (Qt3DRender::QAttribute* attribute : geometry->attributes()) {
        if (attribute->name() == Qt3DRender::QAttribute::defaultPositionAttributeName()) {
            return attribute->count();
        }
    }
    return 0;
}

// Walks effect, techniques, passes and render states, and adds one entry for each line width state
// it meets. A material with several passes therefore gives several entries, and one without a line
// width gives an empty list, which callers have to check for.
std::vector<float> lineWidthsOf(Qt3DRender::QMaterial* material)
{
    std::vector<float> widths;
    for (auto* technique : material->effect()->techniques()) {
        for (auto* pass : technique->renderPasses()) {
            for (auto* state : pass->renderStates()) {
                if (auto* width = qobject_cast<Qt3DRender::QLineWidth*>(state)) {
                    widths.push_back(width->value());
                }
            }
        }
    }
    return widths;
}

// Looks at the first material only and gives null when there is none. A test that must rule out a
// leftover second material also compares the number of material components.
Qt3DRender::QMaterial* materialOf(Qt3DCore::QEntity* entity)
{
    const auto materials = entity->componentsOfType<Qt3DRender::QMaterial>();
    return materials.isEmpty() ? nullptr : materials.first();
}

// An empty label also switches off the request's last field, so a test that passes no text asks
// for an outline without a name.
ShapePartRequest outlineRequest(const QString& label = QString())
{
    return {Qt3DRender::QGeometryRenderer::Lines, label, !label.isEmpty()};
}

ShapePartRequest surfaceRequest()
{
    return {Qt3DRender::QGeometryRenderer::Triangles, QString(), false};
}

// A scene root in a window of 1000 by 500 pixels, with the viewport that
// places a name in the perspective projection.
struct WindowedShapesScene
{
    ShapesScene scene;
    // Declared before the context, the window is destroyed after it, so the context's parent item
    // is still there when the context goes.
    QQuickWindow window;
    PointcloudContext context;
    QRect viewport;

    WindowedShapesScene()
    {
        window.resize(1000, 500);
        // The context is an item in the window, whose 1000 by 500 size is what the viewport
        // rectangle is later measured from.
        context.setParentItem(window.contentItem());
        scene.root.setServerContext(&context);
        // The root owns the viewport as its parent. The root learns of it only in
        // findSceneObjects, so that call has to come afterwards.
        new Qt3DRender::QViewport(&scene.root);
        scene.root.findSceneObjects();
        // Read last, because the rectangle is null until the root has both a viewport and a server
        // context, as viewportWarnings shows.
        viewport = scene.root.viewportPixelRect();
    }
};

// The middle of a label's text in the world: the middle of what its text mesh
// draws (the front of the letters), through the label's transform.
QVector3D labelMiddle(Qt3DCore::QEntity* label)
{
    // The mesh is searched for among all descendants of the label, while the transform is taken
    // from the label entity's own components.
    auto* mesh = label->findChild<Qt3DExtras::QExtrudedTextMesh*>();
    auto* geometry =
        mesh ? qobject_cast<Qt3DExtras::QExtrudedTextGeometry*>(mesh->geometry()) : nullptr;
    auto* transform = label->componentsOfType<Qt3DCore::QTransform>().value(0);
    if (!geometry || !transform) {
        // A label without a mesh or transform gives a point very far away, so that a caller's
        // distance check fails where a null pointer would otherwise be followed.
        return QVector3D(1e9f, 1e9f, 1e9f);
    }
    Qt3DRender::QAttribute* position = geometry->positionAttribute();
    const QByteArray data = position->buffer()->data();
    const auto* floats = reinterpret_cast<const float*>(data.constData());
    // Stride and offset are given in bytes but the data is read as floats: a stride of 24 bytes,
    // for example, is a step of 6 floats from one vertex to the next.
    const uint stride = position->byteStride() / sizeof(float);
    const uint offset = position->byteOffset() / sizeof(float);
    // The limits start reversed, so the first vertex replaces both of them whatever its
    // coordinates are.
    QVector2D low(1e9f, 1e9f);
    QVector2D high(-1e9f, -1e9f);
    for (uint i = 0; i < position->count(); ++i) {
        const float* p = floats + i * stride + offset;
        low = QVector2D(std::min(low.x(), p[0]), std::min(low.y(), p[1]));
        high = QVector2D(std::max(high.x(), p[0]), std::max(high.y(), p[1]));
    }
    // This is the middle of the text's bounding box, not the average of its vertices: curved
    // letters have more vertices than straight ones and would pull an average towards themselves.
    return transform->matrix().map(QVector3D((low + high) / 2.0f, 0.0f));
}

QPointF labelMiddleOnScreen(Qt3DCore::QEntity* label, Qt3DRender::QCamera* camera,
                            const QRect& viewport)
{
    // The camera's transform leads from camera space to the world, so its inverse is the view
    // matrix that project needs.
    const QMatrix4x4 view = camera->transform()->matrix().inverted();
    return labelMiddle(label).project(view, camera->projectionMatrix(), viewport).toPointF();
}

// The 3-D view's lens: a 20 degree field of view, 2:1, planes at 1 and 10000.
void setViewLens(Qt3DRender::QCamera* camera)
{
    // The 2:1 aspect ratio matches the 1000 by 500 viewport, so a length covers the same number of
    // pixels across and upwards.
    camera->setFieldOfView(20);
    camera->setAspectRatio(2);
    camera->setNearPlane(1);
    camera->setFarPlane(10000);
}

// Looks from offset at the world's origin, in the perspective projection of
// the 3-D view.
void lookInPerspective(Qt3DRender::QCamera* camera, const QVector3D& offset)
{
    setViewLens(camera);
    // The up vector must not be parallel to the line of sight. An offset such as (0, 0, 90) looks
    // straight down the z axis, so y serves as up; from the corner at (60, 60, 30) z can be used.
    camera->setUpVector(offset.x() == 0 ? QVector3D(0, 1, 0) : QVector3D(0, 0, 1));
    camera->setPosition(offset);
    camera->setViewCenter(QVector3D(0, 0, 0));
    camera->setProjectionType(Qt3DRender::QCameraLens::PerspectiveProjection);
}

// The pixels on screen of a unit length of what transform places, across the
// line of sight where it stands.
float unitOnScreen(const Qt3DCore::QTransform* transform, Qt3DRender::QCamera* camera,
                   const QRect& viewport)
{
    const QMatrix4x4 view = camera->transform()->matrix().inverted();
    const QMatrix4x4 projection = camera->projectionMatrix();
    // The cross product gives the direction to the side of the view. Looking down from (0, 0, 90),
    // the view vector (0, 0, -90) crossed with the up vector (0, 1, 0) is (90, 0, 0), normalized
    // to the x axis. A step that way stays at the same depth, so perspective does not shorten it.
    const QVector3D across =
        QVector3D::crossProduct(camera->viewVector(), camera->upVector()).normalized();
    const QVector3D at = transform->translation();
    const QVector3D from = at.project(view, projection, viewport);
    // The transform's scale is the world length of one unit of its content: with a scale of 4 the
    // second point lies 4 world units to the side of the first.
    const QVector3D to = (at + transform->scale() * across).project(view, projection, viewport);
    // Dropping the third coordinate leaves out the depth value, so that the result is a length in
    // pixels.
    return (to - from).toVector2D().length();
}

} // namespace

// The tests share nothing but the environment; scenes and shapes are local to a test, so no test
// depends on what another left behind. A slot whose name ends in _data supplies the rows with
// which Qt Test runs the slot of the same name.
class SceneShapesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> environment_;

private Q_SLOTS:
    // Qt Test runs this once before the other slots and skips them all if it fails, so no scene is
    // built without a valid environment.
    void initTestCase()
    {
        environment_ = std::make_unique<ClientTestEnvironment>();
        QVERIFY(environment_->isValid());
    }

    // --- line entities ---

    void segmentFromStartAndEnd()
    {
        ShapesScene scene;
        OwnColorLineEntity line(&scene.root, &scene.root, "CounterLine", 3);
        line.setStart(QVector3D(1, 2, 3));
        line.setEnd(QVector3D(4, 5, 6));
        // Two points of three floats of four bytes make 24 bytes. The setters fill the buffer at
        // once, and the geometry's count is checked after updateGeometry.
        QCOMPARE(line.buffer()->vertices.size(), 24);
        line.updateGeometry();
        QCOMPARE(positionCount(line.geometry()), 2u);
        const auto* f = reinterpret_cast<const float*>(line.buffer()->vertices.constData());
        QCOMPARE(f[0], 1.0f);
        // The floats are start x, y, z and then end x, y, z, so index 5 is the end's z.
        QCOMPARE(f[5], 6.0f);
    }

    // The trail is a list of separate segments, so an inner point is stored twice. One point gives
    // 1 vertex, two give 2 and three give 4: from the second point on, n points make 2(n - 1)
    // vertices. The second argument of appendPoint limits the number of segments, not of points.
    void trailKeepsTheNewestSegments()
    {
        ShapesScene scene;
        SharedColorLineEntity trail(&scene.root, &scene.root, nullptr);
        const auto vertexCount = [&] { return trail.buffer()->vertices.size() / 12; };
        trail.appendPoint(QVector3D(0, 0, 0), 200);
        QCOMPARE(vertexCount(), 1);
        trail.appendPoint(QVector3D(1, 0, 0), 200);
        QCOMPARE(vertexCount(), 2);
        trail.appendPoint(QVector3D(2, 0, 0), 200);
        QCOMPARE(vertexCount(), 4);
        // After the loop 202 points have been appended, which is 201 segments and one more than
        // the limit. The oldest segment, from x = 0 to x = 1, is dropped, leaving 200 segments or
        // 400 vertices.
        for (int i = 3; i <= 201; ++i) {
            trail.appendPoint(QVector3D(float(i), 0, 0), 200);
        }
        QCOMPARE(vertexCount(), 400);
        const auto* f = reinterpret_cast<const float*>(trail.buffer()->vertices.constData());
        QCOMPARE(f[0], 1.0f); // the second point ever appended
        // Three floats to a vertex puts the x of the last of the 400 vertices at index 3 * 399.
        QCOMPARE(f[3 * 399], 201.0f);
        trail.resetBuffer();
        QCOMPARE(vertexCount(), 0);
    }

    void missingLineMaterialFallsBackToUnknown()
    {
        ShapesScene scene;
        // The expected warning has to be announced before the line is constructed, since the
        // material is looked up there. The test also fails if the warning never comes.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("No material found for shape type \"NoSuchKey\" outline"));
        OwnColorLineEntity line(&scene.root, &scene.root, "NoSuchKey", 3);
        QCOMPARE(materialOf(&line),
                 scene.root.qt3DMaterials()->classMaterial(
                     korvanta::tavrix::Classification::unknown, Tavrix3DMaterials::Outline, true));
        // Checked on its own first, so that the next check cannot be about a null layer.
        QVERIFY(scene.root.opaqueLayer);
        QVERIFY(line.components().contains(scene.root.opaqueLayer));
    }

    // The first user's width holds for all, and outlives that user: zones are
    // rebuilt while the shared material stays.
    void firstLineWidthHoldsForTheMaterial()
    {
        ShapesScene scene;
        // The zone has the root as parent and is also held by a unique_ptr. Deleting it through
        // reset takes it out of the root's children, so it is not deleted twice.
        auto zone = std::make_unique<Qt3DCore::QEntity>(&scene.root);
        // The first line hangs below the zone and goes with it at zone.reset(), so it needs no
        // delete of its own.
        auto* first = new OwnColorLineEntity(&scene.root, zone.get(), "CounterLine", 3);
        OwnColorLineEntity second(&scene.root, &scene.root, "CounterLine", 5);
        Qt3DRender::QMaterial* material = materialOf(first);
        QVERIFY(material);
        // The same key gives both lines the same material object, which is why only one of the
        // widths 3 and 5 can hold.
        QCOMPARE(materialOf(&second), material);
        const std::vector<float> widths = lineWidthsOf(material);
        // With no width at all the loop below would pass without having compared anything.
        QVERIFY(!widths.empty());
        for (float width : widths) {
            QCOMPARE(width, 3.0f);
        }
        zone.reset();
        QCOMPARE(materialOf(&second), material);
        QCOMPARE(lineWidthsOf(material), widths);
    }

    void cameraLineAndMaterialSwap()
    {
        ShapesScene scene;
        CameraLineEntity line(&scene.root, &scene.root, "PtzTrackLine");
        QVERIFY(line.cameraName().empty());
        line.setCameraName("10.0.0.7");
        QCOMPARE(line.cameraName(), std::string("10.0.0.7"));
        Qt3DRender::QMaterial* other = scene.root.qt3DMaterials()->shapeMaterial(
            "CounterLine", Tavrix3DMaterials::Outline, true);
        line.replaceMaterial(other);
        QCOMPARE(materialOf(&line), other);
        // materialOf sees only the first material, so the count shows that the old one was removed
        // and not merely joined by the new one.
        QCOMPARE(line.componentsOfType<Qt3DRender::QMaterial>().size(), 1);
    }

    // --- box buffers of a shape ---

    void holderFollowsFlatAndClosed_data()
    {
        QTest::addColumn<Footprint>("points");
        QTest::addColumn<bool>("flat");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("surfaceVertices");
        QTest::addColumn<int>("outlineVertices"); // -1: unchanged
        // Four corners in order around a 4 by 2 rectangle, all at z = 0; the test gives the
        // heights separately.
        const Footprint rect{{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}};
        // For the box, 36 vertices are 12 triangles, two for each of six faces, and 24 are the two
        // ends of 12 edges. The next row expects the same numbers, so closed makes no difference
        // to a shape that is not flat.
        QTest::newRow("closed prism") << rect << false << true << 36 << 24;
        QTest::newRow("open prism") << rect << false << false << 36 << 24;
        // An open flat line through four points has three segments and so 6 outline vertices; the
        // edge from the last point back to the first is left out.
        QTest::newRow("flat open") << rect << true << false << 6 << 6;
        QTest::newRow("flat closed two points")
            << Footprint{{0, 0, 0}, {1, 0, 0}} << true << true << 12 << 2;
        // One point makes no segment, so the outline buffer is left as it was, while the surface
        // is still filled.
        QTest::newRow("flat one point") << Footprint{{0, 0, 0}} << true << true << 6 << -1;
    }

    // Refreshes the holder in three states: without a shape, with an empty footprint and with the
    // row's points. The first two must leave the buffers' old content alone.
    void holderFollowsFlatAndClosed()
    {
        QFETCH(Footprint, points);
        QFETCH(bool, flat);
        QFETCH(bool, closed);
        QFETCH(int, surfaceVertices);
        QFETCH(int, outlineVertices);
        // Declared before the holder, which keeps a pointer to it, so that the shape is the last
        // of the two to be destroyed.
        Tavrix3DShapeOutlined shape;
        TavrixOutlinedBoxMapped holder(true);
        // A recognisable content that no real refresh would write, so an untouched buffer can be
        // told from one that was filled again.
        holder.outline()->vertices = QByteArray("previous");
        holder.refresh(); // no shape yet
        QCOMPARE(holder.outline()->vertices, QByteArray("previous"));
        shape.setVertices(Footprint{}, 0, 1);
        holder.setShape(&shape);
        holder.refresh(); // empty footprint
        QCOMPARE(holder.outline()->vertices, QByteArray("previous"));
        shape.setVertices(points, 0, 1);
        holder.flat = flat;
        holder.closed = closed;
        holder.refresh();
        QCOMPARE(holder.surface()->vertexCount(), surfaceVertices);
        if (outlineVertices < 0) {
            QCOMPARE(holder.outline()->vertices, QByteArray("previous"));
        } else {
            QCOMPARE(holder.outline()->vertexCount(), outlineVertices);
        }
        holder.setShape(nullptr);
    }

    // --- outlined shapes ---

    void heightBand_data()
    {
        QTest::addColumn<double>("zMax");
        QTest::addColumn<float>("top");
        // The limit itself still counts as a real height: a zMax of 1000 is drawn as given, and
        // the higher 2000 is replaced by 4.
        QTest::newRow("too high: default display height") << 2000.0 << 4.0f;
        QTest::newRow("at the invalid height") << 1000.0 << 1000.0f;
        QTest::newRow("ordinary") << 3.0 << 3.0f;
    }

    void heightBand()
    {
        QFETCH(double, zMax);
        QFETCH(float, top);
        Tavrix3DShapeOutlined shape;
        shape.updateFromZone(polygonZone(square(2), 0.0, zMax));
        QCOMPARE(shape.bottom(), 0.0f);
        QCOMPARE(shape.top(), top);
        QCOMPARE(shape.footprint().size(), std::size_t(4));
    }

    // A shape that already shows a polygon is given a zone with a sector as its 2-D part, which
    // updateFromZone refuses with a warning.
    void nonPolygonFootprintKeepsTheDrawing()
    {
        Tavrix3DShapeOutlined shape;
        shape.updateFromZone(polygonZone(square(2), 0.0, 2.0));
        auto sector = std::make_shared<Zone3dTavrix>(std::make_shared<Sector>("s", 0.0, 1.0, 5.0),
                                                     0.0, 1.0, boost::uuids::random_generator()());
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("Tavrix3DShapeOutlined::update.*Cannot get any expected shape"));
        shape.updateFromZone(sector);
        QCOMPARE(shape.footprint().size(), std::size_t(4));
        // The sector's zone ends at height 1, so a top of 2 shows that the heights were not taken
        // over from the refused zone either.
        QCOMPARE(shape.top(), 2.0f);
    }

    // Calling createParts a second time must change nothing: the outline stays the same object,
    // and the root's number of children shows that no second set of parts was added.
    void partsAndLabel()
    {
        ShapesScene scene;
        Tavrix3DShapeZone shape;
        shape.createParts(&scene.root, outlineRequest("Dock"), surfaceRequest());
        QVERIFY(shape.hasOutline());
        QVERIFY(shape.label());
        // With both parts present, the surface part stands for the whole shape.
        QCOMPARE(shape.entity(), shape.surfacePart());
        Qt3DCore::QEntity* outline = shape.outlinePart();
        const int children = scene.root.children().size();
        shape.createParts(&scene.root, outlineRequest("Dock"), surfaceRequest());
        QCOMPARE(shape.outlinePart(), outline);
        QCOMPARE(scene.root.children().size(), children);

        // Fewer than three vertices: the label stands one unit right of the centre.
        shape.updateFromZone(polygonZone({Point(2, 4), Point(6, 4)}, 1.0, 2.0));
        // The centre of (2, 4) and (6, 4) is (4, 4). One unit to the right is (5, 4), and z is the
        // zone's lower height, 1.
        QCOMPARE(shape.labelPosition(), QVector3D(5, 4, 1));
    }

    // A zone's name keeps its size on screen through every change of the
    // camera's lens: back in orthographic projection after perspective (the
    // camera turned no further), and at another zoom.
    void labelFollowsTheLens()
    {
        ShapesScene scene;
        Qt3DRender::QCamera* camera = scene.root.findChild<Qt3DRender::QCamera*>();
        QVERIFY(camera);
        // The orthographic view is now 28 units wide. A label is scaled by its factor times a
        // seventh of that width, here 28 / 7 = 4 times the factor.
        camera->setLeft(-14);
        camera->setRight(14);
        Tavrix3DShapeZone shape;
        shape.createParts(&scene.root, outlineRequest("Dock"), surfaceRequest());
        shape.updateFromZone(polygonZone(square(2), 0.0, 2.0));
        QVERIFY(shape.label());
        auto* transform = shape.label()->componentsOfType<Qt3DCore::QTransform>().value(0);
        QVERIFY(transform);
        const float scale = shape.labelScale();
        QCOMPARE(transform->scale(), scale * 28 / 7);

        camera->setProjectionType(Qt3DRender::QCameraLens::PerspectiveProjection);
        // Polls, because the label follows the lens through the event loop. Only a change is asked
        // for here; the size in perspective has a test of its own below.
        QTRY_VERIFY(!qFuzzyCompare(transform->scale(), scale * 28 / 7));
        camera->setProjectionType(Qt3DRender::QCameraLens::OrthographicProjection);
        QTRY_COMPARE(transform->scale(), scale * 28 / 7);
        // The text's outline and its drawn mesh agree within a thousandth.
        QVERIFY((labelMiddle(shape.label()) - shape.labelPosition()).length() < 1e-3f);
        camera->setLeft(-7);
        camera->setRight(7);
        // The two setters are two changes of the lens: the width goes from 28 to 21 and then to
        // 14. Polling waits for the last state, a scale of twice the factor.
        QTRY_COMPARE(transform->scale(), scale * 14 / 7);
    }

    // In the perspective projection a name keeps the size on screen that the
    // top (orthographic) view gives it, near or far, and stays over its
    // place; it was a dot there. A zone's name and a track id, seen from
    // above and from the perspective view's corner, zoomed in and out.
    void labelKeepsItsTopViewSizeInPerspective_data()
    {
        QTest::addColumn<float>("labelFactor");
        QTest::addColumn<QVector3D>("position");
        QTest::newRow("zone name from above") << 0.025f << QVector3D(0, 0, 90);
        QTest::newRow("zone name zoomed in") << 0.025f << QVector3D(0, 0, 15);
        QTest::newRow("zone name zoomed out") << 0.025f << QVector3D(0, 0, 600);
        // The corner (60, 60, 30) is 90 units from the origin, the same as in the first row, so
        // the two rows differ in the angle and not in the distance.
        QTest::newRow("zone name from the corner") << 0.025f << QVector3D(60, 60, 30);
        QTest::newRow("track id from the corner") << 0.016f << QVector3D(60, 60, 30);
        QTest::newRow("track id zoomed in") << 0.016f << QVector3D(12, 12, 6);
    }

    void labelKeepsItsTopViewSizeInPerspective()
    {
        QFETCH(float, labelFactor);
        QFETCH(QVector3D, position);
        // The view's window and viewport, which place a name in perspective.
        WindowedShapesScene windowed;
        const QRect viewport = windowed.viewport;
        // The projection's aspect ratio is fixed at 2, so the pixel measurements hold only for a
        // viewport of that shape.
        QCOMPARE(viewport.size(), QSize(1000, 500));
        Qt3DRender::QCamera* camera = windowed.scene.root.camera;
        QVERIFY(camera);
        // The camera is in place before the label exists, so the label has to come out right when
        // it is built, not only when the camera moves.
        lookInPerspective(camera, position);

        Tavrix3DShapeZone shape;
        shape.createParts(&windowed.scene.root, outlineRequest("Dock"), surfaceRequest());
        shape.setLabelScale(labelFactor);
        shape.updateFromZone(polygonZone(square(2), 0.0, 2.0));
        QVERIFY(shape.label());
        auto* transform = shape.label()->componentsOfType<Qt3DCore::QTransform>().value(0);
        QVERIFY(transform);
        // Lets updates already queued by the camera's setters run before anything is measured.
        QCoreApplication::processEvents();

        // The top view shows the label's unit length as labelScale sevenths
        // of the view's width, whatever its zoom.
        const float topView = shape.labelScale() * float(viewport.width()) / 7.0f;
        const float onScreen = unitOnScreen(transform, camera, viewport);
        // With a label scale of 0.025 the expected size is 0.025 * 1000 / 7, about 3.57 pixels,
        // and the tolerance of 2 percent about 0.07. The zoom cancels out: a view W units wide
        // scales the label by W / 7 but shows a unit as 1000 / W pixels.
        QVERIFY2(
            qAbs(onScreen - topView) < 0.02f * topView,
            qPrintable(QStringLiteral("%1 pixels, the top view %2").arg(onScreen).arg(topView)));
        const QMatrix4x4 view = camera->transform()->matrix().inverted();
        const QVector3D place =
            shape.labelPosition().project(view, camera->projectionMatrix(), viewport);
        const QPointF middle = labelMiddleOnScreen(shape.label(), camera, viewport);
        // The Manhattan length adds the horizontal and vertical distances, so together they must
        // stay below one pixel.
        QVERIFY((place.toPointF() - middle).manhattanLength() < 1.0);
    }

    // A sensor's marker too keeps in the perspective projection the size on
    // screen that the top view gives it, and stands over its sensor: placed
    // by the factor alone far along its ray, it was a dot of 3 pixels. The
    // marker is built in the top view; the camera's moves place it anew.
    void markerKeepsItsTopViewSizeInPerspective_data()
    {
        QTest::addColumn<QVector3D>("position");
        QTest::newRow("from above") << QVector3D(0, 0, 90);
        QTest::newRow("zoomed in") << QVector3D(0, 0, 15);
        QTest::newRow("zoomed out") << QVector3D(0, 0, 600);
        QTest::newRow("from the corner") << QVector3D(60, 60, 30);
        QTest::newRow("from the corner zoomed in") << QVector3D(12, 12, 6);
    }

    void markerKeepsItsTopViewSizeInPerspective()
    {
        QFETCH(QVector3D, position);
        WindowedShapesScene windowed;
        const QRect viewport = windowed.viewport;
        Qt3DRender::QCamera* camera = windowed.scene.root.camera;
        QVERIFY(camera);
        // Sets a width of 28 units for the top view, so that the marker's first scale is known:
        // 0.3 * 28 / 7 = 1.2.
        camera->setLeft(-14);
        camera->setRight(14);
        // The texture loader is created before the marker is built, and belongs to the same root.
        Tavrix3DShapeSensorOrigin::createTextureLoader(&windowed.scene.root);
        Tavrix3DShapeSensorOrigin marker;
        Tavrix3DShapeSensorOrigin::SensorRecord record;
        record.position = {5, -3, 1};
        marker.build(&windowed.scene.root, record);
        QVERIFY(marker.transform());
        // The top view shows the marker's unit length as 0.3 sevenths of the
        // view's width.
        const float topView = 0.3f * float(viewport.width()) / 7.0f;
        QCOMPARE(marker.transform()->scale(), 0.3f * 28 / 7);

        lookInPerspective(camera, position);
        // The size is worked out inside the macro, so that it is measured afresh on every poll
        // while the marker catches up with the camera. The expected size is 0.3 * 1000 / 7, about
        // 42.9 pixels, with a tolerance of about 0.86.
        QTRY_VERIFY2(qAbs(unitOnScreen(marker.transform(), camera, viewport) - topView) <
                         0.02f * topView,
                     qPrintable(QStringLiteral("%1 pixels, the top view %2")
                                    .arg(unitOnScreen(marker.transform(), camera, viewport))
                                    .arg(topView)));
        const QMatrix4x4 view = camera->transform()->matrix().inverted();
        // Asks the marker for its position instead of using the record's, since the two differ for
        // a record that comes from the world frame.
        const QVector3D place =
            marker.position().project(view, camera->projectionMatrix(), viewport);
        // The marker may stand elsewhere on the line of sight through its sensor, so the two
        // points are compared on the screen and not in the world.
        const QVector3D shown =
            marker.transform()->translation().project(view, camera->projectionMatrix(), viewport);
        QVERIFY((place.toPointF() - shown.toPointF()).manhattanLength() < 1.0);
    }

    // A zone's name stands in the middle of the zone on the screen, at every
    // zoom, in both projections and from the corner; a long name runs past a
    // small zone on both sides alike. Its offset was in the world's units
    // while the name keeps its size on screen: zoomed out, the name ran off
    // to one side.
    void zoneNameStandsInTheMiddleOfItsZone_data()
    {
        QTest::addColumn<bool>("perspective");
        QTest::addColumn<QVector3D>("cameraOffset");
        // The perspective rows give 0, because the left, right, bottom and top planes do not enter
        // that projection.
        QTest::addColumn<float>("halfWidth"); // of the orthographic view
        QTest::addColumn<QString>("name");
        QTest::newRow("top view zoomed in") << false << QVector3D(0, 0, 90) << 7.0f << "Dock";
        QTest::newRow("top view") << false << QVector3D(0, 0, 90) << 14.0f << "Dock";
        // A view 400 units wide on 1000 pixels shows the 2 unit zone only 5 pixels wide, so the
        // long name reaches well past it and a shift to one side would show.
        QTest::newRow("top view zoomed out")
            << false << QVector3D(0, 0, 90) << 200.0f << "Loading bay north";
        QTest::newRow("orthographic from the corner")
            << false << QVector3D(60, 60, 30) << 30.0f << "Loading bay north";
        QTest::newRow("perspective zoomed in") << true << QVector3D(0, 0, 15) << 0.0f << "Dock";
        QTest::newRow("perspective") << true << QVector3D(0, 0, 90) << 0.0f << "Loading bay north";
        QTest::newRow("perspective zoomed out") << true << QVector3D(0, 0, 600) << 0.0f << "Dock";
        QTest::newRow("perspective from the corner")
            << true << QVector3D(60, 60, 30) << 0.0f << "Loading bay north";
    }

    void zoneNameStandsInTheMiddleOfItsZone()
    {
        QFETCH(bool, perspective);
        QFETCH(QVector3D, cameraOffset);
        QFETCH(float, halfWidth);
        QFETCH(QString, name);
        WindowedShapesScene windowed;
        Qt3DRender::QCamera* camera = windowed.scene.root.camera;
        QVERIFY(camera);
        QCOMPARE(windowed.viewport.size(), QSize(1000, 500));
        // A 2 m zone away from the world's origin.
        const QVector3D zoneMiddle(5, -3, 0);
        setViewLens(camera);
        camera->setLeft(-halfWidth);
        camera->setRight(halfWidth);
        // Half the width in height keeps the orthographic view at 2:1, like the viewport, so that
        // it is not stretched.
        camera->setBottom(-halfWidth / 2);
        camera->setTop(halfWidth / 2);
        camera->setUpVector(cameraOffset.x() == 0 ? QVector3D(0, 1, 0) : QVector3D(0, 0, 1));
        // Position and view centre are both moved by the zone's middle, so the camera looks
        // straight at the zone from the row's offset.
        camera->setPosition(zoneMiddle + cameraOffset);
        camera->setViewCenter(zoneMiddle);
        camera->setProjectionType(perspective ? Qt3DRender::QCameraLens::PerspectiveProjection
                                              : Qt3DRender::QCameraLens::OrthographicProjection);

        Tavrix3DShapeZone shape;
        shape.createParts(&windowed.scene.root, outlineRequest(name), surfaceRequest());
        // The corners run from 4 to 6 in x and from -4 to -2 in y, which puts their middle at (5,
        // -3), the same as zoneMiddle.
        shape.updateFromZone(
            polygonZone({Point(4, -4), Point(6, -4), Point(6, -2), Point(4, -2)}, 0.0, 2.0));
        QVERIFY(shape.label());
        QCoreApplication::processEvents();

        const QMatrix4x4 view = camera->transform()->matrix().inverted();
        const QPointF zoneOnScreen =
            zoneMiddle.project(view, camera->projectionMatrix(), windowed.viewport).toPointF();
        const QPointF nameOnScreen = labelMiddleOnScreen(shape.label(), camera, windowed.viewport);
        QVERIFY2((nameOnScreen - zoneOnScreen).manhattanLength() < 1.0,
                 qPrintable(QStringLiteral("the name's middle at (%1, %2), the zone's at (%3, %4)")
                                .arg(nameOnScreen.x())
                                .arg(nameOnScreen.y())
                                .arg(zoneOnScreen.x())
                                .arg(zoneOnScreen.y())));

        // Another name is centred as well.
        shape.setLabelText(name + QStringLiteral(" 2"));
        // No events are processed after the change of text, so setLabelText itself has to have
        // centred the longer name by the time it returns.
        const QPointF renamedOnScreen =
            labelMiddleOnScreen(shape.label(), camera, windowed.viewport);
        QVERIFY((renamedOnScreen - zoneOnScreen).manhattanLength() < 1.0);
    }

    // A change of the lens is followed through the event loop, by which time
    // the camera may be gone (the view closed right after a zoom): the
    // followers then leave the labels and markers as they are. Fails only
    // under the sanitizers (a call on the deleted camera) or by crashing.
    void lensChangeOfADeletedCameraIsLeft_data()
    {
        // One test covers both followers of the lens; the column chooses which of the two is
        // built.
        QTest::addColumn<bool>("marker");
        QTest::newRow("zone label") << false;
        QTest::newRow("sensor origin marker") << true;
    }

    void lensChangeOfADeletedCameraIsLeft()
    {
        QFETCH(bool, marker);
        ShapesScene scene;
        auto* camera = scene.root.findChild<Qt3DRender::QCamera*>();
        QVERIFY(camera);
        camera->setLeft(-14);
        camera->setRight(14);
        Tavrix3DShapeZone shape;
        Tavrix3DShapeSensorOrigin origin;
        Qt3DCore::QTransform* transform = nullptr;
        if (marker) {
            origin.build(&scene.root, Tavrix3DShapeSensorOrigin::SensorRecord());
            transform = origin.transform();
        } else {
            shape.createParts(&scene.root, outlineRequest("Dock"), surfaceRequest());
            shape.updateFromZone(polygonZone(square(2), 0.0, 2.0));
            QVERIFY(shape.label());
            transform = shape.label()->componentsOfType<Qt3DCore::QTransform>().value(0);
        }
        QVERIFY(transform);
        // Updates still waiting from the set-up are finished first, so that the scale noted next
        // is the settled one.
        QCoreApplication::processEvents();
        const float scale = transform->scale();

        // This change is still waiting in the event loop when the camera is deleted on the next
        // line. The order is the point of the test: with events processed in between, the follower
        // would find a living camera.
        camera->setLeft(-7);
        delete camera;
        QCoreApplication::processEvents();
        // Following the change would have meant a width of 14 + 7 = 21 units and so three quarters
        // of the old scale; an equal scale shows that it was dropped.
        QCOMPARE(transform->scale(), scale);
    }

    void highlightSwapsBothParts()
    {
        ShapesScene scene;
        Tavrix3DShapeZone shape;
        shape.setZoneType(0);
        shape.createParts(&scene.root, outlineRequest(), surfaceRequest());
        Qt3DRender::QMaterial* plain = materialOf(shape.outlinePart());
        QVERIFY(plain);
        // Highlighting exchanges the material on both parts. Switching it off has to bring back
        // the very same material object, as the last check compares pointers.
        shape.setHighlighted(true);
        QVERIFY(materialOf(shape.outlinePart()) != plain);
        QVERIFY(materialOf(shape.surfacePart()));
        // The highlight must replace the plain material; with two on the entity, materialOf would
        // tell only about the first.
        QCOMPARE(shape.outlinePart()->componentsOfType<Qt3DRender::QMaterial>().size(), 1);
        shape.setHighlighted(false);
        QCOMPARE(materialOf(shape.outlinePart()), plain);
    }

    // --- zone shapes ---

    void sectorPolygons_data()
    {
        QTest::addColumn<double>("span");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("apex");
        // The count includes the apex at the sector's centre: a quarter has the apex and 7 points
        // on the arc. A full circle has no apex, so all 13 of its points lie on the arc.
        QTest::newRow("quarter") << 90.0 << 8 << true;
        // A span of 0 is taken as a whole turn and not as an empty sector, so it gives the same
        // points as 360.
        QTest::newRow("zero is a full circle") << 0.0 << 13 << false;
        QTest::newRow("full circle") << 360.0 << 13 << false;
        QTest::newRow("negative span") << -90.0 << 12 << true;
    }

    void sectorPolygons()
    {
        QFETCH(double, span);
        QFETCH(int, count);
        QFETCH(bool, apex);
        const Footprint points = Tavrix3DShapeZone::makeSectorPolygon(0, 0, 10, 0, span);
        QCOMPARE(int(points.size()), count);
        QCOMPARE(points.front() == QVector3D(0, 0, 0), apex);
        // The arc begins after the apex if there is one. With radius 10 and a start angle of 0 its
        // first point is (10, 0).
        const QVector3D firstArc = points[apex ? 1 : 0];
        QVERIFY(qFuzzyCompare(firstArc, QVector3D(10, 0, 0)));
        if (span == 90.0) {
            // The cosine of 90 degrees does not come out as exactly 0 in floating point, and
            // qFuzzyCompare is of no use against zero, so x is compared with a fixed tolerance.
            QVERIFY(qAbs(points.back().x()) < 1e-5f);
            QVERIFY(qFuzzyCompare(points.back().y(), 10.0f));
        }
    }

    void nearestVertex_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("index");
        // A vertex is found only within a limited reach: 0.4 from the corner (10, 0) still gives
        // index 1, and 0.6 gives -1, which means no vertex.
        QTest::newRow("0.4 away") << QPointF(10.4, 0) << 1;
        QTest::newRow("0.6 away") << QPointF(10.6, 0) << -1;
        QTest::newRow("exact") << QPointF(0, 10) << 3;
    }

    void nearestVertex()
    {
        QFETCH(QPointF, point);
        QFETCH(int, index);
        Tavrix3DShapeZone shape;
        // Before a zone is set there is nothing to search, and the answer is -1 as well.
        QCOMPARE(shape.nearestVertex(0, 0), -1);
        shape.setZone(polygonZone(square(10), 0, 1));
        QCOMPARE(shape.nearestVertex(point.x(), point.y()), index);
    }

    void nearestVertexTie()
    {
        Tavrix3DShapeZone shape;
        shape.setZone(polygonZone({Point(0, 0), Point(0.6, 0), Point(0.3, 5)}, 0, 1));
        // The point (0.3, 0) lies 0.3 from both of the first two vertices and within reach of
        // either; the lower index wins.
        QCOMPARE(shape.nearestVertex(0.3, 0), 0);
    }

    void editCopyAndKeys()
    {
        Tavrix3DShapeZone shape;
        auto zone = polygonZone(square(10), 0, 1);
        shape.setZone(zone);
        const auto original = zone->getZone2d();
        // Without beginEdit there is no edited copy to write back, so the commit reports false and
        // the zone keeps its 2-D part.
        QVERIFY(!shape.commitZone2d());
        QCOMPARE(zone->getZone2d(), original);
        shape.beginEdit();
        // Replaces the zone's polygon with an empty one while the edit is open. The commit then
        // writes the shape's own copy over it, so the name is "zone" again and the checks below
        // find the 10 by 10 square.
        zone->setZone2d(std::make_shared<Polygon>("moved", std::vector<Point>{}));
        QVERIFY(shape.commitZone2d());
        QCOMPARE(zone->getName(), std::string("zone"));

        // Types 0 to 3 have keys of their own; a type outside them, above or below, becomes
        // "unknown".
        const std::vector<std::pair<int, QString>> keys{{0, "EventZone"}, {1, "ExclZone"},
                                                        {2, "InclZone"},  {3, "FOV"},
                                                        {7, "unknown"},   {-1, "unknown"}};
        for (const auto& [type, key] : keys) {
            shape.setZoneType(type);
            QCOMPARE(shape.key(), key);
        }
        QVERIFY(shape.containsPoint(5, 5));
        QVERIFY(!shape.containsPoint(15, 5));
        // Only the size of the area is checked, 10 * 10 = 100, which leaves its sign open.
        QCOMPARE(std::abs(shape.zoneArea()), 100.0);
        QCOMPARE(shape.zoneUuid(), zone->getId());
    }

    void handlesOnlyOnAFlatOutline()
    {
        ShapesScene scene;
        Tavrix3DShapeZone shape;
        shape.showVertexHandles(true); // no parts yet: nothing
        QVERIFY(shape.handles().isEmpty());
        shape.createParts(&scene.root, outlineRequest(), surfaceRequest());
        shape.updateFromZone(polygonZone(square(4), 0, 1));
        // The wish for handles is kept although nothing is shown yet: setFlat(true) below brings
        // them up without another call.
        shape.setHandlesShown(true); // not flat
        QVERIFY(shape.handles().isEmpty());
        shape.setFlat(true);
        QCOMPARE(shape.handles().size(), 4);
        QVERIFY(shape.handleAt(4, 4));
        // The last corner of the square is (0, 4). Its handle has to move along with the vertex,
        // so one is found at (-1, 5) and none is left at the old place.
        shape.moveLastVertex(-1, 5);
        QVERIFY(shape.handleAt(-1, 5));
        QVERIFY(!shape.handleAt(0, 4));
        QCOMPARE(shape.footprint().back(), QVector3D(-1, 5, 0));
        // Leaving the flat state removes the handles again.
        shape.setFlat(false);
        QVERIFY(shape.handles().isEmpty());
    }

    // --- sensor origins ---

    void originParksItsComponents()
    {
        ShapesScene scene;
        Tavrix3DShapeSensorOrigin::createTextureLoader(&scene.root);
        Tavrix3DShapeSensorOrigin origin;
        Tavrix3DShapeSensorOrigin::SensorRecord record;
        record.position = {1, 2, 3};
        origin.build(&scene.root, record);
        QVERIFY(origin.hasEntity());
        QVERIFY(origin.isVisible());
        const auto components = origin.entity()->components();
        QCOMPARE(components.size(), 4); // mesh, material, transform, line layer
        origin.setVisible(false);
        // Hiding twice is deliberate: the second call finds the entity without components and must
        // not overwrite the parked list with an empty one.
        origin.setVisible(false);
        QCOMPARE(origin.parkedComponents().toVector(), components);
        QVERIFY(origin.entity()->components().isEmpty());
        origin.setVisible(true);
        // Showing the marker again gives back the same component objects in the same order, and
        // the parked list is emptied.
        QCOMPARE(origin.entity()->components(), components);
        QVERIFY(origin.parkedComponents().isEmpty());
    }

    void originInvertsOnlyFromWorld_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QVector3D>("position");
        QTest::newRow("world") << "world" << QVector3D(-1, -2, -3);
        // The frame name is compared with regard to case, so "World" does not count as the world
        // frame and the position stays as recorded.
        QTest::newRow("World is another frame") << "World" << QVector3D(1, 2, 3);
        QTest::newRow("sensor frame") << "lidar" << QVector3D(1, 2, 3);
    }

    void originInvertsOnlyFromWorld()
    {
        QFETCH(QString, from);
        QFETCH(QVector3D, position);
        ShapesScene scene;
        Tavrix3DShapeSensorOrigin origin;
        Tavrix3DShapeSensorOrigin::SensorRecord record;
        record.position = {1, 2, 3};
        // With "world" as the source frame the recorded position is negated, (1, 2, 3) to (-1, -2,
        // -3); with another name it is used as it is. The transform has to agree with the reported
        // position.
        record.transform.fromName = from.toStdString();
        origin.build(&scene.root, record);
        QCOMPARE(origin.position(), position);
        QCOMPARE(origin.transform()->translation(), position);
    }

    // --- scene root ---

    void rootDefaults()
    {
        // This root has no scene objects added and no context set, so the camera and the server
        // context must be null, while the materials are there from the start.
        TavrixRootEntity root;
        QVERIFY(root.qt3DMaterials());
        QVERIFY(root.textMaterial);
        QVERIFY(root.trackIdShow());
        QCOMPARE(root.zoneVisibility(), TavrixPolygonEditor::ZoneVisibility::ALL);
        QVERIFY(!root.camera);
        QVERIFY(!root.serverContext());

        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import Korvanta 1.0\nTavrix3DMaterials {}\n", QUrl());
        // create returns null if the import or the type is not known to the engine, and the error
        // text is then reported. Declared after the engine, the object is destroyed before it.
        std::unique_ptr<QObject> created(component.create());
        QVERIFY2(created, qPrintable(component.errorString()));
    }

    void viewportWarnings()
    {
        TavrixRootEntity root;
        QTest::ignoreMessage(QtWarningMsg, "Viewport not available");
        QVERIFY(root.viewportPixelRect().isNull());
        // Adding the viewport is not enough; the root takes it up in findSceneObjects. After that
        // the missing context is what keeps the rectangle null, with a warning of its own.
        new Qt3DRender::QViewport(&root);
        root.findSceneObjects();
        QVERIFY(root.viewport);
        QTest::ignoreMessage(QtWarningMsg, "Point cloud context not available");
        QVERIFY(root.viewportPixelRect().isNull());
    }

    void laterLayersAreFound()
    {
        TavrixRootEntity root;
        // A search that finds nothing leaves the pointer null and does not stop a later search
        // from finding the layer.
        root.findSceneObjects();
        QVERIFY(!root.lineLayer);
        auto* line = new Qt3DRender::QLayer(&root);
        // Layers are told apart by their object name, so the name has to be set before the next
        // search.
        line->setObjectName("lineLayer");
        root.findSceneObjects();
        QCOMPARE(root.lineLayer, line);
        auto* second = new Qt3DRender::QLayer(&root);
        second->setObjectName("lineLayer");
        root.findSceneObjects();
        // A layer once found is kept, even when another of the same name is added and the search
        // is repeated.
        QCOMPARE(root.lineLayer, line);
    }
};

// Renames the main function that QTEST_MAIN produces, so that this test can be linked into a
// program that has its own main and be called by this name.
#define main tavrix_qtest_SceneShapesTest
QTEST_MAIN(SceneShapesTest)
#undef main
#include "SceneShapesTest.moc"
