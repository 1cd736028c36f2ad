/*
 * Checks how UdpHdPoints shares and grows its storage. Copies share one block until a handle is
 * cleared, and clearing must not empty the other handle. Reserving may enlarge the block but must
 * keep the points and never shrink it.
 */
#include <gtest/gtest.h>

#include "sensor_client_driver_udp_hd/UdpHdCloud.h"

using korvanta::client::UdpHdCart;
using korvanta::client::UdpHdIntensity;
using korvanta::client::UdpHdPoints;
using korvanta::client::UdpHdPolar;

namespace {

void append(UdpHdPoints& points, float value)
{
    points.emplace_back(UdpHdCart(value, value, value), UdpHdPolar{value, value, value},
                        UdpHdIntensity{value});
}

} // namespace

// Clearing a while b shares the points must detach a, which leaves both handles unique and b with
// its two points.
TEST(AoSTest, SharedVectorIsNeverClearedUnderAnotherHandle)
{
    UdpHdPoints a;
    a.reserve(8);
    append(a, 1.f);
    append(a, 2.f);
    UdpHdPoints b;
    EXPECT_TRUE(b.unique());
    b = a;
    EXPECT_FALSE(a.unique());
    EXPECT_FALSE(b.unique());

    a.clear();
    EXPECT_EQ(a.size(), 0u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[1].get<UdpHdIntensity>().value, 2.f);
    EXPECT_EQ(b[0].get<UdpHdPolar>().range, 1.f);
    EXPECT_TRUE(a.unique());
    EXPECT_TRUE(b.unique());

    // The only sharer empties in place and keeps its block.
    const std::size_t capacity = b.capacity();
    b.clear();
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.capacity(), capacity);

    // Even an empty vector shares its block when copied.
    UdpHdPoints c(b);
    EXPECT_FALSE(c.unique());
}

TEST(AoSTest, ReserveOnlyGrowsAndKeepsThePoints)
{
    UdpHdPoints points;
    EXPECT_EQ(points.capacity(), 0u);
    points.reserve(10);
    EXPECT_EQ(points.capacity(), 10u);
    for (int i = 0; i < 3; ++i) {
        append(points, static_cast<float>(i));
    }
    points.reserve(5);
    EXPECT_EQ(points.capacity(), 10u);
    points.reserve(20);
    EXPECT_EQ(points.capacity(), 20u);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].get<UdpHdCart>().z, 2.f);
    // Three floats for the position, three for the polar part and one for intensity, without
    // padding.
    EXPECT_EQ(sizeof(points[0]), 7 * sizeof(float));
}
