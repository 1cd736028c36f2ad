#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <message_board/MessageBoard.h>

#include <sim_lidar/MsopPacketBuilder.h>

#include "ClientFixture.h"
#include "sensor_client_driver_udp_hd/IO_Context_DIFOP.h"
#include "sensor_client_driver_udp_hd/IO_Context_MSOP.h"
#include "sensor_client_driver_udp_hd/MsopPacketChecks.h"

using namespace udphd_test;
using korvanta::messaging::MessageBoard;

namespace {

class UdpHDLidarClientTest : public ::testing::Test
{
protected:
    void SetUp() override { udpHdLog().clear(); }
    void TearDown() override { UdpHDLidarClient::setTimingForTest(20000, 1000); }
};

} // namespace

TEST_F(UdpHDLidarClientTest, OneSensorEndToEnd)
{
    std::mutex cloudsMutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> clouds; // sequence, columns
    std::vector<UdpHdConverter> converters;
    MessageBoard::instance().subscribeToUpdate<UdpHdConverter>(
        "PointcloudConverter", "e2e", [&](const UdpHdConverter& converter) {
            std::lock_guard<std::mutex> lock(cloudsMutex);
            converters.push_back(converter);
        });

    auto client = makeClient("127.0.0.2", "e2e");
    Delivered delivered;
    UdpHdConverter converter;
    client->connect([&](PacketPtr packet) {
        UdpHdConverter convert;
        {
            std::lock_guard<std::mutex> lock(cloudsMutex);
            convert = converters.back();
        }
        if (auto cloud = convert(packet)) {
            std::lock_guard<std::mutex> lock(cloudsMutex);
            clouds.emplace_back(cloud->header().get<korvanta::kcl::Sequence>().value,
                                cloud->header().get<korvanta::kcl::Dim<2, 0>>()[1]);
        }
        std::lock_guard<std::mutex> lock(delivered.mutex);
        delivered.keys.push_back(MsopPacketChecks::timeKey(packet->data()));
        delivered.threads.push_back(std::this_thread::get_id());
    });

    // 600 packets: four revolutions of 150, a multiple of the buffer depth.
    SimulatedSensor sensor(sensorAt("127.0.0.2", 600));
    {
        Runner runner(client);
        ASSERT_TRUE(startAccepted(sensor, *client));
        ASSERT_TRUE(eventually([&] { return delivered.size() == 600; })) << delivered.size();
        EXPECT_TRUE(client->deviceAccepted());
        // More than the system's default is asked for (the system doubles
        // what it grants, up to its own limit).
        EXPECT_GT(client->msopContext()->receiveBufferGranted(), 2 * 65536);
        EXPECT_EQ(udpHdLog().countContaining("bytes granted, 4194304 asked"), 2);
        EXPECT_EQ(client->packetStatistics().received, 600u);
        EXPECT_EQ(client->packetStatistics().dropped, 0u);

        // Stopped from another thread, run ends.
        std::thread([&] { client->stop(true); }).join();
        EXPECT_TRUE(runner.waitDone());
        EXPECT_FALSE(runner.threw()) << runner.error();
    }
    {
        std::lock_guard<std::mutex> lock(delivered.mutex);
        ASSERT_EQ(delivered.keys.size(), 600u);
        for (std::size_t i = 0; i < delivered.keys.size(); ++i) {
            EXPECT_EQ(delivered.keys[i], sensor.firstKey() + static_cast<std::int64_t>(i) * 600000);
            EXPECT_NE(delivered.threads[i], std::this_thread::get_id());
            EXPECT_EQ(delivered.threads[i], delivered.threads[0]);
        }
    }
    {
        std::lock_guard<std::mutex> lock(cloudsMutex);
        ASSERT_EQ(clouds.size(), 3u);
        for (std::size_t i = 0; i < clouds.size(); ++i) {
            EXPECT_EQ(clouds[i].first, static_cast<std::int64_t>(i));
            EXPECT_EQ(clouds[i].second, 1800);
        }
    }

    // A second run makes new contexts; the converter of the first stays safe.
    const std::size_t publishedBefore = converters.size();
    const UdpHdConverter old = converters.front();
    const std::size_t before = delivered.size();
    {
        Runner runner(client);
        ASSERT_TRUE(eventually([&] {
            std::lock_guard<std::mutex> lock(cloudsMutex);
            return converters.size() > publishedBefore;
        }));
        SimulatedSensor again(sensorAt("127.0.0.2", 60));
        ASSERT_TRUE(startAccepted(again, *client));
        ASSERT_TRUE(eventually([&] { return delivered.size() == before + 60; }));
        korvanta::sim_lidar::RevolvingSensor revolving('Z', 20, 600000, 0);
        for (int i = 0; i < 200; ++i) {
            old(std::make_shared<const std::vector<std::uint8_t>>(revolving.next()));
        }
    }
    MessageBoard::instance().unsubscribeAll("PointcloudConverter");
}

