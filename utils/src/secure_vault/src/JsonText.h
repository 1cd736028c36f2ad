#pragma once

#include <string>

namespace korvanta {
namespace vault {

// The text as a JSON string literal, quotes included: quotes, backslashes and
// control characters escaped, everything else (UTF-8 included) unchanged.
std::string jsonString(const std::string& text);

} // namespace vault
} // namespace korvanta
