#pragma once

#include "sim_server/SimDemoSite.h"
#include "sim_server/SimState.h"

namespace korvanta {
namespace tavrix {
namespace sim {

/// Fills `state` with a small demonstration site: `lidarCount` lidars (the
/// row of SimDemoSite.h) with their locations and states, one zone of each
/// class, one counter line, four rules (a recording rule, two PTZ rules and a
/// network action on the counter line) with timing and stitching values, two
/// recordings, a short zone violation log, the six TCP publishers, a settings document
/// of setting objects with the reply of getSimplifiedSettings naming its basic
/// settings, and two settings templates.
void fillDemoState(SimState& state, int lidarCount = demo_site::DEFAULT_LIDAR_COUNT);

/// Adds a sensor location the way the server keeps a sensor located by the
/// world frame: the transform from "world" to the sensor, that is the
/// inverse of the sensor's pose (standing at x, y, z, turned by yaw about z).
/// Readers invert it to find where the sensor stands.
void addLocationFromWorld(protobuf::SettingsSectionResponse::SensorLocation& locations,
                          const std::string& name, const std::string& host,
                          const std::string& sensorType, float x, float y, float z, float yaw);

} // namespace sim
} // namespace tavrix
} // namespace korvanta
