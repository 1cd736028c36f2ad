// The world axis drawn by Qt3D on Xvfb: it keeps its size on screen when the
// view zooms, in the orthographic and in the perspective projection, while a
// zone of fixed size on the ground grows.

#include "messages/UiMsgBoard.h"
#include "qml/QmlRegistration.h"
#include "scene/TavrixRootEntity.h"
#include "server_context/PointcloudContext.h"

#include "SceneTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <Qt3DRender/QCamera>
#include <QtTest>

namespace {

struct Drawn
{
    QRect box;
    int pixels = 0;
};

// The pixels that differ clearly between two grabs.
Drawn changedArea(const QImage& a, const QImage& b)
{
    Drawn area;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = QColor::fromRgb(a.pixel(x, y));
            const QColor q = QColor::fromRgb(b.pixel(x, y));
            const int d =
                qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) + qAbs(p.blue() - q.blue());
            if (d > 60) {
                area.box |= QRect(x, y, 1, 1);
                ++area.pixels;
            }
        }
    }
    return area;
}

// The bounding box of the pixels near the hue of colour.
QRect hueArea(const QImage& image, const char* colour)
{
    const int wanted = QColor(colour).hsvHue();
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            const int d = qAbs(c.hsvHue() - wanted);
            if (c.hsvSaturation() >= 90 && c.value() >= 40 && qMin(d, 360 - d) <= 15) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

QString sizeText(const QRect& a, const QRect& b)
{
    return QStringLiteral("%1x%2 then %3x%4")
        .arg(a.width())
        .arg(a.height())
        .arg(b.width())
        .arg(b.height());
}

QString sizeText(const Drawn& a, const Drawn& b)
{
    return sizeText(a.box, b.box) +
           QStringLiteral(", %1 then %2 pixels").arg(a.pixels).arg(b.pixels);
}

} // namespace

class WorldAxisRenderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(view.open());
        visualizer = view.visualizer;
        context = view.context;
        root = view.root;
        root->findSceneObjects();
        QVERIFY(root->camera);
        // A 4 m square on the ground away from the origin: it shows the zoom.
        boost::uuids::uuid fov{};
        fov.data[15] = 1;
        root->setCameraFovZone(fov, "zoom", {{6, 6, 0}, {10, 6, 0}, {10, 10, 0}, {6, 10, 0}},
                               false);
        bool changed = true;
        root->selectZoneAt(changed, nullptr);
        // The geometries copy their buffers when the context reports new data.
        Q_EMIT context->dataUpdated();
    }

    void cleanupTestCase() { view.window.reset(); }

    void sameSizeAfterZooming_data()
    {
        QTest::addColumn<bool>("perspective");
        QTest::newRow("orthographic") << false;
        QTest::newRow("perspective") << true;
    }

    void sameSizeAfterZooming()
    {
        QFETCH(bool, perspective);
        Qt3DRender::QCamera* camera = root->camera;
        camera->setProjectionType(perspective ? Qt3DRender::QCameraLens::PerspectiveProjection
                                              : Qt3DRender::QCameraLens::OrthographicProjection);
        camera->setUpVector(perspective ? QVector3D(0, 0, 1) : QVector3D(0, 1, 0));
        camera->setPosition(perspective ? QVector3D(60, 60, 30) : QVector3D(0, 0, 90));
        camera->setViewCenter(QVector3D(0, 0, 0));
        QVERIFY(QMetaObject::invokeMethod(visualizer, "updateOrthographicDimensions"));

        const auto [globe, zone] = globeAndZone();
        QVERIFY2(globe.box.width() >= 3 && globe.box.height() >= 3,
                 qPrintable(sizeText(globe, globe)));
        const float distance =
            camera->position().distanceToPoint(root->worldAxis.transform()->translation());
        // As the view's wheel does: towards the centre by 5 % of the distance,
        // then the orthographic extent; ten steps.
        for (int step = 0; step < 10; ++step) {
            camera->setPosition(camera->position() -
                                0.05f * (camera->position() - camera->viewCenter()));
            QVERIFY(QMetaObject::invokeMethod(visualizer, "updateOrthographicDimensions"));
        }
        const auto [zoomedGlobe, zoomedZone] = globeAndZone();
        QVERIFY2(zoomedZone.width() > zone.width() * 1.4, qPrintable(sizeText(zone, zoomedZone)));
        QVERIFY2(qAbs(zoomedGlobe.box.width() - globe.box.width()) <= 3 &&
                     qAbs(zoomedGlobe.box.height() - globe.box.height()) <= 3,
                 qPrintable(sizeText(globe, zoomedGlobe)));
        // A globe left where it was would cover about 2.5 times the pixels.
        const double ratio = double(zoomedGlobe.pixels) / globe.pixels;
        QVERIFY2(ratio > 0.7 && ratio < 1.4, qPrintable(sizeText(globe, zoomedGlobe)));
        if (perspective) {
            // It stands at the same distance from the camera, on the ray to
            // the origin.
            const QVector3D at = root->worldAxis.transform()->translation();
            QVERIFY(qAbs(camera->position().distanceToPoint(at) - distance) < 0.01f * distance);
            QVERIFY(QVector3D::crossProduct(at - camera->position(), camera->position()).length() <
                    0.01f * distance * camera->position().length());
        }
    }

private:
    // The screen areas of the globe (what changes when it is shown) and of
    // the zone (by its outline's hue, without the globe).
    std::pair<Drawn, QRect> globeAndZone()
    {
        root->setWorldAxis3dShow(true);
        const QImage shown = grab();
        root->setWorldAxis3dShow(false);
        const QImage hidden = grab();
        return {changedArea(shown, hidden), hueArea(hidden, "#20f720")};
    }

    QImage grab()
    {
        return scene_test::grabWhenSettled(*view.window, QStringLiteral("world_axis"), grabs);
    }

    korvanta::tavrix::messaging::UiMsgBoard board;
    scene_test::ViewWindow view;
    QQuickItem* visualizer = nullptr;
    TavrixRootEntity* root = nullptr;
    scene_test::ViewContext* context = nullptr;
    int grabs = 0;
};

#define main tavrix_qtest_WorldAxisRenderTest
QTEST_MAIN(WorldAxisRenderTest)
#undef main
#include "WorldAxisRenderTest.moc"
