#pragma once

// Qt 5.15's JSON reader (QJsonDocument::fromJson) leaks an object or array
// that a later member of the same name replaces: {"a":{"b":1},"a":2} leaks
// the first "a", valid JSON or not after it. The leak is Debian's Qt's, not
// ours; fuzz targets whose texts reach that reader pass such texts by, so
// that the leak check keeps finding ours. The scan is conservative: a
// repeated name whose earlier value opened a container counts, closed or
// not. Header-only, free of project libraries.

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace korvanta {
namespace fuzz {

namespace detail {

// A name as the reader compares it: escapes decoded ("\u0061" is "a"), raw
// bytes kept as they are.
inline std::string decodedName(const std::string& text, std::size_t& at)
{
    std::string name;
    while (at < text.size() && text[at] != '"') {
        char c = text[at++];
        if (c == '\\' && at < text.size()) {
            c = text[at++];
            if (c == 'u' && at + 4 <= text.size()) {
                unsigned code = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = text[at++];
                    code = code * 16 + unsigned(h >= 'a'   ? h - 'a' + 10
                                                : h >= 'A' ? h - 'A' + 10
                                                           : h - '0');
                }
                // Written as UTF-8 (surrogates each on their own), like raw text.
                if (code < 0x80) {
                    name += char(code);
                } else if (code < 0x800) {
                    name += char(0xC0 | (code >> 6));
                    name += char(0x80 | (code & 0x3F));
                } else {
                    name += char(0xE0 | (code >> 12));
                    name += char(0x80 | ((code >> 6) & 0x3F));
                    name += char(0x80 | (code & 0x3F));
                }
                continue;
            }
            switch (c) {
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            default: break;
            }
        }
        name += c;
    }
    ++at; // the closing quote
    return name;
}

} // namespace detail

// True when a member name repeats in one object after an earlier member of
// that name held an object or an array.
inline bool qtJsonDropsAContainer(const std::string& text)
{
    struct Level
    {
        bool object = false;
        bool expectName = false;
        std::string name;                 // of the member whose value comes
        std::set<std::string> containers; // names whose value was a container
    };
    std::vector<Level> levels;
    std::size_t at = 0;
    // Notes a value of the current member; true when its name came before
    // with a container for a value.
    const auto valueStarts = [&levels](bool container) {
        if (levels.empty() || !levels.back().object || levels.back().expectName) {
            return false;
        }
        Level& level = levels.back();
        const bool dropsAContainer = level.containers.count(level.name) != 0;
        if (container) {
            level.containers.insert(level.name);
        }
        return dropsAContainer;
    };
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            ++at;
            std::string value = detail::decodedName(text, at);
            if (!levels.empty() && levels.back().object && levels.back().expectName) {
                levels.back().name = std::move(value);
                levels.back().expectName = false;
            } else if (valueStarts(false)) {
                return true;
            }
        } else if (c == '{' || c == '[') {
            if (valueStarts(true)) {
                return true;
            }
            Level level;
            level.object = c == '{';
            level.expectName = level.object;
            levels.push_back(std::move(level));
            ++at;
        } else if (c == '}' || c == ']') {
            if (!levels.empty()) {
                levels.pop_back();
            }
            ++at;
        } else if (c == ',') {
            if (!levels.empty() && levels.back().object) {
                levels.back().expectName = true;
            }
            ++at;
        } else if (c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++at;
        } else {
            // A number, a literal or bytes that are none: one value.
            if (valueStarts(false)) {
                return true;
            }
            while (at < text.size() &&
                   std::string(",:{}[]\" \t\n\r").find(text[at]) == std::string::npos) {
                ++at;
            }
        }
    }
    return false;
}

} // namespace fuzz
} // namespace korvanta
