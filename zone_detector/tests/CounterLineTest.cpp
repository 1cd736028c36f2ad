// Counter lines: sides, the direction rule, crossings and their tree and text forms.
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <core/State.h>

#include "ZoneTestLog.h"
#include "zone_detector/CounterLine.h"

using namespace korvanta::filter::detection;
namespace pt = boost::property_tree;
using Vec = CounterLine::Vector2f;

namespace {

// The label names a crossing that starts on the side of Point0 and ends on the side of Point1. The
// segment index says which segment those sides are judged against, so all four values must fit the
// line they are given to.
CounterLine::UserDirection arrow(BoostPoint from, BoostPoint to, unsigned int segment,
                                 UserDirectionType label)
{
    CounterLine::UserDirection direction;
    direction.Point0 = from;
    direction.Point1 = to;
    direction.segmentIndex = segment;
    direction.direction = label;
    return direction;
}

// The line (0,0)-(10,0) with the arrow (5,-1) -> (5,1) across it.
CounterLine horizontalLine(UserDirectionType label = FORWARD)
{
    // Point0 at y = -1 lies right of a segment running along +x, so the rule of this line is RIGHT
    // paired with the given label.
    return CounterLine("L", {{0, 0}, {10, 0}}, arrow({5, -1}, {5, 1}, 0, label), true);
}

// Turns a refusal into a string that can be compared. An exception not derived from
// std::runtime_error passes through and fails the test, and an action that throws nothing yields a
// text that matches no expected message.
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no exception)";
}

// Gives the state a position, a heading and dimensions together, since the queries on tracked
// objects need more than the position. With heading 0 the length lies along x and the width along
// y, both centred on (x, y).
korvanta::core::State boxAt(float x, float y, float length, float width)
{
    korvanta::core::State state;
    korvanta::core::State::Gaussian3 position;
    position.mean = Eigen::Vector3f(x, y, 0.0f);
    position.covariance = Eigen::Matrix3f::Identity();
    state.position = position;
    korvanta::core::State::Gaussian1 heading;
    heading.mean = 0.0f;
    heading.covariance = 0.0f;
    state.heading = heading;
    state.dimensions = korvanta::core::State::Dims(length, width, 1.0f);
    return state;
}

} // namespace

TEST(CounterLineRule, DefaultsDescribeNoValidLine)
{
    CounterLine line;
    EXPECT_EQ(line.getName(), "");
    EXPECT_EQ(line.getPointsSize(), 0);
    EXPECT_EQ(line.getSegmentIndex(), 0u);
    EXPECT_TRUE(line.enabled());
    // A line without points still has a rule. It comes with the default object, so a rule being
    // present does not show that the line is usable.
    EXPECT_EQ(line.getDirectionRule(), CounterLine::DirectionRule(RIGHT, FORWARD));
    EXPECT_EQ(line.getUserDirection().Point0.x(), 5.0);
    EXPECT_EQ(line.getUserDirection().Point1.y(), 2.0);
    // No segment: the queries answer without reading any point.
    EXPECT_EQ(line.directionXProduct(BoostPoint(1, 1)), 0);
    EXPECT_FALSE(line.intersects(BoostPoint(0, 0), BoostPoint(1, 1)));
}

