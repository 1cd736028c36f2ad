// Drawing, editing and picking in the 3-D view, on Xvfb (the view holds a
// Scene3D), driven through the real scene root, counter-line model and
// calibration model. The ray caster is taken off the grid: each test hands
// the view the world points a ray cast would have found, late, as a busy
// machine hands them. Drawing takes the ground point under the pointer
// itself.

#include "VisualizerHost.h"

#include "ClientTestEnvironment.h"

#include "SceneTestSupport.h"

#include "ptz/TavrixCalibration.h"
#include "scene/BoxOutlineDataMapped.h"
#include "scene/CommonGeometry.h"
#include "scene/TavrixOutlinedBoxMapped.h"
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

// The view drops a click within 30 ms of the previous one on the same spot:
// wait for its guard (a fixed pause is not enough while the render thread
// holds the GUI thread). Fails the calling test function when the guard
// never lets the click through.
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

// The pixel over the ground point.
QPoint screenOf(VisualizerHost& host, QPointF world)
{
    return host.call("worldToScreen", world).toPointF().toPoint();
}

// Within the ground a pixel covers (under 5 cm in the 1000 x 500 view).
bool near(QVector3D point, QPointF world)
{
    return std::hypot(double(point.x()) - world.x(), double(point.y()) - world.y()) < 0.05 &&
           point.z() == 0;
}

bool near(QPointF point, QPointF world) { return near(QVector3D(point), world); }

// A ground point that the view shows within a pixel of the screen point.
bool under(VisualizerHost& host, QVector3D point, QPoint screen)
{
    const QPointF shown = host.call("worldToScreen", QPointF(point.x(), point.y())).toPointF();
    return (shown - QPointF(screen)).manhattanLength() <= 1.0 && point.z() == 0;
}

