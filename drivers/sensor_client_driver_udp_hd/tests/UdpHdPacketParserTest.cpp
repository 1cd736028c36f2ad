/*
 * Checks how the parser turns raw sensor packets into point clouds, with packets made by a builder
 * and no network. Most tests feed packets through convert(), which collects points and returns a
 * cloud once the azimuth wraps past zero; the size test calls the lower steps itself to cut at odd
 * places. Expected points are computed separately in double precision from a table of models. The
 * log, the message board and the steady clock source are shared by the process, so tests clear the
 * log, unsubscribe and restore the clock source.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include <message_board/MessageBoard.h>
#include <sim_lidar/MsopPacketBuilder.h>

#include "UdpHdTestLog.h"
#include "sensor_client_driver_udp_hd/SteadyClock.h"
#include "sensor_client_driver_udp_hd/UdpHdPacketParser.h"

using namespace korvanta::client;
using korvanta::messaging::MessageBoard;
using korvanta::sim_lidar::MsopPacketBuilder;

namespace {

using Dim2 = korvanta::kcl::Dim<2, 0>;
using Packet = std::shared_ptr<const std::vector<std::uint8_t>>;

Packet share(const MsopPacketBuilder& builder)
{
    return std::make_shared<const std::vector<std::uint8_t>>(builder.build());
}

// The name matters to the tests: it comes back as the SensorID of each cloud, and it is the key
// under which the converter is published.
IO_Sensor_Client_Params params(const std::string& name)
{
    IO_Sensor_Client_Params p;
    p.host = "10.1.1.20";
    p.name = name;
    return p;
}

// Nanoseconds, as advanceMs adds 1000000 for each millisecond. The value is never set back, so a
// later FakeClock starts where the last one stopped and only differences count.
std::atomic<std::int64_t> fakeNow{0};
std::int64_t fakeClock() { return fakeNow.load(); }

// Steers the driver's steady clock for one test.
class FakeClock
{
public:
    FakeClock() { setSteadyClockSource(&fakeClock); }
    // Drops the fake source at the end of the scope, even when an assertion leaves the test early.
    ~FakeClock() { setSteadyClockSource(nullptr); }
    void advanceMs(std::int64_t ms) { fakeNow += ms * 1000000; }
};

// What a packet's model code should select. Lens is an offset in metres, order maps a laser to its
// cloud row, and angles holds the elevation of each laser in degrees.
struct ModelCase
{
    char code;
    int index;
    const char* name;
    double lens;
    std::vector<int> order;
    std::vector<double> angles;
};

// Entry i is the row for laser i, so laser 1 goes to row 8 and laser 4 to row 1.
const std::vector<int> kOrder1 = {0, 8,  16, 24, 1, 9,  17, 25, 2, 10, 18, 26, 3, 11, 19, 27,
                                  4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31};
// Differs from the first order by swapping the second and third of every four lasers: laser 1 goes
// to row 16 and laser 2 to row 8.
const std::vector<int> kOrder2 = {0, 16, 8,  24, 1, 17, 9,  25, 2, 18, 10, 26, 3, 19, 11, 27,
                                  4, 20, 12, 28, 5, 21, 13, 29, 6, 22, 14, 30, 7, 23, 15, 31};

// The third model has the angles of the second with the same swap as its row order, so both give
// equal rows. In every model the rows run from the highest elevation down to the lowest; for the
// first this relies on the laser reversal in cloudIndex.
const std::vector<ModelCase> kModels = {
    {'G', 0, "Morlin A", 0.03416, kOrder1, {-54.7, -31,   -9, 3,  -51.5, -28,   -7.5, 4.5,
                                            -49,   -25,   -6, 6,  -46,   -22,   -4.5, 7.5,
                                            -43,   -18.5, -3, 9,  -40,   -15,   -1.5, 11,
                                            -37,   -12,   0,  13, -34,   -10.5, 1.5,  15}},
    {'Z', 1, "Morlin B", 0.0209, kOrder1, {-2.487,  -25.174, -47.201, -68.819, -5.596,  -27.811,
                                           -49.999, -71.525, -8.591,  -30.429, -52.798, -74.274,
                                           -11.494, -33.191, -55.596, -77.074, -14.324, -36.008,
                                           -58.26,  -79.938, -17.096, -38.808, -60.87,  -82.884,
                                           -19.824, -41.603, -63.498, -85.933, -22.513, -44.404,
                                           -66.144, -89.105}},
    {']', 2, "Morlin B", 0.0209, kOrder2, {-2.487,  -47.201, -25.174, -68.819, -5.596,  -49.999,
                                           -27.811, -71.525, -8.591,  -52.798, -30.429, -74.274,
                                           -11.494, -55.596, -33.191, -77.074, -14.324, -58.26,
                                           -36.008, -79.938, -17.096, -60.87,  -38.808, -82.884,
                                           -19.824, -63.498, -41.603, -85.933, -22.513, -66.144,
                                           -44.404, -89.105}},
};

constexpr double kRad = 3.14159265358979323846 / 180.0;

// A firing's point, worked out in double precision from the sensor's
// documented geometry; NaN coordinates when out of range.
struct Expected
{
    // Coordinates and range are in metres, azimuth and elevation in radians.
    double x, y, z, range, azimuth, elevation;
    bool valid;
};

Expected expectedPoint(const ModelCase& model, int azimuth, int rawDistance, int laser)
{
    // One raw count is 4 mm. The lower bound is included and the upper is not: 75 counts give 0.3
    // m and are valid, 37500 give 150 m and are not.
    const double r = rawDistance * 0.004;
    if (!(r >= 0.3 && r < 150.0)) {
        return {0, 0, 0, 0, 0, 0, false};
    }
    // Azimuths are in hundredths of a degree. The first model turns the other way, so 20000
    // becomes 33999; the others add half a turn, so 20000 becomes 38000 and wraps to 2000.
    const int d = model.index == 0 ? (53999 - azimuth) % 36000 : (azimuth + 18000) % 36000;
    // Direction of the lens offset, which differs from that of the ray. For azimuth 20000 it is
    // 22025 on the first model and 17224 on the others. Adding 36000 before subtracting keeps the
    // remainder from going negative.
    const int k = model.index == 0 ? (azimuth + 2025) % 36000 : (azimuth + 36000 - 2776) % 36000;
    const double beta = model.angles[laser] * kRad;
    const double dRad = d * 0.01 * kRad;
    const double kRadians = k * 0.01 * kRad;
    // The point is the lens position on a circle in the x-y plane plus the ray from there. The
    // reported range is the ray alone, so it is not the distance of x, y, z from the origin.
    return {model.lens * std::cos(kRadians) + r * std::cos(beta) * std::cos(dRad),
            model.lens * std::sin(kRadians) + r * std::cos(beta) * std::sin(dRad),
            r * std::sin(beta),
            r,
            dRad,
            beta,
            true};
}

// Cloud position of collected point n (column n / 32, laser n % 32).
std::size_t cloudIndex(const ModelCase& model, std::size_t columns, int n)
{
    int column = n / 32;
    int laser = n % 32;
    // The first model is stored back to front in both directions. With 12 columns, point 0 moves
    // to column 11 and laser 31, which is row 31, giving index 383; on the other models it stays
    // at index 0.
    if (model.index == 0) {
        column = static_cast<int>(columns) - 1 - column;
        laser = 31 - laser;
    }
    const int row = model.order[static_cast<std::size_t>(laser)];
    // Row by row: on the second model with 12 columns, point 33 is column 1 of laser 1, row 8, so
    // index 97.
    return static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(column);
}

class UdpHdPacketParserTest : public ::testing::Test
{
protected:
    void SetUp() override { udpHdLog().clear(); }
};

} // namespace

TEST_F(UdpHdPacketParserTest, ConvertsEveryModelLikeTheSensorGeometry)
{
    // The first three sit at the range limits: 74 counts (0.296 m) is too near, 75 just valid,
    // 37500 just too far. Five values against 32 lasers also give each laser a different distance
    // from one block to the next.
    const int distances[] = {74, 75, 37500, 2500, 36000};
    for (const ModelCase& model : kModels) {
        for (const bool dual : {false, true}) {
            SCOPED_TRACE(std::string("model ") + model.code + (dual ? " dual" : " single"));
            UdpHdPacketParser parser(params("geometry"), nullptr);

            // Dual return: blocks come in pairs of one azimuth.
            MsopPacketBuilder first;
            first.modelCode(static_cast<std::uint8_t>(model.code)).dualReturn(dual);
            std::vector<int> blockAzimuth(12);
            for (int b = 0; b < 12; ++b) {
                // Single return gives 20000, 20020, 20040 and so on; dual return gives 20000,
                // 20000, 20040, 20040.
                blockAzimuth[b] = 20000 + (dual ? (b / 2) * 40 : b * 20);
                first.blockAzimuth(b, blockAzimuth[b]);
            }
            for (int n = 0; n < 384; ++n) {
                first.firing(n, static_cast<std::uint16_t>(distances[n % 5]),
                             static_cast<std::uint8_t>(n % 256));
            }
            // The azimuth only rises within this packet, so the points are collected and no cloud
            // is due yet.
            EXPECT_EQ(parser.convert(share(first)), nullptr);

            MsopPacketBuilder second;
            // Starts at 100, below the last azimuth of the first packet, so the wrap is at block 0
            // and the cloud holds exactly the 12 columns of the first packet.
            second.modelCode(static_cast<std::uint8_t>(model.code)).blockAzimuths(100, 20);
            const UdpHdCloudPtr cloud = parser.convert(share(second));
            ASSERT_NE(cloud, nullptr);
            const std::size_t columns = 12;
            ASSERT_EQ(cloud->size(), 32 * columns);
            EXPECT_EQ(cloud->header().get<Dim2>()[0], 32);
            EXPECT_EQ(cloud->header().get<Dim2>()[1], 12);

            const auto& cart = cloud->get<UdpHdCart>();
            const auto& polar = cloud->get<UdpHdPolar>();
            const auto& intensity = cloud->get<UdpHdIntensity>();
            for (int n = 0; n < 384; ++n) {
                const int b = n / 32;
                const int f = n % 32;
                // The step to the next azimuth: from two blocks back at the
                // end of a dual-return packet, else to the next block (pair).
                int step;
                // The neighbour in a pair has the same azimuth and would give a step of 0, hence
                // the distance of two blocks. Block 10 has no later pair and uses 20200 - 20160 =
                // 40.
                if (dual) {
                    step = b <= 9 ? blockAzimuth[b + 2] - blockAzimuth[b]
                                  : blockAzimuth[b] - blockAzimuth[b - 2];
                } else {
                    // Block 11 has no successor in the packet, so it repeats the step from block
                    // 10.
                    step = b <= 10 ? blockAzimuth[b + 1] - blockAzimuth[b]
                                   : blockAzimuth[11] - blockAzimuth[10];
                }
                // Each firing is moved on by its share of the step, in integer division: with a
                // step of 20, firing 17 adds 340 / 32 = 10.
                const int azimuth = blockAzimuth[b] + f * step / 32;
                const Expected e = expectedPoint(model, azimuth, distances[n % 5], f);
                const std::size_t i = cloudIndex(model, columns, n);
                SCOPED_TRACE("firing " + std::to_string(n));
                // A firing out of range keeps its place in the cloud with every field NaN, so the
                // grid of 32 rows stays whole.
                if (!e.valid) {
                    EXPECT_TRUE(std::isnan(cart[i].x) && std::isnan(cart[i].y) &&
                                std::isnan(cart[i].z) && std::isnan(polar[i].range) &&
                                std::isnan(polar[i].azimuth) && std::isnan(polar[i].elevation) &&
                                std::isnan(intensity[i].value));
                    continue;
                }
                // The tolerance is 0.1 mm up to 1 m and grows with range beyond that, to about 14
                // mm at 144 m.
                EXPECT_NEAR(cart[i].x, e.x, 1e-4 * std::max(1.0, e.range));
                EXPECT_NEAR(cart[i].y, e.y, 1e-4 * std::max(1.0, e.range));
                EXPECT_NEAR(cart[i].z, e.z, 1e-4 * std::max(1.0, e.range));
                EXPECT_NEAR(polar[i].range, e.range, 1e-5 * e.range);
                EXPECT_NEAR(polar[i].azimuth, e.azimuth, 1e-5);
                EXPECT_NEAR(polar[i].elevation, e.elevation, 1e-5);
                EXPECT_EQ(intensity[i].value, static_cast<float>(n % 256));
            }
        }
    }
}

TEST_F(UdpHdPacketParserTest, ModelCodes)
{
    const struct
    {
        std::uint8_t code;
        bool known;
        int index;
        const char* name;
        const char* line;
    } cases[] = {
        {'G', true, 0, "Morlin A", "Lidar type Morlin A activated"},
        {'Z', true, 1, "Morlin B", "Lidar type Morlin B activated"},
        {']', true, 2, "Morlin B", "Lidar type Morlin Bv2 activated"},
        {'X', false, -1, "", "Lidar type Unknown. Shutting down..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        udpHdLog().clear();
        auto deviceInfo = std::make_shared<DeviceInfoDriver>("10.1.1.20", LIDAR_PHYSICAL_HD);
        UdpHdPacketParser parser(params("codes"), deviceInfo);
        const auto packet = MsopPacketBuilder().modelCode(c.code).build();
        EXPECT_EQ(parser.selectModel(packet), c.known);
        EXPECT_EQ(parser.modelSelected(), c.known);
        EXPECT_EQ(parser.modelIndex(), c.index);
        EXPECT_EQ(deviceInfo->getDeviceProperty("model"), c.name);
        // Device information goes out only when a model is recognised; the unknown code leaves the
        // count at 0.
        EXPECT_EQ(deviceInfo->publishCount(), c.known ? 1 : 0);
        EXPECT_EQ(udpHdLog().countContaining(c.line), 1) << udpHdLogText();
        // Selection happens once: a later code does not change the model.
        EXPECT_EQ(parser.selectModel(MsopPacketBuilder().modelCode('G').build()), true);
        // After the unknown code nothing was selected, so this 'G' takes effect with index 0.
        // After ']' the index stays 2.
        EXPECT_EQ(parser.modelIndex(), c.known ? c.index : 0);
    }
}

TEST_F(UdpHdPacketParserTest, WrapInsidePacketCutsTheCloudThere)
{
    UdpHdPacketParser parser(params("wrap"), nullptr);
    MsopPacketBuilder first;
    // Runs from 30000 to 31100, so the 35000 that opens the next packet continues the same
    // revolution.
    first.blockAzimuths(30000, 100).allFirings(1000, 7);
    EXPECT_EQ(parser.convert(share(first)), nullptr);
    EXPECT_EQ(parser.collectedPoints(), 384u);

    // 35000, 35200, ..., 35800, then 0 at block 5: the revolution ends there.
    MsopPacketBuilder second;
    second.blockAzimuths(35000, 200).allFirings(1000, 7);
    const auto cloud = parser.convert(share(second));
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->header().get<Dim2>()[1], 12 + 5);
    EXPECT_EQ(cloud->size(), 32u * 17);
    EXPECT_EQ(cloud->header().get<korvanta::kcl::Sequence>().value, 0);
    EXPECT_EQ(cloud->header().get<korvanta::kcl::SensorID>().value, "wrap");
    // The 7 blocks from the wrap onwards already belong to the next revolution and stay collected:
    // 224 points.
    EXPECT_EQ(parser.collectedPoints(), 32u * 7);
    // sequence() is the number the next cloud will get, so it is one ahead of the cloud just
    // checked.
    EXPECT_EQ(parser.sequence(), 1u);
}

TEST_F(UdpHdPacketParserTest, SizeCheckEveryHundredthCloud)
{
    UdpHdPacketParser parser(params("sizes"), nullptr);
    const auto packet = MsopPacketBuilder().allFirings(1000, 1).build();
    ASSERT_TRUE(parser.selectModel(packet));
    // appendPoints takes its points from the packet parsed last. Calling it directly lets the test
    // collect counts that are not whole blocks.
    parser.parsePacket(packet);

    parser.appendPoints(0, 40);
    // The cloud with sequence 0 is among those checked, and 40 points are one column and 8 over.
    EXPECT_THROW(parser.makeCloud(1), std::logic_error);
    EXPECT_EQ(udpHdLog().countContaining("Somehow got UDP points [40] not a multiple of 32"), 1);
    EXPECT_EQ(parser.sequence(), 0u) << "a refused cloud keeps its sequence";

    // The refused call kept its 40 points, so 24 more make 64, two whole columns.
    parser.appendPoints(0, 24);
    EXPECT_EQ(parser.makeCloud(2)->size(), 64u);
    // makeCloud does not clear the collected points, so there are now 69. Each cloud in the loop
    // is built from them again and has 69 / 32 = 2 columns.
    parser.appendPoints(0, 5);
    // Unchecked clouds leave the part column out.
    for (std::uint64_t sequence = 1; sequence < 100; ++sequence) {
        const auto cloud = parser.makeCloud(3);
        EXPECT_EQ(cloud->size(), 64u);
        EXPECT_EQ(cloud->header().get<korvanta::kcl::Sequence>().value,
                  static_cast<std::int64_t>(sequence));
    }
    // Sequence 100 is checked again, and the 5 points left over, harmless until now, make it
    // throw.
    EXPECT_THROW(parser.makeCloud(4), std::logic_error);
    EXPECT_EQ(parser.sequence(), 100u);
}

TEST_F(UdpHdPacketParserTest, SlowRevolutionIsDiscardedAfterOneSecond)
{
    for (const bool slow : {false, true}) {
        FakeClock clock;
        UdpHdPacketParser parser(params("slow"), nullptr);
        MsopPacketBuilder first;
        first.blockAzimuths(10000, 100).allFirings(1000, 1);
        EXPECT_EQ(parser.convert(share(first)), nullptr);
        // The limit itself still passes: 1000 ms keeps the revolution, 1001 ms discards it.
        clock.advanceMs(slow ? 1001 : 1000);
        MsopPacketBuilder second;
        second.blockAzimuths(35000, 200).allFirings(1000, 1);
        const auto cloud = parser.convert(share(second));
        ASSERT_NE(cloud, nullptr);
        // When slow, the 12 columns of the first packet are dropped and only the 5 blocks before
        // the wrap remain; otherwise there are 17.
        EXPECT_EQ(cloud->size(), slow ? 32u * 5 : 32u * 17) << slow;
        // The clock has not moved since advanceMs, so the cloud must carry the time at which it
        // was completed.
        EXPECT_EQ(cloud->header().get<korvanta::kcl::TimeStamp>().value, fakeNow.load());
        EXPECT_EQ(
            udpHdLog().countContaining("It takes too long to collect the complete pointcloud"),
            slow ? 1 : 0);
    }
}

TEST_F(UdpHdPacketParserTest, PublishesToAnEarlierSubscriberOnlyWithoutModel)
{
    std::vector<UdpHdConverter> received;
    MessageBoard::instance().subscribeToUpdate<UdpHdConverter>(
        "PointcloudConverter", "s1",
        [&received](const UdpHdConverter& converter) { received.push_back(converter); });

    auto parser = std::make_unique<UdpHdPacketParser>(params("s1"), nullptr);
    // Constructing the parser already publishes a converter, which is why the subscription comes
    // first.
    ASSERT_EQ(received.size(), 1u);
    ASSERT_TRUE(parser->selectModel(MsopPacketBuilder().build()));
    parser->publish();
    EXPECT_EQ(received.size(), 1u) << "a selected model is forgotten, nothing published";
    EXPECT_FALSE(parser->modelSelected());
    // The call before cleared the model, so this one finds none selected and publishes a second
    // converter.
    parser->publish();
    EXPECT_EQ(received.size(), 2u);

    // A published converter keeps working after its parser is gone.
    parser.reset();
    const UdpHdConverter converter = received.front();
    MsopPacketBuilder first;
    first.blockAzimuths(10000, 100).allFirings(1000, 1);
    EXPECT_EQ(converter(share(first)), nullptr);
    MsopPacketBuilder second;
    // The first packet ended at 11100, so 1000 is a wrap at block 0 and completes the cloud.
    second.blockAzimuths(1000, 100).allFirings(1000, 1);
    const auto cloud = converter(share(second));
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->header().get<korvanta::kcl::SensorID>().value, "s1");
    // The subscription refers to the local vector, so it must end before the vector does.
    MessageBoard::instance().unsubscribeAll("PointcloudConverter");
}

TEST_F(UdpHdPacketParserTest, ShortAndMalformedPacketsGiveNothing)
{
    UdpHdPacketParser parser(params("bad"), nullptr);
    MsopPacketBuilder first;
    first.blockAzimuths(10000, 100).allFirings(1000, 1);
    // Leaves 384 points collected, so the loop can show that a refused packet neither adds to them
    // nor throws them away.
    ASSERT_EQ(parser.convert(share(first)), nullptr);

    const auto valid = MsopPacketBuilder().build();
    const struct
    {
        const char* what;
        Packet packet;
        const char* line;
    } cases[] = {
        {"null", nullptr, "Wrong packet size, expected: 1212 got: 0"},
        {"empty", std::make_shared<const std::vector<std::uint8_t>>(),
         "Wrong packet size, expected: 1212 got: 0"},
        {"short",
         std::make_shared<const std::vector<std::uint8_t>>(valid.begin(), valid.begin() + 100),
         "Wrong packet size, expected: 1212 got: 100"},
        {"one byte short",
         std::make_shared<const std::vector<std::uint8_t>>(valid.begin(), valid.end() - 1),
         "Wrong packet size, expected: 1212 got: 1211"},
        {"bad marker", share(MsopPacketBuilder().blockMarker(11, 0xFF, 0xEF)),
         "Packet block structure mismatch"},
    };
    for (const auto& c : cases) {
        udpHdLog().clear();
        EXPECT_EQ(parser.convert(c.packet), nullptr) << c.what;
        EXPECT_EQ(udpHdLog().countContaining(c.line), 1) << c.what;
        // Also holds for the bad marker, which sits in the last block: the eleven good blocks
        // before it must not be collected either.
        EXPECT_EQ(parser.collectedPoints(), 384u) << c.what;
    }
}
