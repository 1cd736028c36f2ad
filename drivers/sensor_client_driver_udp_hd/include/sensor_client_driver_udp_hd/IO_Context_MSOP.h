#pragma once

#include <atomic>
#include <cstdint>

#include <logging_manager/LoggedComponent.h>

#include "sensor_client_driver_udp_hd/IO_Context.h"
#include "sensor_client_driver_udp_hd/LogThrottle.h"
#include "sensor_client_driver_udp_hd/MsopPacketChecks.h"

namespace korvanta {
namespace client {

/// The point-data context: checks each datagram, orders them by time key
/// and queues them for the host.
class IO_Context_MSOP : public IO_Context, public LoggedComponent
{
public:
    explicit IO_Context_MSOP(UdpHDLidarClient& owner);

    void open(const std::string& host, std::uint16_t port, const std::string& target,
              const std::string& networkInterface) override;
    bool onPacket(std::size_t size) override;
    bool isProcessingEnabled() override { return checks_.isProcessingEnabled(); }
    void setProcessingEnabled(bool enabled) override { checks_.setProcessingEnabled(enabled); }
    const Logger& logger() const override { return getLogger(); }

    UdpHdPacketParser& parser() { return checks_.parser(); }
    /// Datagrams dropped because another address sent them.
    std::uint64_t foreignDropped() const { return foreignDropped_.load(); }

protected:
    std::shared_ptr<IO_Context> counterpart(UdpHDLidarClient& client) override;
    bool onForeignDatagram() override;

private:
    MsopPacketChecks checks_;
    LogThrottle foreign_;
    std::atomic<std::uint64_t> foreignDropped_{0};
};

} // namespace client
} // namespace korvanta
