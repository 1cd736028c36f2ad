#pragma once

#include <string>

namespace korvanta {
namespace vault {

// The wide text as UTF-8 (wchar_t holds UTF-32 code points on Linux). Throws
// std::runtime_error for a value that is not a Unicode scalar value.
std::string toUtf8(const std::wstring& text);

} // namespace vault
} // namespace korvanta
