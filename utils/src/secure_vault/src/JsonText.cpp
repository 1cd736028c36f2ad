#include "JsonText.h"

namespace korvanta {
namespace vault {

std::string jsonString(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    for (const char c : text) {
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\b': quoted += "\\b"; break;
        case '\f': quoted += "\\f"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default:
            // Compared as unsigned because UTF-8 bytes from 0x80 up are negative where char is
            // signed and would pass for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                const auto byte = static_cast<unsigned char>(c);
                quoted += "\\u00";
                quoted.push_back(digits[byte >> 4]);
                quoted.push_back(digits[byte & 0x0f]);
            } else {
                quoted.push_back(c);
            }
        }
    }
    quoted.push_back('"');
    return quoted;
}

} // namespace vault
} // namespace korvanta
