#pragma once

#include <string>

namespace korvanta {
namespace vault {

// Throws std::runtime_error when the XML text nests elements deeper than the
// settings store accepts. Boost's XML reader recurses once per level, so a
// deep foreign vault would otherwise overflow the stack.
void throwIfTooDeep(const std::string& xmlText);

} // namespace vault
} // namespace korvanta
