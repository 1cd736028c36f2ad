#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <boost/property_tree/ptree_fwd.hpp>

#include <logging_manager/LoggedComponent.h>

#include "zone_detector/CounterLineDirection.h"
#include "zone_detector/GeometryTypes.h"

namespace korvanta {
namespace core {
struct State;
}

namespace filter {
namespace detection {

/// A named polyline in the ground plane across which tracked objects are
/// counted. The user's arrow across one segment gives the direction rule:
/// the side crossings must come from to carry the user's label.
///
/// No locks; setSegmentIndex() changes the line through a const reference, so
/// a shared line needs the caller's exclusion even for queries.
class CounterLine : public LoggedComponent
{
public:
    using Vector2f = Eigen::Matrix<float, 2, 1, 0, 2, 1>;
    using DirectionRule = std::pair<CounterLineDirectionType, UserDirectionType>;

    /// The user's arrow from Point0 to Point1 across segment segmentIndex.
    struct UserDirection
    {
        BoostPoint Point0{5.0, 1.0};
        BoostPoint Point1{3.0, 2.0};
        unsigned int segmentIndex = 0;
        UserDirectionType direction = FORWARD;
    };

    CounterLine();
    /// Validates the line and derives its rule; throws std::runtime_error
    /// for a line that breaks a rule.
    CounterLine(const std::string& name, const std::vector<BoostPoint>& points,
                const UserDirection& userDirection, bool enabled);
    CounterLine(const CounterLine& other) = default;
    CounterLine(CounterLine&& other) = default;
    CounterLine& operator=(const CounterLine& other) = default;
    CounterLine& operator=(CounterLine&& other) = default;
    ~CounterLine() override;

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    const std::vector<BoostPoint>& getPoints() const { return points_; }
    /// Replaces the points without checking the line again.
    void setPoints(const std::vector<BoostPoint>& points) { points_ = points; }
    int getPointsSize() const { return static_cast<int>(points_.size()); }
    int getNumSegments() const { return static_cast<int>(points_.size()) - 1; }
    unsigned int getSegmentIndex() const { return segmentIndex_; }
    /// Selects the current segment; an index that names none selects 0.
    void setSegmentIndex(unsigned int index) const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const UserDirection& getUserDirection() const { return userDirection_; }
    const DirectionRule& getDirectionRule() const { return directionRule_; }

    // Side of a point relative to the current segment: +1 right, -1 left,
    // 0 on it. A line without a current segment answers 0.
    int directionXProduct(const BoostPoint& point) const;
    int directionXProduct(const Vector2f& point) const;
    /// Side of the state's centroid; 0 without position or dimensions.
    int directionXProduct(const core::State& state) const;
    CounterLineDirectionType direction(const BoostPoint& point) const;
    CounterLineDirectionType direction(const Vector2f& point) const;

    static CounterLineDirectionType directionFromCrossProduct(int crossProduct);
    /// Sign of a.x * b.y - a.y * b.x, with the single-precision threshold.
    static int xProductDir(const BoostPoint& a, const BoostPoint& b);
    /// Labels an object's change of side from `previous` to `current`.
    static UserDirectionType createDirectionType(CounterLineDirectionType previous,
                                                 CounterLineDirectionType current,
                                                 const DirectionRule& rule);

    unsigned int getNearestSegmentIndex(const Vector2f& point) const;

    // Tests against the current segment; false without one.
    bool intersects(const core::State& state) const;
    bool intersects(const BoostPoint& a, const BoostPoint& b) const;
    bool intersects(const BoostPolygon& polygon) const;
    /// Whether the movement a-b meets any segment of the line.
    bool intersectsWithAnySegment(const Vector2f& a, const Vector2f& b) const;
    bool within(const core::State& state) const;
    /// Both ends of the current segment lie strictly inside the polygon.
    bool within(const BoostPolygon& polygon) const;

    /// Adds the line's children to `tree`; point children are keyed "" when
    /// `asArray` (the JSON writer's array form), else "Point".
    void serialize(boost::property_tree::ptree& tree, bool asArray) const;
    /// Reads a line written by serialize() (either form) into this empty
    /// line, then validates it and derives its rule.
    void deserialize(const boost::property_tree::ptree& tree);

private:
    void validate();
    void setDirectionRule();
    bool currentSegment(BoostPoint& a, BoostPoint& b) const;
    int sideOf(double px, double py) const;

    std::string name_;
    mutable unsigned int segmentIndex_ = 0;
    std::vector<BoostPoint> points_;
    UserDirection userDirection_;
    bool enabled_ = true;
    DirectionRule directionRule_{RIGHT, FORWARD};
};

/// The line's JSON text: {"name":"...","points":[{"x":..,"y":..}, ...]}.
std::ostream& operator<<(std::ostream& os, const CounterLine& line);

} // namespace detection
} // namespace filter
} // namespace korvanta
