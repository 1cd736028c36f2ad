#pragma once

#include <cstdint>
#include <iosfwd>

namespace korvanta {
namespace filter {
namespace detection {

/// Side of a point relative to a directed segment.
enum CounterLineDirectionType : std::int32_t { RIGHT = 0, LEFT = 1, ON = 2 };

/// Label of a crossing of a counter line.
enum UserDirectionType : std::int32_t { FORWARD = 0, BACKWARD = 1, SIDEWARD = 2 };

/// Writes the enumerator's name; any other value writes nothing.
std::ostream& operator<<(std::ostream& os, CounterLineDirectionType direction);
std::ostream& operator<<(std::ostream& os, UserDirectionType direction);

} // namespace detection
} // namespace filter
} // namespace korvanta
