/*
 * Holds a copy of the parameters and shares ownership of the device info for deriving parsers.
 */
#include "sensor_client/Parser.h"

namespace korvanta {
namespace client {

Parser::Parser(const IO_Sensor_Client_Params& params, std::shared_ptr<DeviceInfoDriver> deviceInfo)
    : params_(params), deviceInfo_(std::move(deviceInfo))
{
}

Parser::~Parser() = default;

} // namespace client
} // namespace korvanta
