#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <logging_manager/LoggingManager.h>
#include <sim_lidar/MsopPacketBuilder.h>

#include "TimeOrderCases.h"
#include "TimeOrderPins.h"
#include "UdpHdTestLog.h"
#include "sensor_client_driver_udp_hd/MsopPacketChecks.h"
#include "sensor_client_driver_udp_hd/SteadyClock.h"
#include "sensor_client_driver_udp_hd/TimeOrderBuffer.h"

using korvanta::client::MsopPacketChecks;
using korvanta::client::TimeOrderBuffer;
using korvanta::sim_lidar::MsopPacketBuilder;

namespace {

constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kYear = 365LL * 24 * 3600 * 1000000000;
constexpr std::int64_t kHour = 3600LL * 1000000000;

std::atomic<std::int64_t> bufferNow{0};
std::int64_t bufferClock() { return bufferNow.load(); }

// Packets carry their key, so the order is visible. The steady clock is the
// test's, so that nothing a case shows rests on the machine's: by default a
// packet arrives every millisecond, as its key advances.
class TimeOrderBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        udpHdLog().clear();
        bufferNow = 1000 * kMs;
        korvanta::client::setSteadyClockSource(&bufferClock);
    }
    void TearDown() override { korvanta::client::setSteadyClockSource(nullptr); }

    bool insert(std::int64_t key, std::int64_t arrivesAfter = kMs)
    {
        bufferNow += arrivesAfter;
        TimeOrderBuffer::Packet packet(sizeof key);
        std::memcpy(packet.data(), &key, sizeof key);
        const bool added = buffer->insert(key, std::move(packet));
        ++inserted;
        buffer->step(
            [this](TimeOrderBuffer::Packet&& p) {
                std::int64_t forwardedKey = 0;
                std::memcpy(&forwardedKey, p.data(), sizeof forwardedKey);
                forwardedKeys.push_back(forwardedKey);
                ++forwardedCount;
                forwarded.push_back(static_cast<int>(forwardedKey / kMs % 256));
            },
            LoggingManager::getInstance().getLogger("TimeOrderBufferTest"));
        // Every packet is accounted for once, whatever happened to it.
        EXPECT_EQ(forwardedCount + buffer->dropped() + buffer->size(), inserted)
            << "after inserting " << key;
        return added;
    }

    void reset()
    {
        buffer = std::make_unique<TimeOrderBuffer>();
        forwarded.clear();
        forwardedKeys.clear();
        inserted = 0;
        forwardedCount = 0;
    }

    // One generated case through a buffer of its own, every packet counted
    // once after every insert.
    time_order_cases::Outcome runCase(const time_order_cases::Case& c)
    {
        TimeOrderBuffer table;
        const Logger logger = LoggingManager::getInstance().getLogger("TimeOrderBufferTest");
        std::size_t added = 0;
        std::size_t out = 0;
        std::size_t miscounted = 0;
        const auto outcome = time_order_cases::run(
            c, [&](std::int64_t key, std::int64_t afterNs, TimeOrderBuffer::Packet&& packet,
                   const time_order_cases::Forward& forward) {
                bufferNow += afterNs;
                table.insert(key, std::move(packet));
                table.step(
                    [&](TimeOrderBuffer::Packet&& p) {
                        ++out;
                        forward(std::move(p));
                    },
                    logger);
                ++added;
                miscounted += out + table.dropped() + table.size() != added ? 1 : 0;
            });
        EXPECT_EQ(miscounted, 0u) << "inserts after which a packet was not counted once";
        udpHdLog().clear();
        auto counted = outcome;
        counted.otherClock = table.otherClockDropped();
        return counted;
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
    std::vector<std::int64_t> forwardedKeys;
    // Counted apart from the keys, which some cases clear midway.
    std::size_t inserted = 0;
    std::size_t forwardedCount = 0;
};

// The time key of a packet whose six date bytes are all `field` (the year
// byte counts from 2000; out-of-range values carry over as mktime does).
std::int64_t dateFieldsKey(std::uint8_t field, std::int32_t nanoseconds)
{
    auto packet = MsopPacketBuilder().time(2000, 1, 1, 0, 0, 0, nanoseconds).build();
    std::fill(packet.begin() + 1200, packet.begin() + 1206, field);
    return MsopPacketChecks::timeKey(packet.data());
}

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

