/*
 * Encodes wide text as UTF-8, one code point at a time, in one to four bytes depending on its
 * value.
 */
#include "WidePath.h"

#include <stdexcept>

namespace korvanta {
namespace vault {

std::string toUtf8(const std::wstring& text)
{
    std::string utf8;
    utf8.reserve(text.size());
    for (const wchar_t wide : text) {
        const auto code = static_cast<unsigned long>(wide);
        // The cast to unsigned turns a negative wchar_t into a huge value, which the first test
        // rejects. The second rejects surrogates, which have no UTF-8 form.
        if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
            throw std::runtime_error("the path holds a character that is not valid Unicode");
        }
        if (code < 0x80) {
            utf8.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            utf8.push_back(static_cast<char>(0xc0 | (code >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        } else if (code < 0x10000) {
            // The lead byte takes the top 4 bits and two bytes of 6 bits follow: 0x20ac gives e2
            // 82 ac.
            utf8.push_back(static_cast<char>(0xe0 | (code >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        } else {
            utf8.push_back(static_cast<char>(0xf0 | (code >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        }
    }
    return utf8;
}

} // namespace vault
} // namespace korvanta
