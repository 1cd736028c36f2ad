#pragma once

#include <cstdint>
#include <ostream>

namespace korvanta {
namespace tavrix {

// How often something was measured and how often it has been missed since.
struct MeasCount
{
    MeasCount() = default;
    explicit MeasCount(std::uint64_t measuredCount);

    // A measurement: counts it and ends the current run of misses.
    MeasCount& operator++();
    MeasCount operator++(int);

    void increaseMissedCount(const std::uint64_t& n);
    void resetMissedCount();

    // Order by the measured count alone.
    bool operator==(const MeasCount& other) const;
    bool operator!=(const MeasCount& other) const;
    bool operator<(const MeasCount& other) const;
    bool operator<=(const MeasCount& other) const;
    bool operator>(const MeasCount& other) const;
    bool operator>=(const MeasCount& other) const;

    std::uint64_t measured{1};
    std::uint64_t missed{0};
    bool missedFlag{false};
};

std::ostream& operator<<(std::ostream& out, const MeasCount& count);

} // namespace tavrix
} // namespace korvanta
