// The 3-D view drawing on demand, with the real server context reading a data
// stream from the test: a cloud that arrives is taken and drawn with nothing
// else asking for a frame, every cloud a take puts in the render buffer is in
// a frame of the view, the view stops drawing once it has shown it, an idle
// view still clears its stale objects and clouds, and a frame that a 2-D item
// over the view asks for prepares no 3-D frame, and an update of the view's
// item that the view did not ask for is drawn, also in another window.

#include "../server_context/ServerContextTestAccess.h"
#include "SceneTestSupport.h"
#include "StreamedView.h"

#include "scene/DrawOnDemand.h"
#include "scene/NodeSetUpThread.h"
#include "scene/PointcloudGeometry.h"
#include "scene/TavrixPointcloudMapped.h"

#include <sim_stream/FrameEncoder.h>

#include <Qt3DCore/QEntity>

#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {

// A block of points 0.1 m apart over x in [-20, -6], y in [-8, 8], left of
// the view's centre.
tavrix_sim::SimCloud leftBlock(std::int64_t sequence)
{
    tavrix_sim::SimCloud cloud;
    cloud.sensorId = "lidarA";
    cloud.sequence = sequence;
    for (float y = -8.0f; y <= 8.0f; y += 0.1f) {
        for (float x = -20.0f; x <= -6.0f; x += 0.1f) {
            cloud.positions.push_back({x, y, 0.5f});
            cloud.intensities.push_back(1.0f);
        }
    }
    cloud.height = 1;
    cloud.width = std::int64_t(cloud.positions.size());
    return cloud;
}

// The left block, or the same block on the right of the view's centre (x in
// [6, 20]), its first point's height telling its sequence number (mod 1000).
tavrix_sim::SimCloud numberedBlock(std::int64_t sequence, bool right = false)
{
    tavrix_sim::SimCloud cloud = leftBlock(sequence);
    for (auto& point : cloud.positions) {
        point[0] += right ? 26.0f : 0.0f;
    }
    cloud.positions.front()[2] = float(sequence % 1000);
    return cloud;
}

// The sequence number of the numbered block whose points begin at data, or
// -1.
int numberOf(const QByteArray& points)
{
    if (points.size() < 12) {
        return -1;
    }
    float first[3];
    std::memcpy(first, points.constData(), 12);
    return int(first[2] + 0.5f);
}

tavrix_sim::SimTrackableList oneObject()
{
    tavrix_sim::SimTrackableList list;
    list.source = "test";
    tavrix_sim::SimTrackable object;
    object.id = 42;
    object.sensorId = "lidarA";
    object.values = {10.f, 0.f,  0.f, 0.f, 0.f,  0.f, 0.f, 0.f, 0.f, 10.f,
                     0.f,  0.8f, 4.f, 2.f, 1.5f, 0.f, 0.f, 0.f, 0.f, 0.f};
    object.classification = 1;
    list.trackables.push_back(object);
    return list;
}

bool teal(QRgb pixel)
{
    const QColor c = QColor::fromRgb(pixel);
    const int d = qAbs(c.hsvHue() - QColor("#50e3c2").hsvHue());
    return c.hsvSaturation() >= 90 && c.value() >= 40 && qMin(d, 360 - d) <= 15;
}

int countIn(const QImage& image, const QRect& area, bool (*test)(QRgb))
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += test(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// Requests to complete new Qt3D nodes, by the thread they reached.
std::atomic<int> nodeSetUpsOnGuiThread{0};
std::atomic<int> nodeSetUpsElsewhere{0};

bool countNodeSetUps(void** data)
{
    const auto* receiver = static_cast<const QObject*>(data[0]);
    const auto* event = static_cast<const QEvent*>(data[1]);
    if (receiver && event && event->type() == QEvent::MetaCall &&
        std::strcmp(receiver->metaObject()->className(), scene::NODE_SET_UP_CLASS) == 0) {
        (QThread::currentThread() == qApp->thread() ? nodeSetUpsOnGuiThread
                                                    : nodeSetUpsElsewhere)++;
    }
    return false;
}

// The left block on screen (1000 x 500 window, default top view: 15.75 pixels
// a metre around the centre), inside its edges.
const QRect LEFT(200, 140, 190, 220);
const QRect RIGHT(610, 140, 190, 220);
// Where a moved view is compared.
const QRect MOVED_VIEW(200, 100, 700, 300);

// How many times the view goes to another window and back: twice (each
// window entered again), or TAVRIX_VIEW_TRIPS for a longer run.
int viewTrips()
{
    const int trips = qEnvironmentVariableIntValue("TAVRIX_VIEW_TRIPS");
    return trips > 0 ? trips : 2;
}

} // namespace

