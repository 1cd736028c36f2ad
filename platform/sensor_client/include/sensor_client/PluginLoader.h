#pragma once

#include <stdexcept>
#include <string>

namespace korvanta {
namespace client {

class IO_Sensor_Client_Plugin;

/// A plug-in library that cannot be loaded or registered.
class PluginLoadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Loads the plug-in library at `path` and registers its `PLUGIN_` object
/// under the object's `name()`, for `IO_Client::ioClientClassFactory`.
///
/// The library stays loaded for the life of the process, also when it is
/// refused: objects it made may outlive every reference the host keeps.
/// Throws PluginLoadError when the file cannot be loaded, exports no
/// `PLUGIN_`, or names a plug-in that is already registered. Thread-safe.
IO_Sensor_Client_Plugin& loadPlugin(const std::string& path);

/// Registers a plug-in object the host holds itself. Throws PluginLoadError
/// when its name is taken. The object must outlive the process's use of it.
void registerPlugin(IO_Sensor_Client_Plugin& plugin);

} // namespace client
} // namespace korvanta
