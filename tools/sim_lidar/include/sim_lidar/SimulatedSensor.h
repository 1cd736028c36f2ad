#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sensor_client_driver_udp_hd/UdpHdProtocol.h>

namespace korvanta {
namespace sim_lidar {

/// A lidar on the local machine: sends paced point-data packets with rising
/// time keys and azimuths to port 2368 and device-info packets to port 2369
/// of its destination, from its own source address; records the
/// configuration writes it receives and applies their network settings, and
/// can answer discovery messages on port 2368.
class SimulatedSensor
{
public:
    struct Options
    {
        std::string address = "127.0.0.2";
        std::string destination = "127.0.0.1";
        std::chrono::microseconds msopPeriod{600};
        std::chrono::milliseconds difopPeriod{100};
        /// Point-data packets start this long after the first device-info packet.
        std::chrono::milliseconds msopDelay{50};
        /// Point-data packets to send; negative: no limit.
        std::int64_t msopLimit = -1;
        /// Another sender's clock on the same address: point-data packets
        /// keyed this far from the sensor's, one every secondClockPeriod
        /// (zero: none), from a socket of their own, while
        /// setSendingSecondClock allows and the sensor's own point data goes
        /// on. Sent from the sensor's thread, so that a busy machine holds
        /// both back alike: two senders' threads held back apart look like a
        /// sensor that stopped beside another clock.
        std::int64_t secondClockOffsetNs = 0;
        std::chrono::microseconds secondClockPeriod{0};
        std::uint8_t modelCode = 'Z';
        std::uint8_t makerCode = client::udphd::kMakerCode;
        int azimuthStep = 20;
        /// Added to the time keys, to tell sensors apart by their packets.
        std::int64_t keyOffsetNs = 0;
        std::uint16_t rpm = 600;
        std::array<std::uint8_t, 6> mac{0x00, 0x1B, 0x4B, 0x00, 0x00, 0x02};
        /// Answer discovery messages received on port 2368 with a
        /// device-info packet to their sender's port 20542.
        bool answerDiscovery = false;
        std::string discoveryListen = "0.0.0.0";
    };

    explicit SimulatedSensor(Options options);
    ~SimulatedSensor();

    SimulatedSensor(const SimulatedSensor&) = delete;
    SimulatedSensor& operator=(const SimulatedSensor&) = delete;

    /// Returns once the sensor's sockets are bound, so that a message sent
    /// to it right after is heard; throws what binding threw.
    void start();
    void stop();

    std::int64_t msopSent() const { return msopSent_.load(); }
    std::int64_t difopSent() const { return difopSent_.load(); }
    /// Key of the first point-data packet.
    std::int64_t firstKey() const { return firstKey_; }
    std::vector<std::vector<std::uint8_t>> configurationWrites() const;
    /// When the point-data packet with this key was due to be sent.
    std::chrono::steady_clock::time_point sendTime(std::int64_t key) const;
    std::string currentAddress() const;
    /// Pauses or resumes the point-data packets.
    void setSendingMsop(bool on) { sendingMsop_.store(on); }
    void setSendingDifop(bool on) { sendingDifop_.store(on); }
    void setSendingSecondClock(bool on) { sendingSecondClock_.store(on); }
    std::int64_t secondClockSent() const { return secondClockSent_.load(); }

private:
    void loop(std::promise<void>& bound);

    Options options_;
    std::int64_t firstKey_;
    std::atomic<bool> running_{false};
    std::atomic<bool> sendingMsop_{true};
    std::atomic<bool> sendingDifop_{true};
    std::atomic<bool> sendingSecondClock_{false};
    std::atomic<std::int64_t> secondClockSent_{0};
    std::atomic<std::int64_t> msopSent_{0};
    std::atomic<std::int64_t> difopSent_{0};
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> writes_;
    std::string currentAddress_;
    std::atomic<std::int64_t> firstSendNs_{0};
    std::thread thread_;
};

} // namespace sim_lidar
} // namespace korvanta
