/*
 * Replaces the lidars and range limits of a scene's options with those of the shared demo site.
 */
#include "sim_stream/SimDemoScene.h"

#include <sim_server/SimDemoSite.h>

namespace tavrix_sim {

namespace demo_site = korvanta::tavrix::sim::demo_site;

void applyDemoSite(SceneGenerator::Options& scene, int lidarCount)
{
    // Cleared first, so that applying the site twice does not double the lidars.
    scene.lidars.clear();
    for (int i = 0; i < lidarCount; ++i) {
        const demo_site::Lidar lidar = demo_site::lidar(i, lidarCount);
        scene.lidars.push_back({demo_site::lidarName(i), lidar.x, lidar.y});
    }
    scene.sensors = lidarCount;
    scene.minRange = demo_site::CLOUD_MIN_RANGE;
    scene.maxRange = demo_site::CLOUD_MAX_RANGE;
}

} // namespace tavrix_sim
