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
    // Missing keys, values that do not convert and frame names that are no
    // UTF-8 are reported by the exceptions the readers document.
    korvanta::TransformManager transforms;
    try {
        korvanta::getPose(settings);
        transforms.loadTransforms(settings);
    } catch (const boost::property_tree::ptree_error&) {
    } catch (const std::range_error&) {
    }
    korvanta::SettingsManager stored;
    transforms.storeTransforms(stored, true);
    return 0;
}
