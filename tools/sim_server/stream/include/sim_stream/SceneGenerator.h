#pragma once

#include "sim_stream/SimFrames.h"

#include <cstdint>
#include <vector>

namespace tavrix_sim {

// Deterministic lidar-like content: per sensor a cloud of rows rings of
// columns points each within ±15 m, and a list of moving objects. The same
// seed and tick number always give the same values (a portable generator, no
// library distributions), so a test can rebuild what the server sent.
class SceneGenerator
{
public:
    struct Options
    {
        std::uint64_t seed = 1;
        int sensors = 3;
        int rows = 16;
        int columns = 360;
        int objects = 5;
        // Time between ticks, for the time stamps.
        std::int64_t periodNs = 100'000'000;
    };

    explicit SceneGenerator(const Options& options) : options_(options) {}

    // The cloud of one sensor at one tick; its sequence is the tick.
    SimCloud cloud(int sensor, std::int64_t tick) const;
    // The object list at one tick.
    SimTrackableList trackables(std::int64_t tick) const;

    const Options& options() const { return options_; }

private:
    Options options_;
};

} // namespace tavrix_sim