// Without a target the socket is not shared and every sender on the port
// reaches it: a second host's well-formed point data, at twelve times the
// sensor's rate and on the sensor's own clock (so that its packets fall
// between the sensor's), is dropped and the sensor's packets all arrive, in
// order.
TEST_F(UdpHDLidarClientTest, ASecondSenderDoesNotDisplaceTheSensor)
{
    auto client = makeClient("127.0.0.6", "alone");
    Delivered delivered;
    client->connect([&](PacketPtr packet) {
        std::lock_guard<std::mutex> lock(delivered.mutex);
        delivered.keys.push_back(MsopPacketChecks::timeKey(packet->data()));
    });
    SimulatedSensor sensor(sensorAt("127.0.0.6", 600));
    SimulatedSensor::Options otherOptions = sensorAt("127.0.0.16");
    otherOptions.msopPeriod = 50us;
    otherOptions.msopDelay = 0ms;
    otherOptions.keyOffsetNs = sensorAt("127.0.0.6").keyOffsetNs;
    SimulatedSensor other(otherOptions);
    other.setSendingDifop(false);

    Runner runner(client);
    ASSERT_TRUE(startAccepted(sensor, *client));
    other.start();
    ASSERT_TRUE(eventually([&] { return sensor.msopSent() == 600; }));
    // The last few wait in the time-order buffer for packets that never come.
    ASSERT_TRUE(eventually([&] { return delivered.size() >= 600 - 29; })) << delivered.size();
    other.stop();
    EXPECT_GT(client->msopContext()->foreignDropped(), 0u);
    EXPECT_GT(udpHdLog().countContaining(
                  "Point data from 127.0.0.16 dropped: not from the sensor 127.0.0.6 (1 so far)"),
              0);
    std::lock_guard<std::mutex> lock(delivered.mutex);
    ASSERT_LE(delivered.keys.size(), 600u);
    for (std::size_t i = 0; i < delivered.keys.size(); ++i) {
        ASSERT_EQ(delivered.keys[i], sensor.firstKey() + static_cast<std::int64_t>(i) * 600000)
            << i;
    }
}

