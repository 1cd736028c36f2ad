#pragma once

#include "rule_constraint/TimeConstraintDay.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <ctime>
#include <sstream>
#include <string>

#include <boost/property_tree/ptree_fwd.hpp>

namespace korvanta {

// The weekly window in which a rule is active: on the chosen days, from
// intervalStart to intervalEnd (minutes after local midnight, both
// inclusive, at most 1440). A disabled window leaves the rule always active.
// The fields are public and their order is part of the interface: the rule
// command builder receives the object by value.
class TimeConstraint
{
public:
    // Member names of the JSON form.
    static const std::string timeConstraintName;
    static const std::string enabledName;
    static const std::string intervalStartName;
    static const std::string intervalEndName;
    static const std::string daysName;
    // Indexed by TimeConstraintDay: "Sunday" to "Saturday".
    static const std::array<std::string, 7> week_day_names;

    TimeConstraint();

    // Throw std::runtime_error for a day outside 0..6.
    void insert(TimeConstraintDay day);
    void erase(TimeConstraintDay day);
    void setAll();
    void unsetAll();
    bool none() const;

    // Whether the rule is active at the given local time; always true when
    // disabled. Throws std::runtime_error for a null time (when enabled) and
    // for a day or minute out of range.
    bool triggered(const std::tm* localTime) const;
    // The same for the current local time.
    bool triggered() const;

    // Throws std::runtime_error when an enabled window has an end beyond 1440
    // or a start after its end.
    void validate() const;

    // Adds a "timeConstraint" child (beside any existing one).
    void serialize(boost::property_tree::ptree& tree) const;
    // Resets, then reads the "timeConstraint" child when there is one; throws
    // the property tree's errors, keeping the fields read so far.
    void deserialize(const boost::property_tree::ptree& tree);

    // {"timeConstraint":{...}} in compact form, followed by a line end.
    std::stringstream to_json() const;
    // "," and the "timeConstraint" member alone, to append inside another
    // JSON object.
    std::string to_json_string() const;
    // Throws the JSON parser's error for bad text (text nested deeper than
    // 256 levels included, refused before parsing), else as deserialize.
    void from_json(const std::string& json);

    bool enabled;
    std::bitset<7> days;
    std::uint32_t intervalStart;
    std::uint32_t intervalEnd;

private:
    static std::uint32_t checkedDayIndex(TimeConstraintDay day);
};

} // namespace korvanta
