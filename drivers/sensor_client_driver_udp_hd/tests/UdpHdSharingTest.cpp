/*
 * Tests how clients with one local address split into a socket owner and passive clients, and how
 * that split is undone. The parameterised test runs real clients over loopback: it opens them one
 * by one, checks their parts, starts the simulated sensors, checks that each client gets only its
 * own packets, and stops the owner last. The container test makes the same bookkeeping calls by
 * hand. Both read the process-wide log as evidence, so each clears it before it starts.
 */
#include <gtest/gtest.h>

#include <map>

#include "ClientFixture.h"
#include "sensor_client_driver_udp_hd/IO_Context_DIFOP.h"
#include "sensor_client_driver_udp_hd/MsopPacketChecks.h"

using namespace udphd_test;

namespace {

std::uint32_t ip(const std::string& text)
{
    return boost::asio::ip::make_address_v4(text).to_uint();
}

// The parameter is the number of sensors. The timing is set through a static call that belongs to
// no single client, so TearDown sets it again for the tests that follow.
class UdpHdSharingTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        udpHdLog().clear();
        UdpHDLidarClient::setTimingForTest(20000, 20);
    }
    void TearDown() override { UdpHDLidarClient::setTimingForTest(20000, 1000); }
};

} // namespace

// Every sensor sends to the same local address: the first client opened
// owns the socket and hands the others their datagrams.
TEST_P(UdpHdSharingTest, SensorsOnOneLocalAddressShareOneSocket)
{
    const int sensors = GetParam();
    // Destroyed in reverse order, also when an assertion returns early: simulated sensors, then
    // runners, then the sinks, then the clients.
    std::vector<std::shared_ptr<UdpHDLidarClient>> clients;
    std::vector<std::unique_ptr<Delivered>> delivered;
    std::vector<std::unique_ptr<Runner>> runners;
    std::vector<std::unique_ptr<SimulatedSensor>> simulated;
    for (int i = 0; i < sensors; ++i) {
        const std::string host = "127.0.0." + std::to_string(2 + i);
        clients.push_back(makeClient(host, "shared" + std::to_string(i), "127.0.0.1"));
        // Held by pointer so that the address the callback captures stays valid while the vector
        // grows.
        delivered.push_back(std::make_unique<Delivered>());
        Delivered* sink = delivered.back().get();
        clients.back()->connect([sink](PacketPtr packet) {
            std::lock_guard<std::mutex> lock(sink->mutex);
            sink->keys.push_back(MsopPacketChecks::timeKey(packet->data()));
        });
        runners.push_back(std::make_unique<Runner>(clients.back()));
        auto& client = clients.back();
        ASSERT_TRUE(eventually([&client] {
            const auto difop = client->difopContext();
            return difop && (difop->isActive() || difop->isPassive());
        }));
    }
    EXPECT_TRUE(clients[0]->difopContext()->isActive());
    for (int i = 1; i < sensors; ++i) {
        EXPECT_TRUE(clients[i]->difopContext()->isPassive()) << i;
    }
    // A context logs its part just after taking it: wait for the lines.
    const auto linesAre = [](const char* text, std::size_t count) {
        return eventually([text, count] { return udpHdLog().countContaining(text) >= count; });
    };
    EXPECT_TRUE(linesAre("Set Unicast as active client", 2));
    // Each client logs its part twice, once per context: with 4 sensors that makes 2 active lines
    // and 6 passive ones.
    EXPECT_TRUE(linesAre("Set Unicast as passive client", 2 * (sensors - 1)));
    // No sensor sends yet: on a loaded machine a client may see its reads
    // stall and reopen its sockets, taking its part (and logging it) again.
    // Whatever was logged, only the owner took the active part; and with no
    // reopening, each context logged its part once.
    const auto records = udpHdLog().records();
    using korvanta::test_support::LogRecord;
    const auto has = [](const LogRecord& record, const char* part) {
        return record.text.find(part) != std::string::npos;
    };
    std::size_t active = 0;
    std::size_t passive = 0;
    bool reopened = false;
    for (const LogRecord& record : records) {
        reopened = reopened || has(record, "Recovering after async read unfinished");
        if (has(record, "Set Unicast as active client")) {
            ++active;
            // The brackets make this match the whole address, not a longer one that starts the
            // same way.
            EXPECT_TRUE(has(record, "[127.0.0.2] ")) << record.text;
        } else if (has(record, "Set Unicast as passive client")) {
            ++passive;
            EXPECT_FALSE(has(record, "[127.0.0.2] ")) << record.text;
        }
    }
    if (!reopened) {
        EXPECT_EQ(active, 2U);
        EXPECT_EQ(passive, 2U * (sensors - 1));
    }

    for (int i = 0; i < sensors; ++i) {
        simulated.push_back(
            std::make_unique<SimulatedSensor>(sensorAt("127.0.0." + std::to_string(2 + i))));
        ASSERT_TRUE(startAccepted(*simulated.back(), *clients[i])) << i;
    }
    for (int i = 0; i < sensors; ++i) {
        Delivered& sink = *delivered[i];
        ASSERT_TRUE(eventually([&sink] { return sink.size() >= 300; })) << i << " " << sink.size();
        // Each sensor's keys lie an hour apart from the others'.
        const std::int64_t first = simulated[i]->firstKey();
        // Locked only after the wait, because the delivering callback needs this mutex to add
        // keys.
        std::lock_guard<std::mutex> lock(sink.mutex);
        for (std::size_t k = 0; k < sink.keys.size(); ++k) {
            ASSERT_GE(sink.keys[k], first) << "sensor " << i << " packet " << k;
            // Keys count nanoseconds, so the window is one hour. A datagram handed to the wrong
            // client would fall outside it, and a repeated or reordered one fails the strict
            // comparison below.
            ASSERT_LT(sink.keys[k], first + 3600LL * 1000000000) << "sensor " << i;
            if (k > 0) {
                ASSERT_GT(sink.keys[k], sink.keys[k - 1]) << "sensor " << i << " packet " << k;
            }
        }
    }

    // A passive stop of the socket's owner, still used by the others, only
    // switches its own processing off.
    EXPECT_FALSE(clients[0]->stop(false));
    EXPECT_FALSE(clients[0]->isStopped());
    EXPECT_FALSE(clients[0]->difopContext()->isProcessingEnabled());
    EXPECT_EQ(udpHdLog().countContaining("127.0.0.2 Disabled own packet processing"), 1);

    for (auto& sensor : simulated) {
        sensor->stop();
    }
    // Passive clients first, then the owner.
    for (int i = sensors - 1; i >= 0; --i) {
        EXPECT_TRUE(clients[i]->stop(true));
        EXPECT_TRUE(runners[i]->waitDone());
    }
}

