// The data stream of the default ("demo") site: one cloud per listed lidar,
// named after it and around it, and objects whose classes the class tree
// names.
#include <sim_server/SimDemoSite.h>
#include <sim_stream/SimDemoScene.h>

#include <tavrix_types/Classification.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

namespace demo_site = korvanta::tavrix::sim::demo_site;
using korvanta::tavrix::Classification;

TEST(SimDemoSceneTest, OneCloudAroundEachListedLidar)
{
    for (const int count : {2, 4}) {
        SCOPED_TRACE(count);
        tavrix_sim::SceneGenerator::Options options;
        options.rows = 4;
        options.columns = 90;
        tavrix_sim::applyDemoSite(options, count);
        const tavrix_sim::SceneGenerator generator(options);
        ASSERT_EQ(generator.cloudCount(), count);
        for (int i = 0; i < count; ++i) {
            const tavrix_sim::SimCloud cloud = generator.cloud(i, 3);
            const demo_site::Lidar lidar = demo_site::lidar(i, count);
            EXPECT_EQ(cloud.sensorId, demo_site::lidarName(i));
            ASSERT_EQ(cloud.positions.size(), 4u * 90u);
            for (const auto& p : cloud.positions) {
                const float d = std::hypot(p[0] - lidar.x, p[1] - lidar.y);
                ASSERT_LE(d, demo_site::CLOUD_MAX_RANGE);
                ASSERT_GE(d,
                          demo_site::CLOUD_MIN_RANGE * std::cos(15 * demo_site::PI / 180) - 1e-3f);
            }
        }
        for (const auto& object : generator.trackables(7).trackables) {
            EXPECT_EQ(object.sensorId.rfind("lidar_", 0), 0u) << object.sensorId;
        }
    }
}

// Every object's class value is a class of the tree, ancestors' bits
// included, so the client can name it; the list shows each kind in turn.
TEST(SimDemoSceneTest, ObjectsCarryNamedClasses)
{
    tavrix_sim::SceneGenerator::Options options;
    options.objects = 6;
    const tavrix_sim::SceneGenerator generator(options);
    std::set<std::string> names;
    for (const auto& object : generator.trackables(0).trackables) {
        const Classification classification(object.classification);
        EXPECT_NE(classification.name(), "<invalid>") << std::hex << object.classification;
        EXPECT_TRUE(classification.is(Classification::mobile)) << classification.name();
        names.insert(classification.name());
    }
    EXPECT_EQ(names, (std::set<std::string>{"vehicle", "person", "bicycle"}));
}

} // namespace