class ViewOnDemandTest : public QObject, scene_test::StreamedView
{
    Q_OBJECT

    enum UpdateWay { BetweenFrames, AsFrameIsPrepared, BeforeGrab };

    std::int64_t sequence = 0;

    int pointsShown() const
    {
        TavrixPointcloudMapped* buffer = host.context->renderBuffer();
        return buffer ? buffer->vertexCount() : -1;
    }
    QStringList objectsShown() const { return host.root->property("trackableIds").toStringList(); }

    void send(const std::string& message) { peer.send(message); }

    // Calls drawn with the geometry's points in each frame that the view
    // prepares, read while the GUI thread waits for the frame's
    // synchronisation (on the render thread). The connection, to disconnect.
    QMetaObject::Connection watchDrawnFrames(PointcloudGeometry* geometry,
                                             std::function<void(int)> drawn)
    {
        return connect(
            host.window.get(), &QQuickWindow::afterSynchronizing, this,
            [this, geometry, drawn = std::move(drawn),
             prepared = frames->sceneFramesPrepared()]() mutable {
                if (frames->sceneFramesPrepared() == prepared) {
                    return;
                }
                prepared = frames->sceneFramesPrepared();
                drawn(numberOf(scene_test::positionsOf(*geometry)));
            },
            Qt::DirectConnection);
    }
    // Calls taken with the render buffer, under its lock, after each of the
    // context's own takes (on the render thread). The connection, to
    // disconnect.
    QMetaObject::Connection watchTakes(std::function<void(const TavrixPointcloudMapped&)> taken)
    {
        return connect(
            host.context, &PointcloudContext::beforeRendering, this,
            [this, taken = std::move(taken)] {
                const auto buffer = host.context->sharedRenderBuffer();
                if (!buffer) {
                    return;
                }
                std::lock_guard<std::recursive_mutex> bufferLock(buffer->mutex);
                taken(*buffer);
            },
            Qt::DirectConnection);
    }
    // A frame is cut when the next one begins: the object list after the
    // cloud completes it, and waits for the next send itself.
    void sendCloudAndObjects()
    {
        send(tavrix_sim::FrameEncoder::cloudMessage(leftBlock(++sequence)));
        send(tavrix_sim::FrameEncoder::trackableMessage(oneObject()));
    }

