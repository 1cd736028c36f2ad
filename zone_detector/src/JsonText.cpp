/*
 * Replaces quotes, backslashes and control characters byte by byte; the surrounding quotes are
 * left to the caller.
 */
#include "JsonText.h"

#include <cstdio>

namespace korvanta {
namespace filter {
namespace detection {
namespace json_text {

std::string escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof(buffer), "\\u%04x", static_cast<unsigned char>(c));
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    return out;
}

} // namespace json_text
} // namespace detection
} // namespace filter
} // namespace korvanta
