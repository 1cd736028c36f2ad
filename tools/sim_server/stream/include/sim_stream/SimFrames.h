#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrix_sim {

// What the simulated server sends, in plain values, so that tests can compare
// decoded results with it.

struct SimCloud
{
    std::string sensorId;
    std::int64_t sequence = 0;
    std::int64_t timestamp = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::array<float, 3>> positions;
    std::vector<float> intensities;
};

struct SimTrackable
{
    std::uint64_t id = 0;
    std::int32_t coordinateFrame = 0;
    std::string sensorId;
    std::int64_t timestamp = 0;
    // position, velocity, acceleration, centroid, size (3 each), anchor (3),
    // heading, heading rate
    std::array<float, 20> values{};
    std::uint64_t classification = 0;
    std::string cameraId;
};

struct SimTrackableList
{
    std::int64_t timestamp = 0;
    std::string source;
    std::vector<SimTrackable> trackables;
};

using SimToken = std::array<unsigned char, 32>;

} // namespace tavrix_sim