    // Moves the 3-D view into parent, in another window, the window it leaves
    // shown or hidden, and waits until the view is drawn there as expected
    // (within MOVED_VIEW) and the window left, shown, has presented a frame
    // without it. The window left must have synchronised (and so dropped
    // Scene3D's node) before the other one synchronises the view.
    void moveView(QQuickItem* parent, bool leftHidden, const QImage& expected)
    {
        QQuickItem* item = frames->scene();
        QQuickWindow* left = item->window();
        QQuickWindow* entered = parent->window();
        if (leftHidden) {
            left->hide();
        }
        std::atomic<bool> leftSynchronised{false};
        std::atomic<int> enteredFirst{0};
        std::atomic<int> leftFrames{0};
        std::vector<QMetaObject::Connection> watches;
        const auto unwatch = qScopeGuard([&watches] {
            for (const auto& watch : watches) {
                disconnect(watch);
            }
        });
        watches.push_back(connect(
            left, &QQuickWindow::afterSynchronizing, this, [&] { leftSynchronised = true; },
            Qt::DirectConnection));
        watches.push_back(connect(
            entered, &QQuickWindow::beforeSynchronizing, this,
            [&] { enteredFirst += leftSynchronised ? 0 : 1; }, Qt::DirectConnection));
        item->setParentItem(parent);
        QTRY_VERIFY_WITH_TIMEOUT(frames->settled(), 20000);
        QCOMPARE(enteredFirst.load(), 0);
        QCOMPARE(entered->grabWindow().copy(MOVED_VIEW), expected);
        if (leftHidden) {
            left->show();
            QVERIFY(QTest::qWaitForWindowExposed(left));
        }
        watches.push_back(connect(
            left, &QQuickWindow::frameSwapped, this, [&] { ++leftFrames; }, Qt::DirectConnection));
        left->update();
        QTRY_VERIFY_WITH_TIMEOUT(leftFrames.load() > 0, 20000);
    }

private Q_SLOTS:
    void initTestCase() { startView(); }
    void cleanupTestCase() { stopView(); }

    // Nothing but the stream asks for these frames: clouds and objects at the
    // stream's pace are taken and drawn.
    void arrivingCloudIsTakenAndDrawn()
    {
        QTimer live;
        live.setInterval(100);
        connect(&live, &QTimer::timeout, this, [this] { sendCloudAndObjects(); });
        live.start();
        QTRY_VERIFY_WITH_TIMEOUT(pointsShown() > 0, 20000);
        // The objects come a take after the first cloud; the view's points
        // were updated from the buffer before them.
        QTRY_COMPARE_WITH_TIMEOUT(objectsShown(), QStringList{QStringLiteral("42")}, 20000);
        // At most one frame synchronised before this is still on its way to
        // the screen: the second one presented from here was prepared with
        // the clouds' points. The grab, which synchronises the scene outside
        // a frame, comes when no frame is due: with the stream going on, the
        // test looks between two frames.
        const std::uint64_t updated = frames->framesPresented();
        QTRY_VERIFY_WITH_TIMEOUT(frames->framesPresented() >= updated + 2 && !frames->frameDue(),
                                 20000);
        const QImage image = host.window->grabWindow();
        live.stop();
        if (qEnvironmentVariableIsSet("TAVRIX_SCENE_KEEP_GRABS")) {
            image.save(QStringLiteral("on_demand_cloud.png"));
        }
        QVERIFY2(countIn(image, LEFT, teal) > 3000, "the cloud is not on screen");
    }

