/*
 * Checks ear-cutting style results without fixing which triangles come out: each ring goes through
 * PolygonTriangulator::triangulate, and the returned indices are judged by count, range,
 * orientation, area and centroid. Named rings, seeded random star-shaped rings and random point
 * soups share checkTriangulation, which applies the geometric checks only to rings marked simple.
 * The box caps from BoxVertexBuilder are checked apart, by a similar area and centroid test.
 * Because the QtTest macros return only from the function they stand in, loops that call the
 * helper must ask QTest whether it failed.
 */
#include "scene/PolygonTriangulator.h"
#include "FootprintMetaType.h"
#include "scene/BoxVertexBuilder.h"

#include <QPolygonF>
#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

// QTest::addColumn and QFETCH carry the ring through QVariant, so the vector type must be declared
// here, at global scope, before the data functions use it. Ring is only an alias of this type.
Q_DECLARE_METATYPE(std::vector<QPointF>)

namespace {

using Ring = std::vector<QPointF>;

// Cross product of ab and ac: positive for a counter-clockwise turn with y up, negative for a
// clockwise one, zero for collinear points. For (0,0), (4,0), (4,4) it gives 4*4 - 0*4 = 16, twice
// the area of 8.
double twiceArea(const QPointF& a, const QPointF& b, const QPointF& c)
{
    return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

Ring reversed(Ring ring)
{
    std::reverse(ring.begin(), ring.end());
    return ring;
}

// A star of `tips` points with inner radius r and outer radius R.
Ring star(int tips, double r, double R)
{
    Ring ring;
    for (int i = 0; i < 2 * tips; ++i) {
        // The angle step is half the spacing of the tips, so outer and inner corners alternate,
        // starting with an outer one. Seven tips give 14 corners and so 12 triangles.
        const double a = M_PI * i / tips;
        const double radius = (i % 2) ? r : R;
        ring.emplace_back(radius * std::cos(a), radius * std::sin(a));
    }
    return ring;
}

// The full-circle sector as the zone shapes write it: the origin, then the
// arc from the start angle round to the start angle again.
Ring fullCircleSector(int steps, double radius)
{
    Ring ring{{0, 0}};
    for (int i = 0; i <= steps; ++i) {
        // The modulo makes the last arc point equal to the first bit for bit; sin(2 * M_PI) would
        // leave a tiny non-zero y instead.
        const double a = 2 * M_PI * (i % steps) / steps;
        ring.emplace_back(radius * std::cos(a), radius * std::sin(a));
    }
    return ring;
}

// Every index in range; for a simple ring also: the expected count, the
// triangles in the ring's orientation with the ring's area in total and each
// one inside the ring (so none covers outside it or doubles another).
void checkTriangulation(const Ring& ring, int expectedTriangles, bool simple)
{
    const std::vector<std::uint32_t> tris = PolygonTriangulator::triangulate(ring);
    // Must hold before the loop below, which reads three indices at a time.
    QCOMPARE(tris.size() % 3, std::size_t(0));
    for (std::uint32_t i : tris) {
        QVERIFY(i < ring.size());
    }
    // The size is unsigned, so subtracting 2 from a shorter ring would wrap to a huge bound.
    const std::size_t maxTriangles = ring.size() >= 3 ? ring.size() - 2 : 0;
    QVERIFY(tris.size() / 3 <= maxTriangles);
    if (expectedTriangles >= 0) {
        QCOMPARE(int(tris.size() / 3), expectedTriangles);
    }
    if (!simple) {
        return;
    }
    // Both this and twiceArea are doubled areas, so the sum can be compared without halving either
    // side.
    const double ringArea = PolygonTriangulator::doubleSignedArea(ring);
    const QPolygonF polygon(QVector<QPointF>(ring.begin(), ring.end()));
    double sum = 0.0;
    for (std::size_t t = 0; t < tris.size(); t += 3) {
        const QPointF& a = ring[tris[t]];
        const QPointF& b = ring[tris[t + 1]];
        const QPointF& c = ring[tris[t + 2]];
        const double area = twiceArea(a, b, c);
        // The product is positive only when both signs agree and neither area is zero, so one test
        // serves clockwise and counter-clockwise rings.
        QVERIFY2(area * ringArea > 0.0, "triangle against the ring's orientation or empty");
        sum += area;
        const QPointF centroid = (a + b + c) / 3.0;
        QVERIFY2(polygon.containsPoint(centroid, Qt::OddEvenFill), "triangle outside the ring");
    }
    // The tolerance grows with the ring's area but stays at 1e-9 for small ones, so a ring without
    // area passes with no triangles and a sum of 0.
    QVERIFY2(std::abs(sum - ringArea) <= 1e-9 * std::max(1.0, std::abs(ringArea)),
             qPrintable(QStringLiteral("area %1 vs %2").arg(sum).arg(ringArea)));
}

} // namespace

class PolygonTriangulatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void properties_data()
    {
        QTest::addColumn<Ring>("ring");
        QTest::addColumn<int>("triangles"); // -1: not fixed
        QTest::addColumn<bool>("simple");

