// A settings file in JSON, as a user may write it: the nesting check, the
// reader, writing back, merge and overwrite.

#include "FuzzQuietLogging.h"
#include "FuzzSupport.h"
#include "SettingsFuzzSteps.h"

#include <settings_manager/SettingsManager.h>
#include <settings_manager/SettingsNestingCheck.h>

#include <boost/property_tree/json_parser.hpp>

#include <sstream>

using korvanta::SettingsManager;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = korvanta::fuzz::quietLogging();
    (void)quiet;
    const std::string text = korvanta::fuzz::text(data, size);

    // What the nesting check lets through nests no deeper than its limit.
    if (korvanta::utils::findExcessiveNesting(text, korvanta::utils::SettingsTextFormat::Json) ==
        0) {
        boost::property_tree::ptree tree;
        std::istringstream in(text);
        try {
            boost::property_tree::read_json(in, tree);
            KORVANTA_FUZZ_CHECK(korvanta::fuzz::treeDepth(tree) <=
                                korvanta::utils::MAX_SETTINGS_NESTING_DEPTH);
        } catch (const boost::property_tree::json_parser_error&) {
        }
    }

    SettingsManager loaded;
    std::istringstream in(text);
    if (loaded.loadStream(in, SettingsManager::JSON)) {
        korvanta::fuzz::useLoadedSettings(loaded);
    }
    return 0;
}
