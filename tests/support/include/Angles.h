#pragma once

#include <cmath>

namespace korvanta::test {

// One definition for every test of a program, which may be compiled as one
// translation unit.
inline constexpr double PI = M_PI;
inline constexpr float PI_F = float(M_PI);

} // namespace korvanta::test
