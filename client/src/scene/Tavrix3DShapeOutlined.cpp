/*
 * Builds the Qt3D entities of a prism and feeds them from a stored footprint and height band.
 * createParts or createOutline makes the parts through createPartEntity, which joins a renderer, a
 * geometry and the material found under key_, and records root_ for the material and label
 * methods. updateFromZone then fills vertices_, bottom_ and top_ and passes the shape to the
 * holder; commitGeometry refreshes the holder's buffers, and pushGeometry can hand them to the
 * geometries at once. The label hangs under a part, and faceCamera turns and sizes it again after
 * a camera change, a new zone or a new centred text.
 */
#include "scene/Tavrix3DShapeOutlined.h"

#include "scene/BoxOutlineDataMapped.h"
#include "scene/BoxSurfaceDataMapped.h"
#include "scene/CommonGeometry.h"
#include "scene/LineMaterialStates.h"
#include "scene/Tavrix3DMaterials.h"
#include "scene/TavrixOutlinedBoxMapped.h"
#include "scene/TavrixPolygonEditor.h"
#include "settings/TavrixVisualizerSettings.h"

#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dBase.h>

#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QExtrudedTextMesh>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QLayer>
#include <Qt3DRender/QMaterial>
#include <QtDebug>

#include <chrono>

using korvanta::filter::detection::Point;
using korvanta::filter::detection::Polygon;
using korvanta::filter::detection::Zone3dBase;

namespace {

// One clock for all shapes of the process. It starts empty, which now() takes to mean the steady
// clock.
Tavrix3DShapeOutlined::Clock& clockFunction()
{
    static Tavrix3DShapeOutlined::Clock clock;
    return clock;
}

Tavrix3DMaterials* tableOf(TavrixPolygonEditor* root)
{
    // The cast has no run-time check, so root->materials must really point to a Tavrix3DMaterials.
    // A null root gives a null table, which setMaterial, setHighlighted and outlineMaterial test
    // for.
    return root ? static_cast<Tavrix3DMaterials*>(root->materials) : nullptr;
}

int kindOf(bool surface)
{
    return surface ? Tavrix3DMaterials::Surface : Tavrix3DMaterials::Outline;
}

// A key without a material is told once per key and kind: shapes are built
// for every object and zone of every frame, and a line per part would bury
// the log.
bool firstMissingMaterial(const QString& key, bool surface)
{
    static QSet<QString> told;
    // The suffix keeps the two kinds apart: a key "car" is told once as "car_shape" and once as
    // "car_outline".
    const QString entry = key + (surface ? QLatin1String("_shape") : QLatin1String("_outline"));
    if (told.contains(entry)) {
        return false;
    }
    told.insert(entry);
    return true;
}

} // namespace

// The holder exists from the start, so its flags can be read before any part is built.
Tavrix3DShapeOutlined::Tavrix3DShapeOutlined()
    : holder_(std::make_shared<TavrixOutlinedBoxMapped>(true))
{
}

Tavrix3DShapeOutlined::~Tavrix3DShapeOutlined()
{
    // The holder is shared and may outlive the shape, so it must let go of its pointer to it
    // first.
    holder_->setShape(nullptr);
    // The label goes with its part, and out of the frames with it.
    if (label_) {
        label_->setEnabled(false);
    }
    // The first part is the base's entity, retired there.
    for (Qt3DCore::QEntity* part : {outline_.data(), surface_.data()}) {
        // The QPointers read null once Qt has deleted an entity along with its parent, so a part
        // already gone is not retired again.
        if (part && part != entity_) {
            retire(part);
        }
    }
}

void Tavrix3DShapeOutlined::setClock(Clock clock) { clockFunction() = std::move(clock); }

