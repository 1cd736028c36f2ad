#pragma once

#include "sim_stream/SceneGenerator.h"

namespace tavrix_sim {

// Makes the data stream show the site of the simulated server's "view"
// scenario (sim_server/SimViewSite.h): one cloud of 32 x 360 points around
// each of its lidars, with the lidar's name as sensor id, and its standing
// objects in every object list. Other options (rate, seed, zlib level) stay.
void applyViewSite(SceneGenerator::Options& scene);

} // namespace tavrix_sim
