#pragma once

#include <cstdint>

namespace korvanta {

// Days of the week, numbered as tm_wday.
enum class TimeConstraintDay : std::int32_t {
    SUNDAY = 0,
    MONDAY = 1,
    TUESDAY = 2,
    WEDNESDAY = 3,
    THURSDAY = 4,
    FRIDAY = 5,
    SATURDAY = 6,
};

} // namespace korvanta
