#pragma once

#include <zone_detector/CounterLine.h>

#include <boost/optional.hpp>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace korvanta {
namespace json {

/// Builds the counter-line commands, group "COUNTERLINE". A line travels as
/// "name", "points" [[x, y], ...] in drawing order and "user_direction"
/// {"point0": [x, y], "point1": [x, y], "segment_index", "direction"} with the
/// direction's number (FORWARD 0, BACKWARD 1). Every text is escaped.
/// Stateless: an instance may build any number of commands, from any thread.
class CommandInterfaceClientCounterLine
{
public:
    using Points = std::vector<std::pair<double, double>>;
    using UserDirection = filter::detection::CounterLine::UserDirection;

    std::stringstream to_json_addCounterLine(const std::string& name, const Points& points,
                                             const UserDirection& direction) const;
    /// params also "new_name" when given, and "enabled".
    std::stringstream to_json_editCounterLine(const std::string& name,
                                              const boost::optional<std::string>& newName,
                                              const Points& points, const UserDirection& direction,
                                              bool enabled) const;
    /// params: "name".
    std::stringstream to_json_removeCounterLine(const std::string& name) const;
    std::stringstream to_json_getCounterLines() const;
    std::stringstream to_json_getCounterLinesEnabled() const;
    /// params: "enabled".
    std::stringstream to_json_setCounterLinesEnabled(bool enabled) const;
};

} // namespace json
} // namespace korvanta
