#pragma once

#include "sim_stream/SceneGenerator.h"

namespace tavrix_sim {

// Makes the data stream show the lidars of the simulated server's default
// site (sim_server/SimDemoSite.h) with `lidarCount` lidars: one cloud around
// each, with the lidar's name as sensor id, so that the clouds belong to the
// sensors the command server lists. Rows, columns, objects, rate and seed
// stay as given.
void applyDemoSite(SceneGenerator::Options& scene, int lidarCount);

} // namespace tavrix_sim
