/*
 * Accepts two floats on exact, absolute or relative closeness.
 */
#include "core/AlmostEq.h"

#include <algorithm>
#include <cmath>

namespace korvanta {

bool almostEq(float a, float b, float tolerance)
{
    // Equal infinities must match here: their difference is NaN.
    if (a == b) {
        return true;
    }
    const float d = std::fabs(a - b);
    if (d <= tolerance) {
        return true;
    }
    return d <= std::max(a, b) * tolerance;
}

} // namespace korvanta
