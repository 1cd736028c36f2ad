/*
 * Keeps one zone's outlined shape and its vertex spheres in step while the zone is shown or
 * edited. Questions about the zone (point inside, area, nearest vertex) go to the zone object,
 * while drawing works from vertices_ and holder_. Going flat turns the handles on, and each
 * rebuild of them replaces their container entity as a whole. To make an edit undoable, beginEdit
 * has to run before the footprint changes; commitZone2d then puts the saved one back.
 */
#include "scene/Tavrix3DShapeZone.h"

#include "scene/TavrixOutlinedBoxMapped.h"
#include "scene/TavrixPolygonEditor.h"

#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dTavrix.h>

#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QSphereMesh>
#include <Qt3DRender/QLayer>
#include <Qt3DRender/QMaterial>

#include <cmath>
#include <limits>

using korvanta::filter::detection::Point;
using korvanta::filter::detection::Polygon;
using korvanta::filter::detection::Zone3dTavrix;

namespace {

// Gives an empty list without a zone or when its 2D shape is not a Polygon; nearestVertex then
// answers -1.
std::vector<Point> footprintOf(const Tavrix3DShapeZone::ZonePtr& zone)
{
    std::vector<Point> points;
    if (zone) {
        if (auto polygon = std::dynamic_pointer_cast<const Polygon>(zone->getZone2d())) {
            polygon->getPolygon(points);
        }
    }
    return points;
}

} // namespace

Tavrix3DShapeZone::Tavrix3DShapeZone() { setZoneType(0); }

Tavrix3DShapeZone::~Tavrix3DShapeZone()
{
    zone_.reset();
    editCopy_.reset();
    // The list holds plain pointers; the spheres belong to handleContainer_ as its children, so
    // clearing deletes none of them.
    handles_.clear();
}

void Tavrix3DShapeZone::commitGeometry()
{
    Tavrix3DShapeOutlined::commitGeometry();
    pushGeometry();
}

// An open footprint may be committed only while flat; as a prism it has to be closed first.
bool Tavrix3DShapeZone::canCommitGeometry() { return holder_->flat ? true : holder_->closed; }

Qt3DRender::QLayer* Tavrix3DShapeZone::layerFor(bool surface)
{
    if (!root_) {
        return nullptr;
    }
    return surface ? root_->transparentLayer : root_->lineLayer;
}

void Tavrix3DShapeZone::createParts(TavrixPolygonEditor* root,
                                    const ShapePartRequest& outlineRequest,
                                    const ShapePartRequest& surfaceRequest)
{
    // Read before the base call, which may create outline_. The container is thus made on the
    // first build only, and a later call keeps the one that holds the current spheres.
    const bool built = hasOutline();
    Tavrix3DShapeOutlined::createParts(root, outlineRequest, surfaceRequest);
    if (!built && outline_) {
        handleContainer_ = new Qt3DCore::QEntity(outline_);
    }
}

void Tavrix3DShapeZone::setFlat(bool flat)
{
    Tavrix3DShapeOutlined::setFlat(flat);
    // Follows the base call because showVertexHandles asks isVertexEditing, which depends on
    // isFlat().
    setHandlesShown(flat);
}

void Tavrix3DShapeZone::setHandlesShown(bool shown)
{
    // Stored first, since isVertexEditing reads it while showVertexHandles runs.
    handlesShown_ = shown;
    showVertexHandles(shown);
}

void Tavrix3DShapeZone::setZoneType(int type)
{
    type_ = type;
    static const char* const keys[] = {"EventZone", "ExclZone", "InclZone", "FOV"};
    key_ = (type >= 0 && type < 4) ? QString::fromLatin1(keys[type]) : QStringLiteral("unknown");
}

void Tavrix3DShapeZone::setSector(bool sector, float originX, float originY)
{
    isSector_ = sector;
    sectorOriginX_ = originX;
    sectorOriginY_ = originY;
}

bool Tavrix3DShapeZone::containsPoint(double x, double y) const
{
    return zone_ && zone_->getZone2d() && zone_->getZone2d()->within(Point(x, y));
}

double Tavrix3DShapeZone::zoneArea() const
{
    return zone_ && zone_->getZone2d() ? zone_->getZone2d()->area() : 0.0;
}

boost::uuids::uuid Tavrix3DShapeZone::zoneUuid() const
{
    const auto tavrixZone = std::dynamic_pointer_cast<Zone3dTavrix>(zone_);
    return tavrixZone ? tavrixZone->getId() : boost::uuids::uuid{};
}

