#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <logging_manager/LoggedComponent.h>

#include "sensor_client/DeviceInfoDriver.h"
#include "sensor_client/IO_Sensor_Client_Params.h"

namespace korvanta {
namespace client {

/// Decodes a sensor's raw packets for a host.
class Parser : public LoggedComponent
{
public:
    Parser(const IO_Sensor_Client_Params& params, std::shared_ptr<DeviceInfoDriver> deviceInfo);
    ~Parser() override;

    /// Decodes one packet into the parser's own buffers.
    virtual void parsePacket(const std::vector<std::uint8_t>& packet) = 0;

protected:
    IO_Sensor_Client_Params params_;
    std::shared_ptr<DeviceInfoDriver> deviceInfo_;
};

} // namespace client
} // namespace korvanta
