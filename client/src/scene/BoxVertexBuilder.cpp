/*
 * Turns a footprint into packed float arrays. Each builder first works out its exact vertex count,
 * allocates the array once and then fills it front to back through a moving pointer. Surfaces get
 * their cap indices first, because the number of triangles decides the size. Every index is then
 * written out as a full vertex, so corners are repeated and the result needs no index array.
 */
#include "scene/BoxVertexBuilder.h"

#include "scene/PolygonTriangulator.h"

#include <QPointF>

namespace {

// Advances the caller's pointer by three floats and checks no bound: the number of calls must
// match the count given to floatArray.
void put(float*& out, float x, float y, float z)
{
    *out++ = x;
    *out++ = y;
    *out++ = z;
}

// The bytes start uninitialized, so a caller must write every vertex it asked for.
QByteArray floatArray(std::size_t vertexCount)
{
    return QByteArray(static_cast<int>(vertexCount * 3 * sizeof(float)), Qt::Uninitialized);
}

float* floats(QByteArray& array) { return reinterpret_cast<float*>(array.data()); }

std::vector<QPointF> ring(const BoxVertexBuilder::Footprint& points)
{
    std::vector<QPointF> xy;
    xy.reserve(points.size());
    for (const QVector3D& p : points) {
        xy.emplace_back(p.x(), p.y());
    }
    return xy;
}

// Cross product of a->b and a->c in x and y: positive for a left turn at b, negative for a right
// turn, 0 on a straight line. The differences are taken in double to limit rounding.
double turn(const QVector3D& a, const QVector3D& b, const QVector3D& c)
{
    return (double(b.x()) - a.x()) * (double(c.y()) - a.y()) -
           (double(b.y()) - a.y()) * (double(c.x()) - a.x());
}

} // namespace

QByteArray BoxVertexBuilder::prismOutline(const Footprint& points, float bottom, float top)
{
    const std::size_t n = points.size();
    // Two rings of n segments and n verticals make 3n segments, or 6n vertices: 24 vertices for
    // four corners.
    QByteArray array = floatArray(6 * n);
    float* out = floats(array);
    for (float z : {bottom, top}) {
        for (std::size_t i = 1; i <= n; ++i) {
            const QVector3D& a = points[i - 1];
            const QVector3D& b = points[i % n];
            put(out, a.x(), a.y(), z);
            put(out, b.x(), b.y(), z);
        }
    }
    for (const QVector3D& p : points) {
        put(out, p.x(), p.y(), bottom);
        put(out, p.x(), p.y(), top);
    }
    return array;
}

bool BoxVertexBuilder::polylineOutline(const Footprint& points, bool closed, QByteArray& out)
{
    const std::size_t n = points.size();
    if (n < 2) {
        return false;
    }
    // Two points would close onto the same segment again, so they stay a single segment even when
    // closed.
    const bool loop = closed && n > 2;
    const std::size_t segments = loop ? n : n - 1;
    QByteArray array = floatArray(2 * segments);
    float* dst = floats(array);
    for (std::size_t i = 0; i < segments; ++i) {
        const QVector3D& a = points[i];
        const QVector3D& b = points[(i + 1) % n];
        put(dst, a.x(), a.y(), a.z());
        put(dst, b.x(), b.y(), b.z());
    }
    out = array;
    return true;
}

std::vector<std::uint32_t> BoxVertexBuilder::capTriangles(const Footprint& points, bool closed)
{
    if (points.size() == 4 && closed) {
        // The sign of the shoelace sum tells which way round the corners run, so the reflex test
        // works for both directions.
        double twiceArea = 0.0;
        for (std::size_t i = 0; i < 4; ++i) {
            const QVector3D& a = points[i];
            const QVector3D& b = points[(i + 1) % 4];
            twiceArea += double(a.x()) * b.y() - double(b.x()) * a.y();
        }
        const auto reflex = [&](std::size_t i) {
            // A corner is reflex when it turns against the ring's direction. For (4,0), (1,1),
            // (0,4), (0,0) twiceArea is 8 and the turn at corner 1 is -8, so the split runs 1-3.
            return turn(points[(i + 3) % 4], points[i], points[(i + 1) % 4]) * twiceArea < 0.0;
        };
        if (reflex(1) || reflex(3)) {
            return {0, 1, 3, 1, 2, 3};
        }
        return {0, 1, 2, 2, 3, 0};
    }
    return PolygonTriangulator::triangulate(ring(points));
}

QByteArray BoxVertexBuilder::prismSurface(const Footprint& points, float bottom, float top,
                                          bool closed)
{
    const std::vector<std::uint32_t> caps = capTriangles(points, closed);
    const std::size_t n = points.size();
    // Both caps plus six wall vertices per edge: a four-point footprint needs 2 x 6 + 6 x 4 = 36
    // vertices.
    QByteArray array = floatArray(2 * caps.size() + 6 * n);
    float* out = floats(array);
    for (float z : {bottom, top}) {
        for (std::uint32_t k : caps) {
            put(out, points[k].x(), points[k].y(), z);
        }
    }
    // The walls run round the whole ring whatever closed says; that flag only affects how the caps
    // are split.
    for (std::size_t i = 0; i < n; ++i) {
        const QVector3D& a = points[i];
        const QVector3D& b = points[(i + 1) % n];
        put(out, a.x(), a.y(), bottom);
        put(out, b.x(), b.y(), bottom);
        put(out, b.x(), b.y(), top);
        put(out, a.x(), a.y(), bottom);
        put(out, a.x(), a.y(), top);
        put(out, b.x(), b.y(), top);
    }
    return array;
}

QByteArray BoxVertexBuilder::flatSurface(const Footprint& points)
{
    // Four-point footprints take the general triangulation here too, not the shortcut of
    // capTriangles.
    const std::vector<std::uint32_t> caps = PolygonTriangulator::triangulate(ring(points));
    QByteArray array = floatArray(caps.size());
    float* out = floats(array);
    for (std::uint32_t k : caps) {
        put(out, points[k].x(), points[k].y(), 0.0f);
    }
    return array;
}