// Compares squared distances, so the limit of 0.5 appears as 0.25. For a vertex at (1, 1), the
// point (1.3, 1.3) gives 0.18 and matches, while (1.4, 1.4) gives 0.32 and yields -1. On equal
// distances the lower index wins.
int Tavrix3DShapeZone::nearestVertex(double x, double y) const
{
    const std::vector<Point> points = footprintOf(zone_);
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double dx = points[i].x() - x;
        const double dy = points[i].y() - y;
        const double d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best >= 0 && bestDistance <= 0.25 ? best : -1;
}

void Tavrix3DShapeZone::beginEdit()
{
    if (zone_ && zone_->getZone2d()) {
        editCopy_ = zone_->getZone2d()->makeCopy();
    }
}

bool Tavrix3DShapeZone::commitZone2d()
{
    if (!zone_ || !editCopy_) {
        return false;
    }
    zone_->setZone2d(editCopy_);
    return true;
}

// Rebuilds all handles from vertices_ rather than updating them. With show false, or outside
// vertex editing, the old spheres still go and an empty container takes their place.
void Tavrix3DShapeZone::showVertexHandles(bool show)
{
    if (!outline_) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(holder_->mutex);
    if (handleContainer_) {
        // The old spheres are children of this container and go with it once the event loop runs.
        // handles_ is cleared below at once, so handleAt never meets an entity waiting for
        // deletion.
        handleContainer_->deleteLater();
    }
    handleContainer_ = new Qt3DCore::QEntity(outline_);
    handles_.clear();
    if (!isVertexEditing() || !show) {
        return;
    }
    Qt3DRender::QMaterial* material = outlineMaterial();
    for (const QVector3D& v : vertices_) {
        auto* handle = new Qt3DCore::QEntity(handleContainer_);
        handles_.append(handle);
        auto* mesh = new Qt3DExtras::QSphereMesh(handle);
        mesh->setRadius(0.25f);
        auto* transform = new Qt3DCore::QTransform(handle);
        transform->setTranslation(v);
        // The layer and the material are shared by the handles, while mesh and transform are
        // created for each one.
        if (root_ && root_->lineLayer) {
            handle->addComponent(root_->lineLayer);
        }
        if (material) {
            handle->addComponent(material);
        }
        handle->addComponent(mesh);
        handle->addComponent(transform);
    }
}

// Finds a handle by position, as handles carry no vertex index; z is ignored. Where two vertices
// coincide, the earlier handle is returned.
Qt3DCore::QEntity* Tavrix3DShapeZone::handleAt(float x, float y) const
{
    for (Qt3DCore::QEntity* handle : handles_) {
        const auto transforms = handle->componentsOfType<Qt3DCore::QTransform>();
        if (transforms.isEmpty()) {
            continue;
        }
        const QVector3D t = transforms.first()->translation();
        if (std::abs(t.x() - x) < 1e-4f && std::abs(t.y() - y) < 1e-4f) {
            return handle;
        }
    }
    return nullptr;
}

void Tavrix3DShapeZone::moveLastVertex(float x, float y)
{
    if (vertices_.empty() || !holder_) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(holder_->mutex);
    QVector3D& last = vertices_.back();
    // The handle is looked up by the vertex's old position, so this must come before last is
    // changed. Its height is kept.
    if (Qt3DCore::QEntity* handle = handleAt(last.x(), last.y())) {
        auto* transform = handle->componentsOfType<Qt3DCore::QTransform>().first();
        transform->setTranslation(QVector3D(x, y, transform->translation().z()));
    }
    last.setX(x);
    last.setY(y);
    // refresh locks the same mutex again, which works because it is recursive. It must precede
    // pushGeometry, or the old buffers would be pushed.
    holder_->refresh();
    pushGeometry();
}

Tavrix3DShapeOutlined::Footprint
Tavrix3DShapeZone::makeSectorPolygon(double x, double y, double radius, double start, double span)
{
    if (span <= 0.0) {
        span += 360.0;
    }
    // More segments for wider sectors: a span of 90 gives 90 / 360 * 8 + 4 = 6 segments, hence 7
    // arc points and, with the apex, 8 points. A span of 0 becomes 360 and gives 12 segments
    // without an apex, the 13th point falling back on the first.
    const int n = int(std::abs(span) / 360.0 * 8.0 + 4.0);
    Footprint points;
    if (span < 360.0) {
        points.emplace_back(float(x), float(y), 0.0f);
    }
    const double a0 = start * M_PI / 180.0;
    const double step = span * M_PI / 180.0 / n;
    for (int k = 0; k <= n; ++k) {
        points.emplace_back(float(x + radius * std::cos(a0 + k * step)),
                            float(y + radius * std::sin(a0 + k * step)), 0.0f);
    }
    return points;
}
