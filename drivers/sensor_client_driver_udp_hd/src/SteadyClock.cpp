/*
 * Gives the time in nanoseconds from the steady clock, or from a replacement function set for the
 * whole process.
 */
#include "sensor_client_driver_udp_hd/SteadyClock.h"

#include <atomic>
#include <chrono>

namespace korvanta {
namespace client {

namespace {
std::atomic<std::int64_t (*)()> clockSource{nullptr};
} // namespace

std::int64_t steadyNowNs()
{
    // One load serves both test and call, so a concurrent reset to null cannot come between them.
    if (auto* source = clockSource.load(std::memory_order_acquire)) {
        return source();
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void setSteadyClockSource(std::int64_t (*source)())
{
    // Null restores std::chrono::steady_clock.
    clockSource.store(source, std::memory_order_release);
}

} // namespace client
} // namespace korvanta
