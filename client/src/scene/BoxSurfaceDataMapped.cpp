/*
 * Describes surface data as positions plus a 16-bit index attribute, and derives both counts from
 * the byte sizes of the arrays.
 */
#include "scene/BoxSurfaceDataMapped.h"

#include <Qt3DRender/QAttribute>

namespace {
const LidarDataMapped::Layout SURFACE_LAYOUT{positionAttributeSpec(),
                                             {GeometryAttributeSpec::Index, QStringLiteral("index"),
                                              Qt3DRender::QAttribute::UnsignedShort, 1, 0, 0,
                                              false}};
}

BoxSurfaceDataMapped::BoxSurfaceDataMapped(QObject* parent) : LidarDataMapped(parent) {}

BoxSurfaceDataMapped::~BoxSurfaceDataMapped() = default;

const LidarDataMapped::Layout& BoxSurfaceDataMapped::attributes() const { return SURFACE_LAYOUT; }

int BoxSurfaceDataMapped::vertexCount() const { return vertices.size() / 12; }

// Two bytes per index, matching UnsignedShort in the layout: the two must change together. An
// empty array counts as 0.
int BoxSurfaceDataMapped::indexCount() const { return indices.size() / 2; }
