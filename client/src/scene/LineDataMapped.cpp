/*
 * Describes the store as positions alone and counts one vertex per 12 bytes, so two segments in 48
 * bytes give four vertices.
 */
#include "scene/LineDataMapped.h"

LineDataMapped::LineDataMapped(QObject* parent) : LidarDataMapped(parent) {}

LineDataMapped::~LineDataMapped() = default;

const LidarDataMapped::Layout& LineDataMapped::attributes() const
{
    static const Layout layout{positionAttributeSpec()};
    return layout;
}

int LineDataMapped::vertexCount() const { return vertices.size() / 12; }
