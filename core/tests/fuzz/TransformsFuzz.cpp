// A settings file in XML holding the transforms between frames and poses.

#include "FuzzQuietLogging.h"
#include "FuzzSupport.h"

#include <core/Pose.h>
#include <core/TransformManager.h>
#include <settings_manager/SettingsManager.h>

#include <boost/property_tree/ptree.hpp>

#include <sstream>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = korvanta::fuzz::quietLogging();
    (void)quiet;
    korvanta::SettingsManager settings;
    std::istringstream in(korvanta::fuzz::text(data, size));
    if (!settings.loadStream(in, korvanta::SettingsManager::XML)) {
        return 0;
    }
    korvanta::TransformManager transforms;
    transforms.loadTransforms(settings);
    korvanta::SettingsManager stored;
    transforms.storeTransforms(stored, true);
    try {
        korvanta::getPose(settings);
    } catch (const boost::property_tree::ptree_error&) {
    } catch (const std::runtime_error&) {
    }
    return 0;
}
