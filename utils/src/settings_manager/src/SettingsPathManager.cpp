/*
 * Holds one path pushed on a settings manager for as long as the object lives: the constructor
 * pushes, passing the index on only when it is not negative, and the destructor pops.
 */
#include "settings_manager/SettingsPathManager.h"

#include "settings_manager/SettingsManager.h"

namespace korvanta {
namespace utils {

SettingsPathManager::SettingsPathManager(SettingsManager& settings, const std::string& path,
                                         int index)
    : settings(settings)
{
    if (index < 0) {
        settings.pathPush(path);
    } else {
        settings.pathPush(path, index, nullptr);
    }
}

SettingsPathManager::~SettingsPathManager() { settings.pathPop(); }

} // namespace utils
} // namespace korvanta