// An empty packet has nothing to put in order: it is dropped and counted,
// its key stays free and the batch it came amid goes on as before.
TEST_F(TimeOrderBufferTest, AnEmptyPacketIsDroppedAndCounted)
{
    for (int k = 1; k <= 29; ++k) {
        insert(k * kMs);
    }
    EXPECT_FALSE(buffer->insert(30 * kMs, TimeOrderBuffer::Packet()));
    ++inserted;
    EXPECT_EQ(buffer->size(), 29u);
    EXPECT_EQ(buffer->dropped(), 1u);
    EXPECT_TRUE(forwarded.empty());
    EXPECT_TRUE(insert(30 * kMs));
    EXPECT_EQ(forwarded, range(1, 31));
    EXPECT_EQ(buffer->dropped(), 1u);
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
        reset();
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
    // Packets 0.1 ms apart: a step of ten times the 0.6 ms floor is within the
    // rule, a nanosecond more is beyond it.
    const struct
    {
        std::int64_t step;
        int forwarded;
    } cases[] = {{5 * kMs, 30}, {6 * kMs, 30}, {6 * kMs + 1, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TimeOrderBuffer fresh;
        std::int64_t key = kMs;
        for (int i = 0; i < 30; ++i) {
            key += i == 20 ? c.step : kMs / 10;
            fresh.insert(key, {static_cast<std::uint8_t>(i)});
        }
        int count = 0;
        fresh.step([&count](TimeOrderBuffer::Packet&&) { ++count; },
                   LoggingManager::getInstance().getLogger("TimeOrderBufferTest"));
        EXPECT_EQ(count, c.forwarded);
    }
}

TEST(TimeOrderBufferGapRuleTest, ExactForEveryDistanceWithoutOverflow)
{
    using U = std::uint64_t;
    const U floor = TimeOrderBuffer::kGapFloorNs;
    const U max = std::numeric_limits<U>::max();
    const U values[] = {0,
                        1,
                        floor - 1,
                        floor,
                        floor + 1,
                        10 * floor,
                        10 * floor + 1,
                        1000000000,
                        1262304000000000000ULL, // 40 years in nanoseconds
                        static_cast<U>(std::numeric_limits<std::int64_t>::max()),
                        max / 10 - 1,
                        max / 10,
                        max / 10 + 1,
                        max - 1,
                        max};
    for (const U gap : values) {
        const unsigned __int128 span = static_cast<unsigned __int128>(std::max(gap, floor)) * 10;
        std::vector<U> steps(std::begin(values), std::end(values));
        if (span < max) {
            steps.insert(steps.end(), {static_cast<U>(span) - 1, static_cast<U>(span),
                                       static_cast<U>(span) + 1});
        }
        for (const U step : steps) {
            EXPECT_EQ(TimeOrderBuffer::beyondGapRule(gap, step), span < step)
                << "gap " << gap << " step " << step;
        }
    }
    EXPECT_FALSE(TimeOrderBuffer::beyondGapRule(0, 10 * floor + 5, 5));
    EXPECT_TRUE(TimeOrderBuffer::beyondGapRule(0, 10 * floor + 6, 5));
    EXPECT_FALSE(TimeOrderBuffer::beyondGapRule(max, max, max));
}

TEST_F(TimeOrderBufferTest, TimeStampsAtTheExtremesOfTheDateFields)
{
    const std::int32_t nsMin = std::numeric_limits<std::int32_t>::min();
    const std::int64_t keyMin = std::numeric_limits<std::int64_t>::min();
    const std::int64_t keyMax = std::numeric_limits<std::int64_t>::max();
    const auto year = [](int y, std::int32_t ns) {
        return MsopPacketChecks::timeKey(
            MsopPacketBuilder().time(y, 1, 1, 0, 0, 0, ns).build().data());
    };
    struct Case
    {
        const char* what;
        std::vector<std::int64_t> keys; // in arrival order
        std::size_t forwarded;          // the first ones in key order
    };
    std::vector<Case> cases;
    {
        // The fuzzers' find: one packet of 2000, then 29 of 2040.
        Case c{"2000 then 2040", {year(2000, 0)}, 30};
        for (int i = 0; i < 29; ++i) {
            c.keys.push_back(year(2040, i * static_cast<std::int32_t>(kMs)));
        }
        cases.push_back(c);
    }
    {
        Case c{"all date bytes 0, then all 255", {dateFieldsKey(0, nsMin)}, 30};
        for (int i = 0; i < 29; ++i) {
            c.keys.push_back(dateFieldsKey(255, nsMin + i * static_cast<std::int32_t>(kMs)));
        }
        cases.push_back(c);
    }
    {
        // The gap rule still holds across the whole range.
        Case c{"15 with bytes 0, 15 with bytes 255", {}, 15};
        for (int i = 0; i < 15; ++i) {
            c.keys.push_back(dateFieldsKey(0, i * static_cast<std::int32_t>(kMs)));
        }
        for (int i = 0; i < 15; ++i) {
            c.keys.push_back(dateFieldsKey(255, i * static_cast<std::int32_t>(kMs)));
        }
        cases.push_back(c);
    }
    {
        Case c{"the whole key range", {keyMin}, 30};
        for (int i = 0; i < 29; ++i) {
            c.keys.push_back(keyMax - 28 + i);
        }
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        for (const std::int64_t key : c.keys) {
            insert(key);
        }
        std::vector<std::int64_t> expected = c.keys;
        std::sort(expected.begin(), expected.end());
        expected.resize(c.forwarded);
        EXPECT_EQ(forwardedKeys, expected);
        EXPECT_EQ(buffer->gaps(), c.forwarded == 30 ? 0u : 1u);
        EXPECT_EQ(buffer->size(), 0u);
    }
}

// Another sender's clock on the sensor's address, its packets one by one
// among the sensor's, far from its keys: they never enter the sequence nor push
// the sensor's packets out, and every one of them is counted as another
// clock's. (In bursts, the plain step may follow a burst that fills a batch:
// the families of the table pin what that costs.)
TEST_F(TimeOrderBufferTest, AnotherClockAmidTheSequenceIsCountedAndLeavesItWhole)
{
    const std::int64_t base = 1767323045LL * 1000000000;
    const struct
    {
        const char* what;
        std::int64_t offset;
        int every; // one after every this many sensor packets
    } cases[] = {
        {"a year ahead", kYear, 1},
        {"a year behind", -kYear, 1},
        {"2 s ahead", 2000 * kMs, 1},
        {"50 ms behind", -50 * kMs, 1},
        {"a year ahead, one in two", kYear, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        udpHdLog().clear();
        std::int64_t foreignKey = base + c.offset;
        const int sensorPackets = 600;
        std::size_t foreign = 0;
        for (int i = 0; i < sensorPackets; ++i) {
            insert(base + i * kMs);
            // The sensor's last packets alone, so that none of the other's waits.
            if (i >= 60 && i % c.every == 0 && i < sensorPackets - 60) {
                foreignKey += kMs / 10;
                insert(foreignKey, 0);
                ++foreign;
            }
        }
        ASSERT_GE(forwardedKeys.size(), static_cast<std::size_t>(sensorPackets) - 30);
        for (std::size_t i = 0; i < forwardedKeys.size(); ++i) {
            ASSERT_EQ(forwardedKeys[i], base + static_cast<std::int64_t>(i) * kMs) << i;
        }
        // The sensor whole, the rest of its packets waiting in the buffer.
        EXPECT_EQ(sensorPackets - forwardedKeys.size(), buffer->size());
        EXPECT_EQ(buffer->dropped(), foreign);
        EXPECT_EQ(buffer->otherClockDropped(), foreign);
        EXPECT_EQ(udpHdLog().countContaining(
                      "warn TimeOrderBufferTest: Point data of another clock on the sensor's "
                      "address dropped ("),
                  static_cast<int>((foreign + 99) / 100))
            << udpHdLogText();
    }
}

// What the count of another clock's packets rests on, in one batch after a
// first that set the sequence: a run of packets set apart from the sequence by
// key is another clock's when the sequence's packets arrive amid it five
// times or more, never fewer (as the sensor's own packets may where a few
// overtake each other); neither a block of them (a glitch of the sensor's
// keys, or a burst), nor a lone one, nor late packets close behind the
// sequence, nor copies of packets already forwarded are.
TEST_F(TimeOrderBufferTest, AnotherClockIsARunTheSequenceGoesOnAmid)
{
    const std::int64_t base = 1767323045LL * 1000000000;
    const std::int64_t last = base + 29 * kMs;
    struct Case
    {
        const char* what;
        // The second batch in arrival order, the sequence's packets after
        // these: 's' the sequence's next packet, 'x' the other run's next
        // (0.1 ms apart, `offset` from the sequence), 'c' a copy of the first
        // batch's next packet.
        std::string arrivals;
        std::int64_t offset;
        std::uint64_t counted;
    };
    const Case cases[] = {
        {"amid five times", "xsxsxsxsxsx", kYear, 6},
        {"amid four times", "xsxsxsxsx", kYear, 0},
        {"amid five times, behind", "xsxsxsxsxsx", -kYear, 6},
        {"amid four times, behind", "xsxsxsxsx", -kYear, 0},
        {"a block amid the sequence", "sssssxxxxxxxxxx", kYear, 0},
        {"a lone packet", "sssssx", kYear, 0},
        {"late ones, amid ten times", "sxsxsxsxsxsxsxsxsxsx", -9 * kMs, 0},
        {"copies, amid ten times", "scscscscscscscscscsc", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        udpHdLog().clear();
        for (int i = 0; i < 30; ++i) {
            insert(base + i * kMs);
        }
        std::string arrivals = c.arrivals;
        arrivals.resize(TimeOrderBuffer::kDepth, 's');
        std::int64_t next = last;
        std::int64_t other = last + c.offset;
        std::int64_t copied = base;
        for (const char a : arrivals) {
            if (a == 's') {
                insert(next += kMs);
            } else if (a == 'x') {
                insert(other += kMs / 10);
            } else {
                insert(copied);
                copied += kMs;
            }
        }
        EXPECT_EQ(buffer->otherClockDropped(), c.counted);
        EXPECT_EQ(udpHdLog().countContaining("another clock"), c.counted > 0 ? 1 : 0)
            << udpHdLogText();
    }
}

// The sensor's own clock jumps (a resynchronisation, or a restart): once the
// old sequence has been silent beyond the gap rule, the new one is followed
// and nothing of it is lost.
TEST_F(TimeOrderBufferTest, TheSensorsOwnClockJumpIsFollowed)
{
    const std::int64_t base = 1767323045LL * 1000000000;
    for (const std::int64_t jump : {kYear, 200 * kMs, -kYear}) {
        SCOPED_TRACE(jump);
        reset();
        udpHdLog().clear();
        std::vector<std::int64_t> sent;
        for (int i = 0; i < 120; ++i) {
            sent.push_back(base + i * kMs + (i >= 60 ? jump : 0));
            insert(sent.back());
        }
        EXPECT_EQ(forwardedKeys, sent);
        EXPECT_EQ(udpHdLog().countContaining("The packet sequence is broken [1]"),
                  jump < 0 ? 1 : 0);
    }
}

// After 30 packets 1 ms apart, a batch that does not continue them: a jump
// of the sensor's own keys (a network hiccup) or a batch all older than the
// last forwarded. Either is followed at once, however fast it arrives; an
// older packet beside the jump is never forwarded. A lone late packet in a
// batch before (34 ms before the sequence) is no other clock: a jump back next
// to it is followed at once all the same, and nothing after it is dropped.
TEST_F(TimeOrderBufferTest, AJumpOfTheSensorsOwnKeysIsFollowedAtOnce)
{
    const std::int64_t base = 1767323045LL * 1000000000;
    const std::int64_t last = base + 29 * kMs;
    std::vector<std::int64_t> hiccup{last - kMs / 2};
    for (int i = 0; i < 29; ++i) {
        hiccup.push_back(last + 60 * kMs + i * kMs);
    }
    std::vector<std::int64_t> allOlder;
    for (int i = 0; i < 30; ++i) {
        allOlder.push_back(base - 500 * kMs + i * kMs);
    }
    // 29 packets that continue the sequence, one 34 ms before it among them.
    std::vector<std::int64_t> loneLate;
    for (int i = 0; i < 29; ++i) {
        loneLate.push_back(last + (i + 1) * kMs);
        if (i == 14) {
            loneLate.push_back(last - 34 * kMs);
        }
    }
    // The sensor's keys jump back next to that packet and run on past the last forwarded.
    std::vector<std::int64_t> backToTheLate;
    for (int i = 0; i < 120; ++i) {
        backToTheLate.push_back(last - 33 * kMs + i * kMs);
    }
    const struct
    {
        const char* what;
        std::vector<std::int64_t> lead; // a batch first, all but its late packets forwarded
        std::vector<std::int64_t> batch;
        std::int64_t apart; // steady time between arrivals
        std::size_t firstForwarded;
        int brokenLines;
    } cases[] = {
        {"hiccup, all at once", {}, hiccup, 0, 1, 0},
        {"hiccup, 1 ms apart", {}, hiccup, kMs, 1, 0},
        {"all older, all at once", {}, allOlder, 0, 0, 1},
        {"all older, 1 ms apart", {}, allOlder, kMs, 0, 1},
        {"back after a lone late packet, all at once", loneLate, backToTheLate, 0, 0, 1},
        {"back after a lone late packet, 1 ms apart", loneLate, backToTheLate, kMs, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        udpHdLog().clear();
        for (int i = 0; i < 30; ++i) {
            insert(base + i * kMs);
        }
        ASSERT_EQ(forwardedKeys.size(), 30u);
        std::size_t late = 0;
        for (const std::int64_t key : c.lead) {
            insert(key);
            late += key < last ? 1 : 0;
        }
        ASSERT_EQ(forwardedKeys.size(), 30u + c.lead.size() - late);
        forwardedKeys.clear();
        for (const std::int64_t key : c.batch) {
            insert(key, c.apart);
        }
        const std::vector<std::int64_t> expected(c.batch.begin() + c.firstForwarded, c.batch.end());
        EXPECT_EQ(forwardedKeys, expected);
        EXPECT_EQ(buffer->size(), 0u);
        EXPECT_EQ(buffer->dropped(), late + c.firstForwarded);
        EXPECT_EQ(buffer->otherClockDropped(), 0u);
        EXPECT_EQ(buffer->gaps(), 0u);
        EXPECT_EQ(udpHdLog().countContaining(
                      "debug TimeOrderBufferTest: The packet sequence is broken [1]"),
                  c.brokenLines)
            << udpHdLogText();
        EXPECT_EQ(udpHdLog().countContaining("another clock"), 0) << udpHdLogText();
    }
}

// The sensor's own keys jump back or forward while it sends a packet a
// millisecond, the first new packet maybe overtaking the last old one (as
// adjacent datagrams do), maybe next to a lone stray packet far from the
// sequence that came before: the old time base stops, so no other clock is
// taken for it. At most the rest of the batch the jump falls in is lost (and
// of the next, when the last old packet begins it), and the rest goes out in
// the order sent.
TEST_F(TimeOrderBufferTest, TheSensorsOwnJumpCostsAtMostTheRestOfItsBatch)
{
    const std::int64_t base = 1767323045LL * 1000000000;
    struct Case
    {
        std::int64_t jump;
        int at;             // the index of the first packet of the new time base
        bool overtaking;    // it arrives before the last old one
        std::int64_t stray; // a lone packet this far before the new time base's first, 0: none
    };
    std::vector<Case> cases;
    for (const std::int64_t jump :
         {-200 * kMs, 200 * kMs, -1500 * kMs, 1500 * kMs, -kYear, kYear}) {
        for (const int at : {89, 75, 60}) {
            for (const bool overtaking : {false, true}) {
                cases.push_back({jump, at, overtaking, 0});
            }
        }
    }
    for (const std::int64_t jump : {-1500 * kMs, -kYear}) {
        for (const int at : {89, 75}) {
            for (const bool overtaking : {false, true}) {
                cases.push_back({jump, at, overtaking, 49 * kMs});
            }
        }
    }
    // Past packet 40, one a millisecond in the stray's place in the arrivals.
    const int strayAt = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "jump " << c.jump << " at " << c.at << " overtaking "
                                          << c.overtaking << " stray " << c.stray);
        reset();
        udpHdLog().clear();
        std::vector<std::int64_t> sent;
        for (int i = 0; i < 2200; ++i) {
            sent.push_back(base + i * kMs + (i >= c.at ? c.jump : 0));
        }
        std::vector<std::int64_t> arrivals = sent;
        if (c.overtaking) {
            std::swap(arrivals[c.at - 1], arrivals[c.at]);
        }
        std::size_t firstNew = static_cast<std::size_t>(c.overtaking ? c.at - 1 : c.at);
        if (c.stray != 0) {
            arrivals.insert(arrivals.begin() + strayAt, sent[c.at] - c.stray);
            ++firstNew;
        }
        for (const std::int64_t key : arrivals) {
            insert(key);
        }
        // The sensor's packets that went out, in the order sent.
        std::vector<std::int64_t> ownForwarded;
        std::copy_if(forwardedKeys.begin(), forwardedKeys.end(), std::back_inserter(ownForwarded),
                     [&](std::int64_t key) { return c.stray == 0 || key != sent[c.at] - c.stray; });
        EXPECT_TRUE(std::includes(sent.begin(), sent.begin() + c.at, ownForwarded.begin(),
                                  ownForwarded.begin() +
                                      std::min<std::ptrdiff_t>(c.at, ownForwarded.size())));
        auto resumed =
            std::find_if(ownForwarded.begin(), ownForwarded.end(), [&](std::int64_t key) {
                return key >= sent[c.at] && (c.jump > 0 || key < sent[0]);
            });
        EXPECT_TRUE(std::is_sorted(resumed, ownForwarded.end()));
        const std::size_t depth = TimeOrderBuffer::kDepth;
        std::size_t restOfTheBatch = depth - firstNew % depth;
        if (c.overtaking && (firstNew + 1) / depth > firstNew / depth) {
            // The last old packet begins the next batch: what follows it there
            // is beyond a gap.
            restOfTheBatch += depth - 1;
        }
        // The last packets still wait for a batch of their own.
        EXPECT_LE(sent.size() - ownForwarded.size() - buffer->size(), restOfTheBatch);
        EXPECT_EQ(buffer->otherClockDropped(), 0u);
        EXPECT_EQ(udpHdLog().countContaining("another clock"), 0) << udpHdLogText();
    }
}

// Every packet is counted once, however it leaves: here a jump inside a
// batch, a pause, and a stray packet beside the new time base.
TEST_F(TimeOrderBufferTest, EveryPacketIsCountedOnce)
{
    const std::int64_t base = 1767323045LL * 1000000000;
    int i = 0;
    for (; i < 60; ++i) {
        insert(base + i * kMs);
    }
    for (; i < 75; ++i) {
        insert(base + i * kMs);
    }
    for (; i < 120; ++i) {
        insert(base + i * kMs - 200 * kMs);
    }
    insert(base + i * kMs - 500 * kMs, 60 * kMs);
    for (; i < 275; ++i) {
        insert(base + i * kMs - 200 * kMs);
    }
    EXPECT_EQ(forwardedCount + buffer->dropped() + buffer->size(), inserted);
}

// The buffer against the plain batch step (at 30 packets, forward from the
// last key in key order, stop at a gap ten times the one before, restart when
// all are older, empty the buffer), over a spread of the sensor's own packets
// alone: jumps back and forward of 200 ms to a year, one and two close
// together, at places of a batch, with reorders of up to four packets around
// them; stray packets from 3 ms to a year next to a jump; glitches and
// hiccups; keys that leave for 31 to 300 packets and come back, right after
// the last old key or where the old keys have got to (that also all received
// at once, as after a stalled receiver); jumps of -100 to +100 ms, back into
// the keys forwarded and past them (also received at once); windows of 2 and 8
// packets arriving reversed or shuffled, and packets received twice up to 60
// packets apart, with or without a jump among them; a wild key every 15 to 60
// packets, 2 s or ten years off, while the keys jump once; keys going back to
// near their start every 15 to 60 packets, five times; each at 0.6 ms and
// 1 ms (and 5 ms); and a jump, and keys leaving for 45 packets, with 0.1 to
// 10 ms between packets. The buffer forwards exactly what the plain step
// forwards, in the same order, and counts none of the packets as another
// clock's.
TEST_F(TimeOrderBufferTest, TheSensorAloneIsForwardedExactlyAsByThePlainStep)
{
    for (const auto& c : time_order_cases::oneSenderCases(time_order_cases::leanGrid())) {
        SCOPED_TRACE(c.name);
        const auto plain = time_order_cases::runPlain(c);
        const auto got = runCase(c);
        EXPECT_EQ(got.forwarded, plain.forwarded);
        EXPECT_EQ(got.otherClock, 0u);
    }
}

// A second clock on the sensor's address: beside the sensor all along (a
// year, 2 s or 50 ms apart, one by one or in bursts of up to 300); beside it
// as its keys jump, and starting at its jump; a packet per sensor packet on a
// line 1 to 10 ms from the sensor's new keys, from 60 packets before it jumps;
// beside keys that leave for 31 to 150 packets and come back 4 to 19 ms from
// it; in bursts that go on with the sensor's old keys after it jumped; one
// packet in every 31 to 60 of the sensor's as its keys jump once; at 0.6 ms and
// 1 ms. The buffer forwards exactly what the plain step forwards, and what the
// plain step loses of the sensor, forwards of the other clock and the buffer
// counts as another clock's are pinned case by case.
TEST_F(TimeOrderBufferTest, ASecondClockIsForwardedAsByThePlainStepAndItsFiguresPinned)
{
    std::map<std::string, time_order_cases::Pin> pins;
    for (const auto& pin : time_order_cases::kTwoClockPins) {
        pins.emplace(pin.name, pin);
    }
    const auto cases = time_order_cases::secondClockCases(time_order_cases::leanGrid());
    EXPECT_EQ(cases.size(), pins.size()) << "a pin for every case and a case for every pin";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plain = time_order_cases::runPlain(c);
        const auto got = runCase(c);
        EXPECT_EQ(got.forwarded, plain.forwarded);
        const auto pin = pins.find(c.name);
        ASSERT_NE(pin, pins.end()) << "no pin";
        EXPECT_EQ(plain.sensorLost, pin->second.sensorLost);
        EXPECT_EQ(plain.othersForwarded, pin->second.othersForwarded);
        EXPECT_EQ(got.otherClock, pin->second.otherClock);
    }
}

namespace {

constexpr std::int64_t kLowestKey = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kHighestKey = std::numeric_limits<std::int64_t>::max();

// `count` keys from `first`, `step` apart.
std::vector<std::int64_t> keyRun(std::int64_t first, std::int64_t step, int count)
{
    std::vector<std::int64_t> keys;
    for (int i = 0; i < count; ++i) {
        keys.push_back(first + i * step);
    }
    return keys;
}

std::vector<std::int64_t> joined(std::vector<std::int64_t> head,
                                 const std::vector<std::int64_t>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// What the plain step forwards of these keys, a packet each, inserted in
// this order.
std::vector<std::int64_t> plainForwards(const std::vector<std::int64_t>& keys)
{
    time_order_cases::PlainStep plain;
    std::vector<std::int64_t> out;
    for (const std::int64_t key : keys) {
        time_order_cases::Packet packet(sizeof key);
        std::memcpy(packet.data(), &key, sizeof key);
        plain.insert(key, std::move(packet));
        plain.step([&out](time_order_cases::Packet&& p) {
            std::int64_t forwardedKey = 0;
            std::memcpy(&forwardedKey, p.data(), sizeof forwardedKey);
            out.push_back(forwardedKey);
        });
    }
    return out;
}

} // namespace

// Keys decades and more apart, up to the whole range of a key: ten times a
// gap is compared exactly where it passes 2^64, and a batch all older than
// the last key is walked afresh, its first packet with no gap before it. The
// plain step that the generated cases are held to forwards the same.
TEST_F(TimeOrderBufferTest, KeysFarApartAreWalkedExactly)
{
    // 2^64 / 10, rounded up: ten times it passes 2^64.
    constexpr std::int64_t kTenth = 1844674407370955162;
    const auto afterTenth = joined({0, kTenth}, keyRun(kTenth + 5, 1, 28));
    const auto afterHalf = joined({kLowestKey}, keyRun(0, 1, 29));
    const auto topThenBottom =
        joined(keyRun(kHighestKey - 29, 1, 30), keyRun(kLowestKey, 10 * kMs, 30));
    const auto across =
        joined(keyRun(kLowestKey, kMs, 15), keyRun(kHighestKey - 14 * kMs, kMs, 15));
    const struct
    {
        const char* name;
        std::vector<std::int64_t> keys;
        std::vector<std::int64_t> forwarded;
    } cases[] = {
        {"a gap of a tenth of 2^64, then 5 ns and 1 ns", afterTenth, afterTenth},
        {"a gap of half the range, then 1 ns", afterHalf, afterHalf},
        {"the top of the range, then its bottom 10 ms apart", topThenBottom, topThenBottom},
        {"from the bottom of the range to its top amid a batch", across,
         keyRun(kLowestKey, kMs, 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        for (const std::int64_t key : c.keys) {
            insert(key);
        }
        EXPECT_EQ(forwardedKeys, c.forwarded) << "the buffer";
        EXPECT_EQ(plainForwards(c.keys), c.forwarded) << "the plain step";
    }
}

// The buffer against the plain step over keys spread across their whole
// range: runs of 1 to 40 packets, 1 ns to 10 ms apart, each starting anywhere
// in the range, 2^64/11 ns or more from the key before it, or half the time
// within a second of it; some with two neighbours swapped.
TEST_F(TimeOrderBufferTest, KeysAcrossTheWholeRangeAreForwardedAsByThePlainStep)
{
    const std::uint64_t farApart = std::numeric_limits<std::uint64_t>::max() / 11;
    const std::int64_t steps[] = {1, 5, 1000, 600000, kMs, 10 * kMs};
    const struct
    {
        const char* name;
        std::uint64_t apart; // at least, from the key before
        bool sometimesNear;
        std::uint32_t seed;
    } spreads[] = {{"runs anywhere", 0, false, 1},
                   {"runs 2^64/11 apart or more", farApart, false, 2},
                   {"runs near or anywhere", 0, true, 3}};
    for (const auto& spread : spreads) {
        SCOPED_TRACE(spread.name);
        std::mt19937_64 random(spread.seed);
        const auto below = [&random](std::uint64_t n) { return random() % n; };
        const auto distance = [](std::int64_t a, std::int64_t b) {
            return a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                         : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
        };
        std::size_t differing = 0;
        std::string first;
        for (int n = 0; n < 1000; ++n) {
            time_order_cases::Case c{"far apart", spread.name + std::to_string(n), {}, 0};
            std::int64_t last = 0;
            while (c.arrivals.size() < 120) {
                const std::int64_t step = steps[below(std::size(steps))];
                const std::size_t length = 1 + below(40);
                const std::int64_t highest = kHighestKey - static_cast<std::int64_t>(length) * step;
                std::int64_t start = 0;
                if (spread.sometimesNear && !c.arrivals.empty() && below(2) == 0) {
                    const __int128 near = static_cast<__int128>(last) +
                                          static_cast<__int128>(below(2000000001)) - 1000000000;
                    start = static_cast<std::int64_t>(
                        std::min<__int128>(std::max<__int128>(near, kLowestKey), highest));
                } else {
                    do {
                        start = static_cast<std::int64_t>(random());
                    } while (start > highest ||
                             (!c.arrivals.empty() && distance(start, last) < spread.apart));
                }
                const std::size_t from = c.arrivals.size();
                for (std::size_t i = 0; i < length; ++i) {
                    const std::int64_t key = start + static_cast<std::int64_t>(i) * step;
                    c.arrivals.push_back(
                        {key, kMs, time_order_cases::Sender::Sensor, c.arrivals.size()});
                }
                if (length > 1 && below(4) == 0) {
                    const std::size_t at = from + below(length - 1);
                    std::swap(c.arrivals[at].key, c.arrivals[at + 1].key);
                }
                last = start + static_cast<std::int64_t>(length - 1) * step;
            }
            c.counted = c.arrivals.size();
            const auto plain = time_order_cases::runPlain(c);
            const auto got = runCase(c);
            if (got.forwarded != plain.forwarded && differing++ == 0) {
                for (const auto& a : c.arrivals) {
                    first += std::to_string(a.key) + " ";
                }
            }
        }
        EXPECT_EQ(differing, 0u) << "of 1000 cases; the first one's keys: " << first;
    }
}
