// A plug-in library for the loader tests. TEST_PLUGIN_NAME names it; without
// TEST_PLUGIN_EXPORT it exports no PLUGIN_ object.
#include <sensor_client/IO_Sensor_Client_Plugin.h>

// Not in an unnamed namespace: the exported object needs external linkage.
class TestPlugin : public korvanta::client::IO_Sensor_Client_Plugin
{
public:
    std::string type() const override { return "TEST"; }
    std::string name() const override { return TEST_PLUGIN_NAME; }
    std::shared_ptr<korvanta::client::IO_Client>
    createSensorClient(const korvanta::client::IO_Sensor_Client_Params&) override
    {
        return nullptr;
    }
    std::shared_ptr<korvanta::client::Parser>
    createParser(const korvanta::client::IO_Sensor_Client_Params&) override
    {
        return nullptr;
    }
    std::shared_ptr<korvanta::client::Discovery>
    createDiscovery(std::uint64_t, const std::map<std::string, std::string>&) override
    {
        return nullptr;
    }
};

#ifdef TEST_PLUGIN_EXPORT
__attribute__((visibility("default"))) TestPlugin PLUGIN_;
#else
__attribute__((visibility("default"))) TestPlugin OTHER_OBJECT_;
#endif
