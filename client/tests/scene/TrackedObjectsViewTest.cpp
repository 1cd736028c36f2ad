// Tracked objects as each frame of the 3-D view draws them, with the real
// server context reading a data stream that the test writes with the
// simulated server's encoder: a box and its id label come and go together
// and stand where the same take put them, also while the GUI thread is
// starved, through the clear of stale objects and when the tracks come back.

#include "SceneTestSupport.h"
#include "StreamedView.h"

#include "scene/BoxVertexBuilder.h"
#include "scene/CommonGeometry.h"
#include "scene/DrawOnDemand.h"
#include "scene/LineEntity.h"
#include "scene/Tavrix3DShapeTrackable.h"

#include <sim_stream/FrameEncoder.h>
#include <tavrix_types/Classification.h>

#include <Qt3DCore/QEntity>
#include <Qt3DExtras/QExtrudedTextMesh>

#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

namespace {

struct Track
{
    std::uint64_t id;
    float x, y;
    const korvanta::tavrix::Classification* kind;
};

// The tracks at step k of their walk: each moves 0.2 m along x a step, so
// that every take places them anew.
std::string listAt(std::initializer_list<Track> tracks, int k)
{
    tavrix_sim::SimTrackableList list;
    list.source = "test";
    for (const Track& track : tracks) {
        tavrix_sim::SimTrackable object;
        object.id = track.id;
        object.sensorId = "lidarA";
        const float x = track.x + 0.2f * float(k);
        object.values = {x,       track.y, 0.f,  0.f,  0.f,  0.f, 0.f, 0.f, 0.f,  x,
                         track.y, 0.8f,    4.2f, 1.8f, 1.5f, 0.f, 0.f, 0.f, 0.3f, 0.f};
        object.classification = track.kind->to_ulong();
        list.trackables.push_back(object);
    }
    return tavrix_sim::FrameEncoder::trackableMessage(list);
}

using korvanta::tavrix::Classification;
const Track PERSON{1000, -10.f, 3.f, &Classification::person};
const Track CAR{1001, 10.f, -3.f, &Classification::vehicle};
const Track BICYCLE{1002, 0.f, 6.f, &Classification::bicycle};

// Whether Qt3D draws the entity: it and every ancestor enabled.
bool drawn(const Qt3DCore::QNode* node)
{
    for (; node; node = node->parentNode()) {
        if (!node->isEnabled()) {
            return false;
        }
    }
    return true;
}

// The vertices of a part's geometry, as Qt3D has them.
QByteArray partVertices(const Qt3DCore::QEntity* part)
{
    const auto* geometry =
        part ? part->findChild<CommonGeometry*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return geometry ? scene_test::positionsOf(*geometry) : QByteArray();
}

} // namespace

class TrackedObjectsViewTest : public QObject, scene_test::StreamedView
{
    Q_OBJECT

    // What the frames prepared so far drew wrong, and how many showed boxes.
    std::mutex lock;
    QStringList faults;
    int framesWithBoxes = 0;

    QStringList objectsShown() const { return host.root->property("trackableIds").toStringList(); }
    QString shownText() const { return objectsShown().join(QLatin1Char(' ')); }

    // The middle along x of the box of id; NaN without a box.
    float boxX(std::uint64_t id) const
    {
        const auto& boxes = host.root->trackableShapes();
        const auto found = boxes.find(id);
        if (found == boxes.end() || found->second->footprint().empty()) {
            return std::numeric_limits<float>::quiet_NaN();
        }
        float sum = 0.0f;
        for (const QVector3D& corner : found->second->footprint()) {
            sum += corner.x();
        }
        return sum / float(found->second->footprint().size());
    }

    void send(const std::string& message) { peer.send(message); }

