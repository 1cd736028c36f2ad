#include "sensor_client/PluginLoader.h"

#include <dlfcn.h>

#include "PluginRegistry.h"
#include "sensor_client/IO_Sensor_Client_Plugin.h"

namespace korvanta {
namespace client {

IO_Sensor_Client_Plugin& loadPlugin(const std::string& path)
{
    // RTLD_NODELETE: a refused or forgotten library must never be unmapped
    // while objects or code it made may still be referenced.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw PluginLoadError("Cannot load plug-in " + path + ": " +
                              (reason != nullptr ? reason : "unknown error"));
    }
    dlerror();
    void* symbol = dlsym(handle, "PLUGIN_");
    const char* reason = dlerror();
    if (symbol == nullptr || reason != nullptr) {
        dlclose(handle);
        throw PluginLoadError("Plug-in " + path + " exports no PLUGIN_ object");
    }
    // PLUGIN_ is an object whose first and only base chain starts at Plugin.
    auto* plugin = dynamic_cast<IO_Sensor_Client_Plugin*>(static_cast<Plugin*>(symbol));
    if (plugin == nullptr) {
        dlclose(handle);
        throw PluginLoadError("PLUGIN_ of " + path + " is not a sensor-client plug-in");
    }
    try {
        registerPlugin(*plugin);
    } catch (const PluginLoadError& error) {
        dlclose(handle);
        throw PluginLoadError(std::string(error.what()) + " (" + path + ")");
    }
    return *plugin;
}

void registerPlugin(IO_Sensor_Client_Plugin& plugin)
{
    if (!PluginRegistry::instance().add(plugin)) {
        throw PluginLoadError("A plug-in named " + plugin.name() + " is already registered");
    }
}

} // namespace client
} // namespace korvanta
