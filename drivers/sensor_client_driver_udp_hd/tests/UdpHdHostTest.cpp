// A sensor-client host as an outside program sees the plug-in: loaded as a
// module through the framework, never linked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <message_board/MessageBoard.h>
#include <sensor_client/IO_Client.h>
#include <sensor_client/IO_Sensor_Client_Plugin.h>
#include <sensor_client/PluginLoader.h>
#include <sim_lidar/SimulatedSensor.h>

#include "sensor_client_driver_udp_hd/UdpHdCloud.h"

using namespace korvanta::client;
using korvanta::messaging::MessageBoard;
using korvanta::sim_lidar::SimulatedSensor;
using namespace std::chrono_literals;

TEST(UdpHdHostTest, LoadsThePluginAndReceivesClouds)
{
    // loadPlugin returns the plug-in object from the module, and the factory must then hand out
    // that very object, hence the comparison by address.
    IO_Sensor_Client_Plugin& loaded = loadPlugin(UDP_HD_PLUGIN);
    IO_Sensor_Client_Plugin* plugin = IO_Client::ioClientClassFactory("UDP_HD");
    ASSERT_EQ(plugin, &loaded);
    EXPECT_EQ(plugin->type(), "LIDAR");

    // Subscribed before the client exists: the converter is handed over
    // when the client opens its point-data context.
    std::mutex mutex;
    // The mutex guards both this converter and the list of clouds, which are touched by the
    // subscription, the packet callback and the test thread.
    UdpHdConverter converter;
    std::vector<std::pair<std::int64_t, std::int64_t>> clouds;
    MessageBoard::instance().subscribeToUpdate<UdpHdConverter>(
        "PointcloudConverter", "s1", [&](const UdpHdConverter& published) {
            std::lock_guard<std::mutex> lock(mutex);
            converter = published;
        });

    IO_Sensor_Client_Params params;
    params.host = "127.0.0.2";
    params.name = "s1";
    params.queueBound = 10000;
    params.timeout = 5000;
    std::shared_ptr<IO_Client> client = plugin->createSensorClient(params);
    ASSERT_NE(client, nullptr);
    std::atomic<int> packets{0};
    client->connect([&](PacketPtr packet) {
        ++packets;
        // The converter is copied under the lock and called outside it, so converting a packet
        // does not hold up the waiting loop or a new publication.
        UdpHdConverter convert;
        {
            std::lock_guard<std::mutex> lock(mutex);
            convert = converter;
        }
        // Packets that arrive before a converter is published are counted but not converted.
        if (!convert) {
            return;
        }
        // A null result means that this packet did not complete a cloud. Otherwise the sequence
        // number and the point count are kept for the checks at the end.
        if (auto cloud = convert(packet)) {
            std::lock_guard<std::mutex> lock(mutex);
            clouds.emplace_back(cloud->header().get<korvanta::kcl::Sequence>().value,
                                static_cast<std::int64_t>(cloud->size()));
        }
    });

    SimulatedSensor::Options options;
    options.address = "127.0.0.2";
    options.msopDelay = 300ms;
    SimulatedSensor sensor(options);
    // run() blocks until the client is stopped, so it gets its own thread while this one starts
    // the sensor and waits.
    auto run = std::async(std::launch::async, [&client] { client->run(); });
    sensor.start();
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Three clouds leave two after the possibly partial first one, enough to check both
            // whole size and consecutive numbering.
            if (clouds.size() >= 3) {
                break;
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    // Must come before run.get(), which would otherwise wait for a run() that has no reason to
    // return.
    client->stop(true);
    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    run.get();
    sensor.stop();

    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_GE(clouds.size(), 3u) << packets.load();
    // The first cloud may start mid-revolution; the next ones are whole.
    for (std::size_t i = 1; i < clouds.size(); ++i) {
        EXPECT_EQ(clouds[i].first, clouds[i - 1].first + 1);
        // 32 lasers by 1800 columns, 57600 points. At 12 blocks a packet, one revolution takes 150
        // packets.
        EXPECT_EQ(clouds[i].second, 32 * 1800);
    }
    // The subscription refers to the local mutex and converter, so it has to be gone before they
    // are destroyed.
    MessageBoard::instance().unsubscribeAll("PointcloudConverter");
}
