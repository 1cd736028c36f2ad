/*
 * Describes outline data as positions alone, with no index attribute, and derives the counts from
 * byte sizes.
 */
#include "scene/BoxOutlineDataMapped.h"

namespace {
const LidarDataMapped::Layout OUTLINE_LAYOUT{positionAttributeSpec()};
}

BoxOutlineDataMapped::BoxOutlineDataMapped(QObject* parent) : LidarDataMapped(parent) {}

BoxOutlineDataMapped::~BoxOutlineDataMapped() = default;

const LidarDataMapped::Layout& BoxOutlineDataMapped::attributes() const { return OUTLINE_LAYOUT; }

// Twelve bytes hold one vertex of three 32-bit floats: 288 bytes give 24 vertices.
int BoxOutlineDataMapped::vertexCount() const { return vertices.size() / 12; }

int BoxOutlineDataMapped::indexCount() const { return indices.size() / 2; }
