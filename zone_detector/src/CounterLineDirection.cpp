/*
 * Writes the two direction enums to a stream as bare names without quotes, so code that builds
 * JSON has to add them; a value outside the listed cases writes nothing.
 */
#include "zone_detector/CounterLineDirection.h"

#include <ostream>

namespace korvanta {
namespace filter {
namespace detection {

std::ostream& operator<<(std::ostream& os, CounterLineDirectionType direction)
{
    switch (direction) {
    case RIGHT: return os << "RIGHT";
    case LEFT: return os << "LEFT";
    case ON: return os << "ON";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, UserDirectionType direction)
{
    switch (direction) {
    case FORWARD: return os << "FORWARD";
    case BACKWARD: return os << "BACKWARD";
    case SIDEWARD: return os << "SIDEWARD";
    }
    return os;
}

} // namespace detection
} // namespace filter
} // namespace korvanta
