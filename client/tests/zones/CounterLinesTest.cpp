// The counter-line model: arrow geometry, drawing, pushes, lifetimes, and
// the commands against the simulated server through a real command client.
#include "zones/TavrixCounterLines.h"

#include "scene/LineDataMapped.h"
#include "scene/OwnColorLineEntity.h"
#include "scene/TavrixRootEntity.h"

#include "../scene/SceneObjects.h"
#include "ClientHarness.h"
#include "ClientTestEnvironment.h"

#include <test_support/RecordingSink.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <QJsonDocument>
#include <QSignalSpy>
#include <Qt3DExtras/QExtrudedTextMesh>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <sstream>

using korvanta::tavrix::sim::SimCounterLine;
using korvanta::tavrix::sim::SimFault;
using tavrix_ui::TavrixCounterLines;
using Entry = TavrixCounterLines::CounterLineEntry;

namespace {

// One model serves the whole process, so lines, the current name and the drawing mode would carry
// over from one test to the next without resetModel.
TavrixCounterLines& model() { return *TavrixCounterLines::instance(); }

// Empties the process-wide model: no drawing, no lines, no placeholders.
void resetModel()
{
    // The order matters: drawing mode ends first, then clearLineEntities drops the entities but
    // may leave placeholder entries under their names, and the loop takes those out one by one.
    TavrixCounterLines& lines = model();
    lines.setCounterLineStartCreating(false);
    lines.clearLineEntities();
    // keys() returns a list of its own, so removing entries inside the loop does not disturb the
    // iteration.
    for (const QString& name : lines.table().keys()) {
        // removeIncompleteCounterline takes no name, so the preview call comes first to make this
        // name the current one.
        lines.editCounterLinePreview(name, name);
        lines.removeIncompleteCounterline(true);
    }
    lines.setCounterLinesVisibilityStatus(true);
    lines.setCounterLineStartCreating(false);
    // A failure returns from this helper alone, but as it is called from init(), QTest then skips
    // the test function instead of running it on leftovers.
    QVERIFY(lines.table().isEmpty());
}

// A scene root with its layers, registered for the counter lines.
struct Scene
{
    TavrixRootEntity root;
    Scene() { scene_test::addSceneObjects(&root); }
};

// Reads the index-th corner of a line entity from its vertex buffer, taken as packed float triples
// of 12 bytes: index 1 needs 24 bytes and starts at byte 12. A buffer too short for the index
// gives (0, 0, 0). The line must not be null.
QVector3D vertex(OwnColorLineEntity* line, int index)
{
    float xyz[3] = {0, 0, 0};
    const QByteArray& data = line->buffer()->vertices;
    if (data.size() >= int(sizeof(xyz)) * (index + 1)) {
        std::memcpy(xyz, data.constData() + index * sizeof(xyz), sizeof(xyz));
    }
    return QVector3D(xyz[0], xyz[1], xyz[2]);
}

// Points have passed through float arithmetic, so they are compared by distance, with a tolerance
// of a tenth of a millimetre when units are metres.
bool near(const QVector3D& a, const QVector3D& b) { return (a - b).length() < 1e-4f; }

QString text(const QVector3D& p)
{
    return QString("(%1, %2, %3)").arg(p.x()).arg(p.y()).arg(p.z());
}

// A macro and not a function, so that the return inside QVERIFY2 leaves the test function itself.
// Both arguments are expanded twice, for the check and for the message, so they must have no side
// effects.
#define COMPARE_POINT(actual, expected)                                                            \
    QVERIFY2(near(actual, expected), qPrintable(text(actual) + " != " + text(expected)))

// A counter-line description as the server sends it.
QVariantMap description(const QString& name, const QList<QPointF>& points, int segment,
                        bool forward, const QVariant& enabled = true,
                        QPointF point0 = QPointF(0, 0), QPointF point1 = QPointF(0, 1))
{
    QVariantList list;
    for (const QPointF& p : points) {
        list << QVariantMap{{"x", p.x()}, {"y", p.y()}};
    }
    return QVariantMap{
        {"name", name},
        {"Points", list},
        {"enabled", enabled},
        {"UserDirection",
         QVariantMap{{"segmentIndex", segment},
                     {"direction", forward ? "FORWARD" : "BACKWARD"},
                     {"Point0", QVariantMap{{"x", point0.x()}, {"y", point0.y()}}},
                     {"Point1", QVariantMap{{"x", point1.x()}, {"y", point1.y()}}}}}};
}

// Wraps params in the envelope of a server push. The mode says what happened to the line
// (AddCounterLine, EditCounterLine, RemoveCounterLine); the id is the same placeholder text for
// all pushes made here.
QString push(const QString& mode, const QVariantMap& params)
{
    const QVariantMap message{
        {"group", "COUNTERLINE"},
        {"command", QVariantMap{{"id", "x"}, {"mode", mode}, {"params", params}}}};
    return QString::fromUtf8(QJsonDocument::fromVariant(message).toJson(QJsonDocument::Compact));
}

// A line of another client: pushed, then built as the zone screen does.
void addForeign(const QVariantMap& line)
{
    // The push only lists the line and signals it; setCounterLines then builds the entry with its
    // entities. Tests that look at the push alone call onCounterLineJsonPush without this second
    // step.
    model().onCounterLineJsonPush(push("AddCounterLine", line));
    model().setCounterLines();
}

// Plays the mouse: each point is a click followed by a move of the cursor by (0.5, 0.5), with the
// rubber band running from the point to the cursor. The line is left unfinished and drawing mode
// on, so a caller ends it with complete(), or by leaving the mode and removing the incomplete
// line.
void draw(const QList<QPointF>& points)
{
    TavrixCounterLines& lines = model();
    lines.setCounterLineStartCreating(true);
    for (const QPointF& p : points) {
        lines.counterLinePointAdded(p.x(), p.y());
        lines.showCounterLine(p.x(), p.y(), 0, p.x() + 0.5, p.y() + 0.5, 0);
    }
}

// Ends a drawing as a double click does: drawing mode goes off before the selection is completed.
// What becomes of the line depends on its points: with two or more it is finished and gets its
// arrow, with one it is dropped.
void complete()
{
    model().setCounterLineStartCreating(false);
    model().counterLinePointsSelectionCompleted();
}

// Keeps the order of publication. An item without a name would show up as an empty string, so a
// published placeholder makes the comparison fail.
QStringList publishedNames(const QVariantList& items)
{
    QStringList names;
    for (const QVariant& item : items) {
        names << item.toMap().value("name").toString();
    }
    return names;
}

// The counter-line commands the simulated server received, by id.
std::vector<boost::property_tree::ptree> commands(ClientHarness& h, const std::string& id)
{
    // Results stay in the order the server recorded them, so back() is the latest command with
    // that id and the size serves as a running count.
    std::vector<boost::property_tree::ptree> out;
    for (const auto& command : h.sim.jsonCommands()) {
        if (command.id == id) {
            std::istringstream input(command.text);
            boost::property_tree::ptree tree;
            boost::property_tree::read_json(input, tree);
            // read_json keeps values as text, and get<bool> or get<unsigned> converts them at the
            // point of use. Text that is no JSON, or that lacks command.params, throws here.
            out.push_back(tree.get_child("command.params"));
        }
    }
    return out;
}

// A single segment from (0, 0) to (4, 0) with its arrow at the middle, x = 2: the tail is 3 below
// the line and the tip 1 below. Tests that need more segments replace the points and the arrow
// together.
SimCounterLine simLine(const std::string& name, bool enabled = true)
{
    SimCounterLine line;
    line.name = name;
    line.points = {{0, 0}, {4, 0}};
    line.point0 = {2, -3};
    line.point1 = {2, -1};
    line.enabled = enabled;
    return line;
}

// The client on the simulated server, wired as the server context and the
// zone screen wire the model.
struct Online
{
    // The wiring outlives the client: none of the client's threads may emit
    // into it while it is being destroyed (a queued call made then was seen
    // to leak its slot).
    QObject wiring;
    ClientHarness h;
    // A failed connection fails the calling test function, which checks
    // QTest::currentTestFailed() after making it.
    Online()
    {
        // On failure this returns from the constructor before any wiring is made, leaving an
        // object that the test must not go on to use.
        QVERIFY(h.connectToSim());
        // The context object gives each connection a thread and a lifetime: a push emitted on
        // another thread is queued to the thread that made wiring, and the connections end with
        // it. That matters most for those from the model, which outlives this object and would
        // otherwise stay wired in the next test.
        QObject::connect(h.client->messageBroker(),
                         &korvanta::tavrix::ServerMessageBroker::counterLineStateChanged, &wiring,
                         [](QString message) { model().onCounterLineJsonPush(message); });
        QObject::connect(&model(), &TavrixCounterLines::gotCounterLineData, &wiring,
                         [] { model().setCounterLines(); });
        QObject::connect(&model(), &TavrixCounterLines::addCounterLineStateChanged, &wiring,
                         [] { model().setCounterLines(); });
    }
    // Reads the server's lines and waits until exactly this many are in place, both in the server
    // list and as built entries. Entries with an empty name are placeholders of a rebuild still
    // under way and do not count. Returns false when the wait runs out.
    bool refresh(int lines)
    {
        // The read only starts here; the reply raises gotCounterLineData, and the wiring above
        // answers it with setCounterLines, which builds the entries being waited for.
        model().getCounterLines();
        return ClientHarness::waitUntil([lines] {
            int named = 0;
            for (const Entry& entry : model().table()) {
                named += entry.name.isEmpty() ? 0 : 1;
            }
            return named == lines && model().serverList().size() == lines;
        });
    }
};

} // namespace