TEST(CounterLineRule, SidesOfTheCurrentSegment)
{
    // The label is BACKWARD here to show that it changes only the second half of the rule. The
    // sides checked below depend on the points alone.
    const CounterLine line = horizontalLine(BACKWARD);
    EXPECT_EQ(line.getDirectionRule(), CounterLine::DirectionRule(RIGHT, BACKWARD));
    EXPECT_EQ(line.direction(BoostPoint(5, -3)), RIGHT);
    EXPECT_EQ(line.direction(BoostPoint(5, 3)), LEFT);
    EXPECT_EQ(line.direction(BoostPoint(5, 0)), ON);
    // x = 20 is past the end of the segment at x = 10. The side is judged against the segment
    // extended without end, so a side is no proof that the point is near the line.
    EXPECT_EQ(line.direction(Vec(20.0f, -0.5f)), RIGHT);
    // An offset this small counts as lying on the line, so rounding noise does not make an object
    // flip between sides.
    EXPECT_EQ(line.directionXProduct(Vec(2.0f, 1e-9f)), 0);
    // The result is a sign and not a magnitude: the point is 3 above a segment of length 10, a raw
    // product of size 30, and -1 comes back for LEFT.
    EXPECT_EQ(line.directionXProduct(BoostPoint(2, 3)), -1);

    // The reversed arrow comes from the left.
    const CounterLine reversed("R", {{0, 0}, {10, 0}}, arrow({5, 1}, {5, -1}, 0, FORWARD), true);
    EXPECT_EQ(reversed.getDirectionRule(), CounterLine::DirectionRule(LEFT, FORWARD));
}

TEST(CounterLineRule, InvalidLinesAreRefusedWithTheirText)
{
    // The log is shared between tests, and the count at the end is exact, so records left by
    // earlier tests must go first.
    zoneLog().clear();
    EXPECT_EQ(messageOf([] {
                  // Both ends of this arrow lie on the line itself, so neither has a side and no
                  // rule can be derived from it.
                  CounterLine("L", {{0, 0}, {10, 0}}, arrow({0, 0}, {10, 0}, 0, FORWARD), true);
              }),
              "User given direction for \"from\" cannot be ON or collinear, it must be LEFT or "
              "RIGHT");
    EXPECT_EQ(messageOf([] {
                  // One point makes no segment, so index 0 would be out of range as well. The
                  // message shows that the number of points is checked first.
                  CounterLine("L", {{0, 0}}, arrow({0, 0}, {1, 1}, 0, FORWARD), true);
              }),
              "Invalid number of points given:1, expecting 2 or more points");
    EXPECT_EQ(
        messageOf([] {
            // Three points make two segments, 0 and 1. Index 2 names an existing point but no
            // segment, so the limit is one less than the number of points.
            CounterLine("L", {{0, 0}, {1, 0}, {2, 0}}, arrow({0, -1}, {0, 1}, 2, FORWARD), true);
        }),
        "User given direction segment index: 2 is out of range, points size: 3");
    // An index at the top of the unsigned range must not wrap around and pass.
    EXPECT_EQ(messageOf([] {
                  // Adding one to 4294967295 in 32 unsigned bits gives 0, which is below 3. A
                  // check that adds before it compares would therefore accept this index.
                  CounterLine(
                      "L", {{0, 0}, {1, 0}, {2, 0}},
                      arrow({0, -1}, {0, 1}, std::numeric_limits<unsigned int>::max(), FORWARD),
                      true);
              }),
              "User given direction segment index: 4294967295 is out of range, points size: 3");
    // Every refusal was logged at error level.
    EXPECT_EQ(zoneLog().countContaining("error "), 4u);
}

