#include "PluginRegistry.h"

#include "sensor_client/IO_Sensor_Client_Plugin.h"

namespace korvanta {
namespace client {

PluginRegistry& PluginRegistry::instance()
{
    // Never destroyed: plug-ins are never unloaded, and hosts may look them
    // up from static destructors.
    static auto* registry = new PluginRegistry();
    return *registry;
}

bool PluginRegistry::add(IO_Sensor_Client_Plugin& plugin)
{
    const std::string name = plugin.name();
    std::lock_guard<std::mutex> lock(mutex_);
    return plugins_.emplace(name, &plugin).second;
}

IO_Sensor_Client_Plugin* PluginRegistry::find(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = plugins_.find(name);
    return found == plugins_.end() ? nullptr : found->second;
}

} // namespace client
} // namespace korvanta
