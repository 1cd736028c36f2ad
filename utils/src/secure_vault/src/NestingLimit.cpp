/*
 * Runs the settings store's nesting check on the XML text and turns a non-zero result into an
 * exception carrying its reason.
 */
#include "NestingLimit.h"

#include <settings_manager/SettingsNestingCheck.h>

#include <stdexcept>

namespace korvanta {
namespace vault {

void throwIfTooDeep(const std::string& xmlText)
{
    if (utils::findExcessiveNesting(xmlText, utils::SettingsTextFormat::Xml) != 0) {
        throw std::runtime_error(utils::nestingErrorReason());
    }
}

} // namespace vault
} // namespace korvanta
