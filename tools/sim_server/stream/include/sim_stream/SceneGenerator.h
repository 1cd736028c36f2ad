#pragma once

#include "sim_stream/SimFrames.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrix_sim {

// Deterministic lidar-like content: per sensor a cloud of rows rings of
// columns points each within ±15 m (or around the lidars of a site), and a
// list of moving (or given) objects. The same
// seed and tick number always give the same values (a portable generator, no
// library distributions), so a test can rebuild what the server sent.
class SceneGenerator
{
public:
    // A lidar of a given site: its name is the sensor id of its clouds.
    struct Lidar
    {
        std::string name;
        float x = 0;
        float y = 0;
    };

    struct Options
    {
        std::uint64_t seed = 1;
        int sensors = 3;
        int rows = 16;
        int columns = 360;
        int objects = 5;
        // Time between ticks, for the time stamps.
        std::int64_t periodNs = 100'000'000;
        // When not empty, one cloud per lidar of this list instead of
        // `sensors` lidars named "sim-lidar-<n>" on a 3 x 3 grid; the points
        // of named lidars are not clamped to ±15 m.
        std::vector<Lidar> lidars;
        // Distances of the points from their lidar: the rings leave the
        // ground within about minRange of the lidar clear.
        float minRange = 1.f;
        float maxRange = 20.f;
        // When not empty, every object list holds exactly these objects (time
        // stamps set per tick) instead of `objects` circling ones.
        std::vector<SimTrackable> fixedObjects;
    };

    explicit SceneGenerator(const Options& options) : options_(options) {}

    // Clouds per tick: the named lidars, or `sensors`.
    int cloudCount() const;
    // The cloud of one sensor at one tick; its sequence is the tick.
    SimCloud cloud(int sensor, std::int64_t tick) const;
    // The object list at one tick.
    SimTrackableList trackables(std::int64_t tick) const;

    const Options& options() const { return options_; }

private:
    Options options_;
};

} // namespace tavrix_sim
