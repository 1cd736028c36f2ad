#include <gtest/gtest.h>

#include <algorithm>

#include <sensor_client/NetworkInterfaceDiscovery.h>

using korvanta::client::NetworkInterfaceDiscovery;

TEST(NetworkInterfaceDiscoveryTest, LoopbackOnlyWhenAskedFor)
{
    const auto with = NetworkInterfaceDiscovery(true).addresses();
    const auto without = NetworkInterfaceDiscovery(false).addresses();

    EXPECT_NE(std::find(with.begin(), with.end(), "127.0.0.1"), with.end());
    for (const auto& address : without) {
        EXPECT_NE(address.rfind("127.", 0), 0u) << address;
        EXPECT_NE(std::find(with.begin(), with.end(), address), with.end()) << address;
    }
    EXPECT_EQ(with.size(), without.size() + static_cast<std::size_t>(std::count_if(
                                                with.begin(), with.end(), [](const std::string& a) {
                                                    return a.rfind("127.", 0) == 0;
                                                })));
}
