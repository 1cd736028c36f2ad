// Containment, overlap, area and bounding boxes of the planar zone shapes.
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Angles.h"
#include "ZoneTestLog.h"
#include "zone_detector/Polygon.h"
#include "zone_detector/Rectangle.h"
#include "zone_detector/Sector.h"

using namespace korvanta::filter::detection;

namespace {

using korvanta::test::PI;

// A closed clockwise query polygon from open clockwise vertices.
BoostPolygon query(const std::vector<Point>& vertices)
{
    BoostPolygon polygon;
    for (const Point& p : vertices) {
        polygon.outer().emplace_back(p.x(), p.y());
    }
    // Repeating the first vertex closes the ring. An empty list must skip this, as front() has no
    // element to return; the result is then a polygon without vertices, which one sector case
    // relies on.
    if (!vertices.empty()) {
        polygon.outer().emplace_back(vertices.front().x(), vertices.front().y());
    }
    return polygon;
}

// Clockwise axis-aligned square from its lower-left corner and size.
BoostPolygon square(double x, double y, double size)
{
    // Going up before going right makes the order clockwise: square(3, 3, 2) gives (3,3), (3,5),
    // (5,5), (5,3).
    return query({{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}});
}

// The case tables store the address of a function like this one and not a zone, so each test
// builds its own zone when it runs.
std::shared_ptr<Zone> unitSquare4()
{
    // (0,0)-(4,4), clockwise.
    return std::make_shared<Polygon>("square", std::vector<Point>{{0, 0}, {0, 4}, {4, 4}, {4, 0}});
}

// Two opposite corners and a rotation of zero describe it, so its answers can be compared with
// those of the polygon above.
std::shared_ptr<Zone> rectangle4()
{
    // The same square as a rectangle zone.
    return std::make_shared<Rectangle>("rect", std::vector<Point>{{0, 0}, {4, 4}}, 0.0);
}

// The angles are in radians and run from straight down, through the positive x axis, to straight
// up.
std::shared_ptr<Zone> halfDisc()
{
    // Right half disc of radius 4 about the origin, boundaries included.
    return std::make_shared<Sector>("sector", -PI / 2, PI / 2, 4.0);
}

// Test names from the cases' descriptions, e.g. "sector_on_boundary_angle".
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* c = info.param.what; *c; ++c) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            // GoogleTest accepts only letters, digits and underscores in these names, and they
            // must be unique within a suite, so two descriptions must not differ in punctuation
            // alone.
            name += *c;
        } else if (!name.empty() && name.back() != '_') {
            // A run of other characters becomes a single underscore, and none is put at the start:
            // "polygon: wholly inside" gives polygon_wholly_inside.
            name += '_';
        }
    }
    return name;
}

} // namespace

// ---------------------------------------------------------------------------
// One table of point containment across every shape.

struct PointCase
{
    const char* what;
    std::shared_ptr<Zone> (*zone)();
    Point point;
    bool within;
};

// GoogleTest finds this overload by argument type and uses it to print a parameter; without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const PointCase& c, std::ostream* os) { *os << c.what; }

class PointContainment : public ::testing::TestWithParam<PointCase>
{
};

TEST_P(PointContainment, AnswersAsDocumented)
{
    const PointCase& c = GetParam();
    EXPECT_EQ(c.zone()->within(c.point), c.within) << c.what;
}

// The shapes treat their borders differently. Polygon and rectangle exclude edges and vertices, so
// (0,2) and (4,1) are outside. The sector includes its limits: (0,2) lies exactly at the angle
// PI/2 and (4,0) exactly at the radius, and both are inside, as is the apex.
INSTANTIATE_TEST_SUITE_P(
    EveryShape, PointContainment,
    ::testing::Values(PointCase{"polygon inside", unitSquare4, {2, 2}, true},
                      PointCase{"polygon on edge", unitSquare4, {0, 2}, false},
                      PointCase{"polygon on vertex", unitSquare4, {4, 4}, false},
                      PointCase{"polygon outside", unitSquare4, {5, 2}, false},
                      PointCase{"rectangle inside", rectangle4, {3.9, 0.1}, true},
                      PointCase{"rectangle on edge", rectangle4, {4, 1}, false},
                      PointCase{"rectangle outside", rectangle4, {-0.1, 1}, false},
                      PointCase{"sector inside", halfDisc, {1, 1}, true},
                      PointCase{"sector on boundary angle", halfDisc, {0, 2}, true},
                      PointCase{"sector at exactly the radius", halfDisc, {4, 0}, true},
                      PointCase{"sector beyond the radius", halfDisc, {4.001, 0}, false},
                      PointCase{"sector wrong side", halfDisc, {-1, 0}, false},
                      PointCase{"sector apex", halfDisc, {0, 0}, true}),
    caseName<PointCase>);