std::int64_t Tavrix3DShapeOutlined::now()
{
    // Calling an empty std::function throws, so the test has to come before the call.
    if (clockFunction()) {
        return clockFunction()();
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Tavrix3DShapeOutlined::commitGeometry() { holder_->refresh(); }

// Looks up the geometry among the part's direct children, where createPartEntity puts it, without
// descending into the label. Parts not built yet are skipped.
void Tavrix3DShapeOutlined::pushGeometry()
{
    for (Qt3DCore::QEntity* part : {surface_.data(), outline_.data()}) {
        auto* geometry =
            part ? part->findChild<CommonGeometry*>(QString(), Qt::FindDirectChildrenOnly)
                 : nullptr;
        if (geometry) {
            geometry->onDataUpdated();
        }
    }
}

void Tavrix3DShapeOutlined::setMaterial(const QString& key, bool apply)
{
    // The same key returns early even with apply set, so repeating it does not end a highlight;
    // setHighlighted(false) does.
    if (key == key_) {
        return;
    }
    // Stored even when nothing can be applied yet, because createPartEntity reads it when the
    // parts are built.
    key_ = key;
    Tavrix3DMaterials* table = tableOf(root_);
    if (!apply || !table) {
        return;
    }
    applyMaterial(surface_, true, table->shapeMaterial(key_, Tavrix3DMaterials::Surface, true),
                  true);
    applyMaterial(outline_, false, table->shapeMaterial(key_, Tavrix3DMaterials::Outline, true),
                  true);
}

// Makes one part as a child of root. The key's material decides how far it gets: without one the
// entity comes back bare, with neither renderer, label nor buffer attached.
Qt3DCore::QEntity* Tavrix3DShapeOutlined::createPartEntity(
    TavrixPolygonEditor* root, const std::shared_ptr<LidarDataMapped>& buffer,
    const ShapePartRequest& request, Qt3DCore::QComponent* extra)
{
    root_ = root;
    auto* part = new Qt3DCore::QEntity(root);
    // The first part built becomes entity_, which the base class retires and under which showLabel
    // puts a later label. After createParts that is the surface, after createOutline the outline.
    if (!entity_) {
        entity_ = part;
    }
    root->findSceneObjects();
    auto* renderer = new Qt3DRender::QGeometryRenderer(part);
    renderer->setPrimitiveType(request.primitiveType);
    auto* geometry = new CommonGeometry(part, isDynamicGeometry());
    if (!firstGeometry_) {
        firstGeometry_ = geometry;
    }
    // Kept even when no label is wanted now, since showLabel(true) builds from it later. Each part
    // overwrites it, so after createParts the outline request's text stands.
    labelText_ = request.labelText;
    renderer->setGeometry(geometry);

    const bool surface = request.primitiveType == Qt3DRender::QGeometryRenderer::Triangles;
    Qt3DRender::QLayer* layer = layerFor(surface);
    // The strict lookup comes first, so that a missing material shows up as null; the second
    // lookup, with true, runs only for shapes that accept the "unknown" material.
    Qt3DRender::QMaterial* material = tableOf(root)->shapeMaterial(key_, kindOf(surface), false);
    if (!material && unknownMaterialFallback_) {
        material = tableOf(root)->shapeMaterial(key_, kindOf(surface), true);
    }
    if (!material) {
        if (firstMissingMaterial(key_, surface)) {
            qWarning().noquote() << "No material found for shape type" << ('"' + key_ + '"')
                                 << (surface ? "surface" : "outline");
        }
        // The renderer is so far just a child of the entity, not one of its components, so this
        // part draws nothing. The caller still stores it, and hasOutline() is true for such an
        // outline.
        return part;
    }
    // A new part has no material yet, so there is none to replace.
    applyMaterial(part, surface, material, false);
    part->addComponent(renderer);
    if (layer) {
        part->addComponent(layer);
    }
    if (extra) {
        part->addComponent(extra);
    }
    if (request.showLabel && !labelText_.isEmpty()) {
        createLabel(part);
    }
    geometry->setContext(root->serverContext());
    geometry->setDataMapped(buffer);
    return part;
}

// Puts a material on a part. A null part or material changes nothing, which lets callers pass
// surface_ for a shape that has only an outline.
void Tavrix3DShapeOutlined::applyMaterial(Qt3DCore::QEntity* part, bool,
                                          Qt3DRender::QMaterial* material, bool replace)
{
    if (!part || !material) {
        return;
    }
    if (replace) {
        // A part carries one material: the one of its kind.
        for (Qt3DCore::QComponent* component : part->components()) {
            if (qobject_cast<Qt3DRender::QMaterial*>(component)) {
                // Removing a component detaches it without deleting it. The loop runs over a copy
                // of the component list, so changing the entity's own list here is allowed.
                part->removeComponent(component);
                break;
            }
        }
    }
    // Done for surfaces as well as outlines, with the width a subclass may override through
    // lineWidth().
    prepareLineMaterial(material, lineWidth());
    part->addComponent(material);
}

void Tavrix3DShapeOutlined::createParts(TavrixPolygonEditor* root,
                                        const ShapePartRequest& outlineRequest,
                                        const ShapePartRequest& surfaceRequest)
{
    // outline_ doubles as the mark that the parts exist: a second call does nothing, even with
    // other requests. It also keeps followCamera from connecting twice.
    if (outline_) {
        return;
    }
    holder_->setShape(this);
    // The surface goes first so that it becomes entity_, the parent of a label made later.
    surface_ = createPartEntity(root, holder_->surface(), surfaceRequest, nullptr);
    outline_ = createPartEntity(root, holder_->outline(), outlineRequest, nullptr);
    followCamera(root->camera);
}

void Tavrix3DShapeOutlined::createOutline(TavrixPolygonEditor* root,
                                          const ShapePartRequest& outlineRequest)
{
    // The guard is shared with createParts, so whichever of the two runs first decides whether the
    // shape has a surface.
    if (outline_) {
        return;
    }
    holder_->setShape(this);
    outline_ = createPartEntity(root, holder_->outline(), outlineRequest, nullptr);
    followCamera(root->camera);
}

void Tavrix3DShapeOutlined::createLabel(Qt3DCore::QEntity* parent)
{
    if (!root_) {
        return;
    }
    // A reference, so setting the text below changes the root's own style, which keeps the text of
    // the label made last.
    TavrixPolygonEditor::LabelStyle& style = root_->labelStyle;
    style.text = labelText_;
    label_ = new Qt3DCore::QEntity(parent);
    auto* mesh = new Qt3DExtras::QExtrudedTextMesh(label_);
    mesh->setFont(style.font);
    mesh->setDepth(style.depth);
    mesh->setText(labelText_);
    labelTransform_ = new Qt3DCore::QTransform(label_);
    labelTransform_->setScale(labelScale());
    // A starting value: faceCamera replaces the whole rotation, not just the turn about Y.
    labelTransform_->setRotationY(style.rotation);
    label_->addComponent(mesh);
    label_->addComponent(labelTransform_);
    if (root_->textMaterial) {
        label_->addComponent(root_->textMaterial);
    }
    if (root_->textLayer) {
        label_->addComponent(root_->textLayer);
    }
}

QVector3D Tavrix3DShapeOutlined::labelCentre() const
{
    auto* mesh = label_ ? label_->findChild<Qt3DExtras::QExtrudedTextMesh*>() : nullptr;
    if (!mesh || mesh->text().isEmpty()) {
        return QVector3D();
    }
    // Measured again only when the text or font differs from the last one, because building the
    // painter path on every camera turn would be wasted work.
    if (mesh->text() != labelCentreText_ || mesh->font() != labelCentreFont_) {
        // The text mesh draws the text's outline at one unit a point of the
        // font's size, y up from the baseline.
        QPainterPath outline;
        outline.addText(0, 0, mesh->font(), mesh->text());
        const QPointF middle = outline.boundingRect().center();
        // The font has to be sized in points, as Qt returns -1 here for one sized in pixels.
        const qreal unit = mesh->font().pointSizeF();
        // Painter paths count y downwards and the mesh upwards, hence the sign. With a 10-point
        // font, an outline centred at (20, -4) gives (2, 0.4, 0).
        labelCentre_ = QVector3D(float(middle.x() / unit), float(-middle.y() / unit), 0.0f);
        labelCentreText_ = mesh->text();
        labelCentreFont_ = mesh->font();
    }
    return labelCentre_;
}

// Showing twice keeps the label there is, and showing before any part exists does nothing. A label
// made here starts with labelText_, not with a text given to setLabelText.
void Tavrix3DShapeOutlined::showLabel(bool show)
{
    if (show) {
        if (!label_ && entity_) {
            createLabel(entity_);
        }
        return;
    }
    if (label_) {
        retire(label_);
    }
    label_ = nullptr;
    // Cleared at once, so that faceCamera and the updates stop touching a label that has been
    // retired.
    labelTransform_ = nullptr;
}

void Tavrix3DShapeOutlined::setLabelText(const QString& text)
{
    if (!label_) {
        return;
    }
    auto* mesh = label_->findChild<Qt3DExtras::QExtrudedTextMesh*>();
    if (mesh) {
        // A disabled shape gets an empty text, so the caller has to pass the text again once the
        // shape is enabled.
        mesh->setText(isEnabled() ? text : QString());
    }
    // Another text has another middle.
    if (labelCentred_ && root_) {
        faceCamera(root_->camera);
    }
}

void Tavrix3DShapeOutlined::setLabelScale(float factor)
{
    // Kept for labels made later as well. labelScale() multiplies it by 3, so the initial 0.025
    // gives a scale of 0.075.
    labelScaleFactor_ = factor;
    if (labelTransform_) {
        labelTransform_->setScale(labelScale());
    }
}

// The parts are children of the root, not of this shape, so Qt does not pass the state on to them.
// QNode::setEnabled is not virtual: a call through a QNode pointer would miss them.
void Tavrix3DShapeOutlined::setEnabled(bool on)
{
    Qt3DCore::QNode::setEnabled(on);
    for (Qt3DCore::QNode* node :
         {static_cast<Qt3DCore::QNode*>(outline_), static_cast<Qt3DCore::QNode*>(surface_),
          static_cast<Qt3DCore::QNode*>(label_)}) {
        if (node) {
            node->setEnabled(on);
        }
    }
}

// Swaps the materials of both parts for the highlight ones of the same key, or back. Before the
// parts exist the call is dropped, not remembered.
void Tavrix3DShapeOutlined::setHighlighted(bool on)
{
    Tavrix3DMaterials* table = tableOf(root_);
    if (!entity_ || !table) {
        return;
    }
    if (on) {
        applyMaterial(surface_, true,
                      table->highlightMaterial(key_, Tavrix3DMaterials::Surface, 130, true), true);
        applyMaterial(outline_, false,
                      table->highlightMaterial(key_, Tavrix3DMaterials::Outline, 180, true), true);
    } else {
        applyMaterial(surface_, true, table->shapeMaterial(key_, Tavrix3DMaterials::Surface, true),
                      true);
        applyMaterial(outline_, false, table->shapeMaterial(key_, Tavrix3DMaterials::Outline, true),
                      true);
    }
}

Qt3DRender::QMaterial* Tavrix3DShapeOutlined::outlineMaterial() const
{
    Tavrix3DMaterials* table = tableOf(root_);
    return table ? table->shapeMaterial(key_, Tavrix3DMaterials::Outline, true) : nullptr;
}

bool Tavrix3DShapeOutlined::bufferFlag() const { return holder_->closed; }

void Tavrix3DShapeOutlined::setBufferFlag(bool closed) { holder_->closed = closed; }

void Tavrix3DShapeOutlined::setFlat(bool flat)
{
    // Without a part the call is dropped, so it has to come after createParts or createOutline.
    if (outline_ || surface_) {
        holder_->flat = flat;
    }
}

bool Tavrix3DShapeOutlined::isFlat() const { return holder_->flat; }

QRectF Tavrix3DShapeOutlined::setVertices(const Footprint& points, float bottom, float top)
{
    bottom_ = bottom;
    top_ = top;
    // Cleared before points is read, so points must not be vertices_ itself; footprint() returns a
    // copy, which may be passed back in.
    vertices_.clear();
    vertices_.reserve(points.size());
    QPolygonF outline;
    for (const QVector3D& p : points) {
        // The point's own z is dropped: (1, 2, 9) with a bottom of 0 is stored as (1, 2, 0). No
        // points leave an empty footprint and a null rectangle.
        vertices_.emplace_back(p.x(), p.y(), bottom);
        outline << QPointF(p.x(), p.y());
    }
    return outline.boundingRect();
}

QRectF Tavrix3DShapeOutlined::setVertices(const QPolygonF& points, float bottom, float top)
{
    Footprint footprint;
    footprint.reserve(points.size());
    for (const QPointF& p : points) {
        footprint.emplace_back(float(p.x()), float(p.y()), bottom);
    }
    return setVertices(footprint, bottom, top);
}

void Tavrix3DShapeOutlined::updateFromZone(const std::shared_ptr<Zone3dBase>& zone)
{
    // Stamped before the zone is checked, so an update without a usable polygon counts as one too
    // and leaves the old footprint in place.
    lastUpdate_ = now();
    const auto polygon =
        zone ? std::dynamic_pointer_cast<const Polygon>(zone->getZone2d()) : nullptr;
    if (!polygon) {
        qWarning() << "Tavrix3DShapeOutlined::update"
                   << "Cannot get any expected shape";
        return;
    }
    auto* settings = korvanta::TavrixVisualizerSettings::getInstance();
    const float bottom = float(zone->zMin);
    float top = float(zone->zMax);
    // With an invalid height of 10 and a default of 3, a band from 1 to 50 is drawn from 1 to 4,
    // while one from 1 to 5 stays as it is.
    if (float(zone->zMax - zone->zMin) > settings->getInvalidZoneHeight()) {
        top = bottom + settings->getDefaultZoneDisplayHeight();
    }
    std::vector<Point> points;
    polygon->getPolygon(points);
    Footprint footprint;
    footprint.reserve(points.size());
    for (const Point& p : points) {
        footprint.emplace_back(float(p.x()), float(p.y()), bottom);
    }
    const QRectF bounds = setVertices(footprint, bottom, top);
    // Passes the new values to the holder; they are not committed here, so commitGeometry has to
    // follow.
    holder_->setShape(this);
    if (labelTransform_ && root_) {
        // A name stands in the middle of its zone; beside a line of fewer
        // than three points, it starts a unit right of the line's middle.
        labelCentred_ = vertices_.size() >= 3;
        // The middle is that of the bounding rectangle: a polygon spanning x 0 to 4 puts its label
        // at x 2, a two-point line of the same span at x 3.
        labelPosition_ = QVector3D(float(bounds.center().x() + (labelCentred_ ? 0.0 : 1.0)),
                                   float(bounds.center().y()), bottom);
        labelTransform_->setTranslation(labelPosition_);
        faceCamera(root_->camera);
    }
}

// Both connections have this shape as their context, so Qt drops them when it is destroyed. Each
// call adds another pair, so it should run once per shape.
void Tavrix3DShapeOutlined::followCamera(Qt3DRender::QCamera* camera)
{
    if (!camera || !camera->transform()) {
        return;
    }
    QObject::connect(camera->transform(), &Qt3DCore::QTransform::rotationChanged, this,
                     [this, camera] { faceCamera(camera); });
    // The label's size on screen depends on the lens too: a change of projection
    // or of the orthographic width (a zoom) turns the camera no further. Queued:
    // the camera's matrices are complete when it runs, and the camera may be
    // gone by then.
    QObject::connect(
        camera, &Qt3DRender::QCamera::projectionMatrixChanged, this,
        [this, guarded = QPointer<Qt3DRender::QCamera>(camera)] {
            if (guarded) {
                faceCamera(guarded);
            }
        },
        Qt::QueuedConnection);
}

void Tavrix3DShapeOutlined::faceCamera(Qt3DRender::QCamera* camera)
{
    if (!labelTransform_ || !camera || !camera->transform()) {
        return;
    }
    const QQuaternion r = camera->transform()->rotation();
    // A quaternion and its negative describe the same rotation, so the label takes on the camera's
    // own orientation and lies parallel to the view plane.
    labelTransform_->setRotation(QQuaternion(-r.scalar(), -r.x(), -r.y(), -r.z()));
    // Until a footprint is stored the size passed on is zero, as the label has no place of its own
    // yet.
    keepScreenSize(labelPosition_, vertices_.empty() ? 0.0f : labelScale(), labelTransform_,
                   PerspectiveSize::TopView, labelCentred_ ? labelCentre() : QVector3D());
}
