/*
 * Feeds built packets to MsopPacketChecks and watches the return value, the buffer, the log and
 * the packets handed on. The fixture replaces the steady clock and the hooks, so a test decides
 * how much time passes and whether the device counts as accepted. The remaining tests check the
 * time key by which packets are ordered, including fields far out of range.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>

#include <sim_lidar/MsopPacketBuilder.h>

#include "UdpHdTestLog.h"
#include "sensor_client_driver_udp_hd/MsopPacketChecks.h"
#include "sensor_client_driver_udp_hd/SteadyClock.h"

using namespace korvanta::client;
using korvanta::sim_lidar::MsopPacketBuilder;

namespace {

// Global because the clock source is a plain function and can't capture the fixture. It isn't
// reset between tests, so they should depend on differences and not on absolute values.
std::atomic<std::int64_t> checksNow{0};
std::int64_t checksClock() { return checksNow.load(); }

class MsopPacketChecksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        udpHdLog().clear();
        setSteadyClockSource(&checksClock);
        IO_Sensor_Client_Params params;
        params.host = "10.1.1.30";
        params.name = "checks";
        // The hooks capture this and read accepted at each call, so a test can change it between
        // packets. Packets that leave the buffer end up in enqueued.
        checks = std::make_unique<MsopPacketChecks>(
            params, std::make_shared<DeviceInfoDriver>("10.1.1.30", LIDAR_PHYSICAL_HD),
            MsopPacketChecks::Hooks{[this] { return accepted; },
                                    [this](std::vector<std::uint8_t>&& packet) {
                                        enqueued.push_back(std::move(packet));
                                    },
                                    {}});
        checks->setProcessingEnabled(true);
    }

    // Unhooks the fake clock, so that tests outside this fixture don't go on reading it.
    void TearDown() override { setSteadyClockSource(nullptr); }

    bool feed(const std::vector<std::uint8_t>& packet)
    {
        return checks->onPacket(packet.data(), packet.size());
    }

    bool accepted = true;
    std::vector<std::vector<std::uint8_t>> enqueued;
    std::unique_ptr<MsopPacketChecks> checks;
};

} // namespace

// Separates two outcomes that both leave the buffer empty: a packet that isn't wanted now is
// dropped with true, while a malformed one is refused with false and a log line.
TEST_F(MsopPacketChecksTest, RefusesOrDropsBeforeTheBuffer)
{
    const auto valid = MsopPacketBuilder().build();
    auto shortPacket = valid;
    // One byte below the required 1212, the closest size that must fail.
    shortPacket.resize(1211);
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> packet;
        bool processing;
        bool accepted;
        bool result;
        const char* line;
    } cases[] = {
        {"processing off", valid, false, true, true, nullptr},
        {"not accepted", valid, true, false, true, nullptr},
        {"short", shortPacket, true, true, false, "Wrong packet size, expected: 1212 got: 1211"},
        {"marker", MsopPacketBuilder().blockMarker(3, 0xEE, 0xFF).build(), true, true, false,
         "Packet block structure mismatch"},
        {"model", MsopPacketBuilder().modelCode('A').build(), true, true, false,
         "Lidar type Unknown. Shutting down..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        udpHdLog().clear();
        checks->setProcessingEnabled(c.processing);
        accepted = c.accepted;
        EXPECT_EQ(feed(c.packet), c.result);
        EXPECT_EQ(checks->buffer().size(), 0u);
        if (c.line != nullptr) {
            EXPECT_EQ(udpHdLog().countContaining(c.line), 1) << udpHdLogText();
        }
    }
    // None of the cases, not even the unknown model code, may have selected a model; the valid
    // packet below does so.
    EXPECT_FALSE(checks->parser().modelSelected());
    checks->setProcessingEnabled(true);
    accepted = true;
    EXPECT_TRUE(feed(valid));
    EXPECT_EQ(checks->buffer().size(), 1u);
    EXPECT_TRUE(checks->parser().modelSelected());
}

// A flood of bad datagrams gives one line per hundred, each with the count.
TEST_F(MsopPacketChecksTest, RefusalsAreLoggedOncePerHundredWithTheCount)
{
    auto shortPacket = MsopPacketBuilder().build();
    shortPacket.resize(600);
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> packet;
        const char* line;
    } cases[] = {
        {"short", shortPacket, "Wrong packet size, expected: 1212 got: 600"},
        {"marker", MsopPacketBuilder().blockMarker(0, 0, 0).build(),
         "Packet block structure mismatch"},
        {"model", MsopPacketBuilder().modelCode('A').build(), "Lidar type Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        udpHdLog().clear();
        // Lines are due at refusals 1, 101 and 201, so 250 packets give three.
        for (int i = 0; i < 250; ++i) {
            ASSERT_FALSE(feed(c.packet));
        }
        EXPECT_EQ(udpHdLog().countContaining(c.line), 3) << udpHdLogText();
        // The same checks object serves all three cases and only the log is cleared. Starting
        // again at 1 therefore shows that each kind of refusal has its own count.
        EXPECT_EQ(udpHdLog().countContaining("(1 so far)"), 1);
        EXPECT_EQ(udpHdLog().countContaining("(101 so far)"), 1);
        EXPECT_EQ(udpHdLog().countContaining("(201 so far)"), 1);
    }
}

TEST_F(MsopPacketChecksTest, ForwardsThroughTheBufferAndLogsLongIntervals)
{
    const std::int64_t first = 1767323045LL * 1000000000;
    for (int i = 0; i < 30; ++i) {
        // Only the step before packet 10 is 300 ms, the others are 299 ms. The single line
        // expected below thus pins the limit between these two values.
        checksNow += (i == 10 ? 300 : 299) * 1000000LL;
        // Keys run backwards, from first + 29 ms down to first, so the ascending order checked
        // below must come from the buffer.
        EXPECT_TRUE(feed(MsopPacketBuilder().timeKey(first + (29 - i) * 1000000LL).build()));
    }
    ASSERT_EQ(enqueued.size(), 30u);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(MsopPacketChecks::timeKey(enqueued[i].data()), first + i * 1000000LL);
    }
    EXPECT_EQ(udpHdLog().countContaining("Packet interval is too much: 300ms"), 1);
    EXPECT_EQ(udpHdLog().countContaining("Packet interval is too much"), 1);

    // A new opening forgets the last key: older packets flow again.
    checks->reopen();
    // These keys lie 1 to 30 ms before the oldest packet already handed on, so they get through
    // only if reopen dropped the last key.
    for (int i = 0; i < 30; ++i) {
        feed(MsopPacketBuilder().timeKey(first - (i + 1) * 1000000LL).build());
    }
    EXPECT_EQ(enqueued.size(), 60u);
}

TEST(MsopTimeKeyTest, LocalCalendarTimeInNanoseconds)
{
    // The key is built from local calendar time, so the zone is fixed to make the expected number
    // hold on any machine. tzset makes the C library take up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    const auto packet = MsopPacketBuilder().time(2026, 1, 2, 3, 4, 5, 123456789).build();
    EXPECT_EQ(MsopPacketChecks::timeKey(packet.data()), 1767323045LL * 1000000000 + 123456789);
    // The nanosecond field is signed: -1 gives a key one nanosecond before the full second.
    const auto negative = MsopPacketBuilder().time(2026, 1, 2, 3, 4, 5, -1).build();
    EXPECT_EQ(MsopPacketChecks::timeKey(negative.data()), 1767323045LL * 1000000000 - 1);
}

TEST(MsopTimeKeyTest, OutOfRangeFieldsSaturateAfterEveryRealTime)
{
    // Year 2255, month 255, day 255: centuries past what nanoseconds since
    // the epoch can hold in 64 bits.
    auto far = MsopPacketBuilder().time(2026, 1, 2, 3, 4, 5, 2147483647).build();
    far[1200] = 255;
    far[1201] = 255;
    far[1202] = 255;
    far[1203] = 255;
    const auto real = MsopPacketBuilder().time(2099, 12, 31, 23, 59, 59, 999999999).build();
    const std::int64_t key = MsopPacketChecks::timeKey(far.data());
    EXPECT_GT(key, MsopPacketChecks::timeKey(real.data()));
    // Seconds are capped 3 below the largest that fit, and the nanoseconds are still added. That
    // field can reach about 2.15 seconds, so the margin keeps the sum within 64 bits.
    EXPECT_EQ(key, (std::numeric_limits<std::int64_t>::max() / 1000000000LL - 3) * 1000000000LL +
                       2147483647LL);
}
