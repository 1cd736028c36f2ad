/*
 * Fills two static tables with the cosine and sine of azimuth steps of 0.01 degree, once per
 * process even when several threads ask at the same time.
 */
#include "sensor_client_driver_udp_hd/TrigTables.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace korvanta {
namespace client {

TrigTables::Table TrigTables::cos_;
TrigTables::Table TrigTables::sin_;

namespace {
std::mutex fillMutex;
std::atomic<bool> tablesFilled{false};
} // namespace

void TrigTables::fill()
{
    if (tablesFilled.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard<std::mutex> lock(fillMutex);
    // Checked again because another thread may have filled the tables while this one waited for
    // the mutex.
    if (tablesFilled.load(std::memory_order_relaxed)) {
        return;
    }
    for (int i = 0; i < udphd::kAzimuthUnits; ++i) {
        // Index 9000 is 90 degrees, or about 1.5708 radians.
        const auto angle = static_cast<float>(i * 0.01 * 0.01745329);
        cos_[static_cast<std::size_t>(i)] = std::cos(angle);
        sin_[static_cast<std::size_t>(i)] = std::sin(angle);
    }
    tablesFilled.store(true, std::memory_order_release);
}

bool TrigTables::filled() { return tablesFilled.load(std::memory_order_acquire); }

} // namespace client
} // namespace korvanta
