#pragma once

// What the settings fuzz targets do with a tree that loaded: write it back
// in both formats, merge it into a manager and overwrite one with it.

#include <settings_manager/SettingsManager.h>

#include <sstream>
#include <string>

namespace korvanta {
namespace fuzz {

// A tree with arrays, repeated names and a subtree, as files give them.
inline SettingsManager baseSettings()
{
    SettingsManager base;
    std::istringstream in(
        R"({"Settings":{"d":["a","b"],"m":[["1"],["2"]],"A":{"x":"1","x":"2"},"v":"t"}})");
    base.loadStream(in, SettingsManager::JSON);
    return base;
}

inline void useLoadedSettings(const SettingsManager& loaded)
{
    std::ostringstream xml;
    loaded.saveStream(xml, SettingsManager::XML);
    std::ostringstream json;
    loaded.saveStream(json, SettingsManager::JSON);

    SettingsManager merged = baseSettings();
    merged.add(loaded);
    SettingsManager overwritten = baseSettings();
    overwritten.overwrite(loaded);
    std::ostringstream out;
    overwritten.saveStream(out, SettingsManager::XML);
}

} // namespace fuzz
} // namespace korvanta
