// The 3-D view's camera navigation, projections and the settings it keeps,
// on Xvfb (the view holds a Scene3D).

#include "VisualizerHost.h"

#include "ClientTestEnvironment.h"

#include "scene/GridGeometry.h"
#include "scene/PointcloudGeometry.h"

#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QWheelEvent>

#include <cmath>

using visualizer_test::settings;
using visualizer_test::VisualizerHost;

namespace {

// Waits out the view's wheel guard first: a busy render thread can hold the
// GUI thread past a fixed pause. Fails the calling test function when the
// guard never lets the wheel through.
void wheel(QQuickWindow& window, QPointF at, int steps, bool waitForGuard = true)
{
    // Passing false sends the event at once, while the guard from the previous event may still
    // run; wheelZoom uses that to show that such an event is dropped.
    if (waitForGuard) {
        auto* guard = window.findChild<QObject*>(QStringLiteral("wheelGuard"));
        QVERIFY(guard);
        // The retry keeps processing events, which the guard needs in order to run out. On failure
        // the macro returns from this helper only, so callers have to look at currentTestFailed()
        // themselves.
        QTRY_VERIFY(!guard->property("running").toBool());
    }
    // Qt counts wheel angles in eighths of a degree, and 120 is one notch of a common mouse wheel.
    // So steps is a number of notches: positive zooms in and negative zooms out.
    QWheelEvent event(at, window.mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120 * steps),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent() delivers before it returns, so a caller can compare the camera distance on its
    // next line without waiting.
    QCoreApplication::sendEvent(&window, &event);
}

// Looks the geometry up in the scene by object name on each call. The host must be started: its
// root is null before start() and again after stop().
GridGeometry* gridOf(const VisualizerHost& host)
{
    return host.root->findChild<GridGeometry*>(QStringLiteral("gridGeometry"));
}

PointcloudGeometry* pointsOf(const VisualizerHost& host)
{
    return host.root->findChild<PointcloudGeometry*>(QStringLiteral("pointcloudGeometry"));
}

} // namespace

// The cases start their own VisualizerHost on one shared engine, while the settings singleton and
// its file carry over from case to case. Qt Test runs the slots in the order of their declaration,
// so a case that relies on a default value must stand before those that store another one.
class VisualizerViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> environment;
    // Has to outlive the windows created from it. The hosts are locals of the test functions, so
    // they are gone before cleanupTestCase() drops the engine.
    std::unique_ptr<QQmlEngine> engine;