    // The tracked objects of the frame being synchronised, as Qt3D took them
    // while it was prepared; the GUI thread waits meanwhile. Every box of the
    // scene is drawn where the take that placed its label put it, and every
    // label drawn is the one of a box, once.
    void checkFrame()
    {
        QStringList wrong;
        QStringList boxes;
        std::set<const QObject*> parts;
        for (const auto& [id, box] : host.root->trackableShapes()) {
            const QString name = QString::number(id.id);
            boxes << name;
            parts.insert(box->outlinePart());
            parts.insert(box->surfacePart());
            const QByteArray outline =
                BoxVertexBuilder::prismOutline(box->footprint(), box->bottom(), box->top());
            if (!drawn(box->outlinePart()) || partVertices(box->outlinePart()) != outline) {
                wrong << name + ": outline not where the label stands";
            }
            if (!drawn(box->surfacePart()) || partVertices(box->surfacePart()).isEmpty()) {
                wrong << name + ": no surface";
            }
        }
        for (const CommonGeometry* geometry : host.root->findChildren<CommonGeometry*>()) {
            const auto* part = qobject_cast<const Qt3DCore::QEntity*>(geometry->parent());
            if (part && part->parentNode() == host.root && !qobject_cast<const LineEntity*>(part) &&
                parts.count(part) == 0 && drawn(part) && !partVertices(part).isEmpty()) {
                wrong << QStringLiteral("a box of a track the scene no longer holds");
            }
        }
        QStringList labels;
        for (const auto* mesh : host.root->findChildren<Qt3DExtras::QExtrudedTextMesh*>()) {
            if (drawn(mesh->parentNode()) && !mesh->text().isEmpty()) {
                labels << mesh->text();
            }
        }
        std::sort(boxes.begin(), boxes.end());
        std::sort(labels.begin(), labels.end());
        if (labels != boxes) {
            wrong << QStringLiteral("labels [%1] beside boxes [%2]")
                         .arg(labels.join(QLatin1Char(' ')), boxes.join(QLatin1Char(' ')));
        }
        std::lock_guard<std::mutex> guard(lock);
        framesWithBoxes += boxes.isEmpty() ? 0 : 1;
        if (!wrong.isEmpty() && faults.size() < 20) {
            faults << wrong.join(QStringLiteral("; "));
        }
    }

    int boxFrames()
    {
        std::lock_guard<std::mutex> guard(lock);
        return framesWithBoxes;
    }

private Q_SLOTS:
    void initTestCase() { startView(); }
    void cleanupTestCase() { stopView(); }

    // Tracks appear, a starved GUI thread takes a late list that clears the
    // stale ones and hands a track's box to a new one, the stream goes quiet
    // until the boxes expire, and the tracks come back in new boxes. Each
    // frame the view prepares meanwhile is looked at.
    void boxAndLabelComeAndGoTogether()
    {
        std::uint64_t prepared = frames->sceneFramesPrepared();
        const auto looked = connect(
            host.window.get(), &QQuickWindow::afterSynchronizing, this,
            [&] {
                if (frames->sceneFramesPrepared() != prepared) {
                    prepared = frames->sceneFramesPrepared();
                    checkFrame();
                }
            },
            Qt::DirectConnection);
        const auto unhook = qScopeGuard([&] { disconnect(looked); });
        int step = 0;
        QTimer walk;
        walk.setInterval(100);
        connect(&walk, &QTimer::timeout, this, [&] { send(listAt({PERSON, CAR}, ++step)); });
        // The tracks walk until both are shown, for a few frames more.
        const auto walkWhileShown = [&] {
            const QStringList both{QStringLiteral("1000"), QStringLiteral("1001")};
            walk.start();
            QTRY_VERIFY2_WITH_TIMEOUT(objectsShown() == both, qPrintable(shownText()), 20000);
            const int shown = boxFrames();
            QTRY_VERIFY_WITH_TIMEOUT(boxFrames() >= shown + 5, 20000);
            walk.stop();
        };

        // The tracks appear and walk.
        walkWhileShown();
        if (QTest::currentTestFailed()) {
            return;
        }

        // The GUI thread gets no time while a list with a new track arrives:
        // the take after it is over half a second late, clears the stale
        // objects and hands over the list, whose new track takes over the box
        // of the track it lacks. The last walking list is taken first (the
        // new list completes it; lists decoded side by side may be queued in
        // either order).
        const Tavrix3DShapeTrackable* carBox = host.root->trackableShapes().at(CAR.id).get();
        const float lastX = PERSON.x + 0.2f * float(step);
        send(listAt({PERSON, BICYCLE}, ++step));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(boxX(PERSON.id) - lastX) < 1e-3f, 20000);
        send(listAt({}, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const QStringList bicycleFor{QStringLiteral("1000"), QStringLiteral("1002")};
        QTRY_VERIFY2_WITH_TIMEOUT(objectsShown() == bicycleFor, qPrintable(shownText()), 20000);
        QCOMPARE(host.root->trackableShapes().at(BICYCLE.id).get(), carBox);

        // Quiet: the boxes expire and leave the view.
        QTRY_VERIFY2_WITH_TIMEOUT(objectsShown().isEmpty(), qPrintable(shownText()), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(frames->settled(), 20000);

        // The same tracks come back in new boxes.
        walkWhileShown();
        if (QTest::currentTestFailed()) {
            return;
        }
        disconnect(looked);

        std::lock_guard<std::mutex> guard(lock);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

#define main tavrix_qtest_TrackedObjectsViewTest
QTEST_MAIN(TrackedObjectsViewTest)
#undef main
#include "TrackedObjectsViewTest.moc"
