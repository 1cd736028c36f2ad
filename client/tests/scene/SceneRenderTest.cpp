// The 3-D view drawn by Qt3D on Xvfb: two lidars' clouds fed through the
// real render buffer, grabbed from the window and judged by hue (the point
// material shades colours, so exact values vary).

#include "SceneTestSupport.h"

#include "messages/UiMsgBoard.h"
#include "qml/QmlRegistration.h"
#include "scene/ColorPickerModel.h"
#include "scene/TavrixPointcloudMapped.h"
#include "server_context/PointcloudContext.h"

#include <Qt3DRender/QLayer>
#include <Qt3DRender/QLayerFilter>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using korvanta::tavrix::messaging::UiMsgBoard;
using tavrix_ui::ColorPickerModel;

namespace {

// A block of points 0.1 m apart over [x0, x1] x [-8, 8] at z = 0.5, so that
// the blocks fall left and right of the view's centre.
StreamCloud block(const std::string& sensor, float x0, float x1)
{
    StreamCloud::storage_type columns;
    auto& points = columns.get<StreamCloudPoint>();
    auto& intensities = columns.get<StreamCloudIntensity>();
    std::int64_t rows = 0;
    std::int64_t count = 0;
    for (float y = -8.0f; y <= 8.0f; y += 0.1f, ++rows) {
        for (float x = x0; x <= x1; x += 0.1f) {
            points.push_back(StreamCloudPoint(x, y, 0.5f));
            intensities.push_back(StreamCloudIntensity{1.0f});
            ++count;
        }
    }
    StreamCloudHeader header;
    header.get<korvanta::kcl::Dim<2, 0>>()[0] = 1;
    header.get<korvanta::kcl::Dim<2, 0>>()[1] = count;
    header.get<korvanta::kcl::SensorID>().value = sensor;
    return StreamCloud(std::move(header), std::move(columns));
}

bool hueNear(QRgb pixel, int hue, int tolerance = 15)
{
    const QColor c = QColor::fromRgb(pixel);
    if (c.hsvSaturation() < 90 || c.value() < 40) {
        return false;
    }
    const int d = qAbs(c.hsvHue() - hue);
    return qMin(d, 360 - d) <= tolerance;
}

bool greyish(QRgb pixel)
{
    const QColor c = QColor::fromRgb(pixel);
    return c.value() > 80 && c.hsvSaturation() < 30;
}

bool dark(QRgb pixel) { return QColor::fromRgb(pixel).value() < 12; }

int countIn(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += test(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// Screen areas of the two blocks, inside their edges.
const QRect LEFT(220, 220, 250, 300);
const QRect RIGHT(810, 220, 250, 300);
const int TEAL = QColor("#50e3c2").hsvHue();
const int RED = 0;
const int BLUE = 240;
const int GRID = QColor("#1E4E62").hsvHue();

} // namespace

class SceneRenderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(view.open());
        context = view.context;
        visualizer = view.visualizer;
        context->connectData();
        QVERIFY(context->renderBuffer());
    }

    void cleanupTestCase() { view.window.reset(); }

    void splitColoursAndGrid()
    {
        const QImage image = feedAndGrab();
        QVERIFY2(countIn(image, LEFT, [](QRgb p) { return hueNear(p, TEAL); }) > 3000,
                 "first lidar not teal");
        QCOMPARE(countIn(image, LEFT, [](QRgb p) { return hueNear(p, RED); }), 0);
        QVERIFY2(countIn(image, RIGHT, [](QRgb p) { return hueNear(p, RED); }) > 3000,
                 "second lidar not red");
        QCOMPARE(countIn(image, RIGHT, [](QRgb p) { return hueNear(p, TEAL); }), 0);

        // Above the clouds: the grid's lines in the cell colour on the fill colour.
        const QRect sky(0, 10, image.width(), 120);
        QVERIFY(countIn(image, sky, [](QRgb p) { return hueNear(p, GRID, 20); }) > 100);
        QVERIFY(countIn(image, sky, dark) > sky.width() * sky.height() * 9 / 10);
    }

