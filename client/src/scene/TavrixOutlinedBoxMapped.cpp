/*
 * Turns a shape's footprint and height band into outline and surface vertices. The shape is set
 * first; each refresh then reads its current state together with the public flags flat and closed,
 * so a changed flag shows only after another refresh.
 */
#include "scene/TavrixOutlinedBoxMapped.h"

#include "scene/BoxOutlineDataMapped.h"
#include "scene/BoxSurfaceDataMapped.h"
#include "scene/BoxVertexBuilder.h"
#include "scene/Tavrix3DShapeOutlined.h"

TavrixOutlinedBoxMapped::TavrixOutlinedBoxMapped(bool withSurface)
    : outline_(std::make_shared<BoxOutlineDataMapped>())
    , surface_(withSurface ? std::make_shared<BoxSurfaceDataMapped>() : nullptr)
{
}

TavrixOutlinedBoxMapped::~TavrixOutlinedBoxMapped() = default;

void TavrixOutlinedBoxMapped::setShape(Tavrix3DShapeOutlined* shape)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A plain pointer, not owned: the shape must outlive its use here or be replaced by null.
    shape_ = shape;
}

void TavrixOutlinedBoxMapped::refresh()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!shape_) {
        return;
    }
    const BoxVertexBuilder::Footprint points = shape_->footprint();
    // An empty footprint leaves the previous vertices in both buffers.
    if (points.empty()) {
        return;
    }
    const float bottom = shape_->bottom();
    const float top = shape_->top();
    if (surface_) {
        // The surface is flat only if also open, whereas the outline below depends on flat alone:
        // a flat closed footprint gets a polyline outline with a prism surface.
        surface_->vertices = flat && !closed
                                 ? BoxVertexBuilder::flatSurface(points)
                                 : BoxVertexBuilder::prismSurface(points, bottom, top, closed);
    }
    if (outline_) {
        if (flat) {
            BoxVertexBuilder::polylineOutline(points, closed, outline_->vertices);
        } else {
            outline_->vertices = BoxVertexBuilder::prismOutline(points, bottom, top);
        }
    }
}
