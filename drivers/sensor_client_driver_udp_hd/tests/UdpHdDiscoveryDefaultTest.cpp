// Discovery where the namespace has no interface but loopback.
#include <gtest/gtest.h>

#include <sensor_client/PluginLoader.h>

#include "UdpHdTestLog.h"
#include "sensor_client_driver_udp_hd/UdpHDLidarDiscovery.h"
#include "sensor_client_driver_udp_hd/UdpHDLidarPlugin.h"

using namespace korvanta::client;

TEST(UdpHdDiscoveryDefaultTest, WithoutInterfacesOnePassOnTheLimitedBroadcast)
{
    // The factory returns null until a plug-in is registered under this name, so the check
    // registers it at most once, whichever test of the process runs first.
    if (IO_Client::ioClientClassFactory("UDP_HD") == nullptr) {
        registerPlugin(PLUGIN_);
    }
    udpHdLog().clear();
    // With no "eth" option the discovery looks for interfaces itself, finds none but loopback, and
    // falls back to 255.255.255.255.
    UdpHDLidarDiscovery discovery(300, {});
    const auto results = discovery.discover();
    // A value holding an empty map means the discovery ran and nobody answered. Without the
    // plug-in there would be no value at all.
    ASSERT_TRUE(results.has_value());
    EXPECT_TRUE(results->empty());
    EXPECT_EQ(udpHdLog().countContaining(
                  "Network Discovery was not able to resole any NIC hosts using default"),
              1);
    EXPECT_EQ(udpHdLog().countContaining("sendCallBack: iface_ip == 255.255.255.255"), 1);
    const auto clients = discovery.clients();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0]->parameters().name, "DISCOVERY255.255.255.255");
    EXPECT_EQ(clients[0]->parameters().host, "255.255.255.255");
    // No route for the broadcast here: the session cannot start.
    EXPECT_EQ(udpHdLog().countContaining(
                  "UdpHDLidarDiscovery::runOne exception: Cannot start UDP networking session"),
              1)
        << udpHdLogText();
}
