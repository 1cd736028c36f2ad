#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <logging_manager/LoggedComponent.h>
#include <sensor_client/Discovery.h>
#include <sensor_client/IO_Client.h>
#include <sensor_client/IO_Sensor_Client_Plugin.h>

namespace korvanta {
namespace client {

/// Finds the lidars reachable from this computer: for every network
/// interface (or those of the "eth" option, comma-separated), a discovery
/// client listens on port 20542 while the discovery message is broadcast
/// from that interface; replies are collected by MAC address.
///
/// Thread rules: `discover` blocks the calling thread and runs one thread
/// per interface; `stopClients` may be called from any thread and ends the
/// passes early. Results are kept across calls.
class UdpHDLidarDiscovery : public Discovery, public LoggedComponent
{
public:
    UdpHDLidarDiscovery(std::uint64_t durationMs, Options options);
    ~UdpHDLidarDiscovery() override;

    void setLogger(const Logger& logger) override;
    const Logger& getLogger() const override;
    std::optional<Results> discover() override;
    void stopClients() override;
    bool isReady() override { return true; }

    const std::vector<std::uint8_t>& message() const { return message_; }
    /// The clients made so far and not yet stopped.
    std::vector<std::shared_ptr<IO_Client>> clients() const;
    /// Records one reply into a pass's results and reports it.
    void record(Results& pass, const Properties& properties);
    /// The broadcast host of a pass for an interface address.
    static std::string broadcastHost(const std::string& networkInterface);

private:
    std::optional<Results> runOne(const std::string& networkInterface,
                                  IO_Sensor_Client_Plugin& plugin);
    bool sendDiscovery(const std::string& networkInterface, boost::asio::io_context& io);

    std::vector<std::uint8_t> message_;
    std::vector<std::string> interfaces_;
    std::vector<std::shared_ptr<IO_Client>> clients_;
    // Each sending socket with the client whose I/O context it lives on:
    // the client must outlive its socket.
    std::list<std::pair<std::shared_ptr<IO_Client>, std::unique_ptr<boost::asio::ip::udp::socket>>>
        sockets_;
    mutable std::mutex mutex_;
    Results results_;
};

} // namespace client
} // namespace korvanta