    // Clouds come faster than the view draws frames: each cloud that a take
    // puts in the render buffer is in the view's geometry when the view
    // prepares a frame, before the next take replaces it (the geometry once
    // copied the buffer only after the frame that took it, and the next take
    // replaced most clouds unseen). The last one taken is the one on screen.
    void everyTakenCloudIsDrawn()
    {
        auto* geometry = host.root->findChild<PointcloudGeometry*>();
        QVERIFY(geometry);
        std::mutex lock;
        std::vector<int> taken;
        std::set<int> drawn;
        // What an earlier test left in the buffer was drawn then.
        int before = -1;
        if (const auto buffer = host.context->sharedRenderBuffer()) {
            std::lock_guard<std::recursive_mutex> bufferLock(buffer->mutex);
            before = numberOf(buffer->vertices);
        }
        const auto takes = watchTakes([&](const TavrixPointcloudMapped& buffer) {
            const int number = numberOf(buffer.vertices);
            std::lock_guard<std::mutex> guard(lock);
            if (number >= 0 && (taken.empty() || taken.back() != number)) {
                taken.push_back(number);
            }
        });
        // The geometry's points in each frame that the view prepared.
        const auto synchronised = watchDrawnFrames(geometry, [&](int number) {
            std::lock_guard<std::mutex> guard(lock);
            drawn.insert(number);
        });
        // The view outlives the case: unhooked also when a check fails.
        const auto unwatch = qScopeGuard([&] {
            disconnect(takes);
            disconnect(synchronised);
        });
        const auto takenCount = [&] {
            std::lock_guard<std::mutex> guard(lock);
            return taken.size();
        };

        std::int64_t number = 100;
        QTimer fast;
        fast.setInterval(15);
        connect(&fast, &QTimer::timeout, this,
                [&] { send(tavrix_sim::FrameEncoder::cloudMessage(numberedBlock(++number))); });
        fast.start();
        QTRY_VERIFY_WITH_TIMEOUT(takenCount() >= 30, 60000);
        fast.stop();
        // The last block, on the right, sent on until it is seen; the object
        // list completes each send.
        const std::int64_t last = ++number;
        QTimer slow;
        slow.setInterval(100);
        connect(&slow, &QTimer::timeout, this, [&] {
            send(tavrix_sim::FrameEncoder::cloudMessage(numberedBlock(last, true)));
            send(tavrix_sim::FrameEncoder::trackableMessage(oneObject()));
        });
        slow.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                std::lock_guard<std::mutex> guard(lock);
                return drawn.count(int(last % 1000)) > 0;
            }(),
            20000);
        // As in arrivingCloudIsTakenAndDrawn: a grab between two frames.
        const std::uint64_t updated = frames->framesPresented();
        QTRY_VERIFY_WITH_TIMEOUT(frames->framesPresented() >= updated + 2 && !frames->frameDue(),
                                 20000);
        const QImage image = host.window->grabWindow();
        slow.stop();
        disconnect(takes);
        disconnect(synchronised);
        if (qEnvironmentVariableIsSet("TAVRIX_SCENE_KEEP_GRABS")) {
            image.save(QStringLiteral("on_demand_last_cloud.png"));
        }

        std::lock_guard<std::mutex> guard(lock);
        QStringList unseen;
        for (const int cloud : taken) {
            if (cloud != before && drawn.count(cloud) == 0) {
                unseen << QString::number(cloud);
            }
        }
        QVERIFY2(unseen.isEmpty(),
                 qPrintable(QStringLiteral("clouds taken but never drawn: %1 of %2")
                                .arg(unseen.join(QLatin1Char(' ')))
                                .arg(taken.size())));
        QVERIFY2(countIn(image, RIGHT, teal) > 3000, "the last cloud taken is not on screen");
        QVERIFY2(countIn(image, LEFT, teal) < 100, "an earlier cloud is still on screen");
    }

    // Half a second without results: a take clears the objects and the
    // clouds expire, though nothing else asks the idle view for a frame; then
    // it presents nothing.
    void idleViewClearsWhatWentStaleThenRests()
    {
        // Clouds and objects to go stale, shown by this case itself: a view
        // that never showed any is idle before the check starts, and the
        // objects sent then are taken, drawn and cleared during the idle
        // spell.
        QTimer live;
        live.setInterval(100);
        connect(&live, &QTimer::timeout, this, [this] { sendCloudAndObjects(); });
        live.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            pointsShown() > 0 && objectsShown() == QStringList{QStringLiteral("42")}, 20000);
        live.stop();
        send(tavrix_sim::FrameEncoder::trackableMessage(oneObject())); // completes the last list
        QTRY_VERIFY2_WITH_TIMEOUT(pointsShown() == 0 && objectsShown().isEmpty(),
                                  qPrintable(QStringLiteral("%1 points and objects [%2] shown")
                                                 .arg(pointsShown())
                                                 .arg(objectsShown().join(QLatin1Char(',')))),
                                  20000);
        QTRY_VERIFY_WITH_TIMEOUT(frames->settled(), 20000);
        const std::uint64_t idle = frames->framesPresented();
        // An idle spell of a second: a view drawn every frame presents frames
        // all along.
        QTest::qWait(1000);
        QCOMPARE(frames->framesPresented(), idle);
    }

    // The stream's connection cut while clouds flow, and made again by the
    // context: every frame the view prepares from the cut on shows a cloud,
    // the last one taken before the cut also after the take that finds the
    // stream stale (its objects go), until the next cloud is drawn. The
    // connection's loss once emptied the view's copy, and the stale take
    // dropped the clouds. Back, the stream that stops goes stale as before;
    // and a cut after the server reported that it stopped holds nothing.
    void cloudStaysThroughACut()
    {
        ServerContextTestAccess::setCapturing(*host.context, true);
        const auto stopped =
            qScopeGuard([this] { ServerContextTestAccess::setCapturing(*host.context, false); });
        auto* geometry = host.root->findChild<PointcloudGeometry*>();
        QVERIFY(geometry);
        std::mutex lock;
        std::vector<int> drawn;
        bool recording = false;
        const auto synchronised = watchDrawnFrames(geometry, [&](int number) {
            std::lock_guard<std::mutex> guard(lock);
            if (recording && (drawn.empty() || drawn.back() != number)) {
                drawn.push_back(number);
            }
        });
        const auto unwatch = qScopeGuard([&] { disconnect(synchronised); });
        const auto drawnNow = [&] {
            std::lock_guard<std::mutex> guard(lock);
            return drawn;
        };

        // Clouds and objects at the stream's pace, until they are drawn.
        std::int64_t number = 200;
        QTimer live;
        live.setInterval(100);
        connect(&live, &QTimer::timeout, this, [&] {
            send(tavrix_sim::FrameEncoder::cloudMessage(numberedBlock(++number)));
            send(tavrix_sim::FrameEncoder::trackableMessage(oneObject()));
        });
        live.start();
        QTRY_VERIFY_WITH_TIMEOUT(pointsShown() > 0 &&
                                     objectsShown() == QStringList{QStringLiteral("42")} &&
                                     numberOf(scene_test::positionsOf(*geometry)) > 200,
                                 20000);
        QSignalSpy lost(host.context, &PointcloudContext::dataDisconnected);
        {
            std::lock_guard<std::mutex> guard(lock);
            recording = true;
        }
        live.stop();
        peer.cutAndTakeBack();
        if (QTest::currentTestFailed()) {
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!lost.isEmpty(), 20000);
        // Half a second without results: the take that finds the stream
        // stale clears the objects, and has been drawn.
        QTRY_VERIFY_WITH_TIMEOUT(objectsShown().isEmpty() && frames->settled(), 20000);
        QVERIFY2(pointsShown() > 0 && numberOf(scene_test::positionsOf(*geometry)) > 200,
                 "the cloud left the view while the stream was cut");

        // Back: the next cloud replaces it.
        const std::int64_t next = number + 500;
        QTimer back;
        back.setInterval(100);
        connect(&back, &QTimer::timeout, this, [&] {
            send(tavrix_sim::FrameEncoder::cloudMessage(numberedBlock(next)));
            send(tavrix_sim::FrameEncoder::trackableMessage(oneObject()));
        });
        back.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const std::vector<int> seen = drawnNow();
                return !seen.empty() && seen.back() == int(next % 1000);
            }(),
            20000);
        back.stop();
        const std::vector<int> seen = drawnNow();
        QStringList shown;
        for (const int cloud : seen) {
            shown << QString::number(cloud);
        }
        QVERIFY2(
            std::find(seen.begin(), seen.end(), -1) == seen.end(),
            qPrintable("a frame without a cloud through the cut: " + shown.join(QLatin1Char(' '))));

        // The stream stops without a cut: its cloud goes stale and leaves.
        send(tavrix_sim::FrameEncoder::trackableMessage(oneObject()));
        QTRY_VERIFY_WITH_TIMEOUT(pointsShown() == 0 && objectsShown().isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(frames->settled(), 20000);
        QCOMPARE(numberOf(scene_test::positionsOf(*geometry)), -1);

        // The server reported stopped, its last clouds still coming, then a
        // cut: the cloud goes stale as without one.
        ServerContextTestAccess::setCapturing(*host.context, false);
        live.start();
        QTRY_VERIFY_WITH_TIMEOUT(pointsShown() > 0 && !objectsShown().isEmpty(), 20000);
        live.stop();
        peer.cutAndTakeBack();
        if (QTest::currentTestFailed()) {
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(pointsShown() == 0 && objectsShown().isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(frames->settled(), 20000);
        QCOMPARE(numberOf(scene_test::positionsOf(*geometry)), -1);
    }

    // A frame that a 2-D item over the view asks for (a blinking button, a
    // spinner) shows the view's last picture: the view prepares no 3-D frame
    // in it (Qt3D's jobs) and asks for none after it.
    void frameOfA2DItemPreparesNo3DFrame()
    {
        QQmlComponent component(engine.get());
        component.setData(
            "import QtQuick 2.15\nRectangle { width: 40; height: 40; color: \"red\" }", QUrl());
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY(item);
        item->setParentItem(host.window->contentItem());
        QTRY_VERIFY_WITH_TIMEOUT(frames->settled(), 20000);
        const QImage before = host.window->grabWindow();
        const std::uint64_t prepared = frames->sceneFramesPrepared();
        for (int change = 0; change < 6; ++change) {
            const std::uint64_t presented = frames->framesPresented();
            item->setProperty("color", QColor(change % 2 ? Qt::red : Qt::blue));
            QTRY_VERIFY_WITH_TIMEOUT(frames->framesPresented() > presented, 20000);
            QCOMPARE(frames->sceneFramesPrepared(), prepared);
        }
        QTRY_VERIFY_WITH_TIMEOUT(frames->settled(), 20000);
        QCOMPARE(frames->sceneFramesPrepared(), prepared);
        const QImage after = host.window->grabWindow();
        const QRect view(100, 100, 800, 300);
        QCOMPARE(after.copy(view), before.copy(view));

        // Once the last take is over half a second old, a 2-D frame makes a
        // take that finds nothing and asks for no frame of its own; a cloud
        // that comes then is taken all the same, with nothing else asking
        // for a frame.
        std::atomic<int> aheadMs{0};
        host.context->setClock([&aheadMs] {
            return std::chrono::steady_clock::now() + std::chrono::milliseconds(aheadMs.load());
        });
        // The render thread reads this clock in every frame: a check that
        // fails below must not leave it reading this case's stack.
        const auto ownClock = qScopeGuard([this] { host.context->setClock({}); });
        aheadMs = 600;
        const std::uint64_t presented = frames->framesPresented();
        item->setProperty("color", QColor(Qt::green));
        QTRY_VERIFY_WITH_TIMEOUT(frames->framesPresented() > presented, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(frames->settled(), 20000);
        QCOMPARE(pointsShown(), 0);
        // The one cloud is shown for half a second, until it goes stale:
        // each frame looks on the render thread, after its take, so that a
        // GUI thread held up on a busy machine does not miss it.
        std::atomic<bool> taken{false};
        const auto takes = watchTakes([&](const TavrixPointcloudMapped& buffer) {
            if (buffer.vertexCount() > 0) {
                taken = true;
            }
        });
        const auto unwatch = qScopeGuard([&] { disconnect(takes); });
        sendCloudAndObjects();
        QTRY_VERIFY_WITH_TIMEOUT(taken.load(), 20000);
    }

    // An update of the view's item that the view did not ask for (Qt may make
    // one) is drawn: the frame it brings prepares the 3-D view, as Scene3D
    // synchronises its item in it; an update too late for that preparation,
    // or a window grab outside a frame, shows the last picture and the next
    // frame draws the update. Scene3D's synchronisation without a prepared
    // frame waited for a 3-D frame that never came, and the window froze.
    void updateOfTheViewItemIsDrawn_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("between frames") << int(BetweenFrames);
        QTest::newRow("as a frame is prepared") << int(AsFrameIsPrepared);
        QTest::newRow("before a window grab") << int(BeforeGrab);
    }

    void updateOfTheViewItemIsDrawn()
    {
        QFETCH(int, way);
        // What the earlier tests sent has gone stale and left the view.
        QTRY_VERIFY_WITH_TIMEOUT(pointsShown() == 0 && objectsShown().isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(frames->settled(), 20000);
        const QRect view(100, 100, 800, 300);
        const QImage before = host.window->grabWindow().copy(view);
        const std::uint64_t prepared = frames->sceneFramesPrepared();
        const std::uint64_t presented = frames->framesPresented();
        QQuickItem* item = frames->scene();
        if (way == BetweenFrames) {
            item->update();
        } else if (way == AsFrameIsPrepared) {
            // After the view's own receiver, in a frame that a 2-D item asks for.
            bool done = false;
            const auto late = connect(
                host.window.get(), &QQuickWindow::afterAnimating, this,
                [&] {
                    if (!std::exchange(done, true)) {
                        item->update();
                    }
                },
                Qt::DirectConnection);
            const auto unwatch = qScopeGuard([&] { disconnect(late); });
            host.window->update();
            QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
            disconnect(late);
        } else {
            item->update();
            QCOMPARE(host.window->grabWindow().copy(view), before);
        }
        QTRY_VERIFY_WITH_TIMEOUT(frames->framesPresented() > presented &&
                                     frames->sceneFramesPrepared() > prepared,
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(frames->settled(), 20000);
        QCOMPARE(host.window->grabWindow().copy(view), before);
    }

    // Nodes made on the GUI thread while the view draws are completed there,
    // not on the render thread beside it (Qt3D's Scene3D left that to the
    // render thread, and the client crashed in it). The nodes it makes and
    // deletes ask for frames of their own.
    void newNodesAreCompletedOnGuiThread()
    {
        QVERIFY(QInternal::registerCallback(QInternal::EventNotifyCallback, countNodeSetUps));
        for (int round = 0; round < 3; ++round) {
            auto* entity = new Qt3DCore::QEntity(host.root);
            const std::uint64_t before = frames->framesPresented();
            frames->requestFrame();
            QTRY_VERIFY_WITH_TIMEOUT(frames->framesPresented() >= before + 2 && !frames->frameDue(),
                                     20000);
            delete entity;
        }
        QVERIFY(QInternal::unregisterCallback(QInternal::EventNotifyCallback, countNodeSetUps));
        QCOMPARE(nodeSetUpsElsewhere.load(), 0);
        QVERIFY(nodeSetUpsOnGuiThread.load() > 0);
    }

    // The view moved to another window, where Scene3D makes Qt3D afresh, is
    // drawn there and then on demand again, and so back home, trip after
    // trip; the window it left draws on without it. Scene3D's first
    // synchronisation in the other window once waited for the 3-D frame it
    // had prepared in the one it left, and the windows froze. And it deletes
    // what the node it left behind still uses: that node, dropped at the
    // next synchronisation of the window left (for a hidden window, when it
    // is shown again), crashed that window's render thread. After the test
    // of the nodes' set-up: each new Qt3D's first set-up request reaches the
    // render thread, whence it is moved to the GUI thread.
    void viewMovedToAnotherWindowIsDrawnThere_data()
    {
        QTest::addColumn<bool>("leftHidden");
        QTest::newRow("window left shown") << false;
        QTest::newRow("window left hidden") << true;
    }

    void viewMovedToAnotherWindowIsDrawnThere()
    {
        QFETCH(bool, leftHidden);
        QTRY_VERIFY_WITH_TIMEOUT(frames->settled(), 20000);
        const QImage before = host.window->grabWindow().copy(MOVED_VIEW);
        QQuickItem* home = frames->scene()->parentItem();
        QQuickWindow other;
        other.resize(host.window->size());
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        for (int trip = 0, trips = viewTrips(); trip < trips; ++trip) {
            moveView(other.contentItem(), leftHidden, before);
            if (QTest::currentTestFailed()) {
                return;
            }
            moveView(home, leftHidden, before);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
    }
};

#define main tavrix_qtest_ViewOnDemandTest
QTEST_MAIN(ViewOnDemandTest)
#undef main
#include "ViewOnDemandTest.moc"
