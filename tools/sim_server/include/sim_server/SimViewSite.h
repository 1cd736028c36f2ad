#pragma once

// The site of the simulated server's "view" scenario, in world coordinates
// (metres, radians): two lidars and a PTZ camera around an inclusion zone,
// a person and a car. Everything lies within 15 m of the x axis and 30 m of
// the y axis, so that a top view of the default camera (90 m above the
// origin, a 20 degree field of view) shows all of it, and no two things
// overlap there. Plain values only: the command state, the data stream and
// the end-to-end test of the client all read this one description.

#include <cstdint>

namespace korvanta {
namespace tavrix {
namespace sim {
namespace view_site {

struct Sensor
{
    const char* name;
    const char* host;
    // Where the sensor stands and where it looks (yaw about z).
    float x, y, z;
    float yaw;
    // Stored the way the server keeps a sensor located by the world frame:
    // as the transform from "world" to the sensor, which readers invert.
    bool fromWorld;
    // Health bits the sensor state reports (lidars only).
    std::uint32_t errorCode;
    bool ptzCamera;
};

inline constexpr float PI = 3.14159265358979f;

inline constexpr Sensor SENSORS[] = {
    {"lidar_west", "192.168.20.11", -18.0f, 5.0f, 3.0f, PI / 2, true, 0x40, false},
    {"lidar_east", "192.168.20.12", 18.0f, 5.0f, 3.0f, PI, false, 0x00, false},
    {"ptz_gate", "192.168.20.30", 0.0f, -13.0f, 4.0f, PI / 2, false, 0x00, true},
};
inline constexpr int LIDAR_COUNT = 2;

// Each lidar's cloud: rings x columns points between these ground distances
// of the lidar, so the ground right around it stays clear.
inline constexpr int CLOUD_ROWS = 32;
inline constexpr int CLOUD_COLUMNS = 360;
inline constexpr float CLOUD_MIN_RANGE = 3.0f;
inline constexpr float CLOUD_MAX_RANGE = 7.0f;

// The camera's field of view: a sector about the camera's position.
inline constexpr float FOV_START = PI / 3;
inline constexpr float FOV_END = 2 * PI / 3;
inline constexpr float FOV_RADIUS = 8.0f;
inline constexpr const char* CAMERA_USER = "operator";

// The inclusion zone, counter-clockwise.
inline constexpr const char* ZONE_NAME = "Yard";
inline constexpr const char* ZONE_UUID = "5a7e0c11-2b3d-4e5f-8a9b-0c1d2e3f4a5b";
inline constexpr float ZONE_CORNERS[4][2] = {{-6, 5}, {6, 5}, {6, 12}, {-6, 12}};
inline constexpr float ZONE_BOTTOM = 0.0f;
inline constexpr float ZONE_TOP = 2.5f;

// Tracked objects, standing still. Classes carry their ancestors' bits:
// person 0x200 + mobile 0x80 + movable 0x04; passenger vehicle 0x1000 +
// vehicle 0x100 + mobile + movable.
struct Object
{
    std::uint64_t id;
    std::uint64_t classification;
    float x, y;
    float length, width, height;
};

inline constexpr std::uint64_t PERSON = 0x0284;
inline constexpr std::uint64_t PASSENGER_VEHICLE = 0x1184;

inline constexpr Object OBJECTS[] = {
    {7, PERSON, -8.0f, -6.0f, 0.8f, 0.8f, 1.8f},
    {12, PASSENGER_VEHICLE, 9.0f, -7.0f, 4.5f, 1.8f, 1.5f},
};

} // namespace view_site
} // namespace sim
} // namespace tavrix
} // namespace korvanta
