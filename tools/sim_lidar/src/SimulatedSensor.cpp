/*
 * Runs the simulated sensor on one thread, which start launches and stop joins. Each pass of its
 * loop sends at most one packet of each due kind, takes at most one configuration write and one
 * discovery message, then sleeps until the next due time. The sockets, the packet builders and the
 * current destination belong to that thread alone. Other threads steer and watch it through
 * atomics, and through the mutex for the recorded writes and the current address.
 */
#include "sim_lidar/SimulatedSensor.h"

#include <cstring>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "sim_lidar/DifopPacketBuilder.h"
#include "sim_lidar/MsopPacketBuilder.h"

namespace korvanta {
namespace sim_lidar {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace client::udphd;

SimulatedSensor::SimulatedSensor(Options options)
    : options_(std::move(options))
    , firstKey_(recentTimeKey() + options_.keyOffsetNs)
    , currentAddress_(options_.address)
{
}

SimulatedSensor::~SimulatedSensor() { stop(); }

// A running sensor must be stopped before it is started again: assigning to a thread that is still
// joinable ends the program.
void SimulatedSensor::start()
{
    running_.store(true);
    std::promise<void> bound;
    std::future<void> boundDone = bound.get_future();
    thread_ = std::thread([this, &bound] { loop(bound); });
    try {
        // Blocks until loop has bound its sockets or failed. The promise lives on this stack
        // frame, so start must not return earlier.
        boundDone.get();
    } catch (...) {
        running_.store(false);
        // The thread must be joined even though loop has already returned, or a later start or the
        // destructor would meet it still joinable.
        thread_.join();
        throw;
    }
}

void SimulatedSensor::stop()
{
    running_.store(false);
    // Lets stop be called twice, or without a start, as the destructor does after an explicit
    // stop.
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::vector<std::vector<std::uint8_t>> SimulatedSensor::configurationWrites() const
{
    // Returns a copy made under the lock, as the sensor's thread may append meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

std::chrono::steady_clock::time_point SimulatedSensor::sendTime(std::int64_t key) const
{
    const auto period = std::chrono::duration_cast<std::chrono::nanoseconds>(options_.msopPeriod);
    // Inverts the key sequence: with a period of 600 us, a key 1800000 ns after firstKey_ is
    // packet 3, due 1.8 ms after the first. Meaningful only once the first packet has been sent,
    // and while point data has not been paused, since a pause holds the keys but not the schedule.
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(firstSendNs_.load())) +
           period * ((key - firstKey_) / period.count());
}

std::string SimulatedSensor::currentAddress() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return currentAddress_;
}

void SimulatedSensor::loop(std::promise<void>& bound)
{
    asio::io_context io;
    std::string address = options_.address;
    std::string destination = options_.destination;
    const auto bindSocket = [&io](const std::string& local, std::uint16_t port) {
        udp::socket socket(io);
        socket.open(udp::v4());
        socket.set_option(asio::socket_base::reuse_address(true));
        socket.set_option(asio::socket_base::broadcast(true));
        socket.bind(udp::endpoint(asio::ip::make_address_v4(local), port));
        // The loop polls its sockets, so a receive with nothing waiting must return an error at
        // once instead of holding up the packets.
        socket.non_blocking(true);
        return socket;
    };
    udp::socket socket(io);
    udp::socket discovery(io);
    udp::socket secondClock(io);
    const bool withSecondClock = options_.secondClockPeriod.count() > 0;
    try {
        // Port 0 lets the system choose. Configuration writes are received on this same socket, so
        // they must go to the port the packets come from.
        socket = bindSocket(address, 0);
        if (withSecondClock) {
            secondClock = bindSocket(address, 0);
        }
        if (options_.answerDiscovery) {
            discovery = bindSocket(options_.discoveryListen, kMsopPort);
        }
    } catch (...) {
        // Handed to start, which joins this thread and rethrows it to the caller.
        bound.set_exception(std::current_exception());
        return;
    }
    // start() returns now and its promise goes: not touched again.
    bound.set_value();

    DifopPacketBuilder difop;
    difop.ownAddress(address)
        .target(destination)
        .mac(options_.mac)
        .motorSpeed(options_.rpm)
        .makerCode(options_.makerCode)
        .gateway("0.0.0.0")
        .mask("255.255.255.0");
    // Keys advance by exactly one msopPeriod a packet; sendTime relies on that.
    RevolvingSensor revolving(
        options_.modelCode, options_.azimuthStep,
        std::chrono::duration_cast<std::chrono::nanoseconds>(options_.msopPeriod).count(),
        firstKey_);

    RevolvingSensor second(
        options_.modelCode, options_.azimuthStep,
        std::chrono::duration_cast<std::chrono::nanoseconds>(options_.secondClockPeriod).count(),
        firstKey_ + options_.secondClockOffsetNs);

    using Clock = std::chrono::steady_clock;
    // Device info is due at once, point data only after msopDelay.
    auto nextDifop = Clock::now();
    auto nextMsop = nextDifop + options_.msopDelay;
    auto nextSecond = nextMsop;
    std::vector<std::uint8_t> incoming(2048);
    while (running_.load()) {
        const auto now = Clock::now();
        boost::system::error_code error;
        if (now >= nextDifop) {
            if (sendingDifop_.load()) {
                // With an error argument a failed send does not throw out of the thread. The
                // result is not looked at, so the counters count attempts.
                socket.send_to(asio::buffer(difop.bytes()),
                               udp::endpoint(asio::ip::make_address_v4(destination), kDifopPort), 0,
                               error);
                ++difopSent_;
            }
            // Moves on from the due time, not from now, so lateness does not add up: 3 ms late at
            // a period of 100 ms leaves the next packet on its old schedule. It moves on while
            // paused too, so resuming brings no burst.
            nextDifop += options_.difopPeriod;
        }
        if (now >= nextMsop) {
            const bool more = options_.msopLimit < 0 || msopSent_.load() < options_.msopLimit;
            if (sendingMsop_.load() && more) {
                if (msopSent_.load() == 0) {
                    // Stores the due time rather than the actual one, to keep sendTime on the
                    // schedule. Set before msopSent_ rises, so whoever sees a count above zero can
                    // use sendTime.
                    firstSendNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       nextMsop.time_since_epoch())
                                       .count();
                }
                const auto packet = revolving.next();
                socket.send_to(asio::buffer(packet),
                               udp::endpoint(asio::ip::make_address_v4(destination), kMsopPort), 0,
                               error);
                ++msopSent_;
            }
            nextMsop += options_.msopPeriod;
        }
        if (withSecondClock && now >= nextSecond) {
            const bool more = options_.msopLimit < 0 || msopSent_.load() < options_.msopLimit;
            // Stops with the sensor's own point data, whether that is paused or has reached
            // msopLimit.
            if (sendingSecondClock_.load() && sendingMsop_.load() && more) {
                const auto packet = second.next();
                secondClock.send_to(
                    asio::buffer(packet),
                    udp::endpoint(asio::ip::make_address_v4(destination), kMsopPort), 0, error);
                ++secondClockSent_;
            }
            nextSecond += options_.secondClockPeriod;
        }
        udp::endpoint from;
        const std::size_t got = socket.receive_from(asio::buffer(incoming), from, 0, error);
        // The size is checked before the header and fields are read, as a short datagram would
        // leave older bytes in the buffer.
        if (!error && got >= kDifopSize &&
            std::memcmp(incoming.data(), kConfigWriteHeader, sizeof kConfigWriteHeader) == 0) {
            std::vector<std::uint8_t> write(incoming.begin(), incoming.begin() + kDifopSize);
            const std::string newAddress = ipv4Text(&write[kOwnAddressOffset]);
            const std::string newTarget = ipv4Text(&write[kTargetOffset]);
            // High byte first, as in the device-info packet: 0x02, 0x58 gives 600. Later
            // device-info packets report the new values.
            difop.motorSpeed(static_cast<std::uint16_t>((write[kMotorSpeedOffset] << 8) |
                                                        write[kMotorSpeedOffset + 1]));
            difop.gateway(ipv4Text(&write[kGatewayOffset])).mask(ipv4Text(&write[kMaskOffset]));
            difop.ownAddress(newAddress).target(newTarget);
            // The new socket is bound before the assignment closes the old one. An unchanged
            // address keeps the socket and its port.
            if (newAddress != address) {
                address = newAddress;
                socket = bindSocket(address, 0);
            }
            destination = newTarget;
            // Taken after the new settings are in use, so a reader who finds this write also finds
            // the new address in currentAddress.
            std::lock_guard<std::mutex> lock(mutex_);
            writes_.push_back(std::move(write));
            currentAddress_ = address;
        }
        if (options_.answerDiscovery) {
            const std::size_t size = discovery.receive_from(asio::buffer(incoming), from, 0, error);
            if (!error && size >= kDifopSize &&
                std::memcmp(incoming.data(), kDiscoveryHeader, sizeof kDiscoveryHeader) == 0) {
                // Sent from the sensor's own socket, so the answer bears its address, and to
                // kDiscoveryPort whatever port the question came from. Pausing device info does
                // not stop it.
                socket.send_to(asio::buffer(difop.bytes()),
                               udp::endpoint(from.address(), kDiscoveryPort), 0, error);
                ++difopSent_;
            }
        }
        // Without a second clock nextSecond never moves, and as a past time it would keep the loop
        // from sleeping. The 1 ms bound keeps messages and stop from waiting for the next packet;
        // an overdue packet makes the sleep return at once.
        const auto wake = std::min({nextDifop, nextMsop, withSecondClock ? nextSecond : nextMsop,
                                    Clock::now() + std::chrono::milliseconds(1)});
        std::this_thread::sleep_until(wake);
    }
}

} // namespace sim_lidar
} // namespace korvanta
