#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <logging_manager/LoggedComponent.h>
#include <sensor_client/IO_Client.h>

#include "sensor_client_driver_udp_hd/IO_Context.h"
#include "sensor_client_driver_udp_hd/LogThrottle.h"

namespace korvanta {
namespace client {

/// The device-info context: accepts the device, keeps its properties,
/// publishes its state every few seconds and writes the configuration the
/// host asked for with the next device-info packet.
class IO_Context_DIFOP : public IO_Context, public LoggedComponent
{
public:
    /// State reports come at least this far apart, in whole seconds (> 2).
    static constexpr std::int64_t kStateIntervalSeconds = 2;

    explicit IO_Context_DIFOP(UdpHDLidarClient& owner);

    void open(const std::string& host, std::uint16_t port, const std::string& target,
              const std::string& networkInterface) override;
    bool onPacket(std::size_t size) override;
    bool isProcessingEnabled() override;
    void setProcessingEnabled(bool enabled) override;
    void reportResult(bool success, const std::string& message) override;
    const Logger& logger() const override { return getLogger(); }

    /// The status bits of a state report for the given rate, temperature
    /// and fault flag.
    static std::uint32_t statusBits(double frameRate, double temperature, bool fault);

protected:
    std::shared_ptr<IO_Context> counterpart(UdpHDLidarClient& client) override;
    bool onForeignDatagram() override;

private:
    void processDeviceInfo();
    void updateFrameRate(bool log);
    void publishState();
    /// Builds and sends the pending configuration; called with the
    /// configuration lock held.
    void writeConfiguration(IO_Client::Configuration configuration);
    void onSent(const boost::system::error_code& error,
                const IO_Client::Configuration& configuration);
    void refreshAddress(const IO_Client::Configuration& configuration);

    std::int64_t lastPublication_ = 0;
    std::int32_t lastFrameRate_ = -1;
    std::int64_t countdown_ = 0;
    std::int64_t foreignCount_ = 0;
    LogThrottle wrongSize_;
    LogThrottle wrongSignature_;
    LogThrottle wrongMaker_;
    bool processing_ = false;
    /// The last accepted device-info packet, read by the state reports.
    std::vector<std::uint8_t> lastPacket_;
};

} // namespace client
} // namespace korvanta