// The label depends on the side reached. Reaching the side opposite to rule.first gives
// rule.second, and reaching rule.first gives the reverse label. Coming from ON counts like coming
// from the other side, while ending ON or staying on one side gives SIDEWARD.
TEST(CounterLineRule, ChangesOfSideAreLabelled)
{
    struct Case
    {
        // First is the side a crossing starts from, second the label for that crossing.
        CounterLine::DirectionRule rule;
        CounterLineDirectionType previous;
        CounterLineDirectionType current;
        UserDirectionType label;
    };
    const CounterLine::DirectionRule rightForward(RIGHT, FORWARD);
    const CounterLine::DirectionRule leftBackward(LEFT, BACKWARD);
    // SIDEWARD as the label of a rule has no natural reverse. The last two cases fix that the way
    // back, LEFT to RIGHT, is then FORWARD.
    const CounterLine::DirectionRule rightSideward(RIGHT, SIDEWARD);
    const Case cases[] = {
        {rightForward, RIGHT, LEFT, FORWARD},   {rightForward, LEFT, RIGHT, BACKWARD},
        {rightForward, ON, LEFT, FORWARD},      {rightForward, ON, RIGHT, BACKWARD},
        {rightForward, RIGHT, ON, SIDEWARD},    {rightForward, LEFT, LEFT, SIDEWARD},
        {rightForward, ON, ON, SIDEWARD},       {leftBackward, LEFT, RIGHT, BACKWARD},
        {leftBackward, RIGHT, LEFT, FORWARD},   {leftBackward, ON, RIGHT, BACKWARD},
        {leftBackward, ON, LEFT, FORWARD},      {rightSideward, LEFT, RIGHT, FORWARD},
        {rightSideward, RIGHT, LEFT, SIDEWARD},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CounterLine::createDirectionType(c.previous, c.current, c.rule), c.label)
            << c.rule.first << "/" << c.rule.second << ": " << c.previous << " -> " << c.current;
    }
}

TEST(CounterLineRule, CrossProductHelpers)
{
    EXPECT_EQ(CounterLine::directionFromCrossProduct(0), ON);
    // Only the sign counts: positive is RIGHT and negative is LEFT, whatever the size.
    EXPECT_EQ(CounterLine::directionFromCrossProduct(7), RIGHT);
    EXPECT_EQ(CounterLine::directionFromCrossProduct(-2), LEFT);
    // The product is x0 * y1 - y0 * x1, here 1 * 1 - 0 * 0 = 1. Swapping the operands flips the
    // sign, so their order decides between RIGHT and LEFT.
    EXPECT_EQ(CounterLine::xProductDir(BoostPoint(1, 0), BoostPoint(0, 1)), 1);
    EXPECT_EQ(CounterLine::xProductDir(BoostPoint(0, 1), BoostPoint(1, 0)), -1);
    EXPECT_EQ(CounterLine::xProductDir(BoostPoint(1, 1), BoostPoint(2, 2)), 0);
    // The raw product is 1e-8, which falls within the tolerance around zero. An exact comparison
    // with 0 would return 1.
    EXPECT_EQ(CounterLine::xProductDir(BoostPoint(1e-8, 0), BoostPoint(0, 1)), 0);
}

TEST(CounterLineSegments, CurrentAndNearestSegment)
{
    // Segment 0 runs along y = 0 and segment 1 climbs along x = 10, so one point can have
    // different sides depending on the current segment.
    const CounterLine line("L", {{0, 0}, {10, 0}, {10, 10}}, arrow({5, -1}, {5, 1}, 0, FORWARD),
                           true);
    EXPECT_EQ(line.getNumSegments(), 2);
    // The current segment can be changed on a const line, so a const reference does not promise
    // that a later side query gives the same answer.
    line.setSegmentIndex(1);
    EXPECT_EQ(line.getSegmentIndex(), 1u);
    // Right of the climbing segment 1. Against segment 0 the same point, with y = 5 above the
    // line, would be LEFT.
    EXPECT_EQ(line.direction(BoostPoint(11, 5)), RIGHT);
    EXPECT_EQ(line.direction(BoostPoint(9, 5)), LEFT);
    line.setSegmentIndex(2); // equal to the number of segments
    // An index out of range selects segment 0. It does not leave the earlier choice of 1 in place.
    EXPECT_EQ(line.getSegmentIndex(), 0u);

    // (5,1) is 1 away from segment 0 and 5 from segment 1, and (9,6) is 6 and 1 away. (13,-2) is
    // nearest to the shared corner (10,0) for both, so the products decide: 10 * 2 = 20 against 10
    // * 3 = 30, which picks segment 1.
    EXPECT_EQ(line.getNearestSegmentIndex(Vec(5, 1)), 0u);
    EXPECT_EQ(line.getNearestSegmentIndex(Vec(9, 6)), 1u);
    // Equally far from both segments: the larger cross product wins.
    EXPECT_EQ(line.getNearestSegmentIndex(Vec(13, -2)), 1u);
    // Without segments the answer is still 0, so a caller cannot take the result as proof that a
    // segment 0 exists.
    EXPECT_EQ(CounterLine().getNearestSegmentIndex(Vec(1, 1)), 0u);
}