// ---------------------------------------------------------------------------
// Query polygons against every shape: within, intersects, overlaps.

struct PolygonCase
{
    const char* what;
    std::shared_ptr<Zone> (*zone)();
    // Must be closed and clockwise, as query() and square() build it; the one exception is the
    // polygon without vertices.
    BoostPolygon polygon;
    bool within;
    bool intersects;
    // For polygon and rectangle this is narrower than intersects: the two areas must share a part
    // while neither holds the other. Touching along an edge or lying wholly inside is not enough.
    bool overlaps;
};

void PrintTo(const PolygonCase& c, std::ostream* os) { *os << c.what; }

class PolygonQueries : public ::testing::TestWithParam<PolygonCase>
{
};

TEST_P(PolygonQueries, AnswerAsDocumented)
{
    const PolygonCase& c = GetParam();
    const auto zone = c.zone();
    EXPECT_EQ(zone->within(c.polygon), c.within) << c.what;
    EXPECT_EQ(zone->intersects(c.polygon), c.intersects) << c.what;
    EXPECT_EQ(zone->overlaps(c.polygon), c.overlaps) << c.what;
}

// Polygon and rectangle compare areas: square(3, 3, 2) shares the corner from (3,3) to (4,4) with
// the zone and overlaps it, while square(4, 1, 1) only touches x = 4 and merely intersects. The
// sector looks at vertices alone. Of square(3, 1, 2) only (3,1), about 3.16 from the origin, is
// within radius 4, and this mix of inside and outside gives true for both. With no vertices none
// can be outside, so within holds.
INSTANTIATE_TEST_SUITE_P(
    EveryShape, PolygonQueries,
    ::testing::Values(
        PolygonCase{"polygon: wholly inside", unitSquare4, square(1, 1, 1), true, true, false},
        PolygonCase{"polygon: partly inside", unitSquare4, square(3, 3, 2), false, true, true},
        PolygonCase{"polygon: disjoint", unitSquare4, square(6, 6, 1), false, false, false},
        PolygonCase{"polygon: touching edge", unitSquare4, square(4, 1, 1), false, true, false},
        PolygonCase{"polygon: holding the zone", unitSquare4, square(-1, -1, 6), false, true,
                    false},
        PolygonCase{"rectangle: wholly inside", rectangle4, square(1, 1, 1), true, true, false},
        PolygonCase{"rectangle: partly inside", rectangle4, square(-1, -1, 2), false, true, true},
        PolygonCase{"rectangle: disjoint", rectangle4, square(-3, -3, 1), false, false, false},
        // The sector counts vertices: wholly inside neither intersects nor overlaps.
        PolygonCase{"sector: wholly inside", halfDisc, square(1, 1, 1), true, false, false},
        PolygonCase{"sector: one vertex out", halfDisc, square(3, 1, 2), false, true, true},
        PolygonCase{"sector: wholly outside", halfDisc, square(-3, -1, 1), false, false, false},
        // Vertices all outside although the polygon covers the sector.
        PolygonCase{"sector: holding the sector", halfDisc, square(-5, -5, 10), false, false,
                    false},
        PolygonCase{"sector: no vertices", halfDisc, BoostPolygon(), true, false, false}),
    caseName<PolygonCase>);

// ---------------------------------------------------------------------------
// Polygon

TEST(PolygonZone, DegeneratePolygonContainsNothing)
{
    Polygon twoVertices("line", {{0, 0}, {4, 4}});
    // The point is the middle of the segment, so even a point on the line counts as outside when
    // there are fewer than three vertices.
    EXPECT_FALSE(twoVertices.within(Point(2, 2)));
    EXPECT_DOUBLE_EQ(twoVertices.area(), 0.0);

    Polygon empty("empty");
    EXPECT_FALSE(empty.within(Point(0, 0)));
    EXPECT_DOUBLE_EQ(empty.area(), 0.0);
}