// A second sender on the sensor's own address whose clock lies two hours
// away, a packet between each two of the sensor's: the sensor's packets all
// arrive, in order; the other's are dropped, counted in the statistics the
// host reads, and logged once per hundred. The simulated sensor sends both
// from one thread, so that a busy machine holding it back holds both: a batch
// of the other clock's alone is followed as the sensor's keys jumping.
TEST_F(UdpHDLidarClientTest, ASecondClockOnTheSensorsAddressIsDroppedAndCounted)
{
    constexpr std::int64_t kHour = 3600LL * 1000000000;
    for (const std::int64_t offset : {2 * kHour, -2 * kHour}) {
        SCOPED_TRACE(offset);
        udpHdLog().clear();
        auto client = makeClient("127.0.0.11", "two clocks");
        Delivered delivered;
        client->connect([&](PacketPtr packet) {
            std::lock_guard<std::mutex> lock(delivered.mutex);
            delivered.keys.push_back(MsopPacketChecks::timeKey(packet->data()));
        });
        const std::int64_t sent = 1500;
        SimulatedSensor::Options options = sensorAt("127.0.0.11", sent);
        options.secondClockOffsetNs = offset;
        options.secondClockPeriod = options.msopPeriod;
        SimulatedSensor sensor(options);

        Runner runner(client);
        ASSERT_TRUE(startAccepted(sensor, *client));
        // The sensor's clock is the one kept: the other starts beside it.
        ASSERT_TRUE(eventually([&] { return delivered.size() >= 60; }));
        sensor.setSendingSecondClock(true);
        ASSERT_TRUE(eventually([&] { return sensor.msopSent() == sent; }));
        // The last few wait in the time-order buffer for packets that never come.
        ASSERT_TRUE(eventually([&] { return delivered.size() >= sent - 29; })) << delivered.size();
        EXPECT_GT(sensor.secondClockSent(), 0);

        const korvanta::client::IO_Client& host = *client;
        const int lines = udpHdLog().countContaining(
            "Point data of another clock on the sensor's address dropped");
        EXPECT_GE(lines, 1);
        // The client's thread logs a line before it counts the drops behind
        // it, and packets of the other clock still in the socket are dropped
        // after the sensor stopped: at most a line a hundred, once they are
        // counted.
        EXPECT_TRUE(eventually([&] {
            return host.packetStatistics().otherClockDropped + 100 >=
                   100 * static_cast<std::uint64_t>(lines);
        })) << lines
            << " lines for " << host.packetStatistics().otherClockDropped << " drops";
        const Statistics statistics = host.packetStatistics();
        EXPECT_GT(statistics.otherClockDropped, 0u);
        EXPECT_GE(statistics.sequenceDropped, statistics.otherClockDropped);
        std::lock_guard<std::mutex> lock(delivered.mutex);
        ASSERT_LE(delivered.keys.size(), static_cast<std::size_t>(sent));
        for (std::size_t i = 0; i < delivered.keys.size(); ++i) {
            ASSERT_EQ(delivered.keys[i], sensor.firstKey() + static_cast<std::int64_t>(i) * 600000)
                << i;
        }
    }
}

// A flood of refused datagrams from the sensor's address gives one line per
// hundred for each of the two reports, with the count.
TEST_F(UdpHDLidarClientTest, RefusedDatagramsAreLoggedOncePerHundred)
{
    auto client = makeClient("127.0.0.8", "flooded");
    SimulatedSensor sensor(sensorAt("127.0.0.8", 0));
    Runner runner(client);
    ASSERT_TRUE(startAccepted(sensor, *client));

    boost::asio::io_context io;
    boost::asio::ip::udp::socket flood(io);
    flood.open(boost::asio::ip::udp::v4());
    flood.bind({boost::asio::ip::make_address_v4("127.0.0.8"), 0});
    const std::vector<std::uint8_t> bad(100, 0);
    for (int i = 0; i < 250; ++i) {
        flood.send_to(boost::asio::buffer(bad),
                      {boost::asio::ip::make_address_v4("127.0.0.1"), 2368});
    }
    ASSERT_TRUE(eventually([] {
        return udpHdLog().countContaining("Recovering after the socket read fault (201 so far)") ==
               1;
    })) << udpHdLogText();
    EXPECT_EQ(udpHdLog().countContaining("Wrong packet size, expected: 1212 got: 100"), 3);
    EXPECT_EQ(udpHdLog().countContaining("Wrong packet size, expected: 1212 got: 100 (201 so far)"),
              1);
    EXPECT_EQ(udpHdLog().countContaining("Recovering after the socket read fault"), 3);
}

TEST_F(UdpHDLidarClientTest, NoDataEndsRunWithConnectErrorAndTwoTimeouts)
{
    const struct
    {
        const char* target;
        const char* text;
    } cases[] = {
        {"", "Connection (quiet:127.0.0.9) timed out after receiving no data for 0.3 seconds"},
        {"127.0.0.1",
         "Connection (quiet:target:127.0.0.1) timed out after receiving no data for 0.3 seconds"},
    };
    for (const auto& c : cases) {
        auto client = makeClient("127.0.0.9", "quiet", c.target, 300);
        std::atomic<int> timeouts{0};
        client->connectToTimeout([&timeouts] { ++timeouts; });
        std::string error;
        try {
            client->run();
        } catch (const SocketConnectError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.text);
        EXPECT_EQ(timeouts.load(), 2);
    }
}

