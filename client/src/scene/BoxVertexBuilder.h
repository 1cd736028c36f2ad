#pragma once

#include <QByteArray>
#include <QVector3D>

#include <cstdint>
#include <vector>

// Builds the vertex arrays of a box shape: a 2-D footprint extruded between a
// bottom and a top height. Every vertex is three packed 32-bit floats
// (x, y, z); outlines are line segments (two vertices each), surfaces plain
// triangle lists without indices.
//
// Stateless; safe from any thread.
class BoxVertexBuilder
{
public:
    using Footprint = std::vector<QVector3D>;

    // Bottom ring, top ring, then one vertical per corner: 3 x P segments.
    static QByteArray prismOutline(const Footprint& points, float bottom, float top);

    // Segments p(i) -> p(i+1) keeping each point's z, closed back to the first
    // point when `closed` and there are more than two points. Fewer than two
    // points give no outline: returns false and leaves `out` alone.
    static bool polylineOutline(const Footprint& points, bool closed, QByteArray& out);

    // Bottom cap, top cap, then two wall triangles per edge i -> (i+1) mod P.
    static QByteArray prismSurface(const Footprint& points, float bottom, float top, bool closed);

    // The footprint's triangles at z = 0.
    static QByteArray flatSurface(const Footprint& points);

    // Indices of the cap triangles. A closed four-point footprint is split
    // along one diagonal without the general triangulation: 0-2 unless corner
    // 1 or 3 is reflex, where 0-2 would lie outside the footprint, then 1-3.
    static std::vector<std::uint32_t> capTriangles(const Footprint& points, bool closed);
};
