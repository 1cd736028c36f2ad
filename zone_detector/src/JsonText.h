#pragma once

#include <string>

namespace korvanta {
namespace filter {
namespace detection {
namespace json_text {

/// Escapes a text for use inside a JSON string literal, so that names that
/// hold quotes, backslashes or control characters cannot break the text
/// they are written into.
std::string escape(const std::string& text);

} // namespace json_text
} // namespace detection
} // namespace filter
} // namespace korvanta
