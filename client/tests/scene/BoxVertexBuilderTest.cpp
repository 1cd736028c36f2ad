/*
 * Pins the vertex data that BoxVertexBuilder makes from a footprint: line outlines of prisms and
 * polylines, and the triangles of prism and flat surfaces. Each test decodes the returned bytes
 * into points with vertices() and compares counts, heights and, for the simple shapes, the exact
 * order. The shared rectangle has a height of its own, which shows where the builder keeps a
 * point's z and where it replaces it.
 */
#include "scene/BoxVertexBuilder.h"
#include "FootprintMetaType.h"

#include <QtTest>

namespace {

using Footprint = BoxVertexBuilder::Footprint;

// Reads the bytes as packed floats, three to a vertex. A prism outline of 24 vertices is 72
// floats, so the last step starts at index 69. The i + 2 test keeps the loop inside the array and
// drops an incomplete last vertex.
std::vector<QVector3D> vertices(const QByteArray& array)
{
    std::vector<QVector3D> out;
    const auto* f = reinterpret_cast<const float*>(array.constData());
    for (int i = 0; i + 2 < array.size() / 4; i += 3) {
        out.emplace_back(f[i], f[i + 1], f[i + 2]);
    }
    return out;
}

// The z of 7 matches no height passed to the builder, so a footprint z that leaks into a prism
// shows up at once.
const Footprint rectangle{{0, 0, 7}, {4, 0, 7}, {4, 2, 7}, {0, 2, 7}};

} // namespace

class BoxVertexBuilderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rings at bottom and top in the footprint's order, then the verticals;
    // the footprint's own z is ignored.
    void prismOutlineOfRectangle()
    {
        const auto v = vertices(BoxVertexBuilder::prismOutline(rectangle, -1.0f, 3.0f));
        // Two rings of 4 edges and 4 verticals make 12 lines, or 24 vertices: the bottom ring is 0
        // to 7, the top ring 8 to 15, and the verticals 16 to 23.
        QCOMPARE(v.size(), std::size_t(24));
        QCOMPARE(v[0], QVector3D(0, 0, -1));
        QCOMPARE(v[1], QVector3D(4, 0, -1));
        QCOMPARE(v[6], QVector3D(0, 2, -1)); // closing edge of the bottom ring
        QCOMPARE(v[7], QVector3D(0, 0, -1));
        QCOMPARE(v[8], QVector3D(0, 0, 3));
        QCOMPARE(v[16], QVector3D(0, 0, -1)); // first vertical
        QCOMPARE(v[17], QVector3D(0, 0, 3));
        QCOMPARE(v[23], QVector3D(0, 2, 3));
    }

    // Four points give 3 segments when open and 4 when closed. Two points give 1 even when closed,
    // since the way back would repeat the same line. Fewer than two points give no outline.
    void polylineOutline_data()
    {
        QTest::addColumn<Footprint>("points");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("segments"); // -1: outline left as it was
        QTest::newRow("open four") << rectangle << false << 3;
        QTest::newRow("closed four") << rectangle << true << 4;
        QTest::newRow("closed two stays open") << Footprint{{0, 0, 0}, {1, 0, 0}} << true << 1;
        QTest::newRow("one point") << Footprint{{0, 0, 0}} << true << -1;
        QTest::newRow("none") << Footprint{} << false << -1;
    }

    void polylineOutline()
    {
        QFETCH(Footprint, points);
        QFETCH(bool, closed);
        QFETCH(int, segments);
        // A known content, so that a refused call can be seen to leave the caller's array
        // untouched.
        QByteArray out("previous");
        const bool built = BoxVertexBuilder::polylineOutline(points, closed, out);
        if (segments < 0) {
            QVERIFY(!built);
            QCOMPARE(out, QByteArray("previous"));
            return;
        }
        QVERIFY(built);
        const auto v = vertices(out);
        QCOMPARE(int(v.size()), 2 * segments);
        for (int s = 0; s < segments; ++s) {
            QCOMPARE(v[2 * s], points[s]); // keeps each point's z
            // The remainder only matters for the closing segment: with four closed points, segment
            // 3 runs from point 3 to point 0.
            QCOMPARE(v[2 * s + 1], points[(s + 1) % points.size()]);
        }
    }

    // Caps at bottom and top, then six wall vertices per edge.
    void prismSurfaceCounts_data()
    {
        // A footprint of n points, three or more, takes n - 2 triangles per cap. The rectangle has
        // 2 caps of 6 vertices plus 4 walls of 6, which makes 36. The L has 2 caps of 12 plus 6
        // walls of 6, which makes 60.
        QTest::addColumn<Footprint>("points");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("vertexCount");
        QTest::newRow("closed rectangle") << rectangle << true << 36;
        QTest::newRow("open rectangle, triangulated") << rectangle << false << 36;
        QTest::newRow("concave quad, reflex at 1")
            << Footprint{{0, 0, 0}, {2, 2, 0}, {4, 0, 0}, {2, 5, 0}} << true << 36;
        QTest::newRow("L") << Footprint{{0, 0, 0}, {6, 0, 0}, {6, 2, 0},
                                        {2, 2, 0}, {2, 6, 0}, {0, 6, 0}}
                           << true << 2 * 12 + 36;
        QTest::newRow("two points: walls only") << Footprint{{0, 0, 0}, {1, 0, 0}} << true << 12;
        QTest::newRow("one point: a degenerate wall") << Footprint{{0, 0, 0}} << true << 6;
    }

    void prismSurfaceCounts()
    {
        QFETCH(Footprint, points);
        QFETCH(bool, closed);
        QFETCH(int, vertexCount);
        const auto v = vertices(BoxVertexBuilder::prismSurface(points, 1.0f, 2.0f, closed));
        QCOMPARE(int(v.size()), vertexCount);
        // What remains after the walls belongs to the caps, the first half at the bottom height
        // and the second at the top. For the L that is 60 - 36 = 24, so 12 at z 1 and 12 at z 2.
        // With one or two points nothing remains and the loop does not run.
        const int caps = vertexCount - 6 * int(points.size());
        for (int i = 0; i < caps; ++i) {
            QCOMPARE(v[i].z(), i < caps / 2 ? 1.0f : 2.0f);
        }
    }

    // Fixes the exact order: each cap is split along the diagonal from point 0 to point 2, and the
    // top repeats the bottom's order. Walls start at index 12, after both caps, and the two
    // triangles of a wall share the diagonal from its lower start to its upper end.
    void rectangleSurfaceLayout()
    {
        const auto v = vertices(BoxVertexBuilder::prismSurface(rectangle, 0.0f, 5.0f, true));
        const std::vector<QVector3D> bottom{{0, 0, 0}, {4, 0, 0}, {4, 2, 0},
                                            {4, 2, 0}, {0, 2, 0}, {0, 0, 0}};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(v[i], bottom[i]);
            QCOMPARE(v[6 + i], bottom[i] + QVector3D(0, 0, 5));
        }
        const std::vector<QVector3D> firstWall{{0, 0, 0}, {4, 0, 0}, {4, 0, 5},
                                               {0, 0, 0}, {0, 0, 5}, {4, 0, 5}};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(v[12 + i], firstWall[i]);
        }
    }

    // The flat surface is a single cap laid at z 0, whatever z the footprint has. Two points
    // enclose no area and give an empty array.
    void flatSurface()
    {
        const auto v = vertices(BoxVertexBuilder::flatSurface(rectangle));
        QCOMPARE(v.size(), std::size_t(6));
        for (const QVector3D& p : v) {
            QCOMPARE(p.z(), 0.0f);
        }
        QVERIFY(BoxVertexBuilder::flatSurface(Footprint{{0, 0, 0}, {1, 1, 0}}).isEmpty());
    }
};

// The macro below defines a function called main. Renaming it lets this test be linked into one
// program with others, so the define must stay ahead of the macro and end right after it.
#define main tavrix_qtest_BoxVertexBuilderTest
// No application object is created, as the tests only compute vertex arrays.
QTEST_APPLESS_MAIN(BoxVertexBuilderTest)
#undef main
#include "BoxVertexBuilderTest.moc"
