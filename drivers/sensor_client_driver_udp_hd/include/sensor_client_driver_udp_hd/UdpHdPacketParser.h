#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sensor_client/Parser.h>

#include "sensor_client_driver_udp_hd/UdpHdCloud.h"

namespace korvanta {
namespace client {

class UdpHdParserCore;

/// Recognises the sensor model of a point-data stream, decodes the 384
/// firings of each packet into points and cuts the stream into organised
/// clouds, one per revolution.
///
/// The parser publishes its conversion function on the message board
/// (group "PointcloudConverter", key = sensor name). The published function
/// shares the parser's state, so it stays safe to call after the parser that
/// published it is gone.
///
/// Thread rules: every operation may be called from any thread. They meet
/// on one lock, so the host may convert on its own thread while the client's
/// I/O thread selects the model or re-runs the publication step.
class UdpHdPacketParser : public Parser
{
public:
    /// With no device-info object the parser makes its own (empty host,
    /// sensor type 11). Runs the publication step.
    UdpHdPacketParser(const IO_Sensor_Client_Params& params,
                      std::shared_ptr<DeviceInfoDriver> deviceInfo);
    ~UdpHdPacketParser() override;

    void setLogger(const Logger& logger) override;

    /// Fills the firing buffers; packets shorter than a point-data packet
    /// are ignored with an error line.
    void parsePacket(const std::vector<std::uint8_t>& packet) override;
    /// Selects the model from the packet's model code, once; true when a
    /// model is selected.
    bool selectModel(const std::vector<std::uint8_t>& packet);
    bool selectModel(const std::uint8_t* data, std::size_t size);
    /// Appends the points of firings [first, last) of the last parsed packet.
    void appendPoints(int first, int last);
    /// The cloud of the points collected so far, stamped t; throws
    /// std::logic_error when a checked cloud is wrongly sized.
    UdpHdCloudPtr makeCloud(std::int64_t t);
    /// One packet in, a cloud out when a revolution ended in it. Never throws.
    UdpHdCloudPtr convert(const std::shared_ptr<const std::vector<std::uint8_t>>& packet);
    /// Readies the parser for a new stream and, unless a model was already
    /// selected (it is then forgotten), publishes the converter.
    void publish();

    /// A conversion function sharing this parser's state.
    UdpHdConverter converter() const;

    int modelIndex() const;
    bool modelSelected() const;
    std::uint64_t sequence() const;
    std::size_t collectedPoints() const;
    const std::shared_ptr<DeviceInfoDriver>& deviceInfoDriver() const { return deviceInfo_; }

private:
    std::shared_ptr<UdpHdParserCore> core_;
};

} // namespace client
} // namespace korvanta
