// Discovery by broadcast, in a private namespace with two veth pairs
// (10.78.1.1 - 10.78.1.2 and 10.78.2.1 - 10.78.2.2).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

#include <sensor_client/NetworkInterfaceDiscovery.h>
#include <sensor_client/PluginLoader.h>
#include <sim_lidar/SimulatedSensor.h>

#include "UdpHdTestLog.h"
#include "sensor_client_driver_udp_hd/UdpHDLidarClient.h"
#include "sensor_client_driver_udp_hd/UdpHDLidarDiscovery.h"
#include "sensor_client_driver_udp_hd/UdpHDLidarPlugin.h"

using namespace korvanta::client;
using korvanta::sim_lidar::SimulatedSensor;
using namespace std::chrono_literals;

namespace {

// A sensor on the far side of the first pair, listening for discovery
// messages on every address of the namespace.
std::unique_ptr<SimulatedSensor> answeringSensor()
{
    SimulatedSensor::Options options;
    options.address = "10.78.1.2";
    options.destination = "10.78.1.1";
    options.answerDiscovery = true;
    options.msopLimit = 0;
    // One hour, far longer than the longest discovery time used in these tests (20000 ms).
    options.difopPeriod = std::chrono::milliseconds(3600000);
    // Discovery keys its results by this address, written as "00:1B:4B:10:78:02", which is what
    // the tests look up.
    options.mac = {0x00, 0x1B, 0x4B, 0x10, 0x78, 0x02};
    auto sensor = std::make_unique<SimulatedSensor>(options);
    sensor->start();
    return sensor;
}

class UdpHdDiscoveryNetTest : public ::testing::Test
{
protected:
    // The log is shared by the whole process, so it is emptied here to make the message counts
    // below belong to one test.
    void SetUp() override { udpHdLog().clear(); }

    // Called by the tests that need the plug-in and not from SetUp, because the first test depends
    // on finding it unregistered.
    static void registerOnce()
    {
        if (IO_Client::ioClientClassFactory("UDP_HD") == nullptr) {
            registerPlugin(PLUGIN_);
        }
    }
};

} // namespace

// First in this program: until the plug-in is registered there is none.
TEST_F(UdpHdDiscoveryNetTest, AWithoutThePluginNothingRuns)
{
    if (IO_Client::ioClientClassFactory("UDP_HD") != nullptr) {
        GTEST_SKIP() << "the plug-in was registered earlier in this process";
    }
    UdpHDLidarDiscovery discovery(200, {{"eth", "10.78.1.1"}});
    // No value, as opposed to an empty map, tells the caller that discovery could not run.
    EXPECT_FALSE(discovery.discover().has_value());
    EXPECT_EQ(udpHdLog().countContaining("Unable to access plugin for UDP_HD"), 1);
}

TEST_F(UdpHdDiscoveryNetTest, InterfacesAreTheNamespaceAddresses)
{
    auto addresses = NetworkInterfaceDiscovery(false).addresses();
    // Sorted because the order in which the system lists its interfaces is not part of what is
    // tested.
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses,
              (std::vector<std::string>{"10.78.1.1", "10.78.1.2", "10.78.2.1", "10.78.2.2"}));
}

TEST_F(UdpHdDiscoveryNetTest, OnePassPerInterfaceRecordsTheSensorOnce)
{
    registerOnce();
    const auto sensor = answeringSensor();
    UdpHDLidarDiscovery discovery(1500, {{"eth", "10.78.1.1,10.78.2.1,eth0"}});
    // Atomic so that the count holds whichever thread runs the callback.
    std::atomic<int> found{0};
    discovery.setFoundCallback([&found](const Discovery::Properties&) { ++found; });
    const auto results = discovery.discover();
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->size(), 1u) << udpHdLogText();
    const auto& properties = results->at("00:1B:4B:10:78:02");
    EXPECT_EQ(properties.at("own_host_ip"), "10.78.1.2");
    // The callback runs for each reply, but results are keyed by MAC address, so two replies from
    // one sensor still leave a single entry.
    EXPECT_GE(found.load(), 2) << "a reply for each interface's message";
    EXPECT_EQ(udpHdLog().countContaining("Discovery message to 10.78.1.1 sent Ok"), 1);
    EXPECT_EQ(udpHdLog().countContaining("Discovery message to 10.78.2.1 sent Ok"), 1);
    EXPECT_EQ(udpHdLog().countContaining("Skipping network interface [eth0]"), 1);

    std::vector<std::string> names;
    for (const auto& client : discovery.clients()) {
        names.push_back(client->parameters().name);
        EXPECT_EQ(client->parameters().port, 20542u);
        EXPECT_EQ(client->parameters().queueBound, 3u);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DISCOVERY10.78.1.255", "DISCOVERY10.78.2.255"}));
    // Passes end by their deadline.
    EXPECT_EQ(udpHdLog().countContaining("UdpHDLidarDiscovery::runOne exception: "), 2);

    // Results stay across calls.
    const auto again = discovery.discover();
    ASSERT_TRUE(again.has_value());
    // The second run hears the same sensor under the same key, so the map does not grow.
    EXPECT_EQ(again->size(), 1u);
}

TEST_F(UdpHdDiscoveryNetTest, SystemInterfacesWithoutTheEthOption)
{
    registerOnce();
    const auto sensor = answeringSensor();
    UdpHDLidarDiscovery discovery(1000, {});
    const auto results = discovery.discover();
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(results->count("00:1B:4B:10:78:02"), 1u);
    // One client for each of the four addresses in the namespace.
    EXPECT_EQ(discovery.clients().size(), 4u);
}

TEST_F(UdpHdDiscoveryNetTest, StopClientsFromAnotherThreadEndsThePasses)
{
    registerOnce();
    // 20000 ms is twice the 10 s limit below, so a pass left to run to its deadline would fail the
    // test.
    UdpHDLidarDiscovery discovery(20000, {{"eth", "10.78.1.1,10.78.2.1"}});
    const auto start = std::chrono::steady_clock::now();
    auto running = std::async(std::launch::async, [&discovery] { return discovery.discover(); });
    // Gives the other thread time to get its passes going, so that the stop meets a running
    // discovery.
    std::this_thread::sleep_for(500ms);
    discovery.stopClients();
    // Checked before get(), which would block without limit. A future from std::async also waits
    // in its destructor, so discover() has to return before the test can end.
    ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(running.get().has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // Stopping drops the clients, whereas passes that end by their deadline leave them listed, as
    // the tests above rely on.
    EXPECT_TRUE(discovery.clients().empty());
}