        const Ring square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
        const Ring ell{{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}};
        const Ring dart{{0, 0}, {5, 2}, {0, 4}, {2, 2}};
        const Ring comb{{0, 0}, {10, 0}, {10, 5}, {8, 5}, {8, 1}, {6, 1},
                        {6, 5}, {4, 5},  {4, 1},  {2, 1}, {2, 5}, {0, 5}};
        QTest::newRow("convex ccw") << square << 2 << true;
        QTest::newRow("convex cw") << reversed(square) << 2 << true;
        QTest::newRow("concave L ccw") << ell << 4 << true;
        QTest::newRow("concave L cw") << reversed(ell) << 4 << true;
        QTest::newRow("dart reflex at 3") << dart << 2 << true;
        QTest::newRow("comb") << comb << 10 << true;
        QTest::newRow("comb cw") << reversed(comb) << 10 << true;
        QTest::newRow("star") << star(7, 1.0, 5.0) << 12 << true;
        // The repeated last point adds no corner: five points, four distinct, hence 2 triangles
        // and not 3.
        QTest::newRow("drawing tail") << Ring{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 4}} << 2 << true;
        QTest::newRow("closing repeat")
            << Ring{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}} << 2 << true;
        // Five of the nine points lie in the middle of an edge. The expected 2 triangles, not 7,
        // require that they are left out.
        QTest::newRow("collinear runs")
            << Ring{{0, 0}, {1, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 4}, {0, 4}, {0, 2}} << 2
            << true;
        // The mid-edge point (2,0) comes first, so its neighbours are the second and the last
        // point; the check for collinear points has to wrap round.
        QTest::newRow("collinear run across start")
            << Ring{{2, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}} << 2 << true;
        // Of the 38 points, the origin and the repeated arc start form a spike without area. The
        // 36 corners left give 34 triangles.
        QTest::newRow("full-circle sector") << fullCircleSector(36, 10.0) << 34 << true;
        QTest::newRow("bow-tie") << Ring{{0, 0}, {2, 2}, {2, 0}, {0, 2}} << -1 << false;
        QTest::newRow("self-crossing star")
            << Ring{{0, 3}, {2, -3}, {-3, 1}, {3, 1}, {-2, -3}} << -1 << false;
        QTest::newRow("no points") << Ring{} << 0 << true;
        QTest::newRow("one point") << Ring{{1, 1}} << 0 << true;
        QTest::newRow("two points") << Ring{{1, 1}, {2, 2}} << 0 << true;
        QTest::newRow("two distinct of four") << Ring{{1, 1}, {2, 2}, {2, 2}, {1, 1}} << 0 << true;
        QTest::newRow("all collinear") << Ring{{0, 0}, {1, 1}, {2, 2}, {3, 3}} << 0 << true;
        QTest::newRow("all the same") << Ring{{5, 5}, {5, 5}, {5, 5}} << 0 << true;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Not marked simple, because a NaN area would fail the tolerance comparison even with the
        // expected empty result.
        QTest::newRow("not a number") << Ring{{0, 0}, {nan, 0}, {4, 4}} << 0 << false;
        QTest::newRow("far from origin")
            << Ring{{1e6, 1e6},         {1e6 + 3, 1e6},     {1e6 + 3, 1e6 + 1},
                    {1e6 + 1, 1e6 + 1}, {1e6 + 1, 1e6 + 3}, {1e6, 1e6 + 3}}
            << 4 << true;
    }

    void properties()
    {
        QFETCH(Ring, ring);
        QFETCH(int, triangles);
        QFETCH(bool, simple);
        checkTriangulation(ring, triangles, simple);
    }

    // Random star-shaped rings: simple, often deeply concave, either way round.
    void randomSimpleRings()
    {
        // The fixed seed repeats the same rings on every run with the same standard library, so a
        // reported round can be found again.
        std::mt19937 rng(12345);
        std::uniform_real_distribution<double> radius(0.2, 10.0);
        std::uniform_int_distribution<int> corners(3, 60);
        for (int round = 0; round < 300; ++round) {
            const int n = corners(rng);
            std::vector<double> angles(n);
            std::uniform_real_distribution<double> angle(0.0, 2 * M_PI);
            for (double& a : angles) {
                a = angle(rng);
            }
            // Visiting the corners in order of angle round the origin is what keeps the edges from
            // crossing.
            std::sort(angles.begin(), angles.end());
            // Two corners on the same ray could break that. std::unique may shuffle the vector,
            // but then the round is skipped, so the angles are used only when unchanged.
            if (std::unique(angles.begin(), angles.end()) != angles.end()) {
                continue;
            }
            Ring ring;
            for (double a : angles) {
                const double r = radius(rng);
                ring.emplace_back(r * std::cos(a), r * std::sin(a));
            }
            // A star-shaped ring needs the origin strictly inside its kernel:
            // skip rings whose angular gaps reach half a turn.
            bool gap = 2 * M_PI - angles.back() + angles.front() >= M_PI;
            for (int i = 1; i < n; ++i) {
                gap = gap || angles[i] - angles[i - 1] >= M_PI;
            }
            if (gap) {
                continue;
            }
            if (round % 2) {
                ring = reversed(ring);
            }
            checkTriangulation(ring, -1, true);
            // A failed check returns only from checkTriangulation; without this the loop would go
            // on and bury the failing round.
            if (QTest::currentTestFailed()) {
                qWarning() << "round" << round;
                return;
            }
        }
    }

    // Arbitrary point soups, crossing and repeating: the call ends and stays
    // in range.
    void randomSoupsEnd()
    {
        std::mt19937 rng(777);
        // Up to 25 points fall on only 49 grid positions, which makes repeats, collinear runs and
        // crossings common. Size 0 is drawn too.
        std::uniform_int_distribution<int> coord(-3, 3);
        std::uniform_int_distribution<int> size(0, 25);
        for (int round = 0; round < 2000; ++round) {
            Ring ring(size(rng));
            for (QPointF& p : ring) {
                p = QPointF(coord(rng), coord(rng));
            }
            checkTriangulation(ring, -1, false);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
    }

    // The box caps: the four-point split follows the reflex corner.
    void fourPointCaps_data()
    {
        QTest::addColumn<BoxVertexBuilder::Footprint>("footprint");
        QTest::addColumn<bool>("closed");
        QTest::newRow("rectangle")
            << BoxVertexBuilder::Footprint{{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}} << true;
        QTest::newRow("rectangle open")
            << BoxVertexBuilder::Footprint{{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}} << false;
        // The corner (2,2) is reflex, so the cut must join corners 1 and 3. Cutting from 0 to 2
        // would give doubled areas 8 + 20 = 28 against the ring's 12, and one centroid outside.
        QTest::newRow("reflex at 1")
            << BoxVertexBuilder::Footprint{{0, 0, 0}, {2, 2, 0}, {4, 0, 0}, {2, 5, 0}} << true;
        QTest::newRow("reflex at 3")
            << BoxVertexBuilder::Footprint{{0, 0, 0}, {4, 0, 0}, {2, 5, 0}, {2, 2, 0}} << true;
        // The ring above in reverse order: (2,2) now stands at index 0, so the cut must join 0 and
        // 2.
        QTest::newRow("reflex at 3 cw")
            << BoxVertexBuilder::Footprint{{2, 2, 0}, {2, 5, 0}, {4, 0, 0}, {0, 0, 0}} << true;
        QTest::newRow("reflex at 2")
            << BoxVertexBuilder::Footprint{{0, 0, 0}, {2, 5, 0}, {2, 2, 0}, {4, 0, 0}} << true;
    }

    void fourPointCaps()
    {
        QFETCH(BoxVertexBuilder::Footprint, footprint);
        QFETCH(bool, closed);
        const std::vector<std::uint32_t> tris = BoxVertexBuilder::capTriangles(footprint, closed);
        // Two triangles whether closed or open; the loop below relies on exactly six indices.
        QCOMPARE(tris.size(), std::size_t(6));
        Ring ring;
        for (const QVector3D& p : footprint) {
            ring.emplace_back(p.x(), p.y());
        }
        const QPolygonF polygon(QVector<QPointF>(ring.begin(), ring.end()));
        double sum = 0.0;
        for (std::size_t t = 0; t < 6; t += 3) {
            const QPointF& a = ring[tris[t]];
            const QPointF& b = ring[tris[t + 1]];
            const QPointF& c = ring[tris[t + 2]];
            // The absolute value accepts either winding of the cap triangles, unlike
            // checkTriangulation, which demands the ring's own.
            sum += std::abs(twiceArea(a, b, c));
            QVERIFY(polygon.containsPoint((a + b + c) / 3.0, Qt::OddEvenFill));
        }
        QCOMPARE(sum, std::abs(PolygonTriangulator::doubleSignedArea(ring)));
    }
};

// The QtTest macro defines a function called main; renaming it gives this test its own entry
// point, so that it can be linked beside others.
#define main tavrix_qtest_PolygonTriangulatorTest
QTEST_APPLESS_MAIN(PolygonTriangulatorTest)
#undef main
#include "PolygonTriangulatorTest.moc"
