/*
 * One set of packets is converted on one thread and checked on another at the same time, through a
 * converter obtained from the message board. The subscription has to exist before the checks
 * object is built, or the published converter would be missed. The test then counts clouds on one
 * side and forwarded packets on the other.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <message_board/MessageBoard.h>
#include <sim_lidar/MsopPacketBuilder.h>

#include "sensor_client_driver_udp_hd/MsopPacketChecks.h"

using namespace korvanta::client;
using korvanta::messaging::MessageBoard;
using korvanta::sim_lidar::RevolvingSensor;

// The host converts on its own thread while the client's I/O thread checks
// packets (selecting the model) and re-runs the publication step.
TEST(UdpHdConcurrencyTest, ConverterAndContextChecksShareTheParser)
{
    // Guards the converter list, because reopening on the io thread can publish again while the
    // subscription is still in place.
    std::mutex convertersMutex;
    std::vector<UdpHdConverter> converters;
    MessageBoard::instance().subscribeToUpdate<UdpHdConverter>(
        "PointcloudConverter", "race", [&](const UdpHdConverter& converter) {
            std::lock_guard<std::mutex> lock(convertersMutex);
            converters.push_back(converter);
        });

    IO_Sensor_Client_Params params;
    params.host = "10.1.1.40";
    params.name = "race";
    std::vector<std::vector<std::uint8_t>> forwarded;
    MsopPacketChecks checks(
        params, std::make_shared<DeviceInfoDriver>("10.1.1.40", LIDAR_PHYSICAL_HD),
        MsopPacketChecks::Hooks{[] { return true; },
                                [&forwarded](std::vector<std::uint8_t>&& packet) {
                                    // Filled by the io thread and read only after its join, so it
                                    // needs no lock.
                                    forwarded.push_back(std::move(packet));
                                },
                                {}});
    checks.setProcessingEnabled(true);

    RevolvingSensor sensor('Z', 100, 600000, 1767323045LL * 1000000000);
    // Packets are built once and are const, so both threads can read the same buffers.
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> packets;
    for (int i = 0; i < 300; ++i) {
        packets.push_back(std::make_shared<const std::vector<std::uint8_t>>(sensor.next()));
    }
    UdpHdConverter converter;
    {
        // A copy is taken under the lock, and the host thread works with that copy, not with the
        // list.
        std::lock_guard<std::mutex> lock(convertersMutex);
        ASSERT_FALSE(converters.empty());
        converter = converters.back();
    }

    std::atomic<int> clouds{0};
    std::thread host([&] {
        for (int round = 0; round < 4; ++round) {
            for (const auto& packet : packets) {
                if (converter(packet)) {
                    ++clouds;
                }
            }
        }
    });
    std::thread io([&] {
        for (int round = 0; round < 4; ++round) {
            for (const auto& packet : packets) {
                checks.onPacket(packet->data(), packet->size());
            }
            // Without this the second round would start with keys older than the last one of the
            // first round.
            checks.reopen();
        }
    });
    host.join();
    io.join();
    MessageBoard::instance().unsubscribeAll("PointcloudConverter");

    EXPECT_GT(clouds.load(), 0);
    // Each opening forgets the last key, so every round goes out whole.
    EXPECT_EQ(forwarded.size(), 4 * 300u);
}
