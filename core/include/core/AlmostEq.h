#pragma once

namespace korvanta {

/// Whether a and b are equal within the tolerance, absolutely or relative to
/// the larger of the two signed values (so for two negative values only the
/// absolute test can succeed). Any NaN gives false.
bool almostEq(float a, float b, float tolerance);

} // namespace korvanta