// Each test drives the process-wide model through the calls the zone screen makes and checks the
// table, the entities and the published signals. Where a test has both, Scene is declared before
// Online, so the client is taken down while the scene root, which owns the entities, still exists.
class CounterLinesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> environment_;

private Q_SLOTS:
    // The environment is made once, before any test touches the model, and lives as long as the
    // test object.
    void initTestCase()
    {
        environment_ = std::make_unique<ClientTestEnvironment>();
        QVERIFY(environment_->isValid());
    }

    // QTest calls this before every test function and before every data row, so rows of one table
    // do not see each other's lines.
    void init() { resetModel(); }

    // --- geometry ---

    void defaultArrow_data()
    {
        // The arrow sits on segment (number of segments) / 2, rounded down: 1 segment gives 0, 3
        // give 1, 4 give 2. Its tail is 2 and its tip 0.25 from the segment's middle, on the
        // right-hand side when walking from the first point to the second.
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<int>("segment");
        QTest::addColumn<QVector3D>("tail");
        QTest::addColumn<QVector3D>("tip");
        QTest::addColumn<QVector3D>("turnedTail");
        QTest::addColumn<QVector3D>("turnedTip");
        QTest::newRow("2 points, segment 0")
            << QList<QPointF>{{0, 0}, {2, 0}} << 0 << QVector3D(1, -2, 0) << QVector3D(1, -0.25f, 0)
            << QVector3D(1, 2, 0) << QVector3D(1, 0.25f, 0);
        // Walking up from (0, 0) to (0, 2) the right-hand side is +x, so from the middle (0, 1)
        // the tail is at (2, 1) and the tip at (0.25, 1).
        QTest::newRow("vertical, tip left of tail")
            << QList<QPointF>{{0, 0}, {0, 2}} << 0 << QVector3D(2, 1, 0) << QVector3D(0.25f, 1, 0)
            << QVector3D(-2, 1, 0) << QVector3D(-0.25f, 1, 0);
        // Segment 1 runs down from (0, 0) to (0, -2), which puts the right-hand side at -x: the
        // side follows the order of the points, not the axes.
        QTest::newRow("4 points, segment 1")
            << QList<QPointF>{{-5, 0}, {0, 0}, {0, -2}, {3, 3}} << 1 << QVector3D(-2, -1, 0)
            << QVector3D(-0.25f, -1, 0) << QVector3D(2, -1, 0) << QVector3D(0.25f, -1, 0);
        QTest::newRow("5 points, segment 2")
            << QList<QPointF>{{0, 0}, {1, 0}, {2, 0}, {4, 0}, {5, 1}} << 2 << QVector3D(3, -2, 0)
            << QVector3D(3, -0.25f, 0) << QVector3D(3, 2, 0) << QVector3D(3, 0.25f, 0);
    }

    // The arrow of a drawn line: its segment, tail and tip, heads 0.15 long
    // at 20 degrees on the tail's side; turning mirrors it across the segment.
    void defaultArrow()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(int, segment);
        QFETCH(QVector3D, tail);
        QFETCH(QVector3D, tip);
        QFETCH(QVector3D, turnedTail);
        QFETCH(QVector3D, turnedTip);
        Scene scene;
        draw(points);
        complete();
        const QString name = "Counter Line 0";
        // The first pass checks the arrow as drawn, the second the arrow after the
        // changeUserDirection at the end of the first.
        for (int turn = 0; turn < 2; ++turn) {
            // value() returns a copy, so the entry has to be fetched again in each pass to see the
            // turned arrow.
            const Entry& entry = model().table().value(name);
            QCOMPARE(entry.segmentIndex, segment);
            // Turning moves the arrow to the other side of the segment and leaves this flag true;
            // the direction is told by the arrow's ends.
            QVERIFY(entry.forward);
            const QVector3D expectedTail = turn ? turnedTail : tail;
            const QVector3D expectedTip = turn ? turnedTip : tip;
            COMPARE_POINT(entry.forwardArrow[0], expectedTail);
            COMPARE_POINT(entry.forwardArrow[1], expectedTip);
            QVERIFY(entry.arrowShaft);
            COMPARE_POINT(vertex(entry.arrowShaft, 0), expectedTail);
            COMPARE_POINT(vertex(entry.arrowShaft, 1), expectedTip);
            QCOMPARE(entry.arrowHeads.size(), 2);
            // Points from the tip back to the tail. Each head starts at the tip as well, so the
            // angle between a head and this vector is the opening of the arrow head on that side.
            const QVector3D shaft = (expectedTail - expectedTip).normalized();
            for (const auto& head : entry.arrowHeads) {
                QVERIFY(head);
                COMPARE_POINT(vertex(head, 0), expectedTip);
                const QVector3D arm = vertex(head, 1) - expectedTip;
                QVERIFY(std::abs(arm.length() - 0.15f) < 1e-4f);
                // Both vectors have length 1, so their dot product is the cosine of the angle; for
                // 20 degrees it is about 0.94, well inside the range acos accepts.
                const double angle = std::acos(QVector3D::dotProduct(arm.normalized(), shaft));
                QVERIFY2(std::abs(angle - 0.3490658503988659) < 1e-3,
                         qPrintable(QString::number(angle)));
            }
            // A finished line has one entity per pair of neighbouring points; the rubber band of
            // the drawing no longer counts among them.
            QCOMPARE(entry.segmentLines.size(), points.size() - 1);
            for (int i = 0; i + 1 < points.size(); ++i) {
                COMPARE_POINT(vertex(entry.segmentLines[i], 0), QVector3D(points[i]));
                COMPARE_POINT(vertex(entry.segmentLines[i], 1), QVector3D(points[i + 1]));
            }
            model().changeUserDirection(name);
        }
    }

    void serverSegmentIndex_data()
    {
        // The line in this test has three points, so two segments, and valid indices are 0 and 1:
        // 7 is brought down to 1 and -3 up to 0, each with a warning in the log.
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("used");
        QTest::addColumn<bool>("warned");
        QTest::newRow("in range") << 1 << 1 << false;
        QTest::newRow("beyond the last segment") << 7 << 1 << true;
        QTest::newRow("negative") << -3 << 0 << true;
    }

    // An index outside the line's segments is clamped, for the stored index
    // and the segment the arrow is built on.
    void serverSegmentIndex()
    {
        QFETCH(int, requested);
        QFETCH(int, used);
        QFETCH(bool, warned);
        Scene scene;
        // The capture has to exist before the push, because the warning is logged while the line
        // is being taken in.
        korvanta::test_support::ScopedLogCapture capture;
        QSignalSpy published(&model(), &TavrixCounterLines::requestCounterLineData);
        addForeign(description("L", {{0, 0}, {2, 0}, {2, 4}}, requested, true));
        const Entry& entry = model().table().value("L");
        QCOMPARE(entry.segmentIndex, used);
        const QList<QPointF> points{{0, 0}, {2, 0}, {2, 4}};
        // The ends of the segment in use: for index 1 they are (2, 0) and (2, 4). They show that
        // the clamped index also chose the geometry.
        COMPARE_POINT(entry.directionStart, QVector3D(points[used]));
        COMPARE_POINT(entry.directionEnd, QVector3D(points[used + 1]));
        // The published list carries the clamped index too. L is the one line in the model, so it
        // is the first item.
        QCOMPARE(published.last().at(0).toList().value(0).toMap().value("segmentIndex").toInt(),
                 used);
        bool logged = false;
        for (const std::string& line : capture.sink().takeTexts()) {
            logged = logged || QString::fromStdString(line).contains("segment index");
        }
        QCOMPARE(logged, warned);
    }

    // A server line whose direction segment has no length: turning swaps the
    // arrow's ends and never computes with a zero normal.
    void zeroLengthDirectionSegment()
    {
        Scene scene;
        // The first two points coincide, so segment 0 has no direction to mirror across. The arrow
        // is the server's own, from (1, 0) to (1, 0.5), and after turning it runs from (1, 0.5) to
        // (1, 0).
        addForeign(description("Z", {{1, 1}, {1, 1}, {3, 1}}, 0, true, true, {1, 0}, {1, 0.5}));
        model().changeUserDirection("Z");
        const Entry& entry = model().table().value("Z");
        QVERIFY(entry.forward);
        COMPARE_POINT(entry.forwardArrow[0], QVector3D(1, 0.5f, 0));
        COMPARE_POINT(entry.forwardArrow[1], QVector3D(1, 0, 0));
        for (const auto& head : entry.arrowHeads) {
            // Dividing by a zero length would leave NaN or infinity in the vertices, which the
            // comparisons of the shaft's ends alone would not show.
            const QVector3D end = vertex(head, 1);
            QVERIFY(std::isfinite(end.x()) && std::isfinite(end.y()));
        }
    }

    // --- drawing ---

    void drawingNames()
    {
        // No Scene here: naming and collecting points work without a scene root to hold entities.
        draw({{0, 0}, {1, 0}});
        QCOMPARE(model().currentName(), QString("Counter Line 0"));
        model().setCounterLineStartCreating(false);
        model().removeIncompleteCounterline();
        addForeign(description("Counter Line 0", {{0, 0}, {1, 0}}, 0, true));
        addForeign(description("Counter Line 2", {{0, 0}, {1, 0}}, 0, true));
        draw({{5, 5}});
        // The lowest free number is used: 0 and 2 are taken, so the new line gets 1. Counting the
        // existing lines would give 2, which is a duplicate.
        QCOMPARE(model().currentName(), QString("Counter Line 1"));
        QCOMPARE(model().drawnPoints(), (QVector<QVector3D>{QVector3D(5, 5, 0)}));
    }

    void doubleClicks()
    {
        Scene scene;
        // After one point: the line goes.
        draw({{1, 1}});
        // Shows that there is a rubber band to lose, so its absence after the double click means
        // something.
        QVERIFY(model().rubberBand());
        complete();
        QVERIFY(model().table().isEmpty());
        QVERIFY(!model().rubberBand());
        // Before any point, after another line was worked on: nothing changes.
        addForeign(description("X", {{0, 0}, {3, 0}}, 0, true));
        // Leaves X as the current name. The double click that follows has no drawn point of its
        // own and must not be applied to X, neither removing it nor changing its points.
        model().setCounterLineEnabled("X", false);
        model().setCounterLineStartCreating(true);
        complete();
        QCOMPARE(model().table().keys(), QStringList{"X"});
        QCOMPARE(model().table().value("X").points.size(), 2);
    }

    void rightClickAndRepeats()
    {
        Scene scene;
        QSignalSpy previous(&model(), &TavrixCounterLines::setPreviousCounterLinePoint);
        draw({{0, 0}, {2, 0}, {2, 0}, {2, 3}});
        // Clicks at (0, 0), (2, 0), (2, 0) and (2, 3): the second (2, 0) equals the point before
        // it and would make a segment without length.
        QCOMPARE(model().drawnPoints().size(), 3); // the repeat was ignored
        model().removeLastSelectedCounterLinePoint();
        QCOMPARE(previous.count(), 1);
        // The right click took back (2, 3) and tells the view the point that is now last, (2, 0,
        // 0), from which the next segment starts.
        QCOMPARE(previous.at(0), (QVariantList{2.0, 0.0, 0.0}));
        const Entry& entry = model().table().value("Counter Line 0");
        // Two points are left, so one fixed segment and, behind it, the rubber band. While a line
        // is being drawn its last segment entity is the rubber band.
        QCOMPARE(entry.segmentLines.size(), 2);
        QCOMPARE(model().rubberBand(), entry.segmentLines.last().data());
    }

    void warning_data()
    {
        QTest::addColumn<QPointF>("first");
        QTest::addColumn<QPointF>("cursor");
        QTest::addColumn<bool>("shown");
        // Cursor and first point are compared with their fractions cut off: 3.1 and 3.7 both
        // become 3, -0.9 and -0.2 both become 0, so the warning is shown.
        QTest::newRow("same whole metres") << QPointF(3.1, -0.9) << QPointF(3.7, -0.2) << true;
        // 0.4 and -0.5 both become 0 when cut toward zero. Rounding down would give 0 and -1 and
        // hide the warning.
        QTest::newRow("truncated toward zero") << QPointF(0.4, 0) << QPointF(-0.5, 0) << true;
        QTest::newRow("another metre") << QPointF(3.1, -0.9) << QPointF(4.1, -0.2) << false;
    }

    void warning()
    {
        QFETCH(QPointF, first);
        QFETCH(QPointF, cursor);
        QFETCH(bool, shown);
        draw({first, first + QPointF(5, 5)});
        // Attached after draw, whose own cursor moves report the warning as well; just the one
        // move below is counted.
        QSignalSpy warnings(&model(), &TavrixCounterLines::warningIconVisibilityChanged);
        // The segment starts at the last point, 5 away from the first in x and y, but the warning
        // depends on the cursor and the first point. It is reported on a move that hides it too,
        // hence one signal in each row.
        model().showCounterLine(first.x() + 5, first.y() + 5, 0, cursor.x(), cursor.y(), 0);
        QCOMPARE(warnings.count(), 1);
        QCOMPARE(warnings.at(0).at(0).toBool(), shown);
    }

    // Esc before the first point leaves the line previewed before alone.
    void escapeBeforeFirstPoint()
    {
        addForeign(description("kept", {{0, 0}, {3, 0}}, 0, true));
        // The preview makes "kept" the current name. The removal below must not take it for an
        // unfinished line, since no point was placed after drawing started.
        model().editCounterLinePreview("kept", "typed");
        model().setCounterLineStartCreating(true);
        model().setCounterLineStartCreating(false);
        model().removeIncompleteCounterline();
        QCOMPARE(model().table().keys(), QStringList{"kept"});
    }

    void rightClickBeforeFirstPoint_data()
    {
        // Names the operation done on L before the new line is started; the test picks its branch
        // by this text.
        QTest::addColumn<QString>("touch");
        QTest::newRow("enabled") << "enabled";
        QTest::newRow("turned") << "turned";
        QTest::newRow("previewed") << "previewed";
    }

    // An operation on line L leaves its name current; a right click after a
    // new line was started, before its first point, takes nothing of L back,
    // and L's next edit still sends its three points and segment 1.
    void rightClickBeforeFirstPoint()
    {
        QFETCH(QString, touch);
        Scene scene;
        Online online;
        if (QTest::currentTestFailed())
            return;
        online.h.sim.update([](korvanta::tavrix::sim::SimState& state) {
            SimCounterLine line = simLine("L");
            // Points, segment and arrow are replaced together: segment 1 runs from (4, 0) to (4,
            // 4), and the arrow points at its middle from (7, 2) to (4.5, 2).
            line.points = {{0, 0}, {4, 0}, {4, 4}};
            line.segmentIndex = 1;
            line.point0 = {7, 2};
            line.point1 = {4.5, 2};
            state.counterLines = {line};
        });
        QVERIFY(online.refresh(1));
        // Checks the starting point: an index already lost on the way in would make the last
        // comparison of this test meaningless.
        QCOMPARE(model().table().value("L").segmentIndex, 1);
        if (touch == "enabled") {
            model().setCounterLineEnabled("L", false);
        } else if (touch == "turned") {
            model().changeUserDirection("L");
        } else {
            model().editCounterLinePreview("L", "L");
        }
        // Enabling and turning send an edit of their own: counted once it
        // has reached the server, or it would be taken for the edit below.
        if (touch != "previewed") {
            QVERIFY(ClientHarness::waitUntil(
                [&] { return commands(online.h, "editCounterLine").size() == 1; }));
        }
        // Attached only now, so the count of 0 is about the right click below and nothing before
        // it.
        QSignalSpy previous(&model(), &TavrixCounterLines::setPreviousCounterLinePoint);
        model().setCounterLineStartCreating(true);
        model().removeLastSelectedCounterLinePoint();
        QCOMPARE(previous.count(), 0);
        QCOMPARE(model().table().value("L").points.size(), 3);
        QCOMPARE(model().table().value("L").segmentLines.size(), 2);

        // One edit has been sent so far for "enabled" and "turned", none for "previewed"; the wait
        // below is for one more than that.
        const std::size_t sent = commands(online.h, "editCounterLine").size();
        // An edit sends the whole line, not just the changed flag, so it shows whether the right
        // click damaged the points or the segment index.
        model().setCounterLineEnabled("L", true);
        QVERIFY(ClientHarness::waitUntil(
            [&] { return commands(online.h, "editCounterLine").size() == sent + 1; }));
        const auto edit = commands(online.h, "editCounterLine").back();
        QCOMPARE(edit.get_child("points").size(), std::size_t(3));
        QCOMPARE(edit.get<unsigned>("user_direction.segment_index"), 1u);
    }

    // --- pushes ---

    void pushes_data()
    {
        // Selects the branch of the test; the last two rows share the final else.
        QTest::addColumn<QString>("case_");
        QTest::newRow("own add only republishes") << "ownAdd";
        QTest::newRow("foreign add appends") << "foreignAdd";
        QTest::newRow("rename moves the entry") << "rename";
        QTest::newRow("removal of an unknown name") << "removeUnknown";
        QTest::newRow("unknown mode") << "unknownMode";
        QTest::newRow("not JSON") << "notJson";
    }

    void pushes()
    {
        QFETCH(QString, case_);
        Scene scene;
        addForeign(description("A", {{0, 0}, {3, 0}}, 0, true));
        const int listed = model().serverList().size();
        // The spies start after line A is in place, so they count only what the case itself
        // causes.
        QSignalSpy published(&model(), &TavrixCounterLines::requestCounterLineData);
        QSignalSpy added(&model(), &TavrixCounterLines::addCounterLineStateChanged);
        QSignalSpy renamed(&model(), &TavrixCounterLines::counterLineRenamed);
        QSignalSpy removed(&model(), &TavrixCounterLines::counterLineRemoved);
        if (case_ == "ownAdd") {
            draw({{0, 5}, {3, 5}});
            complete();
            model().onCounterLineJsonPush(
                push("AddCounterLine", description("Counter Line 0", {{0, 5}, {3, 5}}, 0, true)));
            QCOMPARE(model().serverList().size(), listed);
            QCOMPARE(added.count(), 0);
            // One publication over drawing, completing and the push together. The name is already
            // in the table as the client's own line, so nothing is added to the server list and no
            // rebuild is asked for.
            QCOMPARE(published.count(), 1);
            QCOMPARE(publishedNames(published.at(0).at(0).toList()),
                     (QStringList{"A", "Counter Line 0"}));
        } else if (case_ == "foreignAdd") {
            model().onCounterLineJsonPush(
                push("AddCounterLine", description("B", {{0, 0}, {1, 1}}, 0, true)));
            QCOMPARE(model().serverList().size(), listed + 1);
            // The signal asks for a rebuild, which this test leaves out: it checks that the push
            // lists the line, signals and publishes once.
            QCOMPARE(added.count(), 1);
            QCOMPARE(published.count(), 1);
        } else if (case_ == "rename") {
            // The edit changes everything at once: a third point, segment 1, the backward
            // direction and the enabled flag, which comes as the text "false" and must be read as
            // false all the same.
            QVariantMap edit = description("A", {{0, 0}, {3, 0}, {3, 3}}, 1, false, "false");
            edit.insert("newName", "A2");
            model().onCounterLineJsonPush(push("EditCounterLine", edit));
            QCOMPARE(renamed.count(), 1);
            // The entry moved to the new key; had it been copied, "A" would still be listed.
            QCOMPARE(model().table().keys(), QStringList{"A2"});
            const Entry& entry = model().table().value("A2");
            QCOMPARE(entry.name, QString("A2"));
            QCOMPARE(entry.points.size(), 3);
            // The entities follow the points: three points give two segments where the old line
            // had one.
            QCOMPARE(entry.segmentLines.size(), 2);
            QVERIFY(!entry.enabled);
            QVERIFY(!entry.forward);
            QCOMPARE(entry.segmentIndex, 1);
            QCOMPARE(publishedNames(published.last().at(0).toList()), QStringList{"A2"});
        } else if (case_ == "removeUnknown") {
            model().onCounterLineJsonPush(push("RemoveCounterLine", {{"name", "nobody"}}));
            // The removal is signalled although no such line is known, and the published list
            // still holds A.
            QCOMPARE(removed.count(), 1);
            QCOMPARE(model().table().keys(), QStringList{"A"});
            QCOMPARE(publishedNames(published.last().at(0).toList()), QStringList{"A"});
            model().onCounterLineJsonPush(push("RemoveCounterLine", {{"name", "A"}}));
            // Removing a known line clears both the table and the server list, or the next rebuild
            // would bring it back.
            QVERIFY(model().table().isEmpty());
            QVERIFY(model().serverList().isEmpty());
        } else {
            // One push is well formed with a mode the model does not handle, the other cannot be
            // parsed; both are ignored.
            model().onCounterLineJsonPush(case_ == "unknownMode"
                                              ? push("RenameCounterLine", {{"name", "A"}})
                                              : QString("{not json"));
            // Counts cannot be negative, so a sum of 0 means that none of the four signals was
            // sent.
            QCOMPARE(published.count() + added.count() + renamed.count() + removed.count(), 0);
            QCOMPARE(model().table().keys(), QStringList{"A"});
        }
    }

    // --- lifetimes ---

    // A refresh in the middle of a drawing keeps the line being drawn: the
    // rubber band stays valid (AddressSanitizer would report a freed one),
    // and a foreign push lets the line be finished under its name.
    void refreshDuringDrawing()
    {
        Scene scene;
        // A finished line beside the drawn one gives the refresh something to clear.
        addForeign(description("other", {{0, 0}, {3, 0}}, 0, true));
        draw({{0, 5}, {3, 5}});
        model().clearLineEntities(); // a refresh clears before it rebuilds
        QCOMPARE(model().currentName(), QString("Counter Line 0"));
        QVERIFY(model().rubberBand());
        // Moves the cursor through the rubber band entity that lived through the clearing; its far
        // end has to follow to (4, 6).
        model().showCounterLine(3, 5, 0, 4, 6, 0);
        COMPARE_POINT(vertex(model().rubberBand(), 1), QVector3D(4, 6, 0));
        model().removeLastSelectedCounterLinePoint();
        QCOMPARE(model().drawnPoints().size(), 1);
        model().onCounterLineJsonPush(
            push("AddCounterLine", description("B", {{0, 0}, {1, 1}}, 0, true)));
        // The rebuild caused by another client's line must also leave drawing mode and the
        // collected points alone, so the next click still adds to the same line.
        model().setCounterLines();
        model().counterLinePointAdded(6, 5);
        // The point left, (0, 5), and the new one, (6, 5).
        QCOMPARE(model().drawnPoints().size(), 2);
        QCOMPARE(model().currentName(), QString("Counter Line 0"));
        // Leaving drawing mode and then removing the incomplete line is the cancel path; the
        // rubber band and the entry go with it.
        model().setCounterLineStartCreating(false);
        model().removeIncompleteCounterline();
        QVERIFY(!model().rubberBand());
        QVERIFY(!model().table().contains("Counter Line 0"));
    }

    // Placeholders of a refresh keep a hidden line hidden and are never
    // published.
    void placeholders()
    {
        Scene scene;
        addForeign(description("H", {{0, 0}, {3, 0}}, 0, true));
        model().counterLineVisibilityChanged("H", false);
        // A line is hidden by disabling its entities; the entry itself stays in the table.
        QVERIFY(!model().table().value("H").arrowShaft->isEnabled());
        model().clearLineEntities();
        // What clearing leaves under the key "H" is a placeholder, known by its empty name. It
        // remembers that the line was hidden.
        QVERIFY(model().table().value("H").name.isEmpty());
        QSignalSpy published(&model(), &TavrixCounterLines::requestCounterLineData);
        // Removing an unknown line changes nothing but publishes the list, which makes it a way to
        // see what would be published now.
        model().onCounterLineJsonPush(push("RemoveCounterLine", {{"name", "gone"}}));
        QCOMPARE(published.last().at(0).toList(), QVariantList());
        // The line comes back with the server's list: still hidden.
        QSignalSpy added(&model(), &TavrixCounterLines::addCounterLineStateChanged);
        model().onCounterLineJsonPush(
            push("AddCounterLine", description("H", {{0, 0}, {3, 0}}, 0, true)));
        // A placeholder does not count as a line the client already has: the add is signalled for
        // a rebuild, unlike the add of a line drawn here.
        QCOMPARE(added.count(), 1);
        model().setCounterLines();
        // The rebuilt line takes its visibility from the placeholder, for the published item as
        // well as for the entities checked below.
        const QVariantMap item = published.last().at(0).toList().value(0).toMap();
        QCOMPARE(item.value("name").toString(), QString("H"));
        QCOMPARE(item.value("visibleStatus").toBool(), false);
        const Entry& entry = model().table().value("H");
        QVERIFY(entry.arrowShaft && !entry.arrowShaft->isEnabled());
        for (const auto& line : entry.segmentLines) {
            QVERIFY(line && !line->isEnabled());
        }
    }

    // Names typed in the rows of lines "A" and "B", one after another: a
    // duplicate is another line's name or a name another row holds typed,
    // never the row's own line's name.
    void nameChecks_data()
    {
        // The three lists run in step: entry i is the row typed in, the text typed there and
        // whether it is a duplicate.
        QTest::addColumn<QStringList>("rows");  // the line whose row is typed in
        QTest::addColumn<QStringList>("typed"); // what is typed there
        QTest::addColumn<QList<bool>>("duplicate");
        QTest::newRow("own name") << QStringList{"A"} << QStringList{"A"} << QList<bool>{false};
        QTest::newRow("own name again after another")
            << QStringList{"A", "A"} << QStringList{"A 2", "A"} << QList<bool>{false, false};
        QTest::newRow("another line's name")
            << QStringList{"A"} << QStringList{"B"} << QList<bool>{true};
        // Nobody is called C, but the row of B holds it typed and not yet applied, so the row of A
        // may not take it.
        QTest::newRow("a name another row holds typed")
            << QStringList{"B", "A"} << QStringList{"C", "C"} << QList<bool>{false, true};
        // Typing B again gives C up, so it is free for A.
        QTest::newRow("a name another row typed and took back")
            << QStringList{"B", "B", "A"} << QStringList{"C", "B", "C"}
            << QList<bool>{false, false, false};
        QTest::newRow("another row's own name retyped")
            << QStringList{"B", "A"} << QStringList{"B", "B"} << QList<bool>{false, true};
    }

    void nameChecks()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, typed);
        QFETCH(QList<bool>, duplicate);
        Scene scene;
        addForeign(description("A", {{0, 0}, {3, 0}}, 0, true));
        addForeign(description("B", {{0, 2}, {3, 2}}, 0, true));
        for (int i = 0; i < rows.size(); ++i) {
            const QString step = rows[i] + " <- " + typed[i];
            // The check also stores what was typed, which is how later steps see earlier ones:
            // after "B <- C" the row of B holds C, and "A <- C" is reported as a duplicate.
            QVERIFY2(model().checkCounterLineNameExist(rows[i], typed[i]) == duplicate[i],
                     qPrintable(step));
            // A duplicate is taken back to the line's own name.
            QVERIFY2(model().table().value(rows[i]).editedName ==
                         (duplicate[i] ? rows[i] : typed[i]),
                     qPrintable(step));
        }
    }

    // The entities belong to the scene: a destroyed root takes them along and
    // the model keeps working on its table.
    void rootDestroyed()
    {
        {
            // This scope ends with one line built and another half drawn, so the root takes the
            // entities of both with it.
            Scene scene;
            addForeign(description("R", {{0, 0}, {3, 0}}, 0, true));
            draw({{0, 5}, {3, 5}});
        }
        // The model must notice that the entity is gone; a pointer kept to it would dangle.
        QVERIFY(!model().rubberBand());
        // The calls from here to clearLineEntities would normally touch entities, and each must
        // manage without them. The drawing goes from two points to three and back to two, so
        // complete() has a line to finish.
        model().showCounterLine(3, 5, 0, 4, 6, 0);
        model().counterLinePointAdded(5, 5);
        model().removeLastSelectedCounterLinePoint();
        model().changeUserDirection("R");
        model().counterLineVisibilityChanged("R", false);
        model().editCounterLinePreview("R", "R2");
        complete();
        model().setCounterLines();
        model().onCounterLineJsonPush(
            push("EditCounterLine", description("R", {{0, 0}, {1, 0}}, 0, true)));
        model().clearLineEntities();
        // Losing the entities does not lose the line: its name is still a key of the table.
        QVERIFY(model().table().contains("R"));
        // A new root takes new entities.
        Scene scene;
        // Once there is a root again, the same line gets entities again.
        addForeign(description("R", {{0, 0}, {3, 0}}, 0, true));
        QVERIFY(model().table().value("R").arrowShaft);
    }

    // --- against the simulated server ---

    void drawnLineReachesTheServer()
    {
        Scene scene;
        Online online;
        if (QTest::currentTestFailed())
            return;
        QSignalSpy published(&model(), &TavrixCounterLines::requestCounterLineData);
        draw({{0, 0}, {2, 0}, {2, 2}});
        complete();
        // Completing a line does not publish by itself. The publication comes with the server's
        // push about the new line, so by then the server has stored it.
        QVERIFY(ClientHarness::waitUntil([&] { return published.count() >= 1; }));
        const auto state = online.h.sim.snapshot();
        QCOMPARE(state.counterLines.size(), std::size_t(1));
        const SimCounterLine& line = state.counterLines[0];
        QCOMPARE(line.name, std::string("Counter Line 0"));
        QCOMPARE(line.points, (std::vector<std::pair<double, double>>{{0, 0}, {2, 0}, {2, 2}}));
        QVERIFY(line.forward);
        // Three points make two segments, so the arrow is on segment 1, from (2, 0) to (2, 2).
        // From its middle (2, 1) the tail is 2 to the right, at (4, 1), and the tip 0.25, at
        // (2.25, 1).
        QCOMPARE(line.segmentIndex, 1u);
        QCOMPARE(line.point0, (std::pair<double, double>{4, 1}));
        QCOMPARE(line.point1, (std::pair<double, double>{2.25, 1}));
        // Its own push only republished it.
        QVERIFY(model().serverList().isEmpty());
        QCOMPARE(publishedNames(published.last().at(0).toList()), QStringList{"Counter Line 0"});

        // A double click after one point sends nothing.
        draw({{7, 7}});
        complete();
        // The removal gives the test something to wait for: the table empties once the server's
        // push is back, and only then are the add commands counted.
        model().removeCounterLine("Counter Line 0");
        QVERIFY(ClientHarness::waitUntil([] { return model().table().isEmpty(); }));
        QCOMPARE(commands(online.h, "addCounterLine").size(), std::size_t(1));
    }

    // A rename of X and an enable of Y sent together: Y keeps its name, and
    // every edit carries the enabled flag of the line it names.
    void editsNameTheirOwnLine()
    {
        Scene scene;
        Online online;
        if (QTest::currentTestFailed())
            return;
        online.h.sim.update([](korvanta::tavrix::sim::SimState& state) {
            state.counterLines = {simLine("X", true), simLine("Y", true)};
        });
        QVERIFY(online.refresh(2));
        QSignalSpy published(&model(), &TavrixCounterLines::requestCounterLineData);
        // Both edits are started without waiting in between, so an edit that took its name or flag
        // from the current line, and not from the line it was asked for, would mix up X and Y.
        model().replaceCounterLineName("X", "X2");
        model().setCounterLineEnabled("Y", false);
        // Both edit pushes have come back.
        QVERIFY(ClientHarness::waitUntil([&] { return published.count() == 2; }));
        QCOMPARE(model().table().keys(), (QStringList{"X2", "Y"}));
        QVERIFY(!model().table().value("Y").enabled);
        const auto state = online.h.sim.snapshot();
        QCOMPARE(state.counterLines.size(), std::size_t(2));
        QCOMPARE(state.counterLines[0].name, std::string("X2"));
        QCOMPARE(state.counterLines[1].name, std::string("Y"));
        QVERIFY(!state.counterLines[1].enabled);
        const auto edits = commands(online.h, "editCounterLine");
        QCOMPARE(edits.size(), std::size_t(2));
        // The two lines' edits are separate calls and may arrive either way.
        const bool renameFirst = bool(edits[0].get_optional<std::string>("new_name"));
        const auto& rename = edits[renameFirst ? 0 : 1];
        const auto& disable = edits[renameFirst ? 1 : 0];
        QCOMPARE(rename.get<std::string>("new_name"), std::string("X2"));
        // X was enabled and stays so; the flag set for Y at the same time must not leak into this
        // edit.
        QCOMPARE(rename.get<bool>("enabled"), true);
        QVERIFY(!disable.get_optional<std::string>("new_name"));
        QCOMPARE(disable.get<bool>("enabled"), false);

        // The server knows the line by its new name now, so the removal has to use that name.
        model().removeCounterLine("X2");
        QVERIFY(ClientHarness::waitUntil([] { return !model().table().contains("X2"); }));
        QCOMPARE(online.h.sim.snapshot().counterLines.size(), std::size_t(1));
        // A refused edit (unknown line) refreshes.
        const std::size_t gets = commands(online.h, "getCounterLines").size();
        model().setCounterLineEnabled("nobody", true);
        QVERIFY(ClientHarness::waitUntil(
            [&] { return commands(online.h, "getCounterLines").size() == gets + 1; }));
    }

    void setAllFails()
    {
        Scene scene;
        Online online;
        if (QTest::currentTestFailed())
            return;
        online.h.sim.update([](korvanta::tavrix::sim::SimState& state) {
            state.counterLines = {simLine("A"), simLine("B")};
        });
        QVERIFY(online.refresh(2));
        SimFault fault;
        // The server answers the command with an error status, so what is reported below cannot
        // come from a successful reply.
        fault.code = grpc::StatusCode::UNAVAILABLE;
        online.h.sim.setJsonFault("setCounterLinesEnabled", fault);
        QList<bool> reported;
        bool allDisabled = false;
        connect(
            &model(), &TavrixCounterLines::enabledAllCounterLinesChanged, &online.wiring,
            [&](bool status) {
                reported << status;
                // Starts at true and drops to false at the first entry still enabled. It runs
                // inside the signal, by a direct connection, so it sees the table as it is at the
                // moment of reporting and not after the refresh that follows.
                allDisabled = true;
                for (const Entry& entry : model().table()) {
                    allDisabled = allDisabled && !entry.enabled;
                }
            },
            Qt::DirectConnection);
        const std::size_t gets = commands(online.h, "getCounterLines").size();
        model().setAllCounterLinesEnabled(false);
        QVERIFY(ClientHarness::waitUntil([&] { return !reported.isEmpty(); }));
        // The requested status is reported once even though the command failed; the lines are then
        // read again from the server.
        QCOMPARE(reported, QList<bool>{false});
        QVERIFY(allDisabled);
        QVERIFY(ClientHarness::waitUntil(
            [&] { return commands(online.h, "getCounterLines").size() == gets + 1; }));
    }

    void getAllEnabled_data()
    {
        // An empty reply stands for a failed call; other texts are returned by the server as they
        // are.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("true") << R"({"reply":"OK","counterLinesEnabled":true})" << true;
        QTest::newRow("text true") << R"({"reply":"OK","counterLinesEnabled":"true"})" << true;
        QTest::newRow("false") << R"({"reply":"OK","counterLinesEnabled":false})" << false;
        // The reply's own verdict comes first: with FAIL the flag beside it is not used, and the
        // result is false.
        QTest::newRow("FAIL") << R"({"reply":"FAIL","counterLinesEnabled":true})" << false;
        QTest::newRow("error") << QString() << false;
    }

    void getAllEnabled()
    {
        QFETCH(QString, reply);
        QFETCH(bool, enabled);
        Online online;
        if (QTest::currentTestFailed())
            return;
        // The line starts with the opposite of the expected flag, so an entry that was never
        // updated fails the last comparison.
        addForeign(description("A", {{0, 0}, {3, 0}}, 0, true, !enabled));
        if (reply.isEmpty()) {
            SimFault fault;
            fault.code = grpc::StatusCode::UNAVAILABLE;
            online.h.sim.setJsonFault("getCounterLinesEnabled", fault);
        } else {
            online.h.sim.setJsonReply("getCounterLinesEnabled", reply.toStdString());
        }
        QSignalSpy reported(&model(), &TavrixCounterLines::enabledAllCounterLinesChanged);
        model().getAllCounterLinesEnabled();
        QVERIFY(ClientHarness::waitUntil([&] { return reported.count() == 1; }));
        QCOMPARE(reported.at(0).at(0).toBool(), enabled);
        QCOMPARE(model().table().value("A").enabled, enabled);
    }

    void failedRead_data()
    {
        // reply is what the server returns, empty for a failed call; told is the text the operator
        // must see; kept says whether the lines stay.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("kept");
        QTest::newRow("no answer") << QString() << "down for a moment" << true;
        QTest::newRow("error reply") << R"({"reply":"FAIL","error":"busy"})"
                                     << "busy" << true;
        QTest::newRow("no JSON") << "<html>busy</html>"
                                 << "<html>busy</html>" << true;
        // The one row without an error: the reply is OK and lists nothing, so the lines go and the
        // operator is told nothing.
        QTest::newRow("OK without result") << R"({"reply":"OK"})" << QString() << false;
    }

    // A read of the lines that fails is told and keeps the lines with their
    // entities and labels (a typed name previewed too); a reply without a
    // result is the server's word that it has none.
    void failedRead()
    {
        QFETCH(QString, reply);
        QFETCH(QString, told);
        QFETCH(bool, kept);
        Scene scene;
        Online online;
        online.h.sim.update([](korvanta::tavrix::sim::SimState& state) {
            state.counterLines = {simLine("A"), simLine("B", false)};
        });
        QVERIFY(online.refresh(2));
        // The preview changes the label's text and not the line's name. A rebuild would set the
        // label back, so the typed text shows below that none took place.
        model().editCounterLinePreview("A", "A typed");
        if (reply.isEmpty()) {
            SimFault fault;
            fault.code = grpc::StatusCode::UNAVAILABLE;
            fault.message = told.toStdString();
            online.h.sim.setJsonFault("getCounterLines", fault);
        } else {
            online.h.sim.setJsonReply("getCounterLines", reply.toStdString());
        }
        // The operator's messages about the read, as the status bar shows them.
        const auto posted = [&online] {
            // Other messages may be shown as well; only those that name this read count.
            QStringList lines;
            for (const QString& line : online.h.uiMessageLines()) {
                if (line.contains("getCounterLines")) {
                    lines << line;
                }
            }
            return lines;
        };
        QSignalSpy got(&model(), &TavrixCounterLines::gotCounterLineData);
        QSignalSpy published(&model(), &TavrixCounterLines::requestCounterLineData);
        model().getCounterLines();
        if (kept) {
            QVERIFY2(ClientHarness::waitUntil([&] { return !posted().isEmpty(); }),
                     "the failed read was not told");
            QVERIFY2(posted().first().startsWith(
                         "1|" + ClientHarness::forServer("Error received for api getCounterLines")),
                     qPrintable(posted().first()));
            QVERIFY2(posted().first().contains(told), qPrintable(posted().first()));
            // The server list is kept together with the table, so a later rebuild still has both
            // lines.
            QCOMPARE(model().serverList().size(), 2);
            for (const QString& name : {QString("A"), QString("B")}) {
                const Entry entry = model().table().value(name);
                QCOMPARE(entry.name, name);
                // Lines from simLine have two points: one segment, a shaft with two heads and a
                // label.
                QVERIFY2(entry.arrowShaft && entry.arrowHeads.size() == 2 &&
                             entry.segmentLines.size() == 1 && entry.labelMesh,
                         qPrintable(name + " lost its entities"));
                QCOMPARE(entry.labelMesh->text(), name == "A" ? QString("A typed") : name);
            }
            QVERIFY(!model().table().value("B").enabled);
            // Nothing was rebuilt: the rows keep their edits.
            QCOMPARE(got.count(), 0);
            QCOMPARE(published.count(), 0);
        } else {
            // The wiring was connected to this signal before the spy, and slots run in the order
            // they were connected, so the rebuild is done when the count reaches 1.
            QVERIFY(ClientHarness::waitUntil([&] { return got.count() == 1; }));
            QVERIFY(model().serverList().isEmpty());
            QVERIFY(publishedNames(published.last().at(0).toList()).isEmpty());
            QVERIFY(posted().isEmpty());
        }
    }

    // Every reply reaction runs on the GUI thread, and a foreign push in the
    // middle of a drawing still lets the line be sent whole.
    void repliesOnTheGuiThread()
    {
        Scene scene;
        Online online;
        if (QTest::currentTestFailed())
            return;
        online.h.sim.update(
            [](korvanta::tavrix::sim::SimState& state) { state.counterLines = {simLine("A")}; });
        // The test function runs on the GUI thread, so its current thread is the one to compare
        // with.
        QThread* gui = QThread::currentThread();
        int offThread = 0;
        int got = 0;
        // The direct connection matters: the lambda then runs on the thread that emits. A default
        // connection would queue it to the GUI thread and hide an emission from elsewhere.
        connect(
            &model(), &TavrixCounterLines::gotCounterLineData, &online.wiring,
            [&] {
                offThread += QThread::currentThread() == gui ? 0 : 1;
                ++got;
            },
            Qt::DirectConnection);
        connect(
            &model(), &TavrixCounterLines::requestCounterLineData, &online.wiring,
            [&] { offThread += QThread::currentThread() == gui ? 0 : 1; }, Qt::DirectConnection);
        QVERIFY(online.refresh(1));
        // One read raises the signal once, even with the rebuild it starts.
        QCOMPARE(got, 1);

        draw({{0, 5}, {3, 5}});
        // Another client adds a line while this one draws.
        online.h.sim.update([](korvanta::tavrix::sim::SimState& state) {
            // The server's state changes before the push is sent, so a read made on account of the
            // push would find B as well.
            state.counterLines.push_back(simLine("B"));
        });
        online.h.sim.pushJson(
            push("AddCounterLine", description("B", {{0, 0}, {4, 0}}, 0, true)).toStdString());
        // The wiring has rebuilt the lines by now, in the middle of the drawing.
        QVERIFY(ClientHarness::waitUntil([] { return model().table().contains("B"); }));
        // A third point after the rebuild: the line must go out as (0, 5), (3, 5), (3, 8), not
        // just with what was added since.
        model().counterLinePointAdded(3, 8);
        complete();
        QVERIFY(ClientHarness::waitUntil(
            [&] { return online.h.sim.snapshot().counterLines.size() == 3; }));
        // A was there first and B was added during the drawing, so the drawn line is the third.
        const SimCounterLine drawn = online.h.sim.snapshot().counterLines[2];
        QCOMPARE(drawn.name, std::string("Counter Line 0"));
        QCOMPARE(drawn.points.size(), std::size_t(3));
        // Checked last, so that it covers the read, the push and the reply to the new line.
        QCOMPARE(offThread, 0);
    }
};

// As in the other tests, the entry point gets a name of its own instead of main.
#define main tavrix_qtest_CounterLinesTest
QTEST_MAIN(CounterLinesTest)
#undef main
#include "CounterLinesTest.moc"
