/*
 * The test plays the sensor on the device-info port: it sends built packets to a running client
 * and reads back what the client writes to the sensor's address. A configuration handed to the
 * client waits until the next device-info packet arrives, and that packet triggers the write or
 * the refusal. Tests therefore schedule first, then send, then wait for the callback. Most use the
 * fixture's client and socket; the last one uses the simulated sensor, which can change its
 * address.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <sim_lidar/DifopPacketBuilder.h>

#include "ClientFixture.h"
#include "sensor_client_driver_udp_hd/IO_Context_DIFOP.h"
#include "sensor_client_driver_udp_hd/UdpHdProtocol.h"

using namespace udphd_test;
using korvanta::sim_lidar::DifopPacketBuilder;
namespace asio = boost::asio;
using asio::ip::udp;

namespace {

// The test socket binds to this address, so the client sees it as the source of the packets.
constexpr const char* kHost = "127.0.0.6";

// The sensor's side of the device-info port, driven by the test.
class SensorSocket
{
public:
    // Port 0 lets the system choose a free port; a fixed one is needed only where the client sends
    // to a known port.
    explicit SensorSocket(const std::string& address = kHost, std::uint16_t port = 0) : socket_(io_)
    {
        socket_.open(udp::v4());
        // Must be set before the bind to have an effect on it.
        socket_.set_option(asio::socket_base::reuse_address(true));
        socket_.bind(udp::endpoint(asio::ip::make_address_v4(address), port));
        // Lets receive poll against a deadline instead of blocking when nothing arrives.
        socket_.non_blocking(true);
    }

    void send(const std::vector<std::uint8_t>& packet)
    {
        socket_.send_to(asio::buffer(packet),
                        udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 2369));
    }

    /// Sends the packet until an answer comes: half a second without data
    /// makes the client recover its sockets, which drops what arrives then.
    std::vector<std::uint8_t> exchange(const std::vector<std::uint8_t>& packet)
    {
        // At most 20 tries of 150 ms, about 3 seconds. The client may thus get the same packet
        // several times before its answer is read.
        for (int attempt = 0; attempt < 20; ++attempt) {
            send(packet);
            auto answer = receive(150ms);
            if (!answer.empty()) {
                return answer;
            }
        }
        return {};
    }

    /// The next datagram within the limit, empty when none came.
    std::vector<std::uint8_t> receive(std::chrono::milliseconds limit = 2000ms)
    {
        std::vector<std::uint8_t> buffer(2048);
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            boost::system::error_code error;
            udp::endpoint from;
            // The overload with an error code does not throw when no data is waiting; an error
            // counts as nothing yet and is tried again after 2 ms.
            const std::size_t size = socket_.receive_from(asio::buffer(buffer), from, 0, error);
            if (!error) {
                // Cut to the datagram's real length, so that callers can check sizes such as 1206
                // or 1.
                buffer.resize(size);
                return buffer;
            }
            std::this_thread::sleep_for(2ms);
        }
        return {};
    }

private:
    // Declared before the socket, which is constructed from it and must be destroyed first.
    asio::io_context io_;
    udp::socket socket_;
};

// The baseline packet, which tests vary through the returned builder. Its 1200 rpm are 20 turns a
// second, the frame rate expected of the properties.
DifopPacketBuilder sensorPacket()
{
    DifopPacketBuilder packet;
    packet.ownAddress(kHost)
        .target("127.0.0.1")
        .mac({0x00, 0x1B, 0x4B, 0xA0, 0x0B, 0x06})
        .gateway("10.0.0.1")
        .mask("255.255.255.0")
        .motorSpeed(1200);
    return packet;
}

// Collects callback results, which may arrive on the client's thread, hence the mutex. The
// callback holds a pointer to this object, so the object has to outlive a pending configuration.
struct Result
{
    std::mutex mutex;
    std::vector<std::pair<bool, std::string>> calls;

    IO_Client::ResultCallback callback()
    {
        return [this](bool ok, const std::string& message) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.emplace_back(ok, message);
        };
    }
    std::size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
};

class UdpHdDeviceInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log is shared between tests, and lines left by an earlier one would falsify the
        // counts.
        udpHdLog().clear();
        UdpHDLidarClient::setTimingForTest(20000, 20);
    }
    void TearDown() override
    {
        // The runner goes before the timing is put back, while the client and the socket still
        // exist.
        runner.reset();
        UdpHDLidarClient::setTimingForTest(20000, 1000);
    }

    // A running client for the sensor at kHost, its first packet accepted.
    void startAccepted()
    {
        client = makeClient(kHost, "difop");
        runner = std::make_unique<Runner>(client);
        // A datagram sent before the client has opened its port is lost, so the packet is
        // repeated: up to 50 times with 200 ms of waiting, about 10 seconds.
        for (int attempt = 0; attempt < 50 && !client->deviceAccepted(); ++attempt) {
            sensor.send(sensorPacket().build());
            eventually([this] { return client->deviceAccepted(); }, 200ms);
        }
        ASSERT_TRUE(client->deviceAccepted());
    }

    // Members are destroyed in reverse order, so the client outlives its runner.
    std::shared_ptr<UdpHDLidarClient> client;
    std::unique_ptr<Runner> runner;
    SensorSocket sensor;
};

} // namespace

// The property must be exactly the text "true": other case or a trailing space leaves a foreign
// maker code refused.
TEST_F(UdpHdDeviceInfoTest, AcceptsOurMakeOrExactlyTrueThirdParty)
{
    const struct
    {
        std::uint8_t makerCode;
        const char* allow;
        bool accepted;
    } cases[] = {
        {korvanta::client::udphd::kMakerCode, nullptr, true},
        {0x11, nullptr, false},
        {0x11, "true", true},
        {0x11, "TRUE", false},
        {0x11, "true ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allow ? c.allow : "(none)");
        // A refusal line from the previous case would end the wait below before this case has an
        // outcome.
        udpHdLog().clear();
        auto subject = makeClient(kHost, "accept");
        if (c.allow != nullptr) {
            subject->deviceInfoDriver()->setDeviceProperty("allow_3rd_party", c.allow);
        }
        Runner running(subject);
        const auto packet = sensorPacket().makerCode(c.makerCode).build();
        // True once there is an outcome, be it acceptance or the logged refusal; which of the two
        // it was is checked afterwards.
        const bool accepted = eventually(
            [&] {
                sensor.send(packet);
                return subject->deviceAccepted() ||
                       udpHdLog().countContaining("Cannot process incorrect sensor packets") > 0;
            },
            5000ms);
        ASSERT_TRUE(accepted);
        EXPECT_EQ(subject->deviceAccepted(), c.accepted);
        // A refused packet must leave no properties behind, so the mac stays empty exactly when
        // the case is not accepted.
        EXPECT_EQ(subject->deviceInfoDriver()->getDeviceProperty("mac").empty(), !c.accepted);
    }
}

TEST_F(UdpHdDeviceInfoTest, PropertiesComeFromTheAcceptedPacket)
{
    startAccepted();
    const auto& info = *client->deviceInfoDriver();
    EXPECT_EQ(info.getDeviceProperty("mac"), "00:1B:4B:A0:0B:06");
    EXPECT_EQ(info.getDeviceProperty("own_host_ip"), kHost);
    EXPECT_EQ(info.getDeviceProperty("target"), "127.0.0.1");
    EXPECT_EQ(info.getDeviceProperty("gateway"), "10.0.0.1");
    EXPECT_EQ(info.getDeviceProperty("mask"), "255.255.255.0");
    EXPECT_EQ(info.getDeviceProperty("frame_rate"), "20");
    EXPECT_EQ(info.getDeviceProperty("driver"), "UDP_HD");
    EXPECT_EQ(client->deviceProperties().at("mac"), "00:1B:4B:A0:0B:06");
}

// The bits add up: 8 for the rate, 16 for the temperature, 64 for a fault. The rate bit goes with
// turning slower than the nominal rate: 590 rpm is 9.83 Hz, short of 10, and sets it, while 606
// rpm at 10.1 Hz does not. The temperature limits themselves, -20.0 and 85.0, are still in range.
TEST(UdpHdStatusBitsTest, RateTemperatureAndFault)
{
    const struct
    {
        double rpm;
        double celsius;
        bool fault;
        std::uint32_t status;
    } cases[] = {
        {590, 40, false, 8},
        {606, 40, false, 0},
        {600, 85.0, false, 0},
        {600, 85.1, false, 16},
        {600, -20.1, false, 16},
        {600, -20.0, false, 0},
        {600, 40, true, 64},
        {290, 90, true, 8 | 16 | 64},
        {1200, 40, false, 0},
        // 7.5 Hz lies as near 5 as 10 Hz: the first, 5 Hz, is the nominal rate.
        {1170, 40, false, 8},
        {450, 40, false, 0},
        {0, 40, false, 8},
    };
    for (const auto& c : cases) {
        // The function takes turns per second, the table holds turns per minute.
        EXPECT_EQ(IO_Context_DIFOP::statusBits(c.rpm / 60.0, c.celsius, c.fault), c.status)
            << c.rpm << " rpm " << c.celsius << " C " << c.fault;
    }
}

TEST_F(UdpHdDeviceInfoTest, StatePublishedNoSoonerThanThreeSecondsApart)
{
    std::mutex mutex;
    std::vector<std::pair<std::chrono::steady_clock::time_point, SensorState>> states;
    client = makeClient(kHost, "state");
    client->connectToSensorState([&](const SensorState& state) {
        std::lock_guard<std::mutex> lock(mutex);
        states.emplace_back(std::chrono::steady_clock::now(), state);
    });
    // Taken before the client starts, so the measured time to the first report cannot come out
    // shorter than the client's own interval.
    const auto opened = std::chrono::steady_clock::now();
    runner = std::make_unique<Runner>(client);
    // Chosen to set the three bits at once: 590 rpm, 90 degrees and the fault give 8 + 16 + 64 =
    // 88.
    const auto packet = sensorPacket().temperature(90).fault(true).motorSpeed(590).build();
    const auto count = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return states.size();
    };
    // A packet every quarter second until the first report, then for 2.5 s
    // more: packets 2.5 s after a report publish nothing.
    const auto limit = opened + 8s;
    while (count() == 0 && std::chrono::steady_clock::now() < limit) {
        sensor.send(packet);
        std::this_thread::sleep_for(250ms);
    }
    // Ten packets at 250 ms cover 2.5 seconds, which stays inside the 3 second interval, so the
    // count must remain at one.
    for (int i = 0; i < 10; ++i) {
        sensor.send(packet);
        std::this_thread::sleep_for(250ms);
    }
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_GE(states[0].first - opened, 3000ms);
    const SensorState& state = states[0].second;
    EXPECT_EQ(state.sensor_name(), "state");
    EXPECT_EQ(state.sensor_host(), kHost);
    EXPECT_EQ(state.sensor_mac(), "00:1B:4B:A0:0B:06");
    EXPECT_EQ(state.model(), "Morlin A");
    EXPECT_EQ(state.notAccepted, 0u);
    EXPECT_NEAR(state.frameRate, 590 / 60.0, 1e-9);
    EXPECT_NEAR(state.temperature, 90.0, 0.05);
    EXPECT_EQ(state.status, 8u | 16u | 64u);
}

TEST_F(UdpHdDeviceInfoTest, SetParametersRefusals)
{
    startAccepted();
    using Config = IO_Client::Configuration;
    Result first, second, third;
    // No device-info packet is sent for now, so this configuration stays scheduled and the next
    // calls meet it.
    EXPECT_TRUE(client->setParameters(Config{{"gateway", std::string("10.0.0.2")}},
                                      first.callback(), false));
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(client->setParameters(Config{{"gateway", std::string("10.0.0.3")}},
                                       second.callback(), false));
    // Checked without waiting: the refusal is reported before setParameters returns.
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.calls[0],
              std::make_pair(false, std::string("Async usage prevented due to "
                                                "previous configuration scheduled")));
    // With the earlier 500 ms this makes 1050 ms since the first call. At 500 ms a scheduled
    // configuration still blocks a new one; by now it may be replaced.
    std::this_thread::sleep_for(550ms);
    // Replaced: the first one is dropped without a call.
    EXPECT_TRUE(client->setParameters(Config{{"gateway", std::string("10.0.0.4")}},
                                      third.callback(), false));
    // This packet triggers the write. Bytes 32 to 35 carry the gateway, and they show the third
    // configuration, not the first.
    const auto written = sensor.exchange(sensorPacket().build());
    ASSERT_EQ(written.size(), 1206u);
    EXPECT_EQ(korvanta::sim_lidar::ipv4Text(&written[32]), "10.0.0.4");
    ASSERT_TRUE(eventually([&] { return third.size() == 1; }));
    EXPECT_EQ(third.calls[0], std::make_pair(true, std::string("Write success")));
    EXPECT_EQ(first.size(), 0u);

    // Strict: only the five keys, as texts.
    Result strict;
    // One unknown key refuses the whole configuration, even beside a valid motorSpeed.
    EXPECT_FALSE(client->setParameters(
        Config{{"motorSpeed", std::string("10")}, {"speed", std::string("10")}}, strict.callback(),
        true));
    EXPECT_EQ(strict.calls.at(0), std::make_pair(false, std::string("Cannot process parameters")));
    // In strict mode a number is not converted: a value that is not a text throws out of the call
    // instead of reaching the callback.
    EXPECT_THROW(
        client->setParameters(Config{{"motorSpeed", std::int64_t{10}}}, strict.callback(), true),
        std::bad_variant_access);
    // A text that is no number throws as well, with a different exception type.
    EXPECT_THROW(
        client->setParameters(Config{{"motorSpeed", std::string("fast")}}, strict.callback(), true),
        std::invalid_argument);
}

// Without the strict flag, setParameters accepts these values and returns true; the refusal comes
// only when a packet makes the client try the write.
TEST_F(UdpHdDeviceInfoTest, WriterRefusalsSendNothing)
{
    startAccepted();
    using Config = IO_Client::Configuration;
    const struct
    {
        Config config;
        const char* message;
        // Expected number of error lines in the log. A target equal to the sensor's own address is
        // reported through the callback alone, without such a line.
        int errorLines;
    } cases[] = {
        {{{"motorSpeed", std::int64_t{15}}}, "motorSpeed: incorrect input", 1},
        {{{"new_host", std::string("127.0.0.5")}}, "new_host: 127.0.0.5 is unapplicable", 1},
        {{{"new_host", std::string("fe80::1")}},
         "new_host: fe80::1 is invalid but expected IP.v4 format",
         1},
        {{{"gateway", std::string("10.0.0")}},
         "gateway: 10.0.0 is invalid but expected IP.v4 format",
         1},
        {{{"mask", std::string("255.0.255.0")}}, "mask: 255.0.255.0 is unapplicable", 1},
        {{{"target", std::string(kHost)}}, "target: 127.0.0.6 equals own IP 127.0.0.6", 0},
        {{{"target", std::string("240.0.0.1")}}, "target: 240.0.0.1 is unapplicable", 1},
        // Valid keys do not save a configuration with one refused key.
        {{{"gateway", std::string("10.0.0.9")}, {"motorSpeed", std::int64_t{7}}},
         "motorSpeed: incorrect input",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        udpHdLog().clear();
        Result result;
        ASSERT_TRUE(client->setParameters(c.config, result.callback(), false));
        // Packets are repeated because one may be lost while the client recovers its sockets.
        ASSERT_TRUE(eventually([&] {
            sensor.send(sensorPacket().build());
            return eventually([&] { return result.size() == 1; }, 100ms);
        }));
        EXPECT_EQ(result.calls[0], std::make_pair(false, std::string(c.message)));
        EXPECT_EQ(udpHdLog().countContaining("Cannot write configuration due to Incorrect input"),
                  c.errorLines);
        // Nothing may reach the sensor after a refusal, not even the valid part of a mixed
        // configuration.
        EXPECT_TRUE(sensor.receive(100ms).empty());
    }
}

TEST_F(UdpHdDeviceInfoTest, WrittenConfigurationAndAddressRefresh)
{
    // Bound before the write, since the one-byte refresh goes to the new address on this port and
    // would otherwise be lost. The machine must own the address, or the bind throws.
    SensorSocket refreshed("10.77.0.9", 2368);
    startAccepted();
    using Config = IO_Client::Configuration;
    Result result;
    ASSERT_TRUE(client->setParameters(Config{{"motorSpeed", std::string("20")},
                                             {"new_host", std::string("10.77.0.9")},
                                             {"target", std::string("10.77.0.1")},
                                             {"gateway", std::string("0.0.0.0")},
                                             {"mask", std::string("255.255.0.0")}},
                                      result.callback(), true));
    // The temperature sets this packet apart from those sent during the start, so the comparison
    // below shows that the latest packet was the template.
    const auto last = sensorPacket().temperature(33).build();
    const auto written = sensor.exchange(last);
    ASSERT_EQ(written.size(), 1206u);
    const std::uint8_t header[] = {0xAA, 0x00, 0xFF, 0x11, 0x22, 0x22, 0xAA, 0xAA};
    EXPECT_EQ(std::memcmp(written.data(), header, 8), 0);
    // The speed is written as rpm, high byte first: 20 turns a second are 1200 rpm, 0x04B0.
    EXPECT_EQ(written[8], 0x04);
    EXPECT_EQ(written[9], 0xB0);
    EXPECT_EQ(korvanta::sim_lidar::ipv4Text(&written[10]), "10.77.0.9");
    EXPECT_EQ(korvanta::sim_lidar::ipv4Text(&written[14]), "10.77.0.1");
    EXPECT_EQ(korvanta::sim_lidar::ipv4Text(&written[32]), "0.0.0.0");
    EXPECT_EQ(korvanta::sim_lidar::ipv4Text(&written[36]), "255.255.0.0");
    // The rest is the last device-info packet.
    EXPECT_TRUE(std::equal(written.begin() + 40, written.end(), last.begin() + 40));
    // Bytes 18 to 31 lie between the target and the gateway and must also come unchanged from that
    // packet.
    EXPECT_TRUE(std::equal(written.begin() + 18, written.begin() + 32, last.begin() + 18));
    ASSERT_TRUE(eventually([&] { return result.size() == 1; }));
    EXPECT_EQ(result.calls[0], std::make_pair(true, std::string("Write success")));

    const auto refresh = refreshed.receive();
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0], 0);
}

TEST_F(UdpHdDeviceInfoTest, NetworkChangeStopsTheClientAtTheNinthPacket)
{
    startAccepted();
    Result result;
    ASSERT_TRUE(client->setParameters(IO_Client::Configuration{{"gateway", std::string("0.0.0.0")}},
                                      result.callback(), false));
    // The packet that triggers the write counts as the first.
    for (int i = 1; i <= 8; ++i) {
        // The first of these eight triggers the write; the gaps let the client take them one by
        // one.
        sensor.send(sensorPacket().build());
        std::this_thread::sleep_for(20ms);
    }
    // After eight packets the client must still be running, so the stop below is due to the ninth
    // and not to the write itself.
    EXPECT_FALSE(runner->waitDone(200ms));
    EXPECT_FALSE(client->isStopped());
    sensor.send(sensorPacket().build());
    EXPECT_TRUE(runner->waitDone(2000ms));
    EXPECT_TRUE(client->isStopped());
}

// The simulated sensor takes a new address as a sensor does; its packets
// from there count down to the client's stop like packets from the sensor.
TEST_F(UdpHdDeviceInfoTest, SensorMovesToItsNewAddress)
{
    // The 20 second timeout keeps a lack of data from ending the run before the move does.
    auto moving = makeClient("127.0.0.7", "moving", "", 20000);
    Runner running(moving);
    SimulatedSensor::Options options = sensorAt("127.0.0.7", 0);
    // At 50 ms a packet, nine take less than half a second, well within the 5 seconds allowed for
    // the stop.
    options.difopPeriod = 50ms;
    SimulatedSensor sensor(options);
    // Qualified because the fixture's own startAccepted, which takes no arguments, hides the free
    // function here.
    ASSERT_TRUE(udphd_test::startAccepted(sensor, *moving));
    Result result;
    ASSERT_TRUE(
        moving->setParameters(IO_Client::Configuration{{"new_host", std::string("10.77.0.7")}},
                              result.callback(), false));
    ASSERT_TRUE(eventually([&] { return sensor.currentAddress() == "10.77.0.7"; }));
    // Packets keep coming until the stop, yet the configuration must be written only once.
    ASSERT_EQ(sensor.configurationWrites().size(), 1u);
    EXPECT_TRUE(eventually([&] { return result.size() == 1; }));
    EXPECT_TRUE(running.waitDone(5000ms));
    EXPECT_TRUE(moving->isStopped());
    // The property follows the packets sent from the new address, so it no longer names the
    // address the client was made for.
    EXPECT_EQ(moving->deviceInfoDriver()->getDeviceProperty("own_host_ip"), "10.77.0.7");
}
