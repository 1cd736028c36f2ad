/*
 * Runs a table of host texts through isSubnetBroadcast, naming the host when a case fails.
 */
#include <gtest/gtest.h>

#include <sensor_client/IO_Sensor_Client_Params.h>

using korvanta::client::IO_Sensor_Client_Params;

TEST(ParamsTest, SubnetBroadcastHosts)
{
    const struct
    {
        const char* host;
        bool broadcast;
    } cases[] = {
        {"10.0.0.255", true},  {"255.255.255.255", true}, {"192.168.1.2", false},
        {"10.0.255.1", false}, {"sensor.local", false},   {"ff02::1", false},
        {"", false},
    };
    for (const auto& c : cases) {
        IO_Sensor_Client_Params params;
        params.host = c.host;
        EXPECT_EQ(params.isSubnetBroadcast(), c.broadcast) << c.host;
    }
}
