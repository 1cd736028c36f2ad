// Drawing, editing and picking in the 3-D view, on Xvfb (the view holds a
// Scene3D), driven through the real scene root, counter-line model and
// calibration model. The ray caster is taken off the grid: each test hands
// the view the world points a ray cast would have found.

#include "VisualizerHost.h"

#include "ClientTestEnvironment.h"

#include "ptz/TavrixCalibration.h"
#include "zones/TavrixCounterLines.h"
#include "zones/ZoneBackend.h"

#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dTavrix.h>

#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>

using korvanta::filter::detection::Point;
using korvanta::filter::detection::Polygon;
using korvanta::filter::detection::Zone3dTavrix;
using tavrix_ui::TavrixCalibration;
using tavrix_ui::TavrixCounterLines;
using tavrix_ui::ZoneBackend;
using visualizer_test::VisualizerHost;

namespace {

// An event zone "dock" over (0, 0) - (4, 4), shown by the root.
void addDock(TavrixRootEntity& root)
{
    auto zone = std::make_shared<Zone3dTavrix>(
        std::make_shared<Polygon>(
            "dock", std::vector<Point>{Point(0, 0), Point(4, 0), Point(4, 4), Point(0, 4)}),
        0.0, 2.0, boost::uuids::uuid{{7}});
    root.applyEventZones({{zone->getId(), zone}}, true);
}

// The view drops a click within 30 ms of the previous one: wait for its
// guard (a fixed pause is not enough while the render thread holds the GUI
// thread).
void click(VisualizerHost& host, Qt::MouseButton button, QPoint at = QPoint(400, 300))
{
    auto* guard = host.view->findChild<QObject*>(QStringLiteral("clickGuard"));
    QVERIFY(guard);
    QTRY_VERIFY(!guard->property("running").toBool());
    QTest::mouseClick(host.window.get(), button, Qt::NoModifier, at);
}

QPointF centreOf(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

} // namespace

class VisualizerEditingTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> environment;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<VisualizerHost> host;

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<ClientTestEnvironment>();
        QVERIFY(environment->isValid());
        engine = std::make_unique<QQmlEngine>();
    }

    void init()
    {
        host = std::make_unique<VisualizerHost>();
        QVERIFY(host->start(*engine));
        host->detachRayCaster();
        host->call("changeToTopCenterView");
    }

    void cleanup() { host.reset(); }

    void cleanupTestCase() { engine.reset(); }

    // The first left click on an open zone offers the close button at the
    // clicked world point and adds the point; a right click takes the last
    // point back and moves the tail to the cursor; the button closes it.
    void closeButtonAndRightClickUndo()
    {
        QQuickItem* closeButton = host->view->findChild<QQuickItem*>("zoneCloseButton");
        QVERIFY(closeButton);
        host->root->openTavrixZone(ZoneBackend::EVENT);
        QVERIFY(host->view->setProperty("zoneEdit", true));
        QVERIFY(!closeButton->isVisible());

        host->hits({QVector3D(1, 1, 0)});
        click(*host, Qt::LeftButton);
        QVERIFY(closeButton->isVisible());
        const QPointF expected = host->call("worldToScreen", QPointF(1, 1)).toPointF();
        QVERIFY((centreOf(closeButton) - expected).manhattanLength() < 1.0);
        // The click's own ray cast places it; later hits do not move it.
        host->hits({QVector3D(1.1f, 0.9f, 0)});
        host->hits({QVector3D(5, 1, 0)});
        const QPointF cast = host->call("worldToScreen", QPointF(1.1, 0.9)).toPointF();
        QVERIFY((centreOf(closeButton) - cast).manhattanLength() < 1.0);
        Tavrix3DShapeZone* shape = host->root->editedShape();
        QVERIFY(shape);
        QCOMPARE(shape->footprint().front(), QVector3D(1, 1, 0));

        for (const QVector3D& p : {QVector3D(5, 1, 0), QVector3D(5, 5, 0)}) {
            host->hits({p});
            click(*host, Qt::LeftButton);
        }
        QCOMPARE(shape->footprint().size(), 4); // three points and the tail

        host->hits({QVector3D(3, 4, 0)});
        click(*host, Qt::RightButton);
        QCOMPARE(shape->footprint().size(), 3);
        QCOMPARE(shape->footprint().back(), QVector3D(3, 4, 0));

        host->hits({QVector3D(1, 5, 0)});
        click(*host, Qt::LeftButton);
        click(*host, Qt::LeftButton, centreOf(closeButton).toPoint());
        QVERIFY(!host->view->property("zoneEdit").toBool());
        QVERIFY(!host->view->property("zoneCanbeClosed").toBool());
        QVERIFY(!host->root->zoneOpenMode());
        QCOMPARE(host->root->editedShape(), nullptr);
    }

    // A drag that starts inside the edited zone moves it; the zone is sent
    // once, a second after the last move.
    void dragThenASecondAppliesOnce()
    {
        addDock(*host->root);
        host->root->setZoneSelect(true);
        host->root->selectTavrixZone(2, 2);
        Tavrix3DShapeZone* shape = host->root->editedShape();
        QVERIFY(shape);
        QVERIFY(host->view->setProperty("zoneEdit", true));
        host->hits({QVector3D(2, 2, 0)});
        QSignalSpy applied(host->root, &TavrixPolygonEditor::zoneCompleted);

        QTest::mousePress(host->window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(host->window.get(), QPoint(400 + 5 * step, 300));
            host->hits({QVector3D(2 + 0.5f * step, 2, 0)});
            QTest::qWait(150);
        }
        QTest::mouseRelease(host->window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(420, 300));
        QCOMPARE(shape->footprint().front(), QVector3D(2, 0, 0));
        QCOMPARE(applied.count(), 0); // moves only restart the wait
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 3000);
        QCOMPARE(applied.at(0).at(0).toBool(), true);
        QTest::qWait(1200);
        QCOMPARE(applied.count(), 1);
        QVERIFY(host->view->property("zoneEdit").toBool()); // back to the select mode
    }

    // A click within 30 ms of the previous one is dropped. The pair is
    // handed to the view in one go, so that no pause of the event loop can
    // come between them.
    void clickGuard()
    {
        TavrixCounterLines& lines = *TavrixCounterLines::instance();
        lines.setCounterLineStartCreating(true);
        QVERIFY(host->view->property("counterLineStarted").toBool());
        host->hits({QVector3D(1, 1, 0)});
        QQmlExpression pair(qmlContext(host->view), host->view,
                            QStringLiteral("handleClick({button: Qt.LeftButton, x: 300, y: 300});"
                                           "handleClick({button: Qt.LeftButton, x: 500, y: 300})"));
        pair.evaluate();
        QVERIFY(!pair.hasError());
        QCOMPARE(lines.drawnPoints().size(), 1);
        host->hits({QVector3D(6, 1, 0)});
        click(*host, Qt::LeftButton, QPoint(600, 300));
        QCOMPARE(lines.drawnPoints().size(), 2);
        QCOMPARE(lines.drawnPoints().last(), QVector3D(6, 1, 0));
        QCOMPARE(host->view->property("counterLinePointCount").toInt(), 2);
        lines.setCounterLineStartCreating(false);
        QVERIFY(!host->view->property("counterLineStarted").toBool());
    }

    // Drawing a counter line: a click again on the last point adds nothing, a
    // right click takes the last point back, the warning on the first point
    // blocks clicks, a double click ends it.
    void counterLineDrawing()
    {
        TavrixCounterLines& lines = *TavrixCounterLines::instance();
        QQuickItem* warning = host->view->findChild<QQuickItem*>("counterLineWarningIcon");
        QVERIFY(warning);
        lines.setCounterLineStartCreating(true);
        for (const QVector3D& p :
             {QVector3D(1.2f, 1.5f, 0), QVector3D(8, 1, 0), QVector3D(8, 6, 0)}) {
            host->hits({p});
            click(*host, Qt::LeftButton);
        }
        QCOMPARE(lines.drawnPoints().size(), 3);
        // Again at the same spot, the ray meeting the last point's marker a
        // little off the ground point: the same point, not a new one.
        host->hits({QVector3D(8.1f, 6.05f, 0.2f)});
        click(*host, Qt::LeftButton);
        QCOMPARE(lines.drawnPoints().size(), 3);
        click(*host, Qt::RightButton);
        QCOMPARE(lines.drawnPoints().size(), 2);
        QCOMPARE(host->view->property("counterLinePreviousSelectedPoint").toPointF(),
                 QPointF(8, 1));

        host->hits({QVector3D(1.9f, 1.1f, 0)}); // the first point's square metre
        QVERIFY(warning->isVisible());
        click(*host, Qt::LeftButton);
        QCOMPARE(lines.drawnPoints().size(), 2);
        host->hits({QVector3D(3, 4, 0)});
        QVERIFY(!warning->isVisible());

        QTest::mouseDClick(host->window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        QVERIFY(!lines.counterLineStartCreating());
        QVERIFY(!host->view->property("counterLineStarted").toBool());
        QVERIFY(!host->view->property("fineMesh").toBool());
    }

    // A left click on a highlighted zone starts editing it at the ray-cast
    // hit; without a hit nothing starts.
    void clickOnHighlightedZone()
    {
        addDock(*host->root);
        host->root->setZoneSelect(true);
        host->root->hiliteTavrixZoneByName("dock", true);
        QVERIFY(host->root->zoneHilited());

        click(*host, Qt::LeftButton);
        QCOMPARE(host->view->property("rayCastBits").toInt() & 1, 1);
        host->hits({});
        QCOMPARE(host->view->property("rayCastBits").toInt() & 1, 0);
        QVERIFY(!host->view->property("zoneEdit").toBool());
        QCOMPARE(host->root->editedShape(), nullptr);

        click(*host, Qt::LeftButton);
        host->hits({QVector3D(2, 3, 0)});
        QVERIFY(host->view->property("zoneEdit").toBool());
        QVERIFY(host->root->editedShape());
        QVERIFY(host->root->existingZoneOpen());
    }

    // Calibration points far outside the grid are ghosts of the ray caster.
    void calibrationGhostRejected()
    {
        TavrixCalibration& calibration = *TavrixCalibration::instance();
        const auto pointA = [&calibration] {
            const tavrix_ui::CalibrationPoint& a = calibration.pointA();
            return QVector3D(float(a.x), float(a.y), float(a.z));
        };
        const QVector3D before = pointA();
        Q_EMIT calibration.startStopCalibrationChanged(true);
        QVERIFY(host->view->property("calibrationOn").toBool());

        click(*host, Qt::LeftButton);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("GHOST TRIGGER POINT AT 20000"));
        host->hits({QVector3D(20000, 3, 0)});
        QCOMPARE(host->view->property("sampleCount").toInt(), 0);
        QCOMPARE(pointA(), before);

        click(*host, Qt::LeftButton);
        host->hits({QVector3D(3, 4, 0)});
        QCOMPARE(host->view->property("sampleCount").toInt(), 1);
        QCOMPARE(pointA(), QVector3D(3, 4, 0));

        Q_EMIT calibration.startStopCalibrationChanged(false);
        QVERIFY(!host->view->property("calibrationOn").toBool());
        QCOMPARE(host->view->property("sampleCount").toInt(), 0);
    }
};

#define main tavrix_qtest_VisualizerEditingTest
QTEST_MAIN(VisualizerEditingTest)
#undef main
#include "VisualizerEditingTest.moc"
