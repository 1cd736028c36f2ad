/*
 * Keeps a table of counter lines by name, each with its points, direction arrow, flags and the 3D
 * entities that draw it, in step with a server. Mouse input builds a line point by point until its
 * completion sends it; edits send the whole line, and a failed or refused reply reads the server's
 * list again. That list goes into serverList_, from which setCounterLines builds entries and
 * entities. Pushes add, edit or remove lines, and the table is then published to the view. A line
 * being drawn is kept out of refreshes and pushed changes.
 */
#include "zones/TavrixCounterLines.h"

#include "scene/OwnColorLineEntity.h"
#include "scene/TavrixRootEntity.h"
#include "tavrix_client/TavrixClient.h"

#include <grpc_client/CommandInterfaceClientCounterLine.h>
#include <logging_manager/LoggingManager.h>

#include <QColor>
#include <QJsonDocument>
#include <QJsonObject>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QExtrudedTextMesh>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DRender/QLayer>
#include <QtDebug>

#include <cmath>

namespace tavrix_ui {

using korvanta::json::CommandInterfaceClientCounterLine;
using korvanta::tavrix::TavrixClient;

namespace {

// Parent of the line entities. While it is null createLine returns null, and the placing and
// visibility methods skip such lines, so the table works without a scene.
TavrixRootEntity* g_rootEntity = nullptr;

constexpr double HEAD_LENGTH = 0.15;
// Measured from the shaft to each of the two strokes, one on either side, so the head opens twice
// this angle.
constexpr double HEAD_ANGLE = 0.3490658503988659; // 20 degrees

const QString KEY_NAME = QStringLiteral("name");
const QString KEY_POINTS = QStringLiteral("Points");
const QString KEY_ENABLED = QStringLiteral("enabled");
const QString KEY_DIRECTION = QStringLiteral("UserDirection");

// A reply or push text read as a JSON object; anything else is empty.
QVariantMap parseObject(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    return document.isObject() ? document.object().toVariantMap() : QVariantMap();
}

// Text that is no JSON object, or has no "reply", counts as refused, since the value looked up is
// then empty.
bool isOkReply(const QString& text)
{
    return parseObject(text).value(QStringLiteral("reply")).toString() == QLatin1String("OK");
}

// Accepts the JSON boolean true as well as the string "true", because a QVariant holding a bool
// converts to that text. A missing value, 1 or "True" reads as false.
bool isTrueText(const QVariant& value) { return value.toString() == QLatin1String("true"); }

// Drops any height, so lines from the server lie at z = 0. A missing coordinate reads as 0.
QVector3D groundPoint(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    return QVector3D(map.value(QStringLiteral("x")).toFloat(),
                     map.value(QStringLiteral("y")).toFloat(), 0.0f);
}

korvanta::filter::detection::BoostPoint boostPoint(const QVector3D& p)
{
    return korvanta::filter::detection::BoostPoint(double(p.x()), double(p.y()));
}

// Compares exactly and ignores z: it catches repeated clicks on one spot, not points that are
// merely close.
bool sameGroundPoint(const QVector3D& a, const QVector3D& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

} // namespace

TavrixCounterLines* TavrixCounterLines::instance()
{
    // Held by a plain static pointer, so static destruction at process exit does not delete the
    // object.
    static TavrixCounterLines* const lines = new TavrixCounterLines();
    return lines;
}

TavrixCounterLines::TavrixCounterLines() : Qt3DCore::QEntity(nullptr)
{
    setLogger(LoggingManager::getInstance().getLogger("TavrixClient").getSubLogger("CounterLine"));
    clearLineEntities();
}

void TavrixCounterLines::set_rootEntity(TavrixRootEntity* root) { g_rootEntity = root; }

TavrixRootEntity* TavrixCounterLines::rootEntity() { return g_rootEntity; }

// --- table and entities ---

TavrixCounterLines::CounterLineEntry& TavrixCounterLines::entryOf(const QString& name)
{
    // An unknown name gets a new entry without a name of its own, which publishList treats as a
    // placeholder and leaves out. Use find or contains where a lookup must not grow the table.
    return table_[name];
}

void TavrixCounterLines::takeCurrentName(const QString& name)
{
    // The line being drawn keeps its name until it is closed or abandoned:
    // otherwise the next click would start a second line.
    if (!drawingInProgress()) {
        currentName_ = name;
    }
}

QString TavrixCounterLines::nextFreeName() const
{
    for (int n = 0;; ++n) {
        const QString candidate = QStringLiteral("Counter Line ") + QString::number(n);
        if (!table_.contains(candidate)) {
            return candidate;
        }
    }
}

TavrixCounterLines::LinePtr TavrixCounterLines::createLine()
{
    if (!g_rootEntity) {
        return nullptr;
    }
    // A holder for each line lets releaseLine remove one line with its parts and leave the root
    // alone.
    auto* holder = new Qt3DCore::QEntity(g_rootEntity);
    return new OwnColorLineEntity(g_rootEntity, holder, QStringLiteral("CounterLine"), 3);
}

void TavrixCounterLines::releaseLine(LinePtr& line, bool now)
{
    if (line == rubberBand_) {
        rubberBand_ = nullptr;
    }
    if (!line) {
        return;
    }
    // The holder carries the line's geometry and renderer along.
    QObject* holder = line->parent();
    // The root is never the one deleted: a line parented directly to it, or to nothing, goes by
    // itself.
    QObject* doomed =
        holder && holder != g_rootEntity ? holder : static_cast<QObject*>(line.data());
    // With deleteLater the entity lives on until the event loop runs; clearing the caller's
    // pointer here keeps the entry from using it meanwhile.
    line = nullptr;
    if (now) {
        delete doomed;
    } else {
        doomed->deleteLater();
    }
}

void TavrixCounterLines::releaseEntities(CounterLineEntry& entry, bool now)
{
    for (LinePtr& line : entry.segmentLines) {
        releaseLine(line, now);
    }
    entry.segmentLines.clear();
    for (LinePtr& head : entry.arrowHeads) {
        releaseLine(head, now);
    }
    entry.arrowHeads.clear();
    // The label goes with its shaft.
    releaseLine(entry.arrowShaft, false);
    // updateLabel builds a label when labelMesh is null, so both pointers are cleared together
    // with the shaft that owned it.
    entry.labelMesh = nullptr;
    entry.labelTransform = nullptr;
}

// Overwrites the entry's arrow pointers without releasing them: callers pass an entry that is new,
// released, or still without a shaft. The entities have no position until placeDefaultArrow or
// placeArrow runs.
void TavrixCounterLines::createArrowEntities(CounterLineEntry& entry)
{
    entry.arrowShaft = createLine();
    entry.arrowHeads = {createLine(), createLine()};
}

// Line i runs from point i to point i + 1, so four points give three lines and fewer than two give
// none. Lines are appended, so the list must be empty beforehand. Without a root null lines are
// appended, which keeps the indices matching the points.
void TavrixCounterLines::createSegmentLines(CounterLineEntry& entry)
{
    for (int i = 0; i + 1 < entry.points.size(); ++i) {
        LinePtr line = createLine();
        placeLine(line, entry.points.at(i), entry.points.at(i + 1));
        entry.segmentLines.append(line);
    }
}

// Changes the entities only; entry.visible is the caller's to keep. The label follows the shaft,
// being its child entity.
void TavrixCounterLines::applyVisibility(CounterLineEntry& entry, bool visible)
{
    for (const LinePtr& line : entry.segmentLines) {
        if (line) {
            line->setEnabled(visible);
        }
    }
    if (entry.arrowShaft) {
        entry.arrowShaft->setEnabled(visible);
    }
    for (const LinePtr& head : entry.arrowHeads) {
        if (head) {
            head->setEnabled(visible);
        }
    }
}

void TavrixCounterLines::placeLine(OwnColorLineEntity* line, const QVector3D& from,
                                   const QVector3D& to)
{
    if (!line) {
        return;
    }
    line->setStart(from);
    line->setEnd(to);
    line->updateGeometry();
}

void TavrixCounterLines::placeDefaultArrow(CounterLineEntry& entry, const QVector3D& start,
                                           const QVector3D& end)
{
    const QVector3D middle((start.x() + end.x()) / 2, (start.y() + end.y()) / 2, 0.0f);
    // Half the segment, turned a quarter turn clockwise.
    const QVector3D normal((end.y() - start.y()) / 2, -(end.x() - start.x()) / 2, 0.0f);
    // Worked example: from (0, 0) to (4, 0) the middle is (2, 0), the normal (0, -2) and its
    // length 2. The tail lands at (2, -3), one unit beyond half the segment's length, and the tip
    // at (2, -0.5), so the arrow points at the segment from its right-hand side. Exchanging start
    // and end puts it on the left.
    const float length = normal.length();
    if (length == 0.0f) {
        return; // a segment without length gives no side
    }
    const QVector3D tail = middle + normal + normal / length;
    const QVector3D tip = middle + normal / 4;
    QVector3D* arrow = entry.forward ? entry.forwardArrow : entry.backwardArrow;
    arrow[0] = tail;
    arrow[1] = tip;
    placeLine(entry.arrowShaft, tail, tip);
    placeHeads(entry, tip, tail);
}

// Redraws the stored arrow without computing it anew. Its two points keep their order in both
// directions; the direction decides which end bears the head: the second point for forward, the
// first for backward.
void TavrixCounterLines::placeArrow(CounterLineEntry& entry)
{
    const QVector3D* arrow = entry.forward ? entry.forwardArrow : entry.backwardArrow;
    placeLine(entry.arrowShaft, arrow[0], arrow[1]);
    if (entry.forward) {
        placeHeads(entry, arrow[1], arrow[0]);
    } else {
        placeHeads(entry, arrow[0], arrow[1]);
    }
}

void TavrixCounterLines::placeHeads(CounterLineEntry& entry, const QVector3D& tip,
                                    const QVector3D& tail)
{
    const double dx = double(tip.x()) - double(tail.x());
    const double dy = double(tip.y()) - double(tail.y());
    // A vertical shaft has the angle of its direction; a shaft without length
    // points up rather than giving NaN.
    const double angle = dx != 0.0 ? std::atan(dy / dx) : (dy < 0.0 ? -M_PI / 2 : M_PI / 2);
    // atan yields angles from -90 to 90 degrees only, so the sign makes the strokes run back from
    // the tip towards the tail. For a tip at (2, -0.5) and a tail at (2, -3) the angle is 90
    // degrees and the side -0.15; the strokes at 110 and 70 degrees end near (2.05, -0.64) and
    // (1.95, -0.64).
    const double side = tip.x() >= tail.x() ? -HEAD_LENGTH : HEAD_LENGTH;
    const double angles[2] = {angle + HEAD_ANGLE, angle - HEAD_ANGLE};
    for (int i = 0; i < 2 && i < entry.arrowHeads.size(); ++i) {
        const QVector3D end(float(double(tip.x()) + side * std::cos(angles[i])),
                            float(double(tip.y()) + side * std::sin(angles[i])), 0.0f);
        placeLine(entry.arrowHeads.at(i), tip, end);
    }
}

void TavrixCounterLines::updateLabel(CounterLineEntry& entry, const QString& text)
{
    // Without a shaft there is nothing to hang the label on; this is the case for placeholders and
    // for a line with fewer than two clicked points.
    if (!entry.arrowShaft || !g_rootEntity) {
        return;
    }
    // The label is built once for a shaft; later calls only move it and change its text, which may
    // be a name still being typed.
    if (!entry.labelMesh) {
        auto* label = new Qt3DCore::QEntity(entry.arrowShaft);
        auto* mesh = new Qt3DExtras::QExtrudedTextMesh(label);
        mesh->setFont(g_rootEntity->labelStyle.font);
        mesh->setDepth(g_rootEntity->labelStyle.depth);
        // A material of its own: the root's text material as a second one
        // would leave the renderer to pick either.
        auto* material = new Qt3DExtras::QPhongMaterial(label);
        material->setDiffuse(QColor(QStringLiteral("#9abac8")));
        material->setAmbient(QColor(QStringLiteral("#9abac8")));
        auto* transform = new Qt3DCore::QTransform(label);
        transform->setScale(0.5f);
        label->addComponent(mesh);
        label->addComponent(material);
        label->addComponent(transform);
        if (g_rootEntity->textLayer) {
            label->addComponent(g_rootEntity->textLayer);
        }
        entry.labelMesh = mesh;
        entry.labelTransform = transform;
    }
    const QVector3D* arrow = entry.forward ? entry.forwardArrow : entry.backwardArrow;
    const QVector3D& p0 = arrow[0];
    const QVector3D& p1 = arrow[1];
    // Placed past the arrow's second point, on the side away from the first, and 2 to the left:
    // for (2, -3) and (2, -0.5) the label goes to (0, 1.5).
    entry.labelTransform->setTranslation(
        QVector3D(p1.x() - 2, p1.y() > p0.y() ? p1.y() + 2 : p1.y() - 2, p1.z()));
    entry.labelMesh->setText(text);
}

// Returns an index whose segment has both ends among the points, given at least two of them. Four
// points allow 0 to 2, so 5 becomes 2 and -1 becomes 0, each with a warning. Fewer than two points
// give 0 silently, and callers must then not read a segment. The index comes in as 64 bits so that
// a large value is compared before it is narrowed.
qint32 TavrixCounterLines::clampedSegmentIndex(const QString& name, qint64 index, int pointCount)
{
    const qint64 last = qint64(pointCount) - 2;
    if (last < 0) {
        return 0;
    }
    if (index < 0 || index > last) {
        const qint64 clamped = index < 0 ? 0 : last;
        getLogger().warnStream() << "Counter line " << name.toStdString() << " has segment index "
                                 << index << " outside 0 to " << last << ", using " << clamped;
        return qint32(clamped);
    }
    return qint32(index);
}

// A missing "enabled" reads as false, and a direction other than exactly "FORWARD" as backward.
// Only the arrow of the direction read is overwritten. The arrow entities must exist before the
// call, or the arrow is stored but not drawn.
void TavrixCounterLines::readDescription(CounterLineEntry& entry, const QVariantMap& description)
{
    const QVariantMap direction = description.value(KEY_DIRECTION).toMap();
    entry.enabled = isTrueText(description.value(KEY_ENABLED));
    entry.forward =
        direction.value(QStringLiteral("direction")).toString() == QLatin1String("FORWARD");
    QVector3D* arrow = entry.forward ? entry.forwardArrow : entry.backwardArrow;
    arrow[0] = groundPoint(direction.value(QStringLiteral("Point0")));
    arrow[1] = groundPoint(direction.value(QStringLiteral("Point1")));
    placeArrow(entry);
}

// --- publication ---

void TavrixCounterLines::clearPublicationState()
{
    renamePending_ = false;
    pendingNewName_.clear();
    // A line being drawn survives: its name, its naming and its closing.
    if (!drawingInProgress()) {
        currentName_.clear();
        drawingClosed_ = false;
        nameAssigned_ = false;
    }
}

void TavrixCounterLines::publishList()
{
    QVariantList items;
    for (auto it = table_.begin(); it != table_.end(); ++it) {
        CounterLineEntry& entry = it.value();
        // Publishing drops names typed but not applied, so checkCounterLineNameExist then compares
        // against the real names again.
        entry.editedName = entry.name;
        // Placeholders of a refresh (no name) are no lines.
        if (entry.name.isEmpty()) {
            continue;
        }
        items.append(QVariantMap{{KEY_NAME, entry.name},
                                 {QStringLiteral("direction"), entry.forward},
                                 {QStringLiteral("segmentIndex"), uint(entry.segmentIndex)},
                                 {KEY_ENABLED, entry.enabled},
                                 {QStringLiteral("visibleStatus"), entry.visible}});
    }
    // Cleared before the signal, so a slot that calls back in finds no rename pending.
    clearPublicationState();
    Q_EMIT requestCounterLineData(items);
}

// Builds an entry for each description in serverList_ and replaces the one of the same name.
// Entries missing from the list stay in the table: dropping them is left to clearLineEntities,
// which a refresh runs before it stores the new list.
void TavrixCounterLines::setCounterLines()
{
    QVariantList items;
    const QString drawn = drawingInProgress() ? currentName_ : QString();
    for (const QVariant& value : serverList_) {
        const QVariantMap description = value.toMap();
        const QString name = description.value(KEY_NAME).toString();
        if (!drawn.isEmpty() && name == drawn) {
            continue; // the line being drawn stays as drawn
        }
        takeCurrentName(name);
        CounterLineEntry entry;
        entry.name = name;
        for (const QVariant& point : description.value(KEY_POINTS).toList()) {
            entry.points.append(groundPoint(point));
        }
        const qint64 requested = description.value(KEY_DIRECTION)
                                     .toMap()
                                     .value(QStringLiteral("segmentIndex"))
                                     .toLongLong();
        // With fewer than two points there is no segment to index. The entry is still stored and
        // published, with an arrow but no segment lines.
        if (entry.points.size() >= 2) {
            entry.segmentIndex = clampedSegmentIndex(name, requested, entry.points.size());
            entry.directionStart = entry.points.at(entry.segmentIndex);
            entry.directionEnd = entry.points.at(entry.segmentIndex + 1);
            createSegmentLines(entry);
        }
        auto existing = table_.find(name);
        if (existing != table_.end()) {
            // The entry found may be a placeholder left by clearLineEntities, which carries the
            // line's visibility over the refresh.
            entry.visible = existing->visible;
            releaseEntities(*existing, true);
        } else {
            entry.visible = true;
        }
        // Created ahead of readDescription and updateLabel, which place the arrow and attach the
        // label to its shaft.
        createArrowEntities(entry);
        readDescription(entry, description);
        updateLabel(entry, entry.name);
        entry.editedName = entry.name;
        // A line hidden on its own stays hidden across a refresh.
        applyVisibility(entry, visibilityStatus_ && entry.visible);
        items.append(QVariantMap{{KEY_NAME, entry.name},
                                 {QStringLiteral("direction"), entry.forward},
                                 {QStringLiteral("segmentIndex"), uint(entry.segmentIndex)},
                                 {KEY_ENABLED, entry.enabled},
                                 {QStringLiteral("visibleStatus"), entry.visible}});
        table_.insert(name, entry);
    }
    clearPublicationState();
    Q_EMIT requestCounterLineData(items);
}

void TavrixCounterLines::clearLineEntities()
{
    if (table_.isEmpty()) {
        return;
    }
    serverList_.clear();
    const bool keepDrawn = drawingInProgress() && table_.contains(currentName_);
    CounterLineEntry drawn;
    if (keepDrawn) {
        // Taken out of the table, so the loops below do not release the entities of the line being
        // drawn; it is put back at the end.
        drawn = table_.take(currentName_);
    }
    QMap<QString, bool> visibleByName;
    for (auto it = table_.begin(); it != table_.end(); ++it) {
        if (it->segmentLines.isEmpty()) {
            continue;
        }
        visibleByName.insert(it.key(), it->visible);
        releaseEntities(*it, false);
    }
    // Entities of lines without segment lines would otherwise stay behind.
    for (auto it = table_.begin(); it != table_.end(); ++it) {
        releaseEntities(*it, false);
    }
    table_.clear();
    for (auto it = visibleByName.begin(); it != visibleByName.end(); ++it) {
        // Leaves a placeholder: an entry without a name that remembers whether the line was shown
        // until setCounterLines replaces it.
        table_[it.key()].visible = it.value();
    }
    if (keepDrawn) {
        table_.insert(currentName_, drawn);
    }
}

// --- drawing ---

void TavrixCounterLines::setCounterLineStartCreating(bool status)
{
    drawingClosed_ = false;
    // Only a start forgets the naming: the double click and Esc end the
    // drawing first and then close or drop the line they named.
    if (status) {
        nameAssigned_ = false;
    }
    startCreating_ = status;
    Q_EMIT counterLineStartCreatingChanged(status);
}

void TavrixCounterLines::setCounterLinesVisibilityStatus(bool status)
{
    if (status == visibilityStatus_) {
        return;
    }
    // Only stored and announced here; setCounterLines and applyEdit combine it with each line's
    // own visibility when they build the entities.
    visibilityStatus_ = status;
    Q_EMIT counterLinesVisibilityStatusChanged(status);
}

QVector<QVector3D> TavrixCounterLines::drawnPoints() const
{
    // Before the first click currentName_ may still name another line, whose points are not the
    // ones being drawn.
    if (!nameAssigned_) {
        return {};
    }
    const auto found = table_.find(currentName_);
    return found == table_.end() ? QVector<QVector3D>() : found->points;
}

void TavrixCounterLines::counterLinePointAdded(double x, double y, double z)
{
    if (drawingClosed_) {
        return;
    }
    if (!nameAssigned_) {
        // The name is settled at the first click and then serves as the table key until the line
        // is closed or abandoned.
        currentName_ = nextFreeName();
        nameAssigned_ = true;
    }
    CounterLineEntry& entry = entryOf(currentName_);
    entry.name = currentName_;
    const QVector3D point{float(x), float(y), float(z)};
    // A second click on the last point would give a segment without length.
    if (!entry.points.isEmpty() && sameGroundPoint(entry.points.last(), point)) {
        return;
    }
    // The segment that followed the mouse now ends at the placed point.
    if (!entry.points.isEmpty() && !entry.segmentLines.isEmpty()) {
        placeLine(entry.segmentLines.last(), entry.points.last(), point);
    }
    // Each accepted click adds one point and one line, the last line being the rubber band that
    // follows the mouse. After three clicks there are three points and three lines: two fixed
    // segments and the band starting at the third point.
    rubberBand_ = createLine();
    entry.segmentLines.append(rubberBand_);
    entry.points.append(point);
    // Two points make the first segment, and with it the line can have a direction. The arrow is
    // placed when drawing completes.
    if (entry.points.size() >= 2 && !entry.arrowShaft) {
        createArrowEntities(entry);
    }
}

void TavrixCounterLines::showCounterLine(double x1, double y1, double z1, double x2, double y2,
                                         double z2)
{
    if (drawingClosed_) {
        return;
    }
    placeLine(rubberBand_, QVector3D(float(x1), float(y1), float(z1)),
              QVector3D(float(x2), float(y2), float(z2)));
    bool onFirst = false;
    const auto found = table_.constFind(currentName_);
    if (found != table_.constEnd() && found->points.size() >= 2) {
        const QVector3D& first = found->points.first();
        // True when the mouse and the first point share the whole-number parts of x and y: (3.9,
        // 4.1) matches a first point at (3.2, 4.7), while (4.0, 4.1) does not. Two placed points
        // are needed before this is tested.
        onFirst =
            std::trunc(first.x()) == std::trunc(x2) && std::trunc(first.y()) == std::trunc(y2);
    }
    Q_EMIT warningIconVisibilityChanged(onFirst);
}

void TavrixCounterLines::removeLastSelectedCounterLinePoint()
{
    // Before the new line's first point the current name is a line that an
    // earlier operation worked on (enabled, turned, previewed): not the one
    // being drawn, so nothing of it is taken back.
    if (!drawingInProgress()) {
        return;
    }
    auto found = table_.find(currentName_);
    // The first point cannot be taken back here; dropping the whole line is up to
    // removeIncompleteCounterline.
    if (found == table_.end() || found->points.size() < 2) {
        return;
    }
    CounterLineEntry& entry = *found;
    if (!entry.segmentLines.isEmpty()) {
        // With three points the lines are 1 to 2, 2 to 3 and the rubber band. The band goes, the
        // line from 2 to 3 becomes the new band, and point 3 is removed, so the band again starts
        // at the last point left.
        LinePtr dropped = entry.segmentLines.takeLast();
        releaseLine(dropped, false);
    }
    releaseLine(rubberBand_, false);
    rubberBand_ = entry.segmentLines.isEmpty() ? nullptr : entry.segmentLines.last();
    entry.points.removeLast();
    const QVector3D& last = entry.points.last();
    // Hands back the point now last, from which the band has to be drawn on.
    Q_EMIT setPreviousCounterLinePoint(last.x(), last.y(), last.z());
}

void TavrixCounterLines::counterLinePointsSelectionCompleted()
{
    // Set before anything else, so that late clicks and mouse moves are ignored by
    // counterLinePointAdded and showCounterLine.
    drawingClosed_ = true;
    // Before the first point the current name is whatever an earlier
    // operation left: that line is not the one being drawn.
    if (!nameAssigned_ || !table_.contains(currentName_)) {
        releaseLine(rubberBand_, false);
        return;
    }
    CounterLineEntry& entry = table_[currentName_];
    // A single point is no line: it is removed here and nothing is sent.
    if (entry.points.size() <= 1) {
        removeIncompleteCounterline(true);
        return;
    }
    // The rubber band is not a segment. With it out of the list, n points have n - 1 lines.
    if (!entry.segmentLines.isEmpty() && entry.segmentLines.last() == rubberBand_) {
        entry.segmentLines.removeLast();
    }
    releaseLine(rubberBand_, false);
    // Every segment runs between its placed points, whatever the mouse did.
    for (int i = 0; i < entry.segmentLines.size() && i + 1 < entry.points.size(); ++i) {
        placeLine(entry.segmentLines.at(i), entry.points.at(i), entry.points.at(i + 1));
    }
    entry.enabled = true;
    entry.visible = true;
    const int n = entry.points.size();
    // Picks the middle segment, or the later of the two middle ones: 2 points give 0, 3 give 1 and
    // 4 give 1. The result is at most n - 2, so the point after it exists.
    entry.segmentIndex = (n - 1) / 2;
    entry.directionStart = entry.points.at(entry.segmentIndex);
    entry.directionEnd = entry.points.at(entry.segmentIndex + 1);
    placeDefaultArrow(entry, entry.directionStart, entry.directionEnd);
    updateLabel(entry, entry.name);

    CommandInterfaceClientCounterLine::Points points;
    for (const QVector3D& p : entry.points) {
        points.emplace_back(double(p.x()), double(p.y()));
    }
    CommandInterfaceClientCounterLine::UserDirection direction;
    direction.Point0 = boostPoint(entry.forwardArrow[0]);
    direction.Point1 = boostPoint(entry.forwardArrow[1]);
    direction.segmentIndex = unsigned(entry.segmentIndex);
    direction.direction = korvanta::filter::detection::FORWARD;
    send("addCounterLine",
         CommandInterfaceClientCounterLine().to_json_addCounterLine(currentName_.toStdString(),
                                                                    points, direction),
         [this](const QString& text, bool error) {
             qDebug().noquote() << "JSON reply::add counter line reply:" << text;
             // On success the entry stays as drawn. Otherwise the server's list is read again and
             // takes the place of what is shown here.
             if (error || !isOkReply(text)) {
                 getCounterLines();
             }
         });
}

// Drops the line named by currentName_ with its entities. Passing true forces it past the checks
// on a closed or unnamed drawing: completion needs that for a single point, and a removal push for
// an arbitrary line.
void TavrixCounterLines::removeIncompleteCounterline(bool removeLines)
{
    if (drawingClosed_ && !removeLines) {
        return;
    }
    // Abandoning before the first point leaves the table alone: the current
    // name is then a line an earlier operation worked on.
    if (!removeLines && !nameAssigned_) {
        return;
    }
    auto found = table_.find(currentName_);
    if (found != table_.end()) {
        releaseEntities(*found, false);
        table_.erase(found);
    }
    releaseLine(rubberBand_, false);
}

// --- edits ---

void TavrixCounterLines::replaceCounterLineName(const QString& previousName, const QString& newName)
{
    if (previousName == newName) {
        return;
    }
    takeCurrentName(previousName);
    // The table keeps the old name for now: the entry moves to the new one when applyEdit handles
    // an edit that carries "newName".
    renamePending_ = true;
    pendingNewName_ = newName;
    sendEdit(previousName, newName);
}

void TavrixCounterLines::editCounterLinePreview(const QString& previousName, const QString& newName)
{
    takeCurrentName(previousName);
    // Changes the label's text alone; the entry keeps its name and key, and nothing is sent.
    updateLabel(entryOf(previousName), newName);
}

bool TavrixCounterLines::checkCounterLineNameExist(const QString& modelName,
                                                   const QString& changedName)
{
    // The typed name is recorded even though nothing is applied yet, so that two rows cannot claim
    // the same one. If B has "C" typed in, checking "C" for A returns true and sets A's typed name
    // back to "A".
    entryOf(modelName).editedName = changedName;
    for (auto it = table_.begin(); it != table_.end(); ++it) {
        if (it.key() != modelName && (it.key() == changedName || it->editedName == changedName)) {
            table_[modelName].editedName = modelName;
            return true;
        }
    }
    return false;
}

void TavrixCounterLines::setCounterLineEnabled(const QString& name, bool updatedStatus)
{
    takeCurrentName(name);
    // Changed before sending, since sendEdit reads the flag from the entry.
    entryOf(name).enabled = updatedStatus;
    sendEdit(name, boost::none);
}

void TavrixCounterLines::changeUserDirection(const QString& counterLineName)
{
    takeCurrentName(counterLineName);
    CounterLineEntry& entry = entryOf(counterLineName);
    if (entry.forward) {
        if (sameGroundPoint(entry.directionStart, entry.directionEnd)) {
            // No side to mirror to: the arrow turns round in place.
            std::swap(entry.forwardArrow[0], entry.forwardArrow[1]);
            placeArrow(entry);
        } else {
            // Exchanging the ends mirrors the default arrow to the segment's other side. For the
            // segment from (0, 0) to (4, 0) the arrow from (2, -3) to (2, -0.5) becomes one from
            // (2, 3) to (2, 0.5). The line's own points keep their order and the direction stays
            // forward.
            std::swap(entry.directionStart, entry.directionEnd);
            placeDefaultArrow(entry, entry.directionStart, entry.directionEnd);
        }
    } else {
        // A backward arrow has its head at the first point, a forward one at the second. Taking
        // over the same two points as forward therefore turns the arrow round.
        for (int i = 0; i < 2; ++i) {
            entry.forwardArrow[i].setX(entry.backwardArrow[i].x());
            entry.forwardArrow[i].setY(entry.backwardArrow[i].y());
        }
        entry.forward = true;
    }
    sendEdit(counterLineName, boost::none);
}

void TavrixCounterLines::counterLineVisibilityChanged(const QString& counterName,
                                                      bool visibilityStatus)
{
    CounterLineEntry& entry = entryOf(counterName);
    // Kept for later rebuilds of the line. Visibility belongs to this client, and no command is
    // sent for it.
    entry.visible = visibilityStatus;
    applyVisibility(entry, visibilityStatus);
}

// Sets the flag in the table and tells the view, without a command to the server.
void TavrixCounterLines::setAllEnabledLocally(bool value)
{
    for (CounterLineEntry& entry : table_) {
        entry.enabled = value;
    }
    Q_EMIT enabledAllCounterLinesChanged(value);
}

// --- commands ---

void TavrixCounterLines::send(const char* command, const std::stringstream& text,
                              ReplyReaction reaction)
{
    TavrixClient* client = TavrixClient::getInstance();
    // The reaction does not run in this case, so a caller's local change stays and no new read
    // follows.
    if (!client) {
        getLogger().warnStream() << "No command client: counter-line command " << command
                                 << " dropped";
        return;
    }
    QPointer<TavrixCounterLines> self(this);
    // Called on the transport's thread while the client lives; the reaction
    // runs on the GUI thread through the client's gate. An answer that
    // arrived as the connection went, before the client was retired, is
    // dropped with its client: taken after the lost server's lines were
    // cleared, it would show them again for good.
    client->sendJsonMessage(text, [client, self, reaction](const QString& reply, bool error) {
        client->deliver([self, reaction, reply, error] {
            // Tested inside the delivered function, right before use: the object may have gone
            // between the sending and the answer.
            if (self) {
                reaction(reply, error);
            }
        });
    });
}

// Sends the line complete, with points, arrow and enabled flag, even when one of them changed, so
// the entry must already hold the new values. An unset newName means the name stays.
void TavrixCounterLines::sendEdit(const QString& name, const boost::optional<QString>& newName)
{
    const CounterLineEntry& entry = entryOf(name);
    CommandInterfaceClientCounterLine::Points points;
    for (const QVector3D& p : entry.points) {
        points.emplace_back(double(p.x()), double(p.y()));
    }
    const QVector3D* arrow = entry.forward ? entry.forwardArrow : entry.backwardArrow;
    CommandInterfaceClientCounterLine::UserDirection direction;
    direction.Point0 = boostPoint(arrow[0]);
    direction.Point1 = boostPoint(arrow[1]);
    // The server counts crossings of that segment: it must be one of the
    // points sent.
    direction.segmentIndex =
        unsigned(clampedSegmentIndex(name, entry.segmentIndex, int(points.size())));
    direction.direction = entry.forward ? korvanta::filter::detection::FORWARD
                                        : korvanta::filter::detection::BACKWARD;
    boost::optional<std::string> rename;
    if (newName) {
        rename = newName->toStdString();
    }
    send("editCounterLine",
         CommandInterfaceClientCounterLine().to_json_editCounterLine(
             name.toStdString(), rename, points, direction, entry.enabled),
         [this](const QString& text, bool error) {
             qDebug().noquote() << "JSON reply:: for edit counter line:" << text;
             // A refused or lost edit is undone by reading the server's list, which replaces the
             // values changed here.
             if (error || !isOkReply(text)) {
                 getCounterLines();
             }
         });
}

void TavrixCounterLines::removeCounterLine(const QString& counterLineName)
{
    // The entry stays in the table for now and goes when a removal push for it is handled.
    send("removeCounterLine",
         CommandInterfaceClientCounterLine().to_json_removeCounterLine(
             counterLineName.toStdString()),
         [this](const QString& text, bool error) {
             qDebug().noquote() << "JSON reply::removed:" << text;
             if (error || !isOkReply(text)) {
                 getCounterLines();
             }
         });
}

void TavrixCounterLines::getCounterLines()
{
    // The lines stay until the server's list comes: a read that fails is
    // not the server saying that it has none, and the rows' edits not yet
    // applied stay with them.
    send("getCounterLines", CommandInterfaceClientCounterLine().to_json_getCounterLines(),
         [this](const QString& text, bool error) {
             if (error) {
                 // The command client has told the operator.
                 getLogger().warnStream()
                     << "The counter lines were not read, the lines shown stay";
                 return;
             }
             const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
             // Not parseObject, because that gives an empty map both for an empty object and for
             // text that is no object, and only the latter is a failed read.
             const QVariantMap reply =
                 document.isObject() ? document.object().toVariantMap() : QVariantMap();
             const QString verdict = reply.value(QStringLiteral("reply")).toString();
             // A "reply" may be absent but, when present, must be "OK": {"result": []} is taken as
             // a server without lines, while {"reply": "ERROR"} leaves the shown lines alone.
             if (!document.isObject() ||
                 (reply.contains(QStringLiteral("reply")) && verdict != QLatin1String("OK"))) {
                 const QString reason = reply.value(QStringLiteral("error")).toString();
                 // Without an "error" text the start of the raw answer serves as the reason, cut
                 // to 200 characters.
                 tellFailedRead(reason.isEmpty() ? text.left(200) : reason);
                 return;
             }
             // Has to come before the new list is stored, since it empties serverList_. The
             // entities are rebuilt by setCounterLines, which this reaction leaves to the
             // receivers of the signal.
             clearLineEntities();
             serverList_ = reply.value(QStringLiteral("result")).toList();
             Q_EMIT gotCounterLineData();
         });
}

// For answers that arrived but cannot be used. If the client has gone, the log line is all that
// remains.
void TavrixCounterLines::tellFailedRead(const QString& reason)
{
    getLogger().warnStream() << "The counter lines were not read (" << reason.toStdString()
                             << "), the lines shown stay";
    // As the command client tells a command that failed on its way.
    if (TavrixClient* client = TavrixClient::getInstance()) {
        client->postUiMessage(
            1, client->titleForServer(QStringLiteral("Error received for api getCounterLines")),
            reason);
    }
}

void TavrixCounterLines::getAllCounterLinesEnabled()
{
    send("getCounterLinesEnabled",
         CommandInterfaceClientCounterLine().to_json_getCounterLinesEnabled(),
         [this](const QString& text, bool error) {
             // A failed read, a refusal and unreadable text all count as not enabled, and that
             // value is then set on the whole table.
             bool enabled = false;
             if (!error) {
                 const QVariantMap reply = parseObject(text);
                 enabled = reply.value(QStringLiteral("reply")).toString() == QLatin1String("OK") &&
                           isTrueText(reply.value(QStringLiteral("counterLinesEnabled")));
             }
             setAllEnabledLocally(enabled);
         });
}

void TavrixCounterLines::setAllCounterLinesEnabled(bool status)
{
    send("setCounterLinesEnabled",
         CommandInterfaceClientCounterLine().to_json_setCounterLinesEnabled(status),
         [this](const QString&, bool error) {
             if (error) {
                 // The lines show as disabled until the list read next brings the server's own
                 // flags.
                 setAllEnabledLocally(false);
                 getCounterLines();
             }
         });
}

// --- pushes ---

void TavrixCounterLines::onCounterLineJsonPush(const QString& message)
{
    // A push has the form {"command": {"mode": ..., "params": {...}}}. Other text leaves the mode
    // empty, which matches no branch, so nothing happens.
    const QVariantMap command = parseObject(message).value(QStringLiteral("command")).toMap();
    const QString mode = command.value(QStringLiteral("mode")).toString();
    const QVariantMap params = command.value(QStringLiteral("params")).toMap();
    const QString name = params.value(KEY_NAME).toString();
    if (mode == QLatin1String("AddCounterLine")) {
        // A placeholder of a refresh is no line: its add is a foreign one.
        const auto known = table_.constFind(name);
        if (known != table_.constEnd() && !known->name.isEmpty()) {
            takeCurrentName(name);
        } else {
            // A line already in the table, such as one drawn here, only needs publishing. A
            // foreign one is added to the server's list and announced, so that setCounterLines can
            // build it.
            serverList_.append(params);
            Q_EMIT addCounterLineStateChanged();
        }
        publishList();
    } else if (mode == QLatin1String("EditCounterLine")) {
        applyEdit(params);
    } else if (mode == QLatin1String("RemoveCounterLine")) {
        // The description goes too, or a later setCounterLines would build the removed line again.
        for (int i = 0; i < serverList_.size(); ++i) {
            if (serverList_.at(i).toMap().value(KEY_NAME).toString() == name) {
                serverList_.removeAt(i);
                break;
            }
        }
        Q_EMIT counterLineRemoved();
        if (drawingInProgress()) {
            // The line being drawn, its rubber band among its lines, stays.
            auto found = table_.find(name);
            if (name != currentName_ && found != table_.end()) {
                releaseEntities(*found, false);
                table_.erase(found);
            }
        } else {
            // removeIncompleteCounterline works on currentName_, so the removed line is made
            // current first; publishList then clears the name.
            currentName_ = name;
            removeIncompleteCounterline(true);
        }
        publishList();
    }
}

void TavrixCounterLines::applyEdit(const QVariantMap& description)
{
    QString name = description.value(KEY_NAME).toString();
    const QString newNameKey = QStringLiteral("newName");
    if (description.contains(newNameKey)) {
        const QString newName = description.value(newNameKey).toString();
        if (newName != name) {
            if (drawingInProgress() && (name == currentName_ || newName == currentName_)) {
                return; // never the line being drawn
            }
            // A line this client has not seen yet is shown.
            const bool known = table_.contains(name);
            // The copy takes the entity pointers along to the new key, so the rebuild below
            // releases the old drawing. For an unknown name entryOf has just added an entry under
            // the old key, which is removed as well.
            CounterLineEntry moved = entryOf(name);
            moved.name = newName;
            moved.visible = moved.visible || !known;
            table_.remove(name);
            table_.insert(newName, moved);
            Q_EMIT counterLineRenamed();
        }
        name = newName;
    }
    // Covers an edit without a rename; one that renames from or to the line being drawn has
    // already returned above.
    if (drawingInProgress() && name == currentName_) {
        return;
    }
    takeCurrentName(name);
    const bool known = table_.contains(name);
    CounterLineEntry& entry = entryOf(name);
    entry.name = name;
    if (!known) {
        entry.visible = true; // a line this client has not seen yet is shown
    }
    // The line is rebuilt rather than adjusted, because the edit may change the number of points
    // and with it the number of segment lines.
    releaseEntities(entry, true);
    entry.points.clear();
    createArrowEntities(entry);
    for (const QVariant& point : description.value(KEY_POINTS).toList()) {
        entry.points.append(groundPoint(point));
    }
    createSegmentLines(entry);
    const qint64 requested =
        description.value(KEY_DIRECTION).toMap().value(QStringLiteral("segmentIndex")).toLongLong();
    // Needs the new points in place, as the valid range follows from their count.
    entry.segmentIndex = clampedSegmentIndex(name, requested, entry.points.size());
    if (entry.points.size() >= 2) {
        // changeUserDirection exchanges these two ends to mirror the arrow, so they must follow
        // the new segment.
        entry.directionStart = entry.points.at(entry.segmentIndex);
        entry.directionEnd = entry.points.at(entry.segmentIndex + 1);
    }
    readDescription(entry, description);
    applyVisibility(entry, visibilityStatus_ && entry.visible);
    updateLabel(entry, entry.name);
    publishList();
}

} // namespace tavrix_ui
