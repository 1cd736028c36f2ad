#pragma once

#include <sensor_client/IO_Sensor_Client_Plugin.h>

namespace korvanta {
namespace client {

/// What the plug-in library offers a sensor-client host, as its exported
/// object `PLUGIN_`: lidar clients, packet parsers and discoveries for the
/// "UDP_HD" family. Stateless; every method may be called from any thread.
class UdpHDLidarPlugin : public IO_Sensor_Client_Plugin
{
public:
    std::string type() const override;
    std::string name() const override;

    /// Registers the new client in the socket container under its IPv4
    /// host, replacing an earlier registration. Empty, after an error line,
    /// for a host that is not an IPv4 address.
    std::shared_ptr<IO_Client> createSensorClient(const IO_Sensor_Client_Params& params) override;
    /// A parser with a device-info object of its own.
    std::shared_ptr<Parser> createParser(const IO_Sensor_Client_Params& params) override;
    std::shared_ptr<Discovery>
    createDiscovery(std::uint64_t durationMs,
                    const std::map<std::string, std::string>& options) override;
};

} // namespace client
} // namespace korvanta

/// The plug-in object the framework looks up by name.
extern korvanta::client::UdpHDLidarPlugin PLUGIN_;