TEST_F(UdpHDLidarClientTest, SilenceWarnsOnceAndKeepsRunning)
{
    UdpHDLidarClient::setTimingForTest(300, 1000);
    auto client = makeClient("127.0.0.3", "silent");
    std::atomic<int> timeouts{0};
    client->connectToTimeout([&timeouts] { ++timeouts; });
    SimulatedSensor sensor(sensorAt("127.0.0.3", 60));
    Runner runner(client);
    ASSERT_TRUE(startAccepted(sensor, *client));
    ASSERT_TRUE(eventually([&] { return client->packetStatistics().received == 60; }));
    const auto warnings = [] {
        return udpHdLog().countContaining(
            "Connection (silent:127.0.0.3) timed out. No data received for more than 300 "
            "milliseconds.");
    };
    ASSERT_TRUE(eventually([&] { return warnings() == 1 && timeouts.load() == 1; }));
    // Four more silences: a warning for each would show by then.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(timeouts.load(), 1);
    EXPECT_FALSE(runner.waitDone(10ms));
}

TEST_F(UdpHDLidarClientTest, QueueBoundKeepsTheNewestWhileTheConsumerIsBlocked)
{
    auto client = makeClient("127.0.0.4", "bounded", "", 5000, 3);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Delivered delivered;
    client->connect([&](PacketPtr packet) {
        released.wait();
        std::lock_guard<std::mutex> lock(delivered.mutex);
        delivered.keys.push_back(MsopPacketChecks::timeKey(packet->data()));
    });
    SimulatedSensor sensor(sensorAt("127.0.0.4", 90));
    Runner runner(client);
    ASSERT_TRUE(startAccepted(sensor, *client));
    ASSERT_TRUE(eventually([&] { return client->packetStatistics().received == 90; }));
    const Statistics statistics = client->packetStatistics();
    // One packet sits in the blocked consumer; the queue holds three.
    EXPECT_EQ(statistics.dropped, 90u - 1 - 3);
    EXPECT_EQ(statistics.largestQueue, 4u);
    release.set_value();
    ASSERT_TRUE(eventually([&] { return delivered.size() == 4; }));
    std::lock_guard<std::mutex> lock(delivered.mutex);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(delivered.keys[i], sensor.firstKey() + (86 + i) * 600000LL);
    }
}

TEST_F(UdpHDLidarClientTest, StallRecoversOnceWithOneWarning)
{
    UdpHDLidarClient::setTimingForTest(20000, 100);
    auto client = makeClient("127.0.0.5", "stall");
    SimulatedSensor sensor(sensorAt("127.0.0.5"));
    Runner runner(client);
    ASSERT_TRUE(startAccepted(sensor, *client));
    ASSERT_TRUE(eventually([&] { return client->packetStatistics().received >= 60; }));
    // A busy machine may start the sensor a stall's time after the client: that stall, before
    // any data, is warned about too. Only this one counts here.
    const auto warned = udpHdLog().countContaining("Recovering after async read unfinished");
    const auto reopened = udpHdLog().countContaining("Set Unicast as active client");
    sensor.setSendingMsop(false);
    sensor.setSendingDifop(false);
    // Silent through two recoveries (each opens both sockets again): warned once.
    ASSERT_TRUE(eventually([&] {
        return udpHdLog().countContaining("Set Unicast as active client") >= reopened + 4;
    }));
    EXPECT_EQ(udpHdLog().countContaining("Recovering after async read unfinished"), warned + 1);
    const auto before = client->packetStatistics().received;
    sensor.setSendingMsop(true);
    sensor.setSendingDifop(true);
    ASSERT_TRUE(eventually([&] { return client->packetStatistics().received >= before + 60; }));
}

TEST_F(UdpHDLidarClientTest, SubnetBroadcastHostOpensOnlyTheDeviceInfoContext)
{
    IO_Sensor_Client_Params params;
    params.host = "127.0.0.255";
    params.name = "broadcast";
    params.port = 20542;
    params.queueBound = 3;
    params.timeout = 300;
    auto client = std::make_shared<UdpHDLidarClient>(params);
    EXPECT_THROW(client->run(), SocketConnectError);
    EXPECT_EQ(client->msopContext(), nullptr);
    ASSERT_NE(client->difopContext(), nullptr);
    EXPECT_EQ(client->difopContext()->port(), 20542);
}
