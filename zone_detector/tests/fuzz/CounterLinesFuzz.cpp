// Counter lines from a settings file in XML, then their text forms.

#include "FuzzQuietLogging.h"
#include "FuzzSupport.h"

#include <settings_manager/SettingsManager.h>
#include <zone_detector/CounterLines.h>

#include <sstream>

using korvanta::SettingsManager;
using korvanta::filter::detection::CounterLines;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = korvanta::fuzz::quietLogging();
    (void)quiet;
    SettingsManager settings;
    std::istringstream in(korvanta::fuzz::text(data, size));
    if (!settings.loadStream(in, SettingsManager::XML)) {
        return 0;
    }
    CounterLines lines;
    lines.load(settings); // logs what it refuses, throws nothing
    std::ostringstream text;
    text << lines;
    SettingsManager saved;
    lines.save(saved, "");
    return 0;
}
