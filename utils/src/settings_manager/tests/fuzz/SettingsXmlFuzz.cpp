// A settings file in XML, as a user may write it: the nesting check, the
// reader, writing back, merge and overwrite.

#include "FuzzQuietLogging.h"
#include "FuzzSupport.h"
#include "SettingsFuzzSteps.h"

#include <settings_manager/SettingsManager.h>
#include <settings_manager/SettingsNestingCheck.h>

#include <boost/property_tree/xml_parser.hpp>

#include <sstream>

using korvanta::SettingsManager;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = korvanta::fuzz::quietLogging();
    (void)quiet;
    const std::string text = korvanta::fuzz::text(data, size);

    // What the nesting check lets through nests no deeper than its limit:
    // elements with content up to the limit, then a self-closing element, its
    // "<xmlattr>" node and an attribute.
    if (korvanta::utils::findExcessiveNesting(text, korvanta::utils::SettingsTextFormat::Xml) ==
        0) {
        boost::property_tree::ptree tree;
        std::istringstream in(text);
        try {
            boost::property_tree::read_xml(in, tree,
                                           boost::property_tree::xml_parser::trim_whitespace);
            KORVANTA_FUZZ_CHECK(korvanta::fuzz::treeDepth(tree) <=
                                korvanta::utils::MAX_SETTINGS_NESTING_DEPTH + 3);
        } catch (const boost::property_tree::xml_parser_error&) {
        }
    }

    SettingsManager loaded;
    std::istringstream in(text);
    if (loaded.loadStream(in, SettingsManager::XML)) {
        korvanta::fuzz::useLoadedSettings(loaded);
    }
    return 0;
}
