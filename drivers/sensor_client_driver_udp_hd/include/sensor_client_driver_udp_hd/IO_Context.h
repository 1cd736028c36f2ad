#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/ip/udp.hpp>

#include <logging_manager/Logger.h>

#include "sensor_client_driver_udp_hd/LogThrottle.h"

namespace korvanta {
namespace client {

class UdpHDLidarClient;

/// One UDP endpoint of a lidar client.
///
/// Thread rules: the socket, the endpoints and the receive and send buffers
/// belong to the thread that runs the client's I/O. The mutex guards the
/// processing flag, the hand-over queue and what derived contexts say.
class IO_Context : public std::enable_shared_from_this<IO_Context>
{
public:
    /// Datagrams kept for a passive client, the oldest dropped first.
    static constexpr std::size_t kHandOverBound = 100;
    /// Receive buffer asked of the system: four sensors' bursts at their
    /// full rate fit in it.
    static constexpr int kSocketReceiveBuffer = 4 * 1024 * 1024;

    IO_Context(UdpHDLidarClient& owner, std::size_t datagramSize);
    virtual ~IO_Context();

    IO_Context(const IO_Context&) = delete;
    IO_Context& operator=(const IO_Context&) = delete;

    virtual void open(const std::string& host, std::uint16_t port, const std::string& target,
                      const std::string& networkInterface);
    /// Handles the datagram of the given size in the receive buffer; false
    /// refuses it.
    virtual bool onPacket(std::size_t size) = 0;
    virtual bool isProcessingEnabled() = 0;
    virtual void setProcessingEnabled(bool enabled) = 0;
    virtual void reportResult(bool success, const std::string& message);
    virtual const Logger& logger() const = 0;

    /// Starts one asynchronous receive; each completion starts the next.
    void startReceive();
    void cancel();
    void close();

    /// Queues a datagram received by the active client for this (passive)
    /// context, when its processing is enabled.
    void handOver(std::vector<std::uint8_t>&& datagram);
    bool hasHandedOver();
    /// Moves the oldest handed-over datagram into the receive buffer; its
    /// size, or -1 when none waits.
    long takeHandedOver();

    bool isPassive() const { return passive_.load(); }
    bool isActive() const { return active_.load(); }
    bool isMulticast() const { return multicast_.load(); }
    /// For any thread: copies taken under the context's lock.
    std::string localAddress();
    boost::asio::ip::address remoteAddress();
    const boost::asio::ip::udp::endpoint& sender() const { return sender_; }
    std::uint16_t port() const { return port_; }
    /// Benchmark seam: the receive buffer later openings ask for.
    static void setSocketReceiveBuffer(int bytes);

    /// Datagrams handed over to this context but dropped for the queue bound.
    std::uint64_t handOverDropped() const { return handOverDropped_.load(); }

    /// What the system granted for the socket's receive buffer, in bytes.
    int receiveBufferGranted() const { return granted_; }

protected:
    /// The source check; true when the datagram was dealt with here.
    bool foreignSource(std::size_t size);
    /// A datagram from an unknown source on a context that is not active;
    /// true when it is dealt with.
    virtual bool onForeignDatagram() { return false; }
    /// This context's counterpart in another client.
    virtual std::shared_ptr<IO_Context> counterpart(UdpHDLidarClient& client) = 0;

    void bindActive();

    UdpHDLidarClient& owner_;
    boost::asio::ip::udp::socket socket_;
    boost::asio::ip::udp::endpoint remote_;
    boost::asio::ip::udp::endpoint sender_;
    // Set by `open`, read by host threads that stop the client.
    std::atomic<bool> multicast_{false};
    std::atomic<bool> passive_{false};
    std::atomic<bool> active_{false};
    std::string localAddress_;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    const std::size_t datagramSize_;
    std::vector<std::uint8_t> receiveBuffer_;
    std::vector<std::uint8_t> sendBuffer_;
    std::deque<std::vector<std::uint8_t>> handOver_;
    int granted_ = 0;
    std::atomic<std::uint64_t> handOverDropped_{0};
    LogThrottle readFaults_;
};

} // namespace client
} // namespace korvanta
