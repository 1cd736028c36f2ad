// The zone detector's configuration file ("object_detection_settings.json"),
// as an operator's upload: validation first, then the load a validated text
// gets.

#include "FuzzQuietLogging.h"
#include "FuzzSupport.h"

#include <settings_manager/SettingsManager.h>
#include <zone_detector/ZoneDetector.h>

#include <boost/property_tree/ptree.hpp>

#include <sstream>
#include <stdexcept>

using korvanta::SettingsManager;
using korvanta::filter::detection::ZoneDetector;

// Feeds the same input to validation and then, if accepted, to parsing, load and save. A refusal
// by ptree_error or runtime_error is a normal end of the run; an exception of another type escapes
// and is reported as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = korvanta::fuzz::quietLogging();
    (void)quiet;
    const std::string text = korvanta::fuzz::text(data, size);
    try {
        std::istringstream in(text);
        ZoneDetector::validate(in);
    } catch (const boost::property_tree::ptree_error&) {
        return 0;
    } catch (const std::runtime_error&) {
        return 0;
    }
    SettingsManager settings;
    // Validation has consumed its own stream, so the load needs a new one over the same text.
    std::istringstream in(text);
    if (!settings.loadStream(in, SettingsManager::JSON)) {
        return 0;
    }
    ZoneDetector detector;
    try {
        detector.load(settings);
    } catch (const boost::property_tree::ptree_error&) {
        return 0;
    } catch (const std::runtime_error&) {
        return 0;
    }
    SettingsManager saved;
    // Outside any try block: once a configuration has loaded, saving it must not throw.
    detector.save(saved, detector.getVersion());
    return 0;
}
