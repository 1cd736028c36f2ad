#pragma once

#include <codecvt>
#include <locale>
#include <string>

namespace korvanta {

// Frame names are wide strings; settings values and log lines are UTF-8.

/// Throws std::range_error for a name that has no UTF-8 form.
inline std::string frameNameToUtf8(const std::wstring& name)
{
    std::wstring_convert<std::codecvt_utf8<wchar_t>> converter;
    return converter.to_bytes(name);
}

/// Throws std::range_error for text that is not UTF-8.
inline std::wstring frameNameFromUtf8(const std::string& text)
{
    std::wstring_convert<std::codecvt_utf8<wchar_t>> converter;
    return converter.from_bytes(text);
}

/// For log lines, which must never throw: unconvertible names show as "?".
inline std::string toLogText(const std::wstring& name)
{
    std::wstring_convert<std::codecvt_utf8<wchar_t>> converter("?");
    return converter.to_bytes(name);
}

} // namespace korvanta
