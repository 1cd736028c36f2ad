/*
 * Models a counting line as a polyline and tells on which side of it a point lies and which way an
 * object crosses it. One segment at a time is current: callers pick it by index, usually the
 * nearest one, and the side, intersection and containment queries then use that segment, while the
 * nearest-segment and fast-movement searches walk all of them. The user's arrow is turned once,
 * after validation, into a rule pairing the side an object comes from with FORWARD or BACKWARD.
 * Two successive sides checked against that rule give the crossing direction. Property trees carry
 * the configuration in and out.
 */
#include "zone_detector/CounterLine.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include <boost/geometry/algorithms/disjoint.hpp>
#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/algorithms/within.hpp>
#include <boost/property_tree/ptree.hpp>

#include <core/State.h>
#include <settings_manager/JsonText.h>

namespace bg = boost::geometry;
namespace pt = boost::property_tree;

namespace korvanta {
namespace filter {
namespace detection {

namespace {

// The tolerance applies to a cross product, which is segment length times distance from the line,
// so it is not a distance itself: on a segment of length 10 a point counts as ON only within about
// 1.2e-8.
constexpr float FLOAT_EPSILON = 1.1920929e-7f;

// Sign of a cross product rounded to single precision, 0 within its epsilon.
int crossSign(double crossProduct)
{
    const float x = static_cast<float>(crossProduct);
    if (std::fabs(x) <= FLOAT_EPSILON) {
        return 0;
    }
    return x > 0.0f ? 1 : -1;
}

BoostPoint toPoint(const CounterLine::Vector2f& v)
{
    return BoostPoint(static_cast<double>(v.x()), static_cast<double>(v.y()));
}

} // namespace

CounterLine::CounterLine() : LoggedComponent() {}

// Validation must come first, because the rule is derived from the segment the user's index names.
// Both steps throw std::runtime_error, so a line built here has at least two points and a usable
// rule.
CounterLine::CounterLine(const std::string& name, const std::vector<BoostPoint>& points,
                         const UserDirection& userDirection, bool enabled)
    : LoggedComponent()
    , name_(name)
    , points_(points)
    , userDirection_(userDirection)
    , enabled_(enabled)
{
    validate();
    setDirectionRule();
}

CounterLine::~CounterLine() = default;

// An index that starts no segment falls back to 0 instead of failing. With 4 points the segments
// are 0 to 2, so 2 is kept and 3 becomes 0.
void CounterLine::setSegmentIndex(unsigned int index) const
{
    // Without points the subtraction wraps to the largest value and nearly any index is kept;
    // currentSegment() still refuses it.
    const auto lastSegmentEnd = static_cast<std::uint32_t>(points_.size() - 1);
    segmentIndex_ = index < lastSegmentEnd ? index : 0;
}

// Every query on the current segment goes through this check. On false, a and b are left untouched
// and the callers answer 0 or false.
bool CounterLine::currentSegment(BoostPoint& a, BoostPoint& b) const
{
    // The index may be stale after setPoints(); never read past the points.
    if (static_cast<std::uint64_t>(segmentIndex_) + 1 >= points_.size()) {
        return false;
    }
    a = points_[segmentIndex_];
    b = points_[segmentIndex_ + 1];
    return true;
}

// Uses the endless straight line through the current segment, so points beyond its ends have a
// side too. Seen from a towards b, positive is right: with a (0,0), b (0,1) and the point (1,0)
// the product is 1*1 - 0*0 = 1. The result 0 means on the line, or no current segment.
int CounterLine::sideOf(double px, double py) const
{
    BoostPoint a;
    BoostPoint b;
    if (!currentSegment(a, b)) {
        return 0;
    }
    return crossSign((px - a.x()) * (b.y() - a.y()) - (py - a.y()) * (b.x() - a.x()));
}

int CounterLine::directionXProduct(const BoostPoint& point) const
{
    return sideOf(point.x(), point.y());
}

int CounterLine::directionXProduct(const Vector2f& point) const
{
    return sideOf(static_cast<double>(point.x()), static_cast<double>(point.y()));
}

int CounterLine::directionXProduct(const core::State& state) const
{
    // The centroid is taken only when position and dimensions are both present; otherwise the
    // answer is 0, the same as for a centre on the line.
    if (!state.position || !state.dimensions) {
        return 0;
    }
    const Eigen::Matrix<float, 2, 1> centre = state.centroid2D();
    return sideOf(static_cast<double>(centre.x()), static_cast<double>(centre.y()));
}

CounterLineDirectionType CounterLine::direction(const BoostPoint& point) const
{
    return directionFromCrossProduct(directionXProduct(point));
}

CounterLineDirectionType CounterLine::direction(const Vector2f& point) const
{
    return directionFromCrossProduct(directionXProduct(point));
}

CounterLineDirectionType CounterLine::directionFromCrossProduct(int crossProduct)
{
    if (crossProduct == 0) {
        return ON;
    }
    return crossProduct > 0 ? RIGHT : LEFT;
}

// Treats both points as vectors from the origin; positive means b is turned counter-clockwise from
// a, so (1,0) and (0,1) give 1. The operands are in the opposite order to sideOf(), where positive
// means right.
int CounterLine::xProductDir(const BoostPoint& a, const BoostPoint& b)
{
    return crossSign(a.x() * b.y() - a.y() * b.x());
}

// With the rule (RIGHT, FORWARD), RIGHT to LEFT gives FORWARD and LEFT to RIGHT gives BACKWARD.
// Arriving on the line, or staying on one side, is SIDEWARD.
UserDirectionType CounterLine::createDirectionType(CounterLineDirectionType previous,
                                                   CounterLineDirectionType current,
                                                   const DirectionRule& rule)
{
    if (previous == current || current == ON) {
        return SIDEWARD;
    }
    // Leaving the line towards the rule's own side is not caught here; it falls through to the
    // last return and gets the opposite direction. Under (RIGHT, FORWARD), ON to LEFT is FORWARD
    // and ON to RIGHT is BACKWARD.
    if (previous == ON) {
        // From the line itself to the side away from the rule's side.
        if ((rule.first == LEFT && current == RIGHT) || (rule.first == RIGHT && current == LEFT)) {
            return rule.second;
        }
    }
    if (previous == rule.first) {
        return rule.second;
    }
    return rule.second == FORWARD ? BACKWARD : FORWARD;
}

// Only returns the index; the current segment changes when the caller passes it to
// setSegmentIndex(). With fewer than two points the loop does not run and the result is 0.
unsigned int CounterLine::getNearestSegmentIndex(const Vector2f& point) const
{
    const double px = point.x();
    const double py = point.y();
    double bestDistance = std::numeric_limits<double>::max();
    float bestCross = -1.0f;
    unsigned int result = 0;
    for (std::size_t i = 0; i + 1 < points_.size(); ++i) {
        const BoostPoint& a = points_[i];
        const BoostPoint& b = points_[i + 1];
        const double abx = b.x() - a.x();
        const double aby = b.y() - a.y();
        const double apx = px - a.x();
        const double apy = py - a.y();
        const double t = apx * abx + apy * aby;
        const double lengthSquared = abx * abx + aby * aby;
        double distance;
        // The projection is clamped to the segment's ends. Two coinciding points give t = 0 and
        // end up here, which keeps the division below from dividing by zero.
        if (t <= 0.0) {
            distance = std::hypot(apx, apy);
        } else if (t >= lengthSquared) {
            distance = std::hypot(px - b.x(), py - b.y());
        } else {
            const double f = t / lengthSquared;
            distance = std::hypot(px - (a.x() + f * abx), py - (a.y() + f * aby));
        }
        // Breaks ties at a shared vertex, where both neighbours are equally far. For points (0,0),
        // (10,0), (10,10) and the query (12,-1), both distances are the root of 5, but the
        // products are 10 and 20, so segment 1 wins. If these match as well, the earlier segment
        // stays.
        const float cross = static_cast<float>(std::fabs(aby * apx - abx * apy));
        if (distance < bestDistance || (distance == bestDistance && cross > bestCross)) {
            bestDistance = distance;
            bestCross = cross;
            result = static_cast<unsigned int>(i);
        }
    }
    getLogger().traceStream() << "Found nearest segment index: " << result;
    return result;
}

bool CounterLine::intersects(const core::State& state) const
{
    return intersects(state.getBoostPolygon());
}

bool CounterLine::intersects(const BoostPoint& a, const BoostPoint& b) const
{
    BoostPoint s0;
    BoostPoint s1;
    if (!currentSegment(s0, s1)) {
        return false;
    }
    return bg::intersects(BoostSegment(a, b), BoostSegment(s0, s1));
}

// Being not disjoint includes mere touching and a segment lying wholly inside the polygon, not
// just a crossing of its outline.
bool CounterLine::intersects(const BoostPolygon& polygon) const
{
    BoostPoint s0;
    BoostPoint s1;
    if (!currentSegment(s0, s1)) {
        return false;
    }
    return !bg::disjoint(polygon, BoostSegment(s0, s1));
}

// Tests the whole movement from a to b against each segment, whatever the current index is, so an
// object that jumps across the line between two positions is still noticed. The current index is
// not changed.
bool CounterLine::intersectsWithAnySegment(const Vector2f& a, const Vector2f& b) const
{
    const BoostSegment movement(toPoint(a), toPoint(b));
    for (std::size_t i = 0; i + 1 < points_.size(); ++i) {
        if (bg::intersects(movement, BoostSegment(points_[i], points_[i + 1]))) {
            getLogger().traceStream() << "Fast moving object intersected with segment: " << i;
            return true;
        }
    }
    return false;
}

bool CounterLine::within(const core::State& state) const { return within(state.getBoostPolygon()); }

// Asks whether the line lies in the object, not the reverse. Only the two end points are tested,
// and an end point on the polygon's boundary does not count as inside.
bool CounterLine::within(const BoostPolygon& polygon) const
{
    BoostPoint s0;
    BoostPoint s1;
    if (!currentSegment(s0, s1)) {
        return false;
    }
    return bg::within(s0, polygon) && bg::within(s1, polygon);
}

void CounterLine::validate()
{
    if (points_.size() < 2) {
        std::ostringstream text;
        text << "Invalid number of points given:" << points_.size()
             << ", expecting 2 or more points";
        getLogger().errorStream() << text.str();
        throw std::runtime_error(text.str());
    }
    // Widened so that an index near the top of the unsigned range (a -1 in a
    // file) cannot wrap around and pass.
    if (static_cast<std::uint64_t>(userDirection_.segmentIndex) + 2 > points_.size()) {
        std::ostringstream text;
        text << "User given direction segment index: " << userDirection_.segmentIndex
             << " is out of range, points size: " << points_.size();
        getLogger().errorStream() << text.str();
        throw std::runtime_error(text.str());
    }
}

void CounterLine::setDirectionRule()
{
    const std::size_t k = userDirection_.segmentIndex;
    const BoostPoint& s0 = points_.at(k);
    const BoostPoint& s1 = points_.at(k + 1);
    const BoostPoint& u0 = userDirection_.Point0;
    const BoostPoint& u1 = userDirection_.Point1;
    // Crosses the segment with the arrow, so only the arrow's heading matters, not where it was
    // drawn. For the segment (0,0) to (0,1) and an arrow from (1,0) to (-1,0) the product is 0*0 -
    // 1*(-2) = 2: the arrow points left, hence comes from RIGHT.
    const int sign =
        crossSign((s1.x() - s0.x()) * (u1.y() - u0.y()) - (s1.y() - s0.y()) * (u1.x() - u0.x()));
    if (sign == 0) {
        const std::string text = "User given direction for \"from\" cannot be ON or collinear, "
                                 "it must be LEFT or RIGHT";
        getLogger().errorStream() << text;
        throw std::runtime_error(text);
    }
    // An arrow pointing to the left of the segment comes from its right.
    const CounterLineDirectionType from = sign > 0 ? RIGHT : LEFT;
    getLogger().debugStream() << "Setting Direction Rule: " << from << " - "
                              << userDirection_.direction << " cross_product: " << sign;
    directionRule_ = DirectionRule(from, userDirection_.direction);
}

// Values are added, not replaced, so a tree that already holds these keys would end up with
// duplicates.
void CounterLine::serialize(pt::ptree& tree, bool asArray) const
{
    tree.add("name", name_);

    pt::ptree points;
    for (const BoostPoint& point : points_) {
        pt::ptree child;
        child.add("x", point.x());
        child.add("y", point.y());
        // Children with empty keys are what the JSON writer turns into an array.
        points.push_back(pt::ptree::value_type(asArray ? "" : "Point", child));
    }
    tree.add_child("Points", points);

    pt::ptree user;
    pt::ptree point0;
    point0.add("x", userDirection_.Point0.x());
    point0.add("y", userDirection_.Point0.y());
    user.add_child("Point0", point0);
    pt::ptree point1;
    point1.add("x", userDirection_.Point1.x());
    point1.add("y", userDirection_.Point1.y());
    user.add_child("Point1", point1);
    user.add("segmentIndex", userDirection_.segmentIndex);
    user.add("direction", userDirection_.direction == FORWARD ? "FORWARD" : "BACKWARD");
    tree.add_child("UserDirection", user);

    tree.add("enabled", enabled_);
}

void CounterLine::deserialize(const pt::ptree& tree)
{
    name_ = tree.get<std::string>("name");
    // Child keys are ignored, so points written as an array and points written under "Point" both
    // load.
    for (const auto& child : tree.get_child("Points")) {
        points_.emplace_back(child.second.get<double>("x"), child.second.get<double>("y"));
    }

    const pt::ptree& user = tree.get_child("UserDirection");
    const pt::ptree& point0 = user.get_child("Point0");
    const pt::ptree& point1 = user.get_child("Point1");
    userDirection_.Point0 = BoostPoint(point0.get<double>("x"), point0.get<double>("y"));
    userDirection_.Point1 = BoostPoint(point1.get<double>("x"), point1.get<double>("y"));

    const std::string direction = user.get<std::string>("direction");
    if (direction != "FORWARD" && direction != "BACKWARD") {
        throw std::runtime_error("Invalid UserDirection.direction value: '" + direction +
                                 "'; expecting FORWARD or BACKWARD");
    }
    // Read as signed, so a negative index becomes a huge unsigned one, which validate() then
    // refuses.
    userDirection_.segmentIndex = static_cast<unsigned int>(user.get<int>("segmentIndex"));
    userDirection_.direction = direction == "FORWARD" ? FORWARD : BACKWARD;

    enabled_ = tree.get<bool>("enabled");

    validate();
    setDirectionRule();
}

// Prints only name and points, for reading rather than reloading: deserialize() expects "Points"
// with a capital and also needs the direction and enabled entries.
std::ostream& operator<<(std::ostream& os, const CounterLine& line)
{
    os << "{"
       << "\"name\":\"" << json_text::escape(line.getName()) << "\","
       << "\"points\":[";
    bool first = true;
    for (const BoostPoint& point : line.getPoints()) {
        if (!first) {
            os << ", ";
        }
        first = false;
        os << "{\"x\":" << point.x() << ","
           << "\"y\":" << point.y() << "}";
    }
    return os << "]}";
}

} // namespace detection
} // namespace filter
} // namespace korvanta
