/*
 * Draws a tracked object as an outlined box with a trail and, when a camera is named for it, a
 * line from that camera's marker. shapeForId returns the box of an id, or takes over one that has
 * gone without updates, so that entities are reused. update then sets the footprint, label, trail
 * and camera line, and commitGeometry sends the box to its geometries at once. The search position
 * is shared by the whole process, so resetRecycling affects all box maps.
 */
#include "scene/Tavrix3DShapeTrackable.h"

#include "scene/CameraLineEntity.h"
#include "scene/SharedColorLineEntity.h"
#include "scene/Tavrix3DMaterials.h"
#include "scene/TavrixOutlinedBoxMapped.h"
#include "scene/TavrixPolygonEditor.h"
#include "scene/TavrixRootEntity.h"

#include <QPolygonF>
#include <QTransform>

#include <limits>

using korvanta::tavrix::TrackableID;

namespace {
// The id from which the next search for a stale box starts.
TrackableID g_cursor = 0;
constexpr std::int64_t RECYCLE_AFTER_MS = 500;
} // namespace

Tavrix3DShapeTrackable::Tavrix3DShapeTrackable()
{
    // A lifetime other than zero is what lets shapeForId recycle the box.
    setLifetime(1000);
    // An object of a class without colours is still drawn, as "unknown",
    // the way a box that changes to such a class is re-coloured.
    unknownMaterialFallback_ = true;
}

Tavrix3DShapeTrackable::~Tavrix3DShapeTrackable()
{
    if (trail_) {
        retire(trail_);
    }
    if (cameraLine_) {
        retire(cameraLine_);
    }
}

void Tavrix3DShapeTrackable::commitGeometry()
{
    Tavrix3DShapeOutlined::commitGeometry();
    pushGeometry();
}

void Tavrix3DShapeTrackable::setMaterial(const QString& key, bool apply)
{
    // Compared first, because the base call overwrites key_.
    const bool changed = key != key_;
    Tavrix3DShapeOutlined::setMaterial(key, apply);
    if (changed && trail_ && root_) {
        auto* table = static_cast<Tavrix3DMaterials*>(root_->materials);
        trail_->replaceMaterial(table->shapeMaterial(key, Tavrix3DMaterials::Outline, true));
    }
}

Qt3DCore::QEntity* Tavrix3DShapeTrackable::createPartEntity(
    TavrixPolygonEditor* root, const std::shared_ptr<LidarDataMapped>& buffer,
    const ShapePartRequest& request, Qt3DCore::QComponent* extra)
{
    Qt3DCore::QEntity* part = Tavrix3DShapeOutlined::createPartEntity(root, buffer, request, extra);
    if (part && request.primitiveType == Qt3DRender::QGeometryRenderer::Lines) {
        // Made with the line part only, so a box has one trail. The base call has set root_ by
        // now, which outlineMaterial() needs.
        trail_ = new SharedColorLineEntity(root, part, outlineMaterial());
    }
    return part;
}

void Tavrix3DShapeTrackable::resetRecycling() { g_cursor = 0; }

std::shared_ptr<Tavrix3DShapeTrackable>
Tavrix3DShapeTrackable::shapeForId(Boxes& boxes, TrackableID id, bool& existing)
{
    const auto found = boxes.find(id);
    if (found != boxes.end()) {
        existing = true;
        return found->second;
    }
    existing = false;
    const std::int64_t now = Tavrix3DShapeOutlined::now();
    auto candidate = boxes.end();
    // Starts at the cursor, not at the first box, so a run of new ids does not test the same boxes
    // again. When nothing stale is left, the cursor returns to 0 and a new box is made.
    for (auto it = boxes.lower_bound(g_cursor); it != boxes.end(); ++it) {
        const auto& box = it->second;
        // The division turns nanoseconds into whole milliseconds, so 500.9 ms counts as 500 and is
        // not yet stale; 501 ms is.
        if (box && box->lifetime() != 0 &&
            (now - box->lastUpdate()) / 1'000'000 > RECYCLE_AFTER_MS) {
            candidate = it;
            g_cursor = it->first;
            break;
        }
    }
    if (candidate == boxes.end() ||
        candidate->first.id == std::numeric_limits<std::uint64_t>::max()) {
        g_cursor = 0;
        auto box = std::make_shared<Tavrix3DShapeTrackable>();
        boxes[id] = box;
        return box;
    }
    std::shared_ptr<Tavrix3DShapeTrackable> box = candidate->second;
    if (box->trail_) {
        // The stored points belong to the previous object and would otherwise be joined to the new
        // one's path.
        box->trail_->resetBuffer();
    }
    boxes[id] = box;
    boxes.erase(candidate);
    if (box->label_) {
        // Hiding and showing builds a fresh label from labelText_, dropping the text set for the
        // previous object.
        box->showLabel(false);
        box->showLabel(true);
    }
    // After id 7 is recycled the next search begins at 8. The box keeps its old time stamp until
    // update() runs, so that call should come before another search.
    g_cursor = TrackableID(g_cursor.id + 1);
    return box;
}

