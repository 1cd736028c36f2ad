/*
 * Holds what the zone shapes share, a name and the logging base, and copies both memberwise.
 */
#include "zone_detector/Zone.h"

namespace korvanta {
namespace filter {
namespace detection {

Zone::Zone(const std::string& name) : LoggedComponent(), name_(name) {}

Zone::Zone(const Zone& other) = default;

Zone& Zone::operator=(const Zone& other) = default;

Zone::~Zone() = default;

} // namespace detection
} // namespace filter
} // namespace korvanta
