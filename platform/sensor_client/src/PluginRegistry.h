#pragma once

#include <map>
#include <mutex>
#include <string>

namespace korvanta {
namespace client {

class IO_Sensor_Client_Plugin;

/// Plug-ins by name, for the whole process. Lives in the shared framework
/// library so that the host and every plug-in see the same table.
class PluginRegistry
{
public:
    static PluginRegistry& instance();

    /// False, and nothing changes, when the name is taken.
    bool add(IO_Sensor_Client_Plugin& plugin);
    IO_Sensor_Client_Plugin* find(const std::string& name) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, IO_Sensor_Client_Plugin*> plugins_;
};

} // namespace client
} // namespace korvanta
