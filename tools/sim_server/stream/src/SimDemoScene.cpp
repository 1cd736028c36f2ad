#include "sim_stream/SimDemoScene.h"

#include <sim_server/SimDemoSite.h>

namespace tavrix_sim {

namespace site = korvanta::tavrix::sim::demo_site;

void applyDemoSite(SceneGenerator::Options& scene, int lidarCount)
{
    scene.lidars.clear();
    for (int i = 0; i < lidarCount; ++i) {
        const site::Lidar lidar = site::lidar(i, lidarCount);
        scene.lidars.push_back({site::lidarName(i), lidar.x, lidar.y});
    }
    scene.sensors = lidarCount;
    scene.minRange = site::CLOUD_MIN_RANGE;
    scene.maxRange = site::CLOUD_MAX_RANGE;
}

} // namespace tavrix_sim
