#pragma once

#include <cstdint>
#include <string>

#include <logging_manager/LoggedComponent.h>

#include "sensor_client/DeviceInfo.h"

namespace korvanta {
namespace client {

/// The device-info object a driver fills for one sensor.
class DeviceInfoDriver : public DeviceInfo, public LoggedComponent
{
public:
    DeviceInfoDriver(const std::string& host, std::int32_t sensorType);
    ~DeviceInfoDriver() override;
};

} // namespace client
} // namespace korvanta
