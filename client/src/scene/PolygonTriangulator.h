#pragma once

#include <QPointF>

#include <cstdint>
#include <vector>

// Splits a planar footprint (one ring, no holes) into triangles by ear
// clipping. Footprints come from the operator's drawing and from the server,
// so the ring may run either way round, repeat vertices (a drawing ends with a
// duplicated tail, a full-circle sector repeats its first corner), hold
// collinear runs, cross itself or have fewer than three distinct points.
//
// The result indexes the ring as given, three indices a triangle, each
// triangle in the ring's own orientation. For a simple ring the triangles
// cover it exactly, without overlap; below three distinct, non-collinear
// points the result is empty. A self-intersecting ring still gets at most
// n - 2 triangles of in-range indices. The work always ends: every step
// removes one vertex. Quadratic in the number of corners, meant for
// footprints of at most a few hundred points.
//
// Stateless; safe from any thread.
class PolygonTriangulator
{
public:
    static std::vector<std::uint32_t> triangulate(const std::vector<QPointF>& ring);

    // Twice the signed area of the ring (positive when counter-clockwise).
    static double doubleSignedArea(const std::vector<QPointF>& ring);
};