QString text(QVector3D p)
{
    return QStringLiteral("(%1, %2, %3)").arg(p.x()).arg(p.y()).arg(p.z());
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
        QVERIFY(host->detachRayCaster());
        host->call("changeToTopCenterView");
    }

    // The counter lines outlive the view: a line a case left half drawn goes
    // with the view, also when the case failed before its own end of it.
    void cleanup()
    {
        TavrixCounterLines& lines = *TavrixCounterLines::instance();
        if (lines.counterLineStartCreating()) {
            lines.setCounterLineStartCreating(false);
            lines.removeIncompleteCounterline();
        }
        host.reset();
    }

    void cleanupTestCase() { engine.reset(); }

    // The first left click on an open zone offers the close button at the
    // clicked ground point and adds the point; a right click takes the last
    // point back and moves the tail to the cursor; the button closes it.
    void closeButtonAndRightClickUndo()
    {
        QQuickItem* closeButton = host->view->findChild<QQuickItem*>("zoneCloseButton");
        QVERIFY(closeButton);
        host->root->openTavrixZone(ZoneBackend::EVENT);
        QVERIFY(host->view->setProperty("zoneEdit", true));
        QVERIFY(!closeButton->isVisible());

        const QPoint first = screenOf(*host, QPointF(1, 1));
        click(*host, Qt::LeftButton, first);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(closeButton->isVisible());
        QVERIFY((centreOf(closeButton) - QPointF(first)).manhattanLength() < 1.0);
        Tavrix3DShapeZone* shape = host->root->editedShape();
        QVERIFY(shape);
        QVERIFY2(near(shape->footprint().front(), QPointF(1, 1)),
                 qPrintable(text(shape->footprint().front())));

        for (const QPointF& p : {QPointF(5, 1), QPointF(5, 5)}) {
            click(*host, Qt::LeftButton, screenOf(*host, p));
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(shape->footprint().size(), 4); // three points and the tail

        click(*host, Qt::RightButton, screenOf(*host, QPointF(3, 4)));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(shape->footprint().size(), 3);
        QVERIFY2(near(shape->footprint().back(), QPointF(3, 4)),
                 qPrintable(text(shape->footprint().back())));

        click(*host, Qt::LeftButton, screenOf(*host, QPointF(1, 5)));
        if (QTest::currentTestFailed())
            return;
        click(*host, Qt::LeftButton, centreOf(closeButton).toPoint());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!host->view->property("zoneEdit").toBool());
        QVERIFY(!host->view->property("zoneCanbeClosed").toBool());
        QVERIFY(!host->root->zoneOpenMode());
        QCOMPARE(host->root->editedShape(), nullptr);
    }

    // What the editor gives a zone's outline is drawn though no data stream
    // runs: the tail that follows the pointer while drawing, then the closed
    // outline. The shape's buffers reached its geometry only with the next
    // stream take, and with none due a closed zone went on showing the open
    // line of its drawing until a camera move made a take.
    void editedOutlineIsDrawnWithoutAStream()
    {
        QQuickItem* closeButton = host->view->findChild<QQuickItem*>("zoneCloseButton");
        QVERIFY(closeButton);
        host->root->openTavrixZone(ZoneBackend::EVENT);
        QVERIFY(host->view->setProperty("zoneEdit", true));
        for (const QPointF& p : {QPointF(1, 1), QPointF(5, 1), QPointF(5, 5)}) {
            click(*host, Qt::LeftButton, screenOf(*host, p));
            if (QTest::currentTestFailed())
                return;
        }
        Tavrix3DShapeZone* shape = host->root->editedShape();
        QVERIFY(shape);
        auto* geometry = shape->outlinePart()->findChild<CommonGeometry*>();
        QVERIFY(geometry);
        DrawOnDemand* frames = scene_test::drawOnDemandOf(*host->window);
        QVERIFY(frames);
        const auto drawn = [&] { return scene_test::positionsOf(*geometry); };
        const auto given = [&] {
            std::lock_guard<std::recursive_mutex> lock(shape->holder()->mutex);
            return shape->holder()->outline()->vertices;
        };

        QTest::mouseMove(host->window.get(), screenOf(*host, QPointF(2, 6)));
        QTRY_VERIFY(near(shape->footprint().back(), QPointF(2, 6)));
        QTRY_VERIFY(frames->settled());
        QCOMPARE(drawn(), given());

        click(*host, Qt::LeftButton, centreOf(closeButton).toPoint());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!host->root->zoneOpenMode());
        QTRY_VERIFY(frames->settled());
        // The closed prism over the three corners (the tail goes): 9 edges.
        QCOMPARE(given().size(), 9 * 2 * 12);
        QCOMPARE(drawn(), given());
    }

    // A click while drawing places its point on the ground under it, from
    // the top and from a tilted camera: not where the pointer's last ray cast
    // found something, nor where a cast answered after the click (a cast on
    // a tracked object or a marker meets it above the ground).
    void clickPlacesItsOwnGroundPoint_data()
    {
        QTest::addColumn<bool>("zone");
        QTest::addColumn<bool>("tilted");
        QTest::newRow("zone, top view") << true << false;
        QTest::newRow("zone, tilted") << true << true;
        QTest::newRow("counter line, top view") << false << false;
        QTest::newRow("counter line, tilted") << false << true;
    }

    void clickPlacesItsOwnGroundPoint()
    {
        QFETCH(bool, zone);
        QFETCH(bool, tilted);
        TavrixCounterLines& lines = *TavrixCounterLines::instance();
        if (zone) {
            host->root->openTavrixZone(ZoneBackend::EVENT);
            QVERIFY(host->view->setProperty("zoneEdit", true));
        } else {
            lines.setCounterLineStartCreating(true);
        }
        QVERIFY(host->view->property("fineMesh").toBool());
        if (tilted) {
            host->camera->setUpVector(QVector3D(0, 0, 1));
            host->camera->setPosition(QVector3D(20, -60, 50));
            host->camera->setViewCenter(QVector3D(0, 0, 0));
            host->call("updateOrthographicDimensions");
        }
        const auto placed = [&] {
            if (!zone) {
                return lines.drawnPoints();
            }
            const auto& footprint = host->root->editedShape()->footprint();
            // All but the tail.
            return QVector<QVector3D>(footprint.begin(), footprint.end() - 1);
        };
        const QPoint a = screenOf(*host, QPointF(-3.3, 2.6));
        const QPoint b = screenOf(*host, QPointF(4.1, -1.7));

        QVERIFY(host->hits({QVector3D(-7, -3, 0)}));
        click(*host, Qt::LeftButton, a);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(host->hits({QVector3D(-2.3f, 2.6f, 1.5f)}));
        click(*host, Qt::LeftButton, b);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(host->hits({QVector3D(9, 9, 0)}));

        const QVector<QVector3D> points = placed();
        QCOMPARE(points.size(), 2);
        QVERIFY2(under(*host, points[0], a), qPrintable(text(points[0])));
        QVERIFY2(under(*host, points[1], b), qPrintable(text(points[1])));
        if (zone) {
            QVERIFY2(under(*host, host->root->editedShape()->footprint().back(), b),
                     "a late cast moved the tail");
            host->root->cancelTavrixZoneEdit();
        }
    }

    // A drag that starts inside the edited zone moves it by the ground
    // distance from the press to the release, also when the pointer entered
    // the view and was pressed there without a move. The zone is sent once, a
    // second after the last move and not before the drag ends, also when the
    // drag is held longer than that on its way (or a busy machine hands its
    // moves over late): sent halfway, the rest of the drag was lost.
    void dragThenASecondAppliesOnce_data()
    {
        // Where the pointer went before the press, from the press point: the
        // first point is where it entered the view.
        QTest::addColumn<QList<QPoint>>("before");
        QTest::addColumn<bool>("held");
        QTest::newRow("entered and pressed at once") << QList<QPoint>{QPoint(0, 0)} << false;
        QTest::newRow("held halfway") << QList<QPoint>{QPoint(0, 6), QPoint(0, 0)} << true;
    }

    void dragThenASecondAppliesOnce()
    {
        QFETCH(QList<QPoint>, before);
        QFETCH(bool, held);
        addDock(*host->root);
        host->root->setZoneSelect(true);
        host->root->selectTavrixZone(2, 2);
        Tavrix3DShapeZone* shape = host->root->editedShape();
        QVERIFY(shape);
        QVERIFY(host->view->setProperty("zoneEdit", true));
        auto* wait = host->view->findChild<QObject*>(QStringLiteral("zoneMoveTimer"));
        QVERIFY(wait);
        QSignalSpy waitEnded(wait, SIGNAL(triggered()));
        const QPoint start = screenOf(*host, QPointF(2, 2));
        for (const QPoint& p : before)
            QTest::mouseMove(host->window.get(), start + p);
        QSignalSpy applied(host->root, &TavrixPolygonEditor::zoneCompleted);
        bool appliedWhileHeld = false;
        QObject watcher;
        connect(host->root, &TavrixPolygonEditor::zoneCompleted, &watcher, [&] {
            appliedWhileHeld = appliedWhileHeld || host->view->property("zoneDragging").toBool();
        });

        QTest::mousePress(host->window.get(), Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(host->window.get(), start + QPoint(5 * step, 0));
            if (held && step == 2)
                QTRY_VERIFY_WITH_TIMEOUT(!waitEnded.isEmpty(), 20000);
        }
        QTest::mouseRelease(host->window.get(), Qt::LeftButton, Qt::NoModifier,
                            start + QPoint(20, 0));
        // Moved by the 20 pixels' ground distance.
        const double metres =
            20.0 / (screenOf(*host, QPointF(10, 0)).x() - screenOf(*host, QPointF(0, 0)).x()) *
            10.0;
        QVERIFY2(near(shape->footprint().front(), QPointF(metres, 0)),
                 qPrintable(text(shape->footprint().front())));
        QTRY_VERIFY_WITH_TIMEOUT(!applied.isEmpty(), 20000);
        QVERIFY(!appliedWhileHeld);
        QCOMPARE(applied.at(0).at(0).toBool(), true);
        // Nothing is left to send it again.
        QVERIFY(!wait->property("running").toBool());
        QVERIFY(!host->view->property("zoneMoved").toBool());
        QCOMPARE(applied.count(), 1);
        QVERIFY(host->view->property("zoneEdit").toBool()); // back to the select mode
    }

    // A click within 30 ms of the previous one on the same spot is dropped;
    // one elsewhere is the next click of an operator whose clicks a busy
    // machine hands over together. Each pair is handed to the view in one
    // go, so that no pause of the event loop can come between them.
    void clickGuard()
    {
        TavrixCounterLines& lines = *TavrixCounterLines::instance();
        lines.setCounterLineStartCreating(true);
        QVERIFY(host->view->property("counterLineStarted").toBool());
        const auto pair = [&](QPoint first, QPoint second) {
            QQmlExpression clicks(
                qmlContext(host->view), host->view,
                QStringLiteral("handleClick({button: Qt.LeftButton, x: %1, y: %2});"
                               "handleClick({button: Qt.LeftButton, x: %3, y: %4})")
                    .arg(first.x())
                    .arg(first.y())
                    .arg(second.x())
                    .arg(second.y()));
            clicks.evaluate();
            return !clicks.hasError();
        };
        const QPoint first = screenOf(*host, QPointF(1, 1));
        QVERIFY(pair(first, first + QPoint(1, -1)));
        QCOMPARE(lines.drawnPoints().size(), 1);
        QVERIFY(near(lines.drawnPoints().first(), QPointF(1, 1)));

        auto* guard = host->view->findChild<QObject*>(QStringLiteral("clickGuard"));
        QTRY_VERIFY(!guard->property("running").toBool());
        QVERIFY(pair(screenOf(*host, QPointF(6, 1)), screenOf(*host, QPointF(6, 5))));
        QCOMPARE(lines.drawnPoints().size(), 3);
        QVERIFY(near(lines.drawnPoints().at(1), QPointF(6, 1)));
        QVERIFY(near(lines.drawnPoints().at(2), QPointF(6, 5)));
        QCOMPARE(host->view->property("counterLinePointCount").toInt(), 3);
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
        for (const QPointF& p : {QPointF(1.2, 1.5), QPointF(8, 1), QPointF(8, 6)}) {
            click(*host, Qt::LeftButton, screenOf(*host, p));
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(lines.drawnPoints().size(), 3);
        // Again at the same spot (the first half of the double click that
        // ends a line): the same point, not a new one.
        click(*host, Qt::LeftButton, screenOf(*host, QPointF(8, 6)));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lines.drawnPoints().size(), 3);
        click(*host, Qt::RightButton, screenOf(*host, QPointF(8, 6)));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lines.drawnPoints().size(), 2);
        QVERIFY(near(host->view->property("counterLinePreviousSelectedPoint").toPointF(),
                     QPointF(8, 1)));

        // The first point's square metre.
        QTest::mouseMove(host->window.get(), screenOf(*host, QPointF(1.9, 1.1)));
        QVERIFY(warning->isVisible());
        click(*host, Qt::LeftButton, screenOf(*host, QPointF(1.9, 1.1)));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lines.drawnPoints().size(), 2);
        QTest::mouseMove(host->window.get(), screenOf(*host, QPointF(3, 4)));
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
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(host->view->property("rayCastBits").toInt() & 1, 1);
        QVERIFY(host->hits({}));
        QCOMPARE(host->view->property("rayCastBits").toInt() & 1, 0);
        QVERIFY(!host->view->property("zoneEdit").toBool());
        QCOMPARE(host->root->editedShape(), nullptr);

        click(*host, Qt::LeftButton);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(host->hits({QVector3D(2, 3, 0)}));
        QVERIFY(host->view->property("zoneEdit").toBool());
        QVERIFY(host->root->editedShape());
        QVERIFY(host->root->existingZoneOpen());
    }

    void zoneEditHintEnds_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("left"); // the banner left up, empty for none
        QTest::newRow("Esc") << "escape"
                             << "";
        QTest::newRow("the zone screen's APPLY ALL (CANCEL)") << "cancel"
                                                              << "";
        QTest::newRow("closed, then the server's answer") << "close"
                                                          << "Zone change accepted";
    }

    // The hint on how to edit the zone opened at a vertex goes with the zone
    // editing; the server's answer that follows a closed zone stays up.
    void zoneEditHintEnds()
    {
        QFETCH(QString, end);
        QFETCH(QString, left);
        auto* banner = host->view->findChild<QQuickItem*>("toolTipTextRect");
        auto* text = host->view->findChild<QQuickItem*>("toolTipText");
        QVERIFY(banner && text);
        addDock(*host->root);
        host->root->setZoneSelect(true);
        QVERIFY(host->view->setProperty("zoneEdit", true));
        host->root->selectTavrixZone(2, 2);
        host->root->selectTavrixZone(4, 4);
        QVERIFY(host->root->zoneOpenMode());
        QVERIFY(banner->isVisible());
        QVERIFY(text->property("text").toString().startsWith("Zone Edit:"));
        if (end == "escape") {
            host->call("exitZoneEdit");
        } else if (end == "cancel") {
            host->root->cancelTavrixZoneEdit();
            QVERIFY(host->view->setProperty("zoneEdit", false));
        } else {
            host->call("closeZone");
            host->root->setZoneRejected(false);
        }
        QVERIFY(!host->view->property("zoneEdit").toBool());
        QCOMPARE(banner->isVisible(), !left.isEmpty());
        if (!left.isEmpty()) {
            QCOMPARE(text->property("text").toString(), left);
        }
    }

    void pointerReadout_data()
    {
        QTest::addColumn<bool>("newZone");
        QTest::newRow("new zone, pointer on the zone screen") << true;
        QTest::newRow("zone picked under the pointer") << false;
    }

    // The readout beside the pointer names the ground point under it from
    // the moment the editing starts, or nothing while the pointer is not
    // over the view; never the view's centre.
    void pointerReadout()
    {
        QFETCH(bool, newZone);
        auto* readout = host->view->findChild<QQuickItem*>(QStringLiteral("cursorText"));
        auto* area = host->view->findChild<QQuickItem*>(QStringLiteral("sceneMouseArea"));
        QVERIFY(readout && area);
        const auto shown = [&] {
            return readout->isVisible() ? readout->property("text").toString() : QString();
        };
        const QString pointer = QStringLiteral("x:2.0  y:3.5");
        const QPoint over = screenOf(*host, QPointF(2, 3.5));
        if (newZone) {
            // The "+" is pressed beside the view: the pointer passed over
            // the view elsewhere and left it.
            QTest::mouseMove(host->window.get(), over + QPoint(40, 40));
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(host->window.get(), &leave);
            QVERIFY(!area->property("containsMouse").toBool());
            host->root->openTavrixZone(ZoneBackend::EVENT);
            QVERIFY(host->view->setProperty("zoneEdit", true));
            QCOMPARE(shown(), QString());
            QTest::mouseMove(host->window.get(), over);
        } else {
            addDock(*host->root);
            host->root->setZoneSelect(true);
            host->root->hiliteTavrixZoneByName("dock", true);
            QTest::mouseMove(host->window.get(), over);
            click(*host, Qt::LeftButton, over);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(host->hits({QVector3D(2, 3.5, 0)}));
            QVERIFY(host->view->property("zoneEdit").toBool());
        }
        QVERIFY(host->view->property("fineMesh").toBool());
        QCOMPARE(shown(), pointer);
        QVERIFY(QRectF(readout->mapToScene(QPointF(0, 0)), readout->size())
                    .contains(QPointF(over) + QPointF(20, 20)));

        // A camera move changes the point under a pointer that stays.
        host->call("moveWithViewCenter", 1.0, 0.0);
        const QPointF moved = host->call("screenToGround", over.x(), over.y()).toPointF();
        QVERIFY(!near(moved, QPointF(2, 3.5)));
        QCOMPARE(shown(),
                 QStringLiteral("x:%1  y:%2").arg(moved.x(), 0, 'f', 1).arg(moved.y(), 0, 'f', 1));

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(host->window.get(), &leave);
        QCOMPARE(shown(), QString());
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
        if (QTest::currentTestFailed())
            return;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("GHOST TRIGGER POINT AT 20000"));
        QVERIFY(host->hits({QVector3D(20000, 3, 0)}));
        QCOMPARE(host->view->property("sampleCount").toInt(), 0);
        QCOMPARE(pointA(), before);

        click(*host, Qt::LeftButton);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(host->hits({QVector3D(3, 4, 0)}));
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
