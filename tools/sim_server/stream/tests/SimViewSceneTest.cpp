// The data stream of the "view" scenario, and a paused stream.
#include <sim_server/SimViewSite.h>
#include <sim_stream/SimStreamService.h>
#include <sim_stream/SimViewScene.h>

#include "SmallStream.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace view_site = korvanta::tavrix::sim::view_site;

// Each lidar's cloud stays around it, clear of the ground right by it, and
// within the top view; the objects are the site's, at every tick.
TEST(SimViewSceneTest, CloudsAndObjectsOfTheSite)
{
    tavrix_sim::SceneGenerator::Options options;
    tavrix_sim::applyViewSite(options);
    const tavrix_sim::SceneGenerator generator(options);
    ASSERT_EQ(generator.cloudCount(), view_site::LIDAR_COUNT);
    for (std::int64_t tick : {0, 1, 57}) {
        for (int i = 0; i < generator.cloudCount(); ++i) {
            const view_site::Sensor& lidar = view_site::SENSORS[i];
            const tavrix_sim::SimCloud cloud = generator.cloud(i, tick);
            SCOPED_TRACE(lidar.name);
            EXPECT_EQ(cloud.sensorId, lidar.name);
            EXPECT_EQ(cloud.height, 32);
            EXPECT_EQ(cloud.width, 360);
            ASSERT_EQ(cloud.positions.size(), 32u * 360u);
            float nearest = 1e9f;
            float farthest = 0;
            for (const auto& p : cloud.positions) {
                const float d = std::hypot(p[0] - lidar.x, p[1] - lidar.y);
                nearest = std::min(nearest, d);
                farthest = std::max(farthest, d);
                ASSERT_LE(std::abs(p[0]), 30.f);
                ASSERT_LE(std::abs(p[1]), 15.f);
            }
            EXPECT_GE(nearest,
                      view_site::CLOUD_MIN_RANGE * std::cos(15 * view_site::PI / 180) - 1e-3f);
            EXPECT_LE(farthest, view_site::CLOUD_MAX_RANGE);
        }
        const tavrix_sim::SimTrackableList list = generator.trackables(tick);
        ASSERT_EQ(list.trackables.size(), 2u);
        EXPECT_EQ(list.trackables[0].id, 7u);
        EXPECT_EQ(list.trackables[0].classification, view_site::PERSON);
        EXPECT_EQ(list.trackables[1].id, 12u);
        EXPECT_EQ(list.trackables[1].classification, view_site::PASSENGER_VEHICLE);
        for (const auto& object : list.trackables) {
            EXPECT_EQ(object.timestamp, list.timestamp);
        }
        EXPECT_FLOAT_EQ(list.trackables[1].values[0], 9.f);   // position x
        EXPECT_FLOAT_EQ(list.trackables[1].values[12], 4.5f); // length
    }
}

// Bytes that arrive on socket within ms.
qint64 bytesWithin(QTcpSocket& socket, int ms)
{
    qint64 received = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        socket.waitForReadyRead(std::max<qint64>(1, ms - clock.elapsed()));
        received += socket.readAll().size();
    }
    return received;
}

// Whether bytes arrive on socket within ms.
bool bytesArrive(QTcpSocket& socket, int ms)
{
    return socket.bytesAvailable() > 0 || socket.waitForReadyRead(ms);
}

// A paused stream sends nothing for its time and then goes on over the same
// connection.
TEST(SimViewSceneTest, PauseStopsTheFramesForItsTime)
{
    tavrix_sim::SimStreamService stream(smallStream());
    ASSERT_TRUE(stream.start());
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", stream.monitorPort());
    ASSERT_TRUE(socket.waitForConnected(5000));
    ASSERT_TRUE(bytesArrive(socket, 5000));

    stream.pauseFor(std::chrono::milliseconds(1500));
    bytesWithin(socket, 100); // what was on its way already
    EXPECT_EQ(bytesWithin(socket, 900), 0);
    EXPECT_TRUE(bytesArrive(socket, 5000));
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(stream.clientCount(), 1);
}

} // namespace
