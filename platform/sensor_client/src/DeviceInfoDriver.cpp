/*
 * Passes the host and sensor type to DeviceInfo; the LoggedComponent base is default-constructed.
 */
#include "sensor_client/DeviceInfoDriver.h"

namespace korvanta {
namespace client {

DeviceInfoDriver::DeviceInfoDriver(const std::string& host, std::int32_t sensorType)
    : DeviceInfo(host, sensorType)
{
}

DeviceInfoDriver::~DeviceInfoDriver() = default;

} // namespace client
} // namespace korvanta
