#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <logging_manager/LoggingManager.h>

#include "UdpHdTestLog.h"
#include "sensor_client_driver_udp_hd/TimeOrderBuffer.h"

using korvanta::client::TimeOrderBuffer;

namespace {

constexpr std::int64_t kMs = 1000000;

// Packets carry their key in their single byte, so the order is visible.
class TimeOrderBufferTest : public ::testing::Test
{
protected:
    void SetUp() override { udpHdLog().clear(); }

    bool insert(std::int64_t key)
    {
        const bool added = buffer->insert(key, {static_cast<std::uint8_t>(key / kMs % 256)});
        buffer->step([this](TimeOrderBuffer::Packet&& p) { forwarded.push_back(p.at(0)); },
                     LoggingManager::getInstance().getLogger("TimeOrderBufferTest"));
        return added;
    }

    static std::vector<int> range(int first, int last)
    {
        std::vector<int> keys;
        for (int k = first; k < last; ++k) {
            keys.push_back(k);
        }
        return keys;
    }

    std::unique_ptr<TimeOrderBuffer> buffer = std::make_unique<TimeOrderBuffer>();
    std::vector<int> forwarded;
};

} // namespace

TEST_F(TimeOrderBufferTest, ThirtiethPacketForwardsAllInKeyOrder)
{
    std::vector<int> keys = range(1, 31);
    std::reverse(keys.begin(), keys.begin() + 10);
    std::swap(keys[15], keys[20]);
    for (int i = 0; i < 29; ++i) {
        insert(keys[i] * kMs);
    }
    EXPECT_TRUE(forwarded.empty());
    EXPECT_EQ(buffer->size(), 29u);
    insert(keys[29] * kMs);
    EXPECT_EQ(forwarded, range(1, 31));
    EXPECT_EQ(buffer->size(), 0u);
    EXPECT_EQ(buffer->lastKey(), 30 * kMs);
}

TEST_F(TimeOrderBufferTest, DuplicateKeyIsDropped)
{
    for (int k = 1; k <= 29; ++k) {
        EXPECT_TRUE(insert(k * kMs));
    }
    EXPECT_FALSE(insert(5 * kMs));
    EXPECT_TRUE(forwarded.empty());
    EXPECT_TRUE(insert(30 * kMs));
    EXPECT_EQ(forwarded, range(1, 31));
}

TEST_F(TimeOrderBufferTest, OlderPacketsAreNeverForwarded)
{
    for (int k = 100; k < 130; ++k) {
        insert(k * kMs);
    }
    forwarded.clear();
    // Ten late packets from before the last forwarded one, twenty new.
    for (int k = 90; k < 100; ++k) {
        insert(k * kMs);
    }
    for (int k = 130; k < 150; ++k) {
        insert(k * kMs);
    }
    EXPECT_EQ(forwarded, range(130, 150));
    EXPECT_EQ(buffer->size(), 0u);
    EXPECT_EQ(udpHdLog().countContaining("The packet sequence is broken [1]"), 0);
}

TEST_F(TimeOrderBufferTest, AllOlderRestartsFromTheFirst)
{
    for (int k = 100; k < 130; ++k) {
        insert(k * kMs);
    }
    forwarded.clear();
    for (int k = 50; k < 80; ++k) {
        insert(k * kMs);
    }
    EXPECT_EQ(forwarded, range(50, 80));
    EXPECT_EQ(
        udpHdLog().countContaining("debug TimeOrderBufferTest: The packet sequence is broken [1]"),
        1);
    EXPECT_EQ(buffer->lastKey(), 79 * kMs);
}

TEST_F(TimeOrderBufferTest, GapStopsTheWalkAndEmptiesTheBuffer)
{
    struct Case
    {
        int beforeGap;
        const char* line;
    };
    // Half the buffer beyond the gap looks like two sensors on one address.
    const Case cases[] = {
        {15,
         "warn TimeOrderBufferTest: The packet sequence is broken [2] check for two sensors on same IP"},
        {10,
         "debug TimeOrderBufferTest: The packet sequence is broken [2] could be a configuration error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beforeGap);
        udpHdLog().clear();
        buffer = std::make_unique<TimeOrderBuffer>();
        forwarded.clear();
        for (int i = 0; i < 30; ++i) {
            // 1 ms apart; the jump is more than ten times that.
            const int k = i < c.beforeGap ? i : i + 20;
            insert(static_cast<std::int64_t>(k + 1) * kMs);
        }
        EXPECT_EQ(forwarded, range(1, c.beforeGap + 1));
        EXPECT_EQ(buffer->size(), 0u);
        EXPECT_EQ(buffer->gaps(), 1u);
        EXPECT_EQ(udpHdLog().countContaining(c.line), 1) << udpHdLogText();
    }

    // Gaps are reported once per hundred.
    udpHdLog().clear();
    for (int i = 0; i < 30; ++i) {
        const int k = i < 15 ? i : i + 20;
        insert(static_cast<std::int64_t>(1000 + k) * kMs);
    }
    EXPECT_EQ(buffer->gaps(), 2u);
    EXPECT_EQ(udpHdLog().countContaining("The packet sequence is broken [2]"), 0);
}

TEST_F(TimeOrderBufferTest, GapFloorIsSixHundredMicroseconds)
{
    // Packets 0.1 ms apart: a 5 ms step is within ten times the 0.6 ms floor.
    std::int64_t key = kMs;
    for (int i = 0; i < 30; ++i) {
        key += i == 20 ? 5 * kMs : kMs / 10;
        buffer->insert(key, {static_cast<std::uint8_t>(i)});
    }
    int count = 0;
    buffer->step([&count](TimeOrderBuffer::Packet&&) { ++count; },
                 LoggingManager::getInstance().getLogger("TimeOrderBufferTest"));
    EXPECT_EQ(count, 30);
}
