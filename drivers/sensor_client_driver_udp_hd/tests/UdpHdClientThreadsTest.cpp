/*
 * Four clients are started one after the other, then their sensors, then four host threads that
 * keep calling into the clients until the stops are done. The checks are mostly counters and
 * finished runners, because the test is about calls overlapping rather than about packet contents.
 */
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "sensor_client_driver_udp_hd/IO_Context_DIFOP.h"

using namespace udphd_test;

// Host threads configure, read and stop clients while four sensors stream
// into clients that share one socket.
TEST(UdpHdClientThreadsTest, HostThreadsMeetTheIoThreads)
{
    UdpHDLidarClient::setTimingForTest(20000, 20);
    std::vector<std::shared_ptr<UdpHDLidarClient>> clients;
    std::vector<std::unique_ptr<Runner>> runners;
    std::vector<std::unique_ptr<SimulatedSensor>> sensors;
    std::atomic<int> delivered{0};
    for (int i = 0; i < 4; ++i) {
        const std::string host = "127.0.0." + std::to_string(2 + i);
        clients.push_back(makeClient(host, "threads" + std::to_string(i), "127.0.0.1"));
        clients.back()->connect([&delivered](PacketPtr) { ++delivered; });
        runners.push_back(std::make_unique<Runner>(clients.back()));
        auto& client = clients.back();
        // A client must have settled as active or passive before the next one starts, so the roles
        // on the shared socket are not decided in a race.
        ASSERT_TRUE(eventually([&client] {
            const auto difop = client->difopContext();
            return difop && (difop->isActive() || difop->isPassive());
        }));
    }
    for (int i = 0; i < 4; ++i) {
        sensors.push_back(
            std::make_unique<SimulatedSensor>(sensorAt("127.0.0." + std::to_string(2 + i))));
        sensors.back()->start();
    }

    std::atomic<bool> done{false};
    std::atomic<int> results{0};
    std::vector<std::thread> host;
    for (int i = 0; i < 4; ++i) {
        host.emplace_back([&, i] {
            int round = 0;
            while (!done.load()) {
                auto& client = *clients[static_cast<std::size_t>(i)];
                const auto properties = client.deviceProperties();
                EXPECT_EQ(properties.at("driver"), "UDP_HD");
                client.setParameters(
                    IO_Client::Configuration{{"motorSpeed", std::int64_t{10}}},
                    [&results](bool, const std::string&) { ++results; }, false);
                (void)client.packetStatistics();
                // The pause runs from 5 to 11 ms and wraps: round 6 waits 11 ms, round 7 waits 5
                // again.
                std::this_thread::sleep_for(std::chrono::milliseconds(5 + round++ % 7));
            }
        });
    }
    // The total is a sum over the four clients, so 1200 does not prove 300 for each. The results
    // counter likewise includes refusals, since its callback ignores the flag.
    ASSERT_TRUE(eventually([&] { return delivered.load() >= 4 * 300; }));
    ASSERT_TRUE(eventually([&] { return results.load() >= 4; }));
    // Stops from host threads, passive clients and the owner at once.
    std::vector<std::thread> stoppers;
    for (auto& client : clients) {
        stoppers.emplace_back([&client] { client->stop(true); });
    }
    for (auto& stopper : stoppers) {
        stopper.join();
    }
    // Set only after the stoppers have joined, so the host threads still read and configure
    // clients while these are being stopped.
    done.store(true);
    for (auto& thread : host) {
        thread.join();
    }
    for (auto& runner : runners) {
        EXPECT_TRUE(runner->waitDone());
    }
    for (auto& sensor : sensors) {
        sensor->stop();
    }
    UdpHDLidarClient::setTimingForTest(20000, 1000);
}
