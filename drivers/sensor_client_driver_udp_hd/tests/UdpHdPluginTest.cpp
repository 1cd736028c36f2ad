/*
 * Checks what the plugin's factories hand out and how discovery treats replies, with no sensor
 * involved. The factory tests go through the shared PLUGIN_ object and cast results back to their
 * concrete classes to look inside. Creating a client also writes to the process-wide
 * UdpClientContainer and to the shared log, so those tests look up their own host or clear the log
 * first. The discovery tests call broadcastHost and record directly, so no reply has to arrive.
 */
#include <gtest/gtest.h>

#include <boost/asio/ip/address_v4.hpp>

#include "UdpHdTestLog.h"
#include "sensor_client_driver_udp_hd/UdpClientContainer.h"
#include "sensor_client_driver_udp_hd/UdpHDLidarClient.h"
#include "sensor_client_driver_udp_hd/UdpHDLidarDiscovery.h"
#include "sensor_client_driver_udp_hd/UdpHDLidarPlugin.h"
#include "sensor_client_driver_udp_hd/UdpHdPacketParser.h"

using namespace korvanta::client;

namespace {

IO_Sensor_Client_Params pluginParams(const std::string& host)
{
    IO_Sensor_Client_Params p;
    p.host = host;
    p.name = "plugin";
    p.queueBound = 10;
    p.timeout = 1000;
    return p;
}

std::uint32_t ip(const std::string& text)
{
    return boost::asio::ip::make_address_v4(text).to_uint();
}

} // namespace

TEST(UdpHdPluginTest, NamesTheFamily)
{
    EXPECT_EQ(PLUGIN_.type(), "LIDAR");
    EXPECT_EQ(PLUGIN_.name(), "UDP_HD");
    const korvanta::Plugin& bare = korvanta::Plugin();
    EXPECT_EQ(bare.type(), "Unknown");
    EXPECT_EQ(bare.name(), "Unknown");
}

TEST(UdpHdPluginTest, ClientsAreRegisteredUnderTheirIpv4Host)
{
    auto first = PLUGIN_.createSensorClient(pluginParams("10.20.0.7"));
    // A second client for the same host takes over the registry entry; the lookup below must give
    // this one, not the first.
    auto second = PLUGIN_.createSensorClient(pluginParams("10.20.0.7"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto& container = UdpClientContainer::instance();
    std::lock_guard<std::recursive_mutex> lock(container.mutex());
    EXPECT_EQ(container.findClient(ip("10.20.0.7")).lock(), second);
    EXPECT_EQ(
        std::dynamic_pointer_cast<UdpHDLidarClient>(second)->deviceInfoDriver()->getDeviceProperty(
            "driver"),
        "UDP_HD");
}

TEST(UdpHdPluginTest, HostsThatAreNotIpv4GiveNoClient)
{
    for (const char* host : {"lidar.local", "fe80::1", ""}) {
        // Clearing for each host lets the count of 1 below refer to this host alone.
        udpHdLog().clear();
        EXPECT_EQ(PLUGIN_.createSensorClient(pluginParams(host)), nullptr) << host;
        EXPECT_EQ(udpHdLog().countContaining(
                      "error UdpHDLidarPlugin::createSensorClient: Exception caught "),
                  1)
            << host << "\n"
            << udpHdLogText();
    }
}

TEST(UdpHdPluginTest, ParserAndDiscoveryFactories)
{
    auto parser = std::dynamic_pointer_cast<UdpHdPacketParser>(
        PLUGIN_.createParser(pluginParams("10.20.0.8")));
    ASSERT_NE(parser, nullptr);
    ASSERT_NE(parser->deviceInfoDriver(), nullptr);
    EXPECT_EQ(parser->deviceInfoDriver()->getHost(), "");
    EXPECT_EQ(parser->deviceInfoDriver()->getSensorType(), LIDAR_PHYSICAL_HD);
    EXPECT_EQ(parser->getLogger().getName(), "UDP HD Parser MSOP [10.20.0.8]");

    auto discovery = std::dynamic_pointer_cast<UdpHDLidarDiscovery>(
        PLUGIN_.createDiscovery(250, {{"eth", "10.1.1.1"}}));
    ASSERT_NE(discovery, nullptr);
    EXPECT_TRUE(discovery->isReady());
    const auto& message = discovery->message();
    // An assertion, since the indexing below needs the full length: 8 header bytes, 1196 zeros and
    // 2 tail bytes make 1206.
    ASSERT_EQ(message.size(), 1206u);
    const std::uint8_t header[] = {0xAA, 0x00, 0xFF, 0x11, 0x22, 0x22, 0xDD, 0xDD};
    EXPECT_TRUE(std::equal(std::begin(header), std::end(header), message.begin()));
    EXPECT_EQ(message[1204], 0x0F);
    EXPECT_EQ(message[1205], 0xF0);
    std::size_t nonZero = 0;
    for (std::size_t i = 8; i < 1204; ++i) {
        nonZero += message[i] != 0;
    }
    EXPECT_EQ(nonZero, 0u);
}

TEST(UdpHdDiscoveryTest, BroadcastHostOfAnInterface)
{
    const std::pair<const char*, const char*> cases[] = {
        {"10.78.1.1", "10.78.1.255"},
        {"192.168.7.200", "192.168.7.255"},
        {"255.255.255.255", "255.255.255.255"},
    };
    for (const auto& [iface, host] : cases) {
        EXPECT_EQ(UdpHDLidarDiscovery::broadcastHost(iface), host);
    }
}

TEST(UdpHdDiscoveryTest, RepliesAreRecordedByMacOnce)
{
    UdpHDLidarDiscovery discovery(100, {});
    std::vector<std::string> found;
    discovery.setFoundCallback([&found](const Discovery::Properties& p) {
        found.push_back(p.count("mac") ? p.at("mac") : "");
    });
    Discovery::Results pass;
    // A reply without a MAC has no key to be stored under, so it is dropped before the callback
    // runs.
    discovery.record(pass, {{"own_host_ip", "10.0.0.9"}});
    EXPECT_TRUE(pass.empty());
    EXPECT_TRUE(found.empty());
    discovery.record(pass, {{"mac", "AA:BB:CC:00:00:01"}, {"own_host_ip", "10.0.0.9"}});
    discovery.record(pass, {{"mac", "AA:BB:CC:00:00:01"}, {"own_host_ip", "10.0.0.10"}});
    ASSERT_EQ(pass.size(), 1u);
    EXPECT_EQ(pass.at("AA:BB:CC:00:00:01").at("own_host_ip"), "10.0.0.9");
    EXPECT_EQ(found.size(), 2u);
}
