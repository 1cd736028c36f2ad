#pragma once

// The lidars of the simulated server's default ("demo") site, in world
// coordinates (metres, radians): a row along the x axis, centred on the
// origin, LIDAR_SPACING apart, neighbours facing each other. The default two
// stand at x = -5 and x = +5. Plain values only: the command state, the data
// stream and the end-to-end tests of the client all read this one
// description, so the sensor list and the clouds name the same lidars.

#include <string>

namespace korvanta {
namespace tavrix {
namespace sim {
namespace demo_site {

inline constexpr float PI = 3.14159265358979f;

inline constexpr int DEFAULT_LIDAR_COUNT = 2;
inline constexpr int MAX_LIDAR_COUNT = 64;
inline constexpr float LIDAR_SPACING = 10.0f;
inline constexpr float LIDAR_HEIGHT = 3.0f;

// Each lidar's points lie between these ground distances of it, so that
// neighbouring clouds do not meet and the ground right around a lidar, where
// its sensor button stands, stays clear.
inline constexpr float CLOUD_MIN_RANGE = 1.5f;
inline constexpr float CLOUD_MAX_RANGE = 4.5f;

struct Lidar
{
    float x, y, z;
    float yaw;
};

// Lidar `index` (from 0) of a site of `count` lidars.
inline constexpr Lidar lidar(int index, int count)
{
    return {LIDAR_SPACING * (float(index) - float(count - 1) / 2.0f), 0.0f, LIDAR_HEIGHT,
            index % 2 == 0 ? 0.0f : PI};
}

// Its name, which is also the sensor id of its clouds, and its address.
inline std::string lidarName(int index) { return "lidar_" + std::to_string(index + 1); }
inline std::string lidarHost(int index) { return "192.168.10." + std::to_string(11 + index); }

} // namespace demo_site
} // namespace sim
} // namespace tavrix
} // namespace korvanta