TEST(CounterLineSegments, StaleIndexAfterSetPointsIsNeverRead)
{
    CounterLine line("L", {{0, 0}, {10, 0}, {10, 10}}, arrow({5, -1}, {5, 1}, 0, FORWARD), true);
    line.setSegmentIndex(1);
    // Replacing the points does not reset the current segment. Index 1 stays selected although
    // only segment 0 is left, and the queries must notice that before they read a point.
    line.setPoints({{0, 0}, {10, 0}});
    EXPECT_EQ(line.directionXProduct(BoostPoint(5, 5)), 0);
    // This movement does cross the remaining segment, but the query asks about the selected one,
    // which no longer exists. The answers come back once a valid index is set.
    EXPECT_FALSE(line.intersects(BoostPoint(5, -1), BoostPoint(5, 1)));
    line.setSegmentIndex(0);
    EXPECT_EQ(line.direction(BoostPoint(5, 5)), LEFT);
}

TEST(CounterLineSegments, MovementsAndFootprints)
{
    const CounterLine line = horizontalLine();
    EXPECT_TRUE(line.intersects(BoostPoint(5, -1), BoostPoint(5, 1)));
    EXPECT_TRUE(line.intersects(BoostPoint(10, 0), BoostPoint(10, 5))); // touches an end
    // The movement crosses y = 0 beyond the end at x = 10. Unlike the side queries, intersection
    // respects the length of the segment.
    EXPECT_FALSE(line.intersects(BoostPoint(11, -1), BoostPoint(11, 1)));
    EXPECT_TRUE(line.intersectsWithAnySegment(Vec(5, -1), Vec(5, 1)));
    EXPECT_FALSE(line.intersectsWithAnySegment(Vec(-1, -1), Vec(-1, 1)));

    const CounterLine bent("B", {{0, 0}, {10, 0}, {10, 10}}, arrow({5, -1}, {5, 1}, 0, FORWARD),
                           true);
    // The movement crosses segment 1 at (10,5) while segment 0 is current. Only the query over any
    // segment finds it, so the choice of method matters on bent lines.
    EXPECT_FALSE(bent.intersects(BoostPoint(9, 5), BoostPoint(11, 5)));
    EXPECT_TRUE(bent.intersectsWithAnySegment(Vec(9, 5), Vec(11, 5)));

    BoostPolygon across;
    // The ring runs clockwise and repeats its first point at the end, which is the default polygon
    // form in Boost.Geometry.
    across.outer() = {{4, -1}, {4, 1}, {6, 1}, {6, -1}, {4, -1}};
    BoostPolygon around;
    around.outer() = {{-1, -1}, {-1, 1}, {11, 1}, {11, -1}, {-1, -1}};
    BoostPolygon beside;
    beside.outer() = {{4, 2}, {4, 3}, {6, 3}, {6, 2}, {4, 2}};
    EXPECT_TRUE(line.intersects(across));
    // within() asks whether the line lies inside the polygon, not the reverse. This one spans x
    // from 4 to 6 and leaves both ends of the line outside.
    EXPECT_FALSE(line.within(across));
    EXPECT_TRUE(line.intersects(around));
    EXPECT_TRUE(line.within(around));
    EXPECT_FALSE(line.intersects(beside));
    EXPECT_FALSE(line.within(beside));
}

