/*
 * Loads real plug-in libraries and checks what the process-wide registry holds after each success
 * or refusal. loadError turns a refusal into its message, so the test can check both the text and,
 * through ioClientClassFactory, that the registry was left as it was.
 */
#include <gtest/gtest.h>

#include <sensor_client/IO_Client.h>
#include <sensor_client/IO_Sensor_Client_Plugin.h>
#include <sensor_client/PluginLoader.h>

using korvanta::client::IO_Client;
using korvanta::client::loadPlugin;
using korvanta::client::PluginLoadError;

namespace {

// Returns the refusal's message, or empty text when the load succeeded; other exception types pass
// through and fail the test.
std::string loadError(const std::string& path)
{
    try {
        loadPlugin(path);
    } catch (const PluginLoadError& error) {
        return error.what();
    }
    return "";
}

} // namespace

// One test: the registry is process-wide, so the order of loads matters.
TEST(PluginLoaderTest, RegistersByNameAndRefusesDuplicatesAndBadFiles)
{
    EXPECT_EQ(IO_Client::ioClientClassFactory("ALPHA"), nullptr);

    auto& alpha = loadPlugin(PLUGIN_ALPHA);
    EXPECT_EQ(alpha.name(), "ALPHA");
    EXPECT_EQ(alpha.type(), "TEST");
    // Compares addresses: the registry must hand out the very object the loader returned.
    EXPECT_EQ(IO_Client::ioClientClassFactory("ALPHA"), &alpha);

    const std::string duplicate = loadError(PLUGIN_ALPHA_AGAIN);
    EXPECT_NE(duplicate.find("ALPHA is already registered"), std::string::npos) << duplicate;
    EXPECT_NE(duplicate.find(PLUGIN_ALPHA_AGAIN), std::string::npos) << duplicate;
    // The refused duplicate must not have replaced the first entry.
    EXPECT_EQ(IO_Client::ioClientClassFactory("ALPHA"), &alpha);

    // The same file again is refused as well, not registered twice.
    EXPECT_FALSE(loadError(PLUGIN_ALPHA).empty());

    const std::string missing = loadError("/nonexistent/libnothing.so");
    // Only the prefix is checked, because the reason after it comes from dlerror and varies by
    // system.
    EXPECT_NE(missing.find("Cannot load plug-in /nonexistent/libnothing.so"), std::string::npos)
        << missing;

    const std::string noExport = loadError(PLUGIN_NO_EXPORT);
    EXPECT_NE(noExport.find("exports no PLUGIN_ object"), std::string::npos) << noExport;
    EXPECT_EQ(IO_Client::ioClientClassFactory("HIDDEN"), nullptr);
    // "Unknown" is the name a plug-in has without its own override, so null here shows that none
    // was registered under the default.
    EXPECT_EQ(IO_Client::ioClientClassFactory("Unknown"), nullptr);
}

TEST(PluginLoaderTest, BarePluginIsUnknown)
{
    korvanta::Plugin plugin;
    EXPECT_EQ(plugin.type(), "Unknown");
    EXPECT_EQ(plugin.name(), "Unknown");
}
