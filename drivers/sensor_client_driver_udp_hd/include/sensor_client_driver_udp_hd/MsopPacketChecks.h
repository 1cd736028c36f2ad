#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <logging_manager/LoggedComponent.h>
#include <sensor_client/DeviceInfoDriver.h>
#include <sensor_client/IO_Sensor_Client_Params.h>

#include "sensor_client_driver_udp_hd/LogThrottle.h"
#include "sensor_client_driver_udp_hd/TimeOrderBuffer.h"
#include "sensor_client_driver_udp_hd/UdpHdPacketParser.h"

namespace korvanta {
namespace client {

/// What the point-data context does with each datagram it receives from its
/// sensor: the checks, then the time-order buffer, whose packets go to the
/// client's queue. Owns the context's parser.
///
/// Thread rules: `onPacket`, `reopen` and the buffer belong to the client's
/// I/O thread; the processing flag may be switched from any thread.
class MsopPacketChecks : public LoggedComponent
{
public:
    struct Hooks
    {
        /// Whether the client has accepted the device yet.
        std::function<bool()> deviceAccepted;
        /// The client's queue towards the host.
        std::function<void(std::vector<std::uint8_t>&&)> enqueuePacket;
        /// Packets the time ordering dropped since the last call, and the
        /// part of them that another clock sent.
        std::function<void(std::uint64_t, std::uint64_t)> sequenceDropped;
    };

    /// Packets further apart than this are logged, in milliseconds.
    static constexpr std::int64_t kIntervalLogMs = 299;

    MsopPacketChecks(const IO_Sensor_Client_Params& params,
                     std::shared_ptr<DeviceInfoDriver> deviceInfo, Hooks hooks);

    /// True when the datagram was handled (dropped on purpose included);
    /// false when it was refused, after an error line.
    bool onPacket(const std::uint8_t* data, std::size_t size);

    void setProcessingEnabled(bool enabled) { processing_.store(enabled); }
    bool isProcessingEnabled() const { return processing_.load(); }

    /// For a new opening of the context: the last forwarded key is
    /// forgotten and the parser runs its publication step.
    void reopen();

    /// The time key of a point-data packet: its local calendar time in
    /// nanoseconds since the epoch.
    static std::int64_t timeKey(const std::uint8_t* data);

    const TimeOrderBuffer& buffer() const { return buffer_; }
    UdpHdPacketParser& parser() { return parser_; }

private:
    UdpHdPacketParser parser_;
    Hooks hooks_;
    TimeOrderBuffer buffer_;
    std::atomic<bool> processing_{false};
    LogThrottle wrongSize_;
    LogThrottle wrongStructure_;
    std::int64_t lastPacketTime_;
    std::uint64_t reportedDropped_ = 0;
    std::uint64_t reportedOtherClock_ = 0;
};

} // namespace client
} // namespace korvanta