TEST(CounterLineSegments, TrackedObjects)
{
    const CounterLine line = horizontalLine();
    EXPECT_EQ(line.directionXProduct(boxAt(5, -3, 2, 1)), 1);
    EXPECT_EQ(line.directionXProduct(boxAt(5, 3, 2, 1)), -1);
    // A width of 1 around y = 0.2 reaches from -0.3 to 0.7, so the footprint meets the line
    // although its centre is already on the left.
    EXPECT_TRUE(line.intersects(boxAt(5, 0.2f, 2, 1)));
    EXPECT_FALSE(line.intersects(boxAt(5, 3, 2, 1)));
    // A length of 12 around x = 5 covers -1 to 11 and so holds the whole line from 0 to 10. With
    // length 2 it covers only 4 to 6.
    EXPECT_TRUE(line.within(boxAt(5, 0, 12, 1)));
    EXPECT_FALSE(line.within(boxAt(5, 0, 2, 1)));

    korvanta::core::State withoutDimensions = boxAt(5, -3, 2, 1);
    withoutDimensions.dimensions = boost::none;
    // The position alone would put this object on the right. A result of 0 can thus mean either on
    // the line or not enough data to tell.
    EXPECT_EQ(line.directionXProduct(withoutDimensions), 0);
    EXPECT_EQ(line.directionXProduct(korvanta::core::State()), 0);
}

// ---------------------------------------------------------------------------
// Tree and text forms

TEST(CounterLineForms, SerializeBothFormsAndReadThemBack)
{
    // Values that differ from the defaults are chosen, such as a disabled line and BACKWARD, so
    // that a field left out by either direction of the round trip shows up.
    const CounterLine line("Gate 1", {{0, 0}, {10, 0}, {10, 10}},
                           arrow({11, 5}, {9, 5}, 1, BACKWARD), false);
    for (const bool asArray : {true, false}) {
        pt::ptree tree;
        line.serialize(tree, asArray);
        const pt::ptree& points = tree.get_child("Points");
        ASSERT_EQ(points.size(), 3u);
        for (const auto& child : points) {
            // Property tree writes children with empty keys as a JSON array. The named form gives
            // several children called Point instead, and the reader has to accept both.
            EXPECT_EQ(child.first, asArray ? "" : "Point");
        }
        EXPECT_EQ(tree.get<std::string>("name"), "Gate 1");
        EXPECT_EQ(tree.get<std::string>("enabled"), "false");
        EXPECT_EQ(tree.get<std::string>("UserDirection.direction"), "BACKWARD");
        EXPECT_EQ(tree.get<unsigned int>("UserDirection.segmentIndex"), 1u);

        // Through the JSON text as well, where the array form matters.
        std::stringstream json;
        pt::write_json(json, tree, false);
        pt::ptree reread;
        pt::read_json(json, reread);

        CounterLine loaded;
        loaded.deserialize(reread);
        EXPECT_EQ(loaded.getName(), "Gate 1");
        EXPECT_FALSE(loaded.enabled());
        // Must stop the test on failure, because the next check reads the element at index 2.
        ASSERT_EQ(loaded.getPointsSize(), 3);
        EXPECT_EQ(loaded.getPoints()[2].y(), 10.0);
        EXPECT_EQ(loaded.getUserDirection().segmentIndex, 1u);
        EXPECT_EQ(loaded.getUserDirection().Point0.x(), 11.0);
        EXPECT_EQ(loaded.getDirectionRule(), line.getDirectionRule());
        // (11,5) lies right of the climbing segment 1, so the rule is only correct if the segment
        // index was loaded together with the arrow.
        EXPECT_EQ(loaded.getDirectionRule(), CounterLine::DirectionRule(RIGHT, BACKWARD));
    }
}