INSTANTIATE_TEST_SUITE_P(TwoAndFour, UdpHdSharingTest, ::testing::Values(2, 4));

TEST(UdpClientContainerTest, CleanUpOfPassiveAndActiveClients)
{
    udpHdLog().clear();
    auto& container = UdpClientContainer::instance();
    // The mutex is recursive, so this thread can hold it throughout and still call container
    // methods that lock it.
    std::lock_guard<std::recursive_mutex> lock(container.mutex());
    auto active = makeClient("10.77.0.20", "active");
    auto passive = makeClient("10.77.0.21", "passive");
    const auto local = ip("10.77.0.1");

    EXPECT_EQ(container.unicast_nic_update(local, ip("10.77.0.20")), ip("10.77.0.20"));
    EXPECT_EQ(container.unicast_nic_update(local, ip("10.77.0.21")), ip("10.77.0.20"));
    container.registerPassive(ip("10.77.0.21"), active, passive);
    EXPECT_EQ(container.findActive(ip("10.77.0.21")), active);

    container.clean_up(ip("10.77.0.21"), local);
    EXPECT_TRUE(container.hasNic(local));
    EXPECT_EQ(container.findActive(ip("10.77.0.21")), nullptr);
    // The test still holds the passive client, so an expired pointer here means the registry entry
    // is gone, not that the client was destroyed.
    EXPECT_TRUE(container.findClient(ip("10.77.0.21")).expired());
    EXPECT_EQ(udpHdLog().countContaining(
                  "clean_up:  unicast_ref_active_clients_ erased pair 10.77.0.21 10.77.0.20"),
              1);

    // Cleaning up the owner also erases the local address, which the passive client's clean-up had
    // to leave in place.
    container.clean_up(ip("10.77.0.20"), local);
    EXPECT_FALSE(container.hasNic(local));
    EXPECT_EQ(udpHdLog().countContaining("clean_up: unicast_nics_ erased NIC at 10.77.0.1"), 1);
    EXPECT_EQ(udpHdLog().countContaining("remove_client 10.77.0.20 OK"), 1);

    EXPECT_FALSE(container.remove_client(ip("10.77.0.99")));
    EXPECT_EQ(udpHdLog().countContaining("remove_client 10.77.0.99 FAILED"), 1);
}
