#pragma once

#include <settings_manager/SettingsManager.h>

#include <sstream>
#include <string>

// The whole tree of a manager as compact JSON, for comparing trees exactly.
inline std::string jsonOf(const korvanta::SettingsManager& settings)
{
    std::ostringstream out;
    settings.saveStream(out, korvanta::SettingsManager::JSON);
    return out.str();
}

inline korvanta::SettingsManager fromJson(const std::string& text)
{
    korvanta::SettingsManager settings;
    std::istringstream in(text);
    settings.loadStream(in, korvanta::SettingsManager::JSON);
    return settings;
}
