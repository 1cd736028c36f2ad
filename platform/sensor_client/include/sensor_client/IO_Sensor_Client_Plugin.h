#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "sensor_client/IO_Sensor_Client_Params.h"
#include "sensor_client/Plugin.h"

namespace korvanta {
namespace client {

class IO_Client;
class Parser;
class Discovery;

/// What a sensor-client plug-in library exports as `PLUGIN_`.
class IO_Sensor_Client_Plugin : public Plugin
{
public:
    ~IO_Sensor_Client_Plugin() override;

    /// An empty result means the client could not be made.
    virtual std::shared_ptr<IO_Client>
    createSensorClient(const IO_Sensor_Client_Params& params) = 0;
    virtual std::shared_ptr<Parser> createParser(const IO_Sensor_Client_Params& params) = 0;
    virtual std::shared_ptr<Discovery>
    createDiscovery(std::uint64_t durationMs,
                    const std::map<std::string, std::string>& options) = 0;
};

} // namespace client
} // namespace korvanta
