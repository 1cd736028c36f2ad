/*
 * Supplies the defaults a deriving client inherits: not securable, device info accepted, timeouts
 * delivered through a signal, and plug-ins looked up by name in the process-wide registry.
 */
#include "sensor_client/IO_Client.h"

#include "PluginRegistry.h"

namespace korvanta {
namespace client {

IO_Client::IO_Client(const IO_Sensor_Client_Params& params) : params_(params) {}

IO_Client::~IO_Client() = default;

bool IO_Client::securable() const { return false; }

bool IO_Client::validateDeviceInfo() const { return true; }

kcl::Connection IO_Client::connectToTimeout(const std::function<void()>& callback)
{
    return timeoutSignal_.connect(callback);
}

kcl::Connection
IO_Client::connectToRawBytes(const std::function<void(const std::vector<std::uint8_t>&)>& callback)
{
    // Wraps the packet subscription; the callback is captured by copy because the connection can
    // outlive the argument, and null packets are skipped.
    return connect([callback](const PacketPtr& packet) {
        if (packet) {
            callback(*packet);
        }
    });
}

IO_Sensor_Client_Plugin* IO_Client::ioClientClassFactory(const std::string& name)
{
    return PluginRegistry::instance().find(name);
}

} // namespace client
} // namespace korvanta
