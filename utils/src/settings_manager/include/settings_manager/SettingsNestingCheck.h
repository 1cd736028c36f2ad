#pragma once

#include <cstddef>
#include <string>

namespace korvanta {
namespace utils {

// Boost's JSON and XML readers recurse once per nesting level and overflow
// the stack on hostile input long before any size limit bites, so text is
// measured before it is parsed.
constexpr std::size_t MAX_SETTINGS_NESTING_DEPTH = 256;

enum class SettingsTextFormat
{
    Json,
    Xml
};

// The line (counted from 1) at which the text first nests deeper than
// maxDepth objects/arrays (JSON) or elements (XML); 0 when it never does.
// Strings, comments, CDATA and declarations are skipped, so the count matches
// what the parser would recurse into.
std::size_t findExcessiveNesting(const std::string& text, SettingsTextFormat format,
                                 std::size_t maxDepth = MAX_SETTINGS_NESTING_DEPTH);

// The reason text used when input nests too deeply, e.g.
// "nesting deeper than 256 levels".
std::string nestingErrorReason(std::size_t maxDepth = MAX_SETTINGS_NESTING_DEPTH);

} // namespace utils
} // namespace korvanta