TEST(CounterLineForms, BadTreesAreRefused)
{
    auto treeOf = [](const std::string& direction, const std::string& segmentIndex) {
        pt::ptree tree;
        horizontalLine().serialize(tree, false);
        tree.put("UserDirection.direction", direction);
        // Written as text so that a value no unsigned field could hold reaches the reader. Stream
        // extraction turns "-1" into 4294967295 without failing, which leaves the range check to
        // refuse it.
        tree.put("UserDirection.segmentIndex", segmentIndex);
        return tree;
    };
    // SIDEWARD is a proper enumerator but not a direction that a stored line may use.
    EXPECT_EQ(messageOf([&] { CounterLine().deserialize(treeOf("SIDEWARD", "0")); }),
              "Invalid UserDirection.direction value: 'SIDEWARD'; expecting FORWARD or BACKWARD");
    // A -1 in the file names no segment.
    EXPECT_EQ(messageOf([&] { CounterLine().deserialize(treeOf("FORWARD", "-1")); }),
              "User given direction segment index: 4294967295 is out of range, points size: 2");
    EXPECT_EQ(messageOf([&] { CounterLine().deserialize(treeOf("FORWARD", "1")); }),
              "User given direction segment index: 1 is out of range, points size: 2");

    pt::ptree missing = treeOf("FORWARD", "0");
    missing.get_child("UserDirection").erase("Point1");
    // The exceptions of property tree keep their own types here, so a missing node can be told
    // apart from an unreadable value.
    EXPECT_THROW(CounterLine().deserialize(missing), pt::ptree_bad_path);
    pt::ptree badNumber = treeOf("FORWARD", "0");
    // Both points share the key Point, and a path follows the first match, so only the x of the
    // first point is spoiled.
    badNumber.put("Points.Point.x", "east");
    EXPECT_THROW(CounterLine().deserialize(badNumber), pt::ptree_bad_data);
}

TEST(CounterLineForms, JsonText)
{
    const CounterLine line("L1", {{1, 2}, {3.5, 4}}, arrow({2, 0}, {2, 5}, 0, FORWARD), true);
    std::ostringstream text;
    text << line;
    // The text carries only the name and the points. The arrow and the enabled flag are left out,
    // so a line cannot be restored from it.
    EXPECT_EQ(text.str(), R"({"name":"L1","points":[{"x":1,"y":2}, {"x":3.5,"y":4}]})");
}

TEST(CounterLineForms, NamesAreEscapedInTheJsonText)
{
    CounterLine line("L1", {{1, 2}, {3.5, 4}}, arrow({2, 0}, {2, 5}, 0, FORWARD), true);
    // Holds a quote, a backslash and a line break, followed by a piece that would close the string
    // and add a member called x if it were written unescaped.
    const std::string name = "a\"b\\c\n\",\"x\":\"1";
    line.setName(name);
    std::ostringstream text;
    text << line;
    std::istringstream in(text.str());
    pt::ptree parsed;
    ASSERT_NO_THROW(pt::read_json(in, parsed)) << text.str();
    EXPECT_EQ(parsed.get<std::string>("name"), name);
    EXPECT_FALSE(parsed.get_optional<std::string>("x"));
    EXPECT_EQ(parsed.get_child("points").size(), 2u);
}

TEST(CounterLineForms, EnumeratorNames)
{
    std::ostringstream text;
    text << RIGHT << LEFT << ON << static_cast<CounterLineDirectionType>(7) << "|" << FORWARD
         << BACKWARD << SIDEWARD << static_cast<UserDirectionType>(-1);
    // Values outside the enumerations add nothing to the text, so ON is followed directly by the
    // bar and nothing follows SIDEWARD.
    EXPECT_EQ(text.str(), "RIGHTLEFTON|FORWARDBACKWARDSIDEWARD");
}

TEST(CounterLineSegments, StateWithoutPositionMeetsNothing)
{
    const CounterLine line = horizontalLine();
    // A state without a position has no footprint, and both queries answer false instead of
    // throwing.
    EXPECT_FALSE(line.intersects(korvanta::core::State()));
    EXPECT_FALSE(line.within(korvanta::core::State()));
}