void Tavrix3DShapeTrackable::update(const Trackables::Entry& object,
                                    std::unique_ptr<QPointF>& pendingHit)
{
    lastUpdate_ = now();
    const auto& s = object.state;
    const float cx = s.centroid.x();
    const float cy = s.centroid.y();
    const float cz = s.centroid.z();
    const QRectF rect(cx - s.length / 2.0, cy - s.width / 2.0, s.length, s.width);
    QTransform turn;
    // QTransform applies the last step first: centre to the origin, turn, then back. A 4 by 2 box
    // at (10, 5) turned by a quarter covers x 9 to 11 and y 3 to 7.
    turn.translate(cx, cy);
    turn.rotateRadians(s.heading);
    turn.translate(-cx, -cy);
    const QPolygonF footprint = turn.map(QPolygonF(
        QVector<QPointF>{rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()}));
    if (pendingHit && footprint.containsPoint(*pendingHit, Qt::OddEvenFill)) {
        setHighlighted(true);
        // Used up by the first box that contains it, so one click does not highlight overlapping
        // boxes as well.
        pendingHit.reset();
    }
    const float top = cz + s.height / 2.0f;
    const QRectF bounds = setVertices(footprint, cz - s.height / 2.0f, top);
    holder_->setShape(this);
    if (labelTransform_) {
        const double scale = labelScale();
        // Just inside the corner of largest x and y: with bounds from x 8 to 12 and a scale of
        // 0.075, x is 11.85.
        labelPosition_ =
            QVector3D(float(bounds.x() + bounds.width() - bounds.width() * scale / 2),
                      float(bounds.y() + bounds.height() - bounds.height() * scale / 2), top);
        labelTransform_->setTranslation(labelPosition_);
        if (root_) {
            faceCamera(root_->camera);
        }
    }
    if (trail_) {
        trail_->appendPoint(QVector3D(cx, cy, cz), 200);
        trail_->updateGeometry();
    }
    const std::string& camera = object.camera.value;
    if (cameraLine_ && cameraLine_->cameraName() != camera) {
        retire(cameraLine_);
        cameraLine_ = nullptr;
    }
    if (camera.empty()) {
        if (cameraLine_) {
            retire(cameraLine_);
            cameraLine_ = nullptr;
        }
        return;
    }
    // Gives null for a root of another class, and the box then goes without a camera line.
    auto* sceneRoot = dynamic_cast<TavrixRootEntity*>(root_);
    if (!sceneRoot || !entity_) {
        return;
    }
    const auto marker = sceneRoot->sensorOrigins.find(camera);
    if (marker == sceneRoot->sensorOrigins.end() || !marker->second.transform()) {
        return; // no marker of that camera: the line stays as it is
    }
    const QVector3D center(cx, cy, cz);
    if (cameraLine_) {
        cameraLine_->setEnd(center);
    } else {
        cameraLine_ = new CameraLineEntity(root_, entity_, QStringLiteral("PtzTrackLine"));
        // The start is read from the marker when the line is made; later updates move only the
        // end.
        cameraLine_->setStart(marker->second.transform()->translation());
        cameraLine_->setEnd(center);
        cameraLine_->setCameraName(camera);
    }
    cameraLine_->updateGeometry();
}
