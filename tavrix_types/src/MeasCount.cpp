/*
 * Counts measurements and misses, with a flag that a miss raises and the next measurement or a
 * reset clears.
 */
#include "tavrix_types/MeasCount.h"

namespace korvanta {
namespace tavrix {

MeasCount::MeasCount(std::uint64_t measuredCount) : measured(measuredCount) {}

MeasCount& MeasCount::operator++()
{
    // A new measurement lowers the flag but leaves the missed total standing; resetMissedCount()
    // clears both.
    ++measured;
    missedFlag = false;
    return *this;
}

MeasCount MeasCount::operator++(int)
{
    MeasCount before = *this;
    ++*this;
    return before;
}

void MeasCount::increaseMissedCount(const std::uint64_t& n)
{
    missed += n;
    // Raised even when n is 0.
    missedFlag = true;
}

void MeasCount::resetMissedCount()
{
    missedFlag = false;
    missed = 0;
}

// Comparisons look at measured alone: 5 measured with 2 missed equals 5 measured with none.
bool MeasCount::operator==(const MeasCount& other) const { return measured == other.measured; }
bool MeasCount::operator!=(const MeasCount& other) const { return measured != other.measured; }
bool MeasCount::operator<(const MeasCount& other) const { return measured < other.measured; }
bool MeasCount::operator<=(const MeasCount& other) const { return measured <= other.measured; }
bool MeasCount::operator>(const MeasCount& other) const { return measured > other.measured; }
bool MeasCount::operator>=(const MeasCount& other) const { return measured >= other.measured; }

std::ostream& operator<<(std::ostream& out, const MeasCount& count)
{
    return out << count.measured << " measured, " << count.missed << " missed";
}

} // namespace tavrix
} // namespace korvanta