    // The text layer is left out of the frame graph's first branch, which
    // would otherwise draw the cloud a second time under the last branch's
    // copy: the picture is the same with and without it.
    void cloudDrawnOnceLooksTheSame()
    {
        auto* root = visualizer->property("rootQt3DEntity").value<QObject*>();
        QVERIFY(root);
        auto* filter =
            root->findChild<Qt3DRender::QLayerFilter*>(QStringLiteral("firstPassTextFilter"));
        QVERIFY(filter);
        const QImage once = feedAndGrab();
        const auto layers = filter->layers();
        for (auto* layer : layers) {
            filter->removeLayer(layer);
        }
        const QImage twice = feedAndGrab();
        for (auto* layer : layers) {
            filter->addLayer(layer);
        }
        QCOMPARE(once.size(), twice.size());
        int differing = 0;
        for (int y = 0; y < once.height(); ++y) {
            for (int x = 0; x < once.width(); ++x) {
                const QRgb a = once.pixel(x, y);
                const QRgb b = twice.pixel(x, y);
                differing += (qAbs(qRed(a) - qRed(b)) > 2 || qAbs(qGreen(a) - qGreen(b)) > 2 ||
                              qAbs(qBlue(a) - qBlue(b)) > 2)
                                 ? 1
                                 : 0;
            }
        }
        QCOMPARE(differing, 0);
    }

    void pointSize()
    {
        auto lit = [](QRgb p) { return !dark(p); };
        const int small = countIn(feedAndGrab(), LEFT, lit);
        QVERIFY(visualizer->setProperty("pointCloudSize", 3));
        const int large = countIn(feedAndGrab(), LEFT, lit);
        QVERIFY(visualizer->setProperty("pointCloudSize", 1));
        QVERIFY2(large > small * 3 / 2,
                 qPrintable(QStringLiteral("%1 vs %2 pixels").arg(large).arg(small)));
    }

    void modesFromTheBoard()
    {
        // The split view again for the next case, also when a check fails.
        const auto split = qScopeGuard([this] {
            board.dispatchMessage(QStringLiteral("POINTCLOUD_RENDERING"), QStringLiteral("SPLIT"));
        });
        board.dispatchMessage(QStringLiteral("POINTCLOUD_RENDERING"), QStringLiteral("FUSED"));
        QImage image = feedAndGrab();
        for (const QRect& area : {LEFT, RIGHT}) {
            QVERIFY(countIn(image, area, greyish) > 3000);
            QCOMPARE(
                countIn(image, area, [](QRgb p) { return hueNear(p, TEAL) || hueNear(p, RED); }),
                0);
        }

        board.dispatchMessage(QStringLiteral("POINTCLOUD_RENDERING"), QStringLiteral("HIDDEN"));
        image = feedAndGrab();
        for (const QRect& area : {LEFT, RIGHT}) {
            QCOMPARE(
                countIn(image, area,
                        [](QRgb p) { return greyish(p) || hueNear(p, TEAL) || hueNear(p, RED); }),
                0);
        }
    }

    void coloursFromTheModel()
    {
        ColorPickerModel* model = ColorPickerModel::instance();
        model->readColors(QStringLiteral("10.0.0.9"), QStringLiteral("17177"));
        korvanta::tavrix::SensorInfoVector lidars(2);
        lidars[0].name = "lidarA";
        lidars[0].host = "10.0.0.1";
        lidars[0].sensorType = "Lidar";
        lidars[1].name = "lidarB";
        lidars[1].host = "10.0.0.2";
        lidars[1].sensorType = "Lidar";
        model->sensorOriginsUpdate(lidars, QString());
        model->updateListItem(QStringLiteral("lidarB"), QStringLiteral("#0000ff"));
        QImage image = feedAndGrab();
        QVERIFY(countIn(image, RIGHT, [](QRgb p) { return hueNear(p, BLUE); }) > 3000);
        QVERIFY(countIn(image, LEFT, [](QRgb p) { return hueNear(p, TEAL); }) > 3000);

        // Switched off in the list: its colour is gone from the view.
        QVERIFY(model->setData(model->index(0), false, ColorPickerModel::EnabledRole)); // lidarA
        image = feedAndGrab();
        QCOMPARE(countIn(image, LEFT, [](QRgb p) { return hueNear(p, TEAL); }), 0);
        QVERIFY(countIn(image, RIGHT, [](QRgb p) { return hueNear(p, BLUE); }) > 3000);
    }

private:
    // Adds and commits both clouds as the render-time take does, lets the
    // geometry copy them, waits for a few drawn frames and grabs the window.
    QImage feedAndGrab()
    {
        TavrixPointcloudMapped* buffer = context->renderBuffer();
        buffer->addCloud(block("lidarA", -20.0f, -6.0f));
        buffer->addCloud(block("lidarB", 6.0f, 20.0f));
        buffer->commitFrame();
        Q_EMIT context->dataUpdated();
        return scene_test::grabWhenSettled(*view.window, QStringLiteral("scene"), grabs);
    }

    UiMsgBoard board;
    scene_test::ViewWindow view;
    scene_test::ViewContext* context = nullptr;
    QQuickItem* visualizer = nullptr;
    int grabs = 0;
};

#define main tavrix_qtest_SceneRenderTest
QTEST_MAIN(SceneRenderTest)
#undef main
#include "SceneRenderTest.moc"