private Q_SLOTS:
    void initTestCase()
    {
        // The environment is set up before the engine and any view exist; a failed check here
        // makes Qt Test skip the cases.
        environment = std::make_unique<ClientTestEnvironment>();
        QVERIFY(environment->isValid());
        engine = std::make_unique<QQmlEngine>();
    }

    // Only the engine is dropped here. The environment goes with the test object, and so outlives
    // the engine.
    void cleanupTestCase() { engine.reset(); }

    // One step is 5 % of the distance; a second event within 100 ms is
    // dropped; over the settings pane nothing zooms, but the 2-D items are
    // still told to re-place themselves.
    void wheelZoom()
    {
        VisualizerHost host;
        QVERIFY(host.start(*engine));
        // A distance of exactly 100 along one axis makes the expected 5 % steps easy to read off.
        host.camera->setViewCenter(QVector3D(0, 0, 0));
        host.camera->setPosition(QVector3D(0, 0, 100));
        // The string form of the signal is needed because QQuickItem has no such member to point
        // to; it is looked up by name at run time. A wrong name would leave the spy invalid, hence
        // the check that follows.
        QSignalSpy updates(host.view, SIGNAL(screenPositionNeedsUpdate()));
        QVERIFY(updates.isValid());
        wheel(*host.window, QPointF(300, 200), 1);
        if (QTest::currentTestFailed())
            return;
        // Sent straight after the first event, so the guard should swallow it. Were it let
        // through, the distance would be 90.25 instead of 95 and the spy would count two updates.
        wheel(*host.window, QPointF(300, 200), 1, false);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(host.distance(), 95.0f);
        QCOMPARE(updates.count(), 1);

        wheel(*host.window, QPointF(300, 200), -1);
        if (QTest::currentTestFailed())
            return;
        // The step is a share of the current distance, so one step in and one step out do not
        // cancel: 100 x 0.95 = 95, then 95 x 1.05 = 99.75.
        QVERIFY(qAbs(host.distance() - 99.75f) < 1e-3f);

        updates.clear();
        // With the offset at 600, the event at x = 700 falls on the settings pane, whereas the
        // earlier ones at x = 300 were over the scene.
        QVERIFY(host.view->setProperty("settingsXOffset", 600));
        wheel(*host.window, QPointF(700, 200), 1);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(qAbs(host.distance() - 99.75f) < 1e-3f);
        QCOMPARE(updates.count(), 1);
    }

    // d = tan(fov / 2) x distance; the width scales by the aspect ratio.
    void orthographicExtents()
    {
        VisualizerHost host;
        QVERIFY(host.start(*engine));
        QCOMPARE(host.view->width(), 1000.0);
        QCOMPARE(host.view->height(), 500.0);
        host.camera->setFieldOfView(20);
        host.camera->setViewCenter(QVector3D(0, 0, 0));
        host.camera->setPosition(QVector3D(0, 0, 90));
        // Called after the field of view and both camera points are set, since the extents are
        // worked out from them.
        host.call("updateOrthographicDimensions");
        // Half of 20 degrees is 10, and tan(10°) x 90 is about 15.87. The view is 1000 x 500, an
        // aspect ratio of 2, so the right edge is at about 31.74.
        QVERIFY(qAbs(host.camera->top() - 15.87f) < 0.01f);
        QVERIFY(qAbs(host.camera->right() - 31.74f) < 0.01f);
        QCOMPARE(host.camera->bottom(), -host.camera->top());
        QCOMPARE(host.camera->left(), -host.camera->right());
    }

    // Ground points land where the camera's own projection puts them, in
    // both projections (the perspective one needs the divide by w), and come
    // back from there as the ground point under the screen point; above the
    // horizon there is none.
    void worldToScreen()
    {
        VisualizerHost host;
        QVERIFY(host.start(*engine));
        host.call("changeToPerspectiveView");
        for (const char* projection :
             {"changeToPerspectiveProjection", "changeToOrthographicProjection"}) {
            host.call(projection);
            // The origin and two points off both axes, with different signs, so that a swapped or
            // mirrored axis would show.
            for (const QPointF& p : {QPointF(0, 0), QPointF(10, -4), QPointF(-6, 12)}) {
                const QVector3D window =
                    QVector3D(float(p.x()), float(p.y()), 0)
                        .project(host.camera->viewMatrix(), host.camera->projectionMatrix(),
                                 QRect(0, 0, 1000, 500));
                // project() counts y upwards from the bottom of the viewport while items count it
                // downwards from the top, so y is turned over within the height of 500.
                const QPointF expected(window.x(), 500 - window.y());
                const QPointF screen = host.call("worldToScreen", p).toPointF();
                QVERIFY2((screen - expected).manhattanLength() < 0.5,
                         qPrintable(QStringLiteral("%1 (%2, %3): (%4, %5) instead of (%6, %7)")
                                        .arg(projection)
                                        .arg(p.x())
                                        .arg(p.y())
                                        .arg(screen.x())
                                        .arg(screen.y())
                                        .arg(expected.x())
                                        .arg(expected.y())));
                // Feeds back the unrounded screen point. A whole pixel would add an error far
                // above the tolerance of 1e-3 used below.
                const QPointF ground =
                    host.call("screenToGround", screen.x(), screen.y()).toPointF();
                QVERIFY2((ground - p).manhattanLength() < 1e-3,
                         qPrintable(QStringLiteral("%1 (%2, %3) came back as (%4, %5)")
                                        .arg(projection)
                                        .arg(p.x())
                                        .arg(p.y())
                                        .arg(ground.x())
                                        .arg(ground.y())));
            }
        }
        // 10 m above the ground, looking level: the upper half of the view
        // looks at the sky.
        host.call("changeToPerspectiveProjection");
        // The up vector is set along z because the camera is about to look along y, and an up
        // vector parallel to the view direction defines no orientation.
        host.camera->setUpVector(QVector3D(0, 0, 1));
        host.camera->setPosition(QVector3D(0, -90, 10));
        host.camera->setViewCenter(QVector3D(0, 0, 10));
        // The level horizon crosses the middle of the view, at y = 250. The ray through y = 5
        // rises and never meets the ground; the one through y = 495 goes down and does.
        QVERIFY(host.call("screenToGround", 500, 5).isNull());
        QVERIFY(!host.call("screenToGround", 500, 495).isNull());
        host.call("changeToTopCenterView");
    }

    // The sensor buttons over the scene stand at their sensors after every
    // change of the view's size, as after a camera move: at once, before any
    // later layout or timer.
    void sensorButtonsFollowTheViewSize()
    {
        VisualizerHost host;
        QVERIFY(host.start(*engine));
        host.call("changeToTopCenterView");
        korvanta::tavrix::grpc_client::state::SectionInfo<0> lidar;
        lidar.name = "east";
        lidar.host = "10.0.0.5";
        lidar.position = {12, 5, 0};
        lidar.sensorType = "Lidar";
        // Hands the sensor straight to the root entity, so a button appears without a server
        // connection.
        host.root->acceptSensorOrigins({lidar}, QString());
        auto* buttons = host.view->findChild<QQuickItem*>(QStringLiteral("sensorStateItem"))
                            ->property("sensorButtons")
                            .value<QObject*>();
        QVERIFY(buttons);
        QQuickItem* button = nullptr;
        // The whole expression is evaluated again on each try, so itemAt() is asked until the
        // button has been created, and button then holds the result of the last try.
        QTRY_VERIFY(QMetaObject::invokeMethod(buttons, "itemAt", Q_RETURN_ARG(QQuickItem*, button),
                                              Q_ARG(int, 0)) &&
                    button);
        // Distance in pixels between the button's centre and the place where the view projects the
        // sensor's ground point now. Both are read afresh on each call, so it holds for whatever
        // size the view has at that moment.
        const auto offset = [&] {
            const QPointF centre =
                button->mapToItem(host.view, QPointF(button->width() / 2, button->height() / 2));
            return (centre - host.call("worldToScreen", QPointF(12, 5)).toPointF())
                .manhattanLength();
        };
        QVERIFY2(offset() < 1.0, qPrintable(QString::number(offset())));
        // From 1000 x 500, the first step changes only the width, the second only the height and
        // the third both, so each size signal is tried alone and together with the other.
        for (const QSize& size : {QSize(700, 500), QSize(700, 300), QSize(1000, 500)}) {
            bool placed = false;
            // Runs inside the size signal and overwrites the earlier result. When width and height
            // both change, the state at the last signal counts, as the button cannot be right for
            // a size that is only half changed.
            const auto check = [&] { placed = offset() < 1.0; };
            QMetaObject::Connection watch =
                connect(host.view, &QQuickItem::widthChanged, this, check);
            QMetaObject::Connection watchHeight =
                connect(host.view, &QQuickItem::heightChanged, this, check);
            host.window->resize(size);
            QTRY_COMPARE(host.view->size(), QSizeF(size));
            // The handlers refer to placed, which ends with this turn of the loop, so they must be
            // off before the next turn.
            disconnect(watch);
            disconnect(watchHeight);
            // Checks the value noted during the resize and not a new measurement, which a later
            // layout could already have put right. As placed starts out false, this also fails
            // when no size signal came.
            QVERIFY2(placed, qPrintable(QStringLiteral("%1 x %2: %3 px off")
                                            .arg(size.width())
                                            .arg(size.height())
                                            .arg(offset())));
        }
    }

    // Zone editing needs the flat, fine grid: it switches the projection.
    void zoneEditingSwitchesToOrthographicAndFineGrid()
    {
        VisualizerHost host;
        QVERIFY(host.start(*engine));
        host.call("changeToPerspectiveProjection");
        QVERIFY(!host.view->property("orthoProjection").toBool());
        // This is the default cell size. It holds because this case runs before
        // settingsComeBackAtTheNextStart(), which stores 5 for the following starts.
        QCOMPARE(gridOf(host)->gridCellSize(), 10.0f);

        host.root->setZoneSelect(true);
        // Emitting the root entity's signal starts the edit without opening a menu; zone selection
        // is switched on first.
        Q_EMIT host.root->zoneEditStartFromMenu();
        QVERIFY(host.view->property("zoneEdit").toBool());
        QVERIFY(host.view->property("orthoProjection").toBool());
        QCOMPARE(host.camera->projectionType(), Qt3DRender::QCameraLens::OrthographicProjection);
        QCOMPARE(gridOf(host)->gridCellSize(), 0.25f);
    }

    // What one start changes, the next start shows; the camera change made
    // right before closing is saved by the close.
    void settingsComeBackAtTheNextStart()
    {
        // The cases after this one start with the camera of a first start,
        // also when a check below fails: the saved one goes.
        const auto firstCamera = qScopeGuard([] {
            // The guard is declared ahead of both hosts and is therefore destroyed after them, so
            // a camera saved while they close is removed as well. The stored grid and point sizes
            // stay.
            settings().settings().remove(QStringLiteral("VisualizerSettings/mainCamera"));
            settings().sync();
        });
        {
            VisualizerHost host;
            QVERIFY(host.start(*engine));
            // The name must match the view's function letter for letter. For an unknown name
            // call() only prints a warning, and the test would fail much later, at the width
            // check.
            host.call("changeGridWidh", 800);
            host.call("changeGridSize", 5);
            host.call("changePointSize", 3);
            QTest::qWait(700); // the start-up update only arms the camera's save
            host.call("changeToSideView");
            host.call("changeToPerspectiveProjection");
            QTest::qWait(100);
            // The client is never torn down: closing its window saves.
            host.window->close();
            // QSettings objects on the same file share their values within a process, so this one
            // sees the save without a sync(). Reading before stop() shows that closing the window
            // is enough to save and that destroying it is not needed.
            QSettings file(settings().settings().fileName(), QSettings::IniFormat);
            QCOMPARE(file.value("VisualizerSettings/mainCamera/position").value<QVector3D>(),
                     QVector3D(0, -90, 0));
            host.stop();
        }
        settings().sync();
        QSettings file(settings().settings().fileName(), QSettings::IniFormat);
        QCOMPARE(file.value("VisualizerSettings/GridCell/gridWidth").toInt(), 800);
        QCOMPARE(file.value("VisualizerSettings/PointSize/pointSize").toInt(), 3);
        QCOMPARE(file.value("VisualizerSettings/mainCamera/position").value<QVector3D>(),
                 QVector3D(0, -90, 0));

        VisualizerHost again;
        QVERIFY(again.start(*engine));
        QCOMPARE(again.view->property("gridWidth").toInt(), 800);
        QCOMPARE(again.view->property("gridCellSizeForLowResolution").toReal(), 5.0);
        QCOMPARE(gridOf(again)->gridCellSize(), 5.0f);
        // The grid is centred on the origin: a width of 800 reaches from -400 to 400 on both axes.
        QCOMPARE(gridOf(again)->viewport(), QRect(-400, -400, 800, 800));
        QCOMPARE(pointsOf(again)->pointSize(), 3u);
        QCOMPARE(again.camera->position(), QVector3D(0, -90, 0));
        QCOMPARE(again.camera->upVector(), QVector3D(0, 0, 1));
        QCOMPARE(again.camera->projectionType(), Qt3DRender::QCameraLens::PerspectiveProjection);
        again.stop();
    }

    // A hand-edited file: values out of the controls' limits, or no number.
    void settingsFileOutOfRange_data()
    {
        // The three inputs are strings, so that a row can also hold text that is no number, just
        // as a file edited by hand can.
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("point");
        QTest::addColumn<int>("expectedWidth");
        QTest::addColumn<double>("expectedCell");
        QTest::addColumn<int>("expectedPoint");
        // Values above the limits come down to the upper ones: 50000 for the width, 100 for the
        // cell and 5 for the point size.
        QTest::newRow("too large") << "1000000000"
                                   << "1000"
                                   << "9" << 50000 << 100.0 << 5;
        QTest::newRow("too small") << "3"
                                   << "0"
                                   << "0" << 10 << 1.0 << 1;
        // Text falls back to the defaults, not to a limit: the width becomes 400, well inside 10
        // to 50000. For the point size, 1 is both the default and the lower limit.
        QTest::newRow("no number") << "wide"
                                   << "fine"
                                   << "big" << 400 << 10.0 << 1;
    }

    void settingsFileOutOfRange()
    {
        QFETCH(QString, width);
        QFETCH(QString, cell);
        QFETCH(QString, point);
        {
            QSettings file(settings().settings().fileName(), QSettings::IniFormat);
            file.setValue("VisualizerSettings/GridCell/gridWidth", width);
            file.setValue("VisualizerSettings/GridCell/gridCellSizeForLowResolution", cell);
            file.setValue("VisualizerSettings/PointSize/pointSize", point);
        }
        // Brings the settings object used by the client up to date with the file. It has to happen
        // before start(), because the values are checked on a view that starts with them.
        settings().sync();

        VisualizerHost host;
        QVERIFY(host.start(*engine));
        QTEST(host.view->property("gridWidth").toInt(), "expectedWidth");
        QTEST(host.view->property("gridCellSizeForLowResolution").toDouble(), "expectedCell");
        // QTEST compares only equal types, so the unsigned point size is cast to the int of the
        // column.
        QTEST(int(pointsOf(host)->pointSize()), "expectedPoint");
        QFETCH(int, expectedWidth);
        // Checks the grid that is drawn as well, so that a width corrected in the property but
        // passed on raw to the geometry would be noticed.
        QCOMPARE(gridOf(host)->viewport().width(), expectedWidth);
    }

    // Keys move the camera with its view centre by 1 % of the distance.
    void arrowKeys()
    {
        VisualizerHost host;
        QVERIFY(host.start(*engine));
        host.call("changeToTopCenterView");
        QTest::mouseMove(host.window.get(), QPoint(400, 200));
        // Key events go to the item with the focus, so the test waits for one after moving the
        // pointer over the view; without it the key clicks would reach nothing.
        QTRY_VERIFY(host.window->activeFocusItem() != nullptr);
        QTest::keyClick(host.window.get(), Qt::Key_Up);
        // The distance is 90, so one key press moves by 0.9. Up takes the centre towards -y and
        // Left towards +x, the opposite of the on-screen forward and left controls in
        // moveControls_data().
        QVERIFY((host.camera->viewCenter() - QVector3D(0, -0.9f, 0)).length() < 1e-4f);
        QTest::keyClick(host.window.get(), Qt::Key_Left);
        QVERIFY((host.camera->viewCenter() - QVector3D(0.9f, -0.9f, 0)).length() < 1e-4f);
        QCOMPARE(host.distance(), 90.0f);
    }

    // The on-screen move controls, from the top view (distance 90).
    void moveControls_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QVector3D>("viewCenter");
        QTest::addColumn<float>("distance");
        QTest::addColumn<bool>("viewCenterKept");
        QTest::newRow("forward") << "moveForward" << QVector3D(0, 0.9f, 0) << 90.0f << false;
        QTest::newRow("backward") << "moveBackward" << QVector3D(0, -0.9f, 0) << 90.0f << false;
        QTest::newRow("left") << "moveLeft" << QVector3D(-0.9f, 0, 0) << 90.0f << false;
        QTest::newRow("right") << "moveRight" << QVector3D(0.9f, 0, 0) << 90.0f << false;
        // Zooming changes the distance by 5 %, as one wheel step does: 90 x 0.95 = 85.5 and 90 x
        // 1.05 = 94.5. The view centre stays at the origin.
        QTest::newRow("zoom in") << "zoomIn" << QVector3D() << 85.5f << true;
        QTest::newRow("zoom out") << "zoomOut" << QVector3D() << 94.5f << true;
        QTest::newRow("roll") << "rotateClockwise" << QVector3D() << 90.0f << true;
    }

    void moveControls()
    {
        QFETCH(QString, signal);
        QFETCH(QVector3D, viewCenter);
        QFETCH(float, distance);
        VisualizerHost host;
        QVERIFY(host.start(*engine));
        host.call("changeToTopCenterView");
        QObject* controls = host.view->findChild<QObject*>(QStringLiteral("moveControls"));
        QVERIFY(controls);
        QSignalSpy updates(host.view, SIGNAL(screenPositionNeedsUpdate()));
        // A signal can be invoked by name like a slot, which emits it as if the control had been
        // pressed. An unknown name returns false and fails the check.
        QVERIFY(QMetaObject::invokeMethod(controls, signal.toLatin1().constData()));
        QVERIFY((host.camera->viewCenter() - viewCenter).length() < 1e-4f);
        QVERIFY(qAbs(host.distance() - distance) < 1e-3f);
        QCOMPARE(updates.count(), 1);
        if (signal == "rotateClockwise") {
            // The top view has y as its up vector. A difference of 0.05 between unit vectors is a
            // turn of about 3 degrees, so this asks for a visible roll without fixing its exact
            // angle.
            QVERIFY((host.camera->upVector() - QVector3D(0, 1, 0)).length() > 0.05f);
        }
    }

    // Outside fine mode a left drag turns the camera about the view centre,
    // a right drag moves both by d / 2000 per pixel.
    void mouseDrags()
    {
        VisualizerHost host;
        QVERIFY(host.start(*engine));
        host.call("changeToPerspectiveView");
        const QVector3D start = host.camera->position();
        const float d = host.distance();
        QTest::mousePress(host.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 200));
        QTest::mouseMove(host.window.get(), QPoint(440, 200));
        QTest::mouseRelease(host.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(440, 200));
        QCOMPARE(host.camera->viewCenter(), QVector3D(0, 0, 0));
        QVERIFY(qAbs(host.distance() - d) < 1e-3f);
        // Unchanged centre and distance would also fit a drag that did nothing, so the camera must
        // have moved by more than one unit.
        QVERIFY((host.camera->position() - start).length() > 1.0f);

        host.call("changeToTopCenterView");
        QTest::mousePress(host.window.get(), Qt::RightButton, Qt::NoModifier, QPoint(400, 200));
        QTest::mouseMove(host.window.get(), QPoint(420, 200));
        QTest::mouseRelease(host.window.get(), Qt::RightButton, Qt::NoModifier, QPoint(420, 200));
        // 20 pixels x 90 / 2000 = 0.9. The centre moves towards -x on a drag to the right, so the
        // scene follows the pointer.
        QVERIFY((host.camera->viewCenter() - QVector3D(-20 * 90.0f / 2000, 0, 0)).length() < 1e-4f);
        QCOMPARE(host.distance(), 90.0f);
    }

    // In fine mode the cursor is found on the grid by the real ray caster.
    void hoverFindsTheGridPoint()
    {
        VisualizerHost host;
        QVERIFY(host.start(*engine));
        host.call("changeToTopCenterView");
        QVERIFY(host.view->setProperty("calibrationOn", true));
        const QPointF expected = QPointF(5.0, 0.0);
        const QPointF at = host.call("worldToScreen", expected).toPointF();
        // The ray caster answers some time after the mouse move, so the moves are sent again on
        // each try until the world point is close enough. The limit is raised from Qt Test's usual
        // 5 seconds to 10.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // A move to the position the pointer already has would reach no item, so each try
                // first goes one pixel down and then back to the target.
                QTest::mouseMove(host.window.get(), at.toPoint() + QPoint(0, 1));
                QTest::mouseMove(host.window.get(), at.toPoint());
                const QPointF world = host.view->property("triggerWorldPoint").toPointF();
                return qAbs(world.x() - expected.x()) < 0.3 && qAbs(world.y() - expected.y()) < 0.3;
            }(),
            10000);
    }
};

// QTEST_MAIN defines a function called main. Renaming it for this one expansion gives the function
// its own name, so the file can be linked into a program that has another main.
#define main tavrix_qtest_VisualizerViewTest
QTEST_MAIN(VisualizerViewTest)
#undef main
#include "VisualizerViewTest.moc"
