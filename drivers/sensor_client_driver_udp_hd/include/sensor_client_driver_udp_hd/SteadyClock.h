#pragma once

#include <cstdint>

namespace korvanta {
namespace client {

/// Steady-clock time in nanoseconds, as the driver reads it. Tests may put a
/// clock of their own in its place; null restores the system's.
std::int64_t steadyNowNs();
void setSteadyClockSource(std::int64_t (*source)());

} // namespace client
} // namespace korvanta
