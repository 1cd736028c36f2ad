#pragma once

#include <string>

namespace korvanta {
class SettingsManager;

namespace utils {

// Pushes a settings path for the length of a scope and pops it at the end.
// A negative index pushes a dotted path; otherwise the index-th child called
// path is entered (appended when index equals the number of such children).
// When that push throws, no guard exists and nothing needs popping.
class SettingsPathManager
{
public:
    SettingsPathManager(SettingsManager& settings, const std::string& path, int index = -1);
    ~SettingsPathManager();

    SettingsPathManager(const SettingsPathManager&) = delete;
    SettingsPathManager& operator=(const SettingsPathManager&) = delete;

private:
    SettingsManager& settings;
};

} // namespace utils
} // namespace korvanta
