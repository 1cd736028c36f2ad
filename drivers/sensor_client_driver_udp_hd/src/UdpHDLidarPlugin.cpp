/*
 * Offers the UDP_HD driver to the client framework through one exported plugin object, which
 * creates clients, parsers and discoveries. Creating a client also registers it in
 * UdpClientContainer, where other clients look it up by address.
 */
#include "sensor_client_driver_udp_hd/UdpHDLidarPlugin.h"

#include <boost/asio/ip/address.hpp>
#include <boost/system/system_error.hpp>

#include <logging_manager/LoggingManager.h>

#include "sensor_client_driver_udp_hd/UdpClientContainer.h"
#include "sensor_client_driver_udp_hd/UdpHDLidarClient.h"
#include "sensor_client_driver_udp_hd/UdpHDLidarDiscovery.h"
#include "sensor_client_driver_udp_hd/UdpHdPacketParser.h"

// Default visibility keeps the symbol exported from the shared library even when the build hides
// symbols.
__attribute__((visibility("default"))) korvanta::client::UdpHDLidarPlugin PLUGIN_;

namespace korvanta {
namespace client {

namespace asio = boost::asio;

std::string UdpHDLidarPlugin::type() const { return "LIDAR"; }

std::string UdpHDLidarPlugin::name() const { return "UDP_HD"; }

// Exceptions are logged and turned into a null pointer, which callers have to test for. The host
// must be a literal address, since names are not resolved.
std::shared_ptr<IO_Client>
UdpHDLidarPlugin::createSensorClient(const IO_Sensor_Client_Params& params)
{
    try {
        auto client = std::make_shared<UdpHDLidarClient>(params);
        auto& container = UdpClientContainer::instance();
        std::lock_guard<std::recursive_mutex> lock(container.mutex());
        boost::system::error_code error;
        asio::ip::address host = asio::ip::make_address_v6(params.host, error);
        // The second parse overwrites the error, so the exception below is thrown only if the text
        // is neither IPv6 nor IPv4.
        if (error) {
            host = asio::ip::make_address_v4(params.host, error);
        }
        if (error) {
            throw boost::system::system_error(error);
        }
        // The container's keys are IPv4 addresses: an IPv6 host throws here.
        container.registerClient(host.to_v4().to_uint(), client);
        return client;
    } catch (const std::exception& error) {
        LoggingManager::getInstance()
                .getLogger("UdpHDLidarPlugin::createSensorClient")
                .errorStream()
            << "Exception caught " << error.what();
    } catch (...) {
        LoggingManager::getInstance()
                .getLogger("UdpHDLidarPlugin::createSensorClient")
                .errorStream()
            << "Exception caught ...";
    }
    return nullptr;
}

std::shared_ptr<Parser> UdpHDLidarPlugin::createParser(const IO_Sensor_Client_Params& params)
{
    return std::make_shared<UdpHdPacketParser>(params, nullptr);
}

std::shared_ptr<Discovery>
UdpHDLidarPlugin::createDiscovery(std::uint64_t durationMs,
                                  const std::map<std::string, std::string>& options)
{
    return std::make_shared<UdpHDLidarDiscovery>(durationMs, options);
}

} // namespace client
} // namespace korvanta
