/*
 * Feeds sets of tracked objects to the scene root and checks what it makes of them: boxes, labels,
 * camera lines, materials, the id list and click hits, read through accessors and signals and not
 * from pixels. Each test that needs a scene builds its own TrackedScene, whose pass() stores a
 * set, updates the boxes and then refreshes the ids. Boxes age by a clock that the scene installs
 * and the test steps by hand, so lifetimes need no waiting. That clock is set through a static
 * call, so only one TrackedScene may live at a time.
 */
#include "scene/LineDataMapped.h"
#include "scene/Tavrix3DMaterials.h"
#include "scene/TavrixRootEntity.h"

#include "ClientTestEnvironment.h"
#include "SceneObjects.h"

#include <QSignalSpy>
#include <Qt3DExtras/QExtrudedTextMesh>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QGeometryRenderer>
#include <Qt3DRender/QLayer>
#include <Qt3DRender/QMaterial>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace kcl = korvanta::kcl;

namespace {

// One object at (x, y, 1) of size l x w x h turned by heading (radians).
struct Object
{
    std::uint64_t id;
    float x, y;
    float l = 1, w = 1, h = 1;
    float heading = 0;
    std::uint64_t classBits = korvanta::tavrix::Classification::person.to_ulong();
    // Empty means that no camera is named, and such an object gets no camera line.
    std::string camera = {};
};

// The position is written twice into the state values, at the front and just before the size, and
// both copies must agree. Every record carries time stamp 0, so it is the scene's clock and not
// the data that tells the passes apart in time.
Trackables setOf(std::initializer_list<Object> objects)
{
    Trackables set;
    for (const Object& o : objects) {
        korvanta::core::StateValues values(o.x, o.y, 1, 0, 0, 0, 0, 0, 0, o.x, o.y, 1, o.l, o.w,
                                           o.h, 0, 0, 0, o.heading, 0);
        set.insert(o.id,
                   TrackableRecord{
                       korvanta::tavrix::CoordinateFrame(0), kcl::TimeStamp{0},
                       TrackableState(values, kcl::Compound<kcl::SensorID>(kcl::SensorID{"s"})),
                       korvanta::tavrix::Classification(o.classBits), kcl::CameraID{o.camera}});
    }
    return set;
}

struct TrackedScene
{
    TavrixRootEntity root;
    // In nanoseconds, so the scene starts at 1000 s; advanceMs(600) adds 600,000,000.
    std::int64_t nowNs = 1'000'000'000'000;
    TrackedScene()
    {
        scene_test::addSceneObjects(&root);
        Tavrix3DShapeOutlined::setClock([this] { return nowNs; });
    }
    // The installed clock holds a pointer to this scene, so it is taken out before the members go.
    // Left in place, it would read a destroyed counter the next time a shape asked for the time.
    ~TrackedScene() { Tavrix3DShapeOutlined::setClock({}); }
    void advanceMs(std::int64_t ms) { nowNs += ms * 1'000'000; }
    // One turn of the GUI pass. The set has to be stored before the boxes are updated from it, and
    // the refresh comes last because it prunes old boxes and updates the id list, unless skipPrune
    // is set.
    void pass(std::initializer_list<Object> objects, bool skipPrune = false)
    {
        Trackables set = setOf(objects);
        root.setTrackables(set);
        root.updateTrackableShapes();
        root.refreshTrackableIds(skipPrune);
    }
    // The id must have a box. A box without a label, or a label without a text mesh, gives a null
    // string, which differs from any id text.
    QString labelOf(std::uint64_t id)
    {
        auto box = root.trackableShapes().at(id);
        auto* mesh =
            box->label() ? box->label()->findChild<Qt3DExtras::QExtrudedTextMesh*>() : nullptr;
        return mesh ? mesh->text() : QString();
    }
};

// The Qt warnings written while it lives, passed on to the handler before.
class WarningCapture
{
public:
    // Qt hands back the handler it replaces; it is kept so that messages still reach the test log
    // and so that the destructor can restore it.
    WarningCapture() { previous_ = qInstallMessageHandler(&WarningCapture::handle); }
    ~WarningCapture() { qInstallMessageHandler(previous_); }
    int count(const QString& text) const
    {
        return int(std::count_if(lines().begin(), lines().end(),
                                 [&](const QString& line) { return line.contains(text); }));
    }

private:
    // Qt takes a plain function as handler, which has no object to work on, so the state is
    // static. Captures therefore must not overlap: a second one would save handle() itself as the
    // previous handler.
    static inline QtMessageHandler previous_ = nullptr;
    static std::vector<QString>& lines()
    {
        static std::vector<QString> seen;
        return seen;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Only warnings are kept for counting; messages of the other levels are just passed on.
        if (type == QtWarningMsg) {
            lines().push_back(text);
        }
        if (previous_) {
            previous_(type, context, text);
        }
    }
};

// Gives the first component of type T, or of a class derived from it, and null if there is none.
// Only the entity's own components are searched, not those of its child entities.
template <typename T>
T* componentOf(Qt3DCore::QEntity* entity)
{
    for (Qt3DCore::QComponent* component : entity->components()) {
        if (auto* wanted = qobject_cast<T*>(component)) {
            return wanted;
        }
    }
    return nullptr;
}

} // namespace

class TrackedObjectsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> environment_;

private Q_SLOTS:
    void initTestCase()
    {
        environment_ = std::make_unique<ClientTestEnvironment>();
        QVERIFY(environment_->isValid());
    }

    // In scene time the passes run at 0, 600, 1000 and 1700 ms. At 600 the box of 7 has been idle
    // for 600 ms and is handed to 30. At 1000 the box of 30 has been idle for 400 ms, too short
    // for 31 to take it. At 1700 it has been idle for 1100 ms, beyond its lifetime, and goes.
    void lifetimeAndReuse()
    {
        TrackedScene scene;
        scene.pass({{7, 0, 0}, {12, 5, 5}});
        QCOMPARE(scene.root.trackableShapes().size(), std::size_t(2));
        QCOMPARE(scene.labelOf(7), QString("7"));
        QCOMPARE(scene.labelOf(12), QString("12"));
        auto box7 = scene.root.trackableShapes().at(7);
        QCOMPARE(box7->key(), QString("person"));

        // 7 stops: after 600 ms its box serves a new id; 12 keeps its own.
        scene.advanceMs(600);
        scene.pass({{12, 5, 5}, {30, 9, 9}});
        QVERIFY(!scene.root.trackableShapes().count(7));
        // The very same box object must turn up under the new key, with its label rewritten, and
        // no longer under 7.
        QCOMPARE(scene.root.trackableShapes().at(30), box7);
        QCOMPARE(scene.labelOf(30), QString("30"));

        // Idle for 400 ms only: a new id gets a new box.
        scene.advanceMs(400);
        scene.pass({{12, 5, 5}, {31, 1, 1}});
        QVERIFY(scene.root.trackableShapes().count(30));
        QVERIFY(scene.root.trackableShapes().at(31) != box7);

        // 30 without update for more than its 1000 ms lifetime is pruned.
        scene.advanceMs(700);
        scene.pass({{12, 5, 5}, {31, 1, 1}});
        QVERIFY(!scene.root.trackableShapes().count(30));
    }

    // An object's camera id is looked up among the sensor origins by host, so a line needs both an
    // id and a marker built under the same text.
    void cameraLines()
    {
        TrackedScene scene;
        Tavrix3DShapeSensorOrigin::SensorRecord ptz;
        ptz.host = "10.0.0.5";
        ptz.position = {0, 0, 4};
        scene.root.sensorOrigins[ptz.host].build(&scene.root, ptz);
        // Fetches the line anew each time, as a pass may remove or replace it and a kept pointer
        // would then be stale.
        const auto line = [&] { return scene.root.trackableShapes().at(1)->cameraLine(); };

        scene.pass({{1, 3, 0, 1, 1, 1, 0, korvanta::tavrix::Classification::person.to_ulong(),
                     "10.0.0.5"}});
        QVERIFY(line());
        QCOMPARE(line()->cameraName(), std::string("10.0.0.5"));
        // The vertex buffer is raw bytes, read here as two points of three packed floats: the
        // marker's position first, then the object's, whose z of 1 comes from setOf().
        const auto* f = reinterpret_cast<const float*>(line()->buffer()->vertices.constData());
        QCOMPARE(QVector3D(f[0], f[1], f[2]), QVector3D(0, 0, 4));
        QCOMPARE(QVector3D(f[3], f[4], f[5]), QVector3D(3, 0, 1));

        // Another camera without a marker: the line to the old one goes, no
        // new one is drawn; an empty camera id leaves no line.
        scene.pass({{1, 3, 0, 1, 1, 1, 0, korvanta::tavrix::Classification::person.to_ulong(),
                     "10.0.0.6"}});
        QVERIFY(!line());
        scene.pass({{1, 4, 0, 1, 1, 1, 0, korvanta::tavrix::Classification::person.to_ulong(),
                     "10.0.0.5"}});
        QVERIFY(line());
        scene.pass({{1, 4, 0}});
        QVERIFY(!line());
    }

    // Class values the class tree does not name (a child's bit without its
    // parents') are drawn in the colours of "unknown", and each value is
    // told once, not per object and frame.
    void unnamedClassesAreDrawnAsUnknownAndToldOnce()
    {
        TrackedScene scene;
        WarningCapture warnings;
        const std::uint64_t vehicleBitOnly = 0x100;
        const std::uint64_t bicycleBitOnly = 0x400;
        // Objects 1 and 2 repeat in each frame, while the third gets a new id every time (3, 4,
        // 5). The bicycle value is thus met on fresh boxes too, not only on one that was already
        // reported. The boxes sit idle for 200 ms at most, so none is reused and five remain to be
        // checked.
        for (int frame = 0; frame < 3; ++frame) {
            scene.pass({{1, 0, 0, 1, 1, 1, 0, vehicleBitOnly},
                        {2, 3, 3, 1, 1, 1, 0, vehicleBitOnly},
                        {3 + std::uint64_t(frame), 6, 6, 1, 1, 1, 0, bicycleBitOnly}});
            scene.advanceMs(100);
        }
        Tavrix3DMaterials* table = scene.root.qt3DMaterials();
        for (const auto& entry : scene.root.trackableShapes()) {
            const auto& box = entry.second;
            // The box keeps the key of an unnamed class; only its materials are looked up under
            // "unknown".
            QCOMPARE(box->key(), QString("<invalid>"));
            for (const bool surface : {false, true}) {
                Qt3DCore::QEntity* part = surface ? box->surfacePart() : box->outlinePart();
                QVERIFY(part);
                // A material alone draws nothing, so the part must carry a geometry renderer as
                // well.
                QVERIFY2(componentOf<Qt3DRender::QGeometryRenderer>(part), "part not drawn");
                QCOMPARE(componentOf<Qt3DRender::QMaterial>(part),
                         table->shapeMaterial("unknown",
                                              surface ? Tavrix3DMaterials::Surface
                                                      : Tavrix3DMaterials::Outline,
                                              false));
            }
        }
        // The vehicle value was passed in six times, by two objects over three frames, and still
        // has to be reported exactly once.
        QCOMPARE(warnings.count("class 0x0100"), 1);
        QCOMPARE(warnings.count("class 0x0400"), 1);
        QCOMPARE(warnings.count("No material found"), 0);
    }

    // A lifetime of 0 means unlimited. The 5000 ms of idling exceed both the 600 ms after which
    // lifetimeAndReuse sees a box reused and the 1000 ms lifetime, so object 2 must get a box of
    // its own.
    void unlimitedLifetimeIsNeverRecycled()
    {
        TrackedScene scene;
        scene.pass({{1, 0, 0}});
        scene.root.trackableShapes().at(1)->setLifetime(0);
        scene.advanceMs(5000);
        scene.pass({{2, 3, 3}});
        QVERIFY(scene.root.trackableShapes().count(1));
        QCOMPARE(scene.root.trackableShapes().size(), std::size_t(2));
    }

    void trackableIdsRules()
    {
        TrackedScene scene;
        QSignalSpy ids(&scene.root, &TavrixRootEntity::trackableIdsChanged);
        QSignalSpy switches(&scene.root, &TavrixRootEntity::updateTrackableIdsChanged);
        scene.pass({{3, 0, 0}, {4, 2, 2}});
        // The id list is off until switched on, so the first pass leaves it empty and sends no
        // signal.
        QVERIFY(scene.root.trackableIds().isEmpty());
        QCOMPARE(ids.count(), 0);
        scene.root.setUpdateTrackableIds(true);
        scene.root.setUpdateTrackableIds(true);
        // This setter signals on every call, even when the value stays the same, unlike
        // setTrackIdShow() further down.
        QCOMPARE(switches.count(), 2);
        scene.pass({{3, 0, 0}, {4, 2, 2}});
        QCOMPARE(scene.root.trackableIds(), (QStringList{"3", "4"}));
        QCOMPARE(ids.count(), 1);
        // The same ids again: the list is signalled only when its content changes.
        scene.pass({{3, 0, 0}, {4, 2, 2}});
        QCOMPARE(ids.count(), 1);
        scene.pass({{3, 0, 0}}, true); // skipping: no pruning, no list update
        QCOMPARE(ids.count(), 1);

        QSignalSpy shows(&scene.root, &TavrixRootEntity::trackIdShowChanged);
        scene.root.setTrackIdShow(true); // already true
        QCOMPARE(shows.count(), 0);
        scene.root.setTrackIdShow(false);
        // The label has to go with the switch itself, as no further pass is run.
        QVERIFY(!scene.root.trackableShapes().at(3)->label());
    }

    void hits_data()
    {
        QTest::addColumn<QPointF>("click");
        QTest::addColumn<int>("hit"); // -1: none
        // Object 1: a long box turned 45 degrees about (0, 0); object 2 a
        // small one at (2.6, 2.0), whose centroid is nearer to the click.
        QTest::newRow("turned footprint beats nearer centroid") << QPointF(2.1, 2.1) << 1;
        // Object 3 is centred on x = 20 and 0.2 long, so it ends at 20.1. Both clicks fall outside
        // it, and only the margin decides; the distances in the row names are from the centre.
        QTest::newRow("margin: 0.9 hits") << QPointF(20.9, 0) << 3;
        QTest::newRow("margin: 1.1 misses") << QPointF(21.1, 0) << -1;
    }

    void hits()
    {
        QFETCH(QPointF, click);
        QFETCH(int, hit);
        TrackedScene scene;
        // Object 1 reaches 4 units each way along the diagonal, so (2.1, 2.1), about 2.97 from its
        // centre, lies inside it. Object 2's centre is only about 0.51 from that click, but its
        // footprint starts at x = 2.5, so the click is not in it.
        const std::initializer_list<Object> objects{{1, 0, 0, 8, 0.5f, 1, float(M_PI / 4)},
                                                    {2, 2.6f, 2.0f, 0.2f, 0.2f, 0.2f},
                                                    {3, 20, 0, 0.2f, 0.2f, 0.2f}};
        scene.pass(objects);
        QSignalSpy hits(&scene.root, &TavrixRootEntity::trackableHit);
        // The click comes between two passes: the first makes the boxes it is tested against, and
        // the second gives the scene its turn to settle the hit before the signals are counted.
        scene.root.tryHit3DShape(float(click.x()), float(click.y()));
        scene.pass(objects);
        if (hit < 0) {
            QCOMPARE(hits.count(), 0);
            QVERIFY(scene.root.pendingHitPoint()); // left to the zone editor
            return;
        }
        QCOMPARE(hits.count(), 1);
        QCOMPARE(hits.at(0).at(0).toInt(), hit);
        QVERIFY(!scene.root.pendingHitPoint());
        scene.root.unHiLiteTrackable(999); // no such box: nothing happens
        scene.root.unHiLiteTrackable(hit);
    }

    void unconsumedClickExpires()
    {
        TrackedScene scene;
        QSignalSpy ids(&scene.root, &TavrixRootEntity::trackableIdsChanged);
        scene.root.tryHit3DShape(1, 1); // nothing in the scene: nothing pending
        QVERIFY(!scene.root.pendingHitPoint());
        scene.pass({{1, 50, 50}});
        scene.root.tryHit3DShape(1, 1);
        scene.pass({{1, 50, 50}});
        QVERIFY(scene.root.pendingHitPoint());
        // The scene's clock stands still here, so the click must expire in real time. The macro
        // runs the event loop while it waits, for 5 s at most.
        QTRY_VERIFY_WITH_TIMEOUT(!scene.root.pendingHitPoint(), 5000);
        // With the id list switched off, passes alone send no such signal, as trackableIdsRules
        // checks, so the one counted here goes with the click.
        QCOMPARE(ids.count(), 1);
    }

    // The render thread stores sets while the GUI thread runs its passes.
    void setsFromAnotherThread()
    {
        TrackedScene scene;
        std::atomic<bool> stop{false};
        std::thread renderer([&] {
            for (std::uint64_t n = 0; !stop; ++n) {
                // The ids are 0 to 49 and 100 to 102, 53 in all, and the two ranges never meet
                // within a set. With at most one box per id, that gives the bound checked at the
                // end.
                Trackables set = setOf({{n % 50, float(n % 7), 0}, {100 + n % 3, 5, 5}});
                scene.root.setTrackables(set);
                if (n % 10 == 0) {
                    scene.root.clearTrackables();
                }
            }
        });
        for (int i = 0; i < 200; ++i) {
            scene.root.updateTrackableShapes();
            scene.root.refreshTrackableIds(false);
            // The counter is a plain integer, so it may be stepped and read on this thread only.
            // 200 steps of 10 ms make 2 s of scene time, enough for boxes to pass their lifetime
            // while sets keep arriving.
            scene.advanceMs(10);
        }
        // The thread uses the scene and the flag by reference, so it is stopped and joined before
        // anything is verified: a failing QVERIFY returns at once, and destroying a thread that is
        // still joinable ends the program.
        stop = true;
        renderer.join();
        QVERIFY(scene.root.trackableShapes().size() <= 53);
    }
};

// Gives this class's entry function its own name, so that it can be linked beside those of other
// test classes.
#define main tavrix_qtest_TrackedObjectsTest
QTEST_MAIN(TrackedObjectsTest)
#undef main
#include "TrackedObjectsTest.moc"