TEST(PolygonZone, EmptyRingMeetsNoPolygon)
{
    Polygon empty("empty");
    const BoostPolygon q = square(0, 0, 1);
    // An empty zone answers false to all three questions, although the query itself is a proper
    // square.
    EXPECT_FALSE(empty.within(q));
    EXPECT_FALSE(empty.intersects(q));
    EXPECT_FALSE(empty.overlaps(q));
}

TEST(PolygonZone, AreaIsSignedByVertexOrder)
{
    Polygon clockwise("cw", {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    // The same square with its vertices reversed. Clockwise order counts as positive, so callers
    // who need a plain size must keep the order or take the absolute value.
    Polygon counterClockwise("ccw", {{1, 0}, {1, 1}, {0, 1}, {0, 0}});
    EXPECT_DOUBLE_EQ(clockwise.area(), 1.0);
    EXPECT_DOUBLE_EQ(counterClockwise.area(), -1.0);
    // Clockwise again, with legs of 3 and 4: 3 * 4 / 2 = 6.
    Polygon triangle("tri", {{0, 0}, {0, 3}, {4, 0}});
    EXPECT_DOUBLE_EQ(triangle.area(), 6.0);
}

TEST(PolygonZone, EnvelopeOfVerticesAndEmptyBox)
{
    // The four limits come from different vertices: the lowest x from the first, the highest y
    // from the second, the other two from the third. No vertex is itself a corner of the box, so
    // each axis has to be handled separately.
    Polygon polygon("p", {{-1, 2}, {3, 5}, {4, -2}});
    const BoostBox box = polygon.envelope();
    EXPECT_DOUBLE_EQ(box.min_corner().x(), -1);
    EXPECT_DOUBLE_EQ(box.min_corner().y(), -2);
    EXPECT_DOUBLE_EQ(box.max_corner().x(), 4);
    EXPECT_DOUBLE_EQ(box.max_corner().y(), 5);

    const BoostBox empty = Polygon("e").envelope();
    // The empty box is inside out, with its minimum above its maximum, so extending it by a first
    // point would give exactly that point. The upper corner uses lowest() because min() is the
    // smallest positive double.
    EXPECT_EQ(empty.min_corner().x(), std::numeric_limits<double>::max());
    EXPECT_EQ(empty.min_corner().y(), std::numeric_limits<double>::max());
    EXPECT_EQ(empty.max_corner().x(), std::numeric_limits<double>::lowest());
    EXPECT_EQ(empty.max_corner().y(), std::numeric_limits<double>::lowest());
}

TEST(PolygonZone, VerticesKeptAsGivenAndAppended)
{
    Polygon polygon("p", {{1, 2}, {3, 4}, {5, 0}});
    // The vertex already in the list shows that getPolygon appends and doesn't clear. The total of
    // 1 + 3 also shows that the ring comes back open, without the first vertex repeated at the
    // end.
    std::vector<Point> vertices{{9, 9}};
    polygon.getPolygon(vertices);
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_DOUBLE_EQ(vertices[0].x(), 9);
    EXPECT_DOUBLE_EQ(vertices[1].x(), 1);
    EXPECT_DOUBLE_EQ(vertices[1].y(), 2);
    EXPECT_DOUBLE_EQ(vertices[3].x(), 5);
    EXPECT_DOUBLE_EQ(vertices[3].y(), 0);
}

TEST(PolygonZone, CopyIsIndependentAndEqual)
{
    Polygon polygon("p", {{0, 0}, {0, 4}, {4, 4}, {4, 0}});
    const auto copy = polygon.makeCopy();
    EXPECT_EQ(copy->type(), Polygon::TYPE_NAME);
    EXPECT_EQ(copy->name(), "p");
    // The rename comes after the copy, so a name shared between the two would show up here.
    polygon.setName("renamed");
    EXPECT_EQ(copy->name(), "p");
    EXPECT_TRUE(copy->within(Point(2, 2)));
    EXPECT_DOUBLE_EQ(copy->area(), 16.0);
}

TEST(PolygonZone, ConstantsAndNames)
{
    EXPECT_EQ(Polygon::TYPE_NAME, "polygon");
    EXPECT_EQ(Rectangle::TYPE_NAME, "rectangle");
    EXPECT_EQ(Sector::TYPE_NAME, "sector");
    EXPECT_EQ(Polygon::MIN_NUM_POLYGON_SIDES, 3);
    EXPECT_EQ(Polygon::MAX_NUM_POLYGON_SIDES, 16);

    Polygon polygon("a");
    // name() on a non-const zone returns a reference that can be assigned through, so it serves as
    // a second setter.
    polygon.name() = "b";
    EXPECT_EQ(polygon.name(), "b");
    polygon.setName("c");
    const Zone& zone = polygon;
    EXPECT_EQ(zone.name(), "c");
    EXPECT_EQ(zone.type(), "polygon");
}

// ---------------------------------------------------------------------------
// Rectangle

TEST(RectangleZone, RotatedRingAboutCentre)
{
    Rectangle rectangle("r", {{0, 0}, {2, 1}}, 90.0);
    std::vector<Point> ring;
    rectangle.getPolygon(ring);
    // The centre is (1, 0.5) and the turn is counter-clockwise. Corner (0,0) is (-1, -0.5) from
    // the centre, which turns into (0.5, -1) and lands on (1.5, -0.5). The other corners follow in
    // the order (0,1), (2,1), (2,0), so the ring stays clockwise and its area positive.
    const std::vector<Point> expected{{1.5, -0.5}, {0.5, -0.5}, {0.5, 1.5}, {1.5, 1.5}};
    ASSERT_EQ(ring.size(), expected.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
        // A tolerance is needed because the cosine of 90 degrees does not come out as exactly zero
        // in floating point.
        EXPECT_NEAR(ring[i].x(), expected[i].x(), 1e-12) << i;
        EXPECT_NEAR(ring[i].y(), expected[i].y(), 1e-12) << i;
    }
    EXPECT_EQ(rectangle.type(), "rectangle");
    EXPECT_NEAR(rectangle.area(), 2.0, 1e-12);
}

TEST(RectangleZone, CornersAndRotationReturnedInCallersOrder)
{
    // The upper corner is given first on purpose: the corners must come back as passed in, neither
    // sorted nor rotated, and after the entry already in the list.
    Rectangle rectangle("r", {{2, 1}, {0, 0}}, 30.0);
    std::vector<Point> corners{{7, 7}};
    double rotation = 0.0;
    rectangle.getRectangle(corners, rotation);
    ASSERT_EQ(corners.size(), 3u);
    EXPECT_DOUBLE_EQ(corners[1].x(), 2);
    EXPECT_DOUBLE_EQ(corners[2].x(), 0);
    EXPECT_DOUBLE_EQ(rotation, 30.0);
}

TEST(RectangleZone, WrongCornerCountLeavesEmptyRectangle)
{
    zoneLog().clear();
    // The constructor does not throw on a wrong number of corners. It logs the count and leaves a
    // rectangle that contains nothing, so code building one from outside data can't rely on an
    // exception.
    Rectangle rectangle("r", {{0, 0}, {1, 1}, {2, 2}}, 0.0);
    EXPECT_EQ(zoneLog().countContaining("Invalid rectangle inputs of corners size 3"), 1u);
    EXPECT_FALSE(rectangle.within(Point(0.5, 0.5)));
    EXPECT_DOUBLE_EQ(rectangle.area(), 0.0);
    EXPECT_EQ(rectangle.envelope().min_corner().x(), std::numeric_limits<double>::max());

    // Its copy is just as empty.
    const auto copy = rectangle.makeCopy();
    EXPECT_DOUBLE_EQ(copy->area(), 0.0);
    EXPECT_FALSE(copy->within(Point(0, 0)));
}

TEST(RectangleZone, CopyRebuildsTheSameRing)
{
    Rectangle rectangle("r", {{0, 0}, {3, 1}}, 37.0);
    const auto copy = rectangle.makeCopy();
    ASSERT_EQ(copy->type(), Rectangle::TYPE_NAME);
    // The cast checks the real type of the copy as well, which the type string alone would not
    // prove.
    const auto* copied = dynamic_cast<const Rectangle*>(copy.get());
    ASSERT_NE(copied, nullptr);
    std::vector<Point> a;
    std::vector<Point> b;
    rectangle.getPolygon(a);
    copied->getPolygon(b);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Exact equality is intended: the same corners and angle give the same doubles, while
        // turning an already rotated ring again would not.
        EXPECT_EQ(a[i].x(), b[i].x());
        EXPECT_EQ(a[i].y(), b[i].y());
    }
}
