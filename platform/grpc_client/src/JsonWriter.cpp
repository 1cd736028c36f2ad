/*
 * Builds JSON by appending to one string. Every value, key and opening bracket first goes through
 * separate(), which decides from the empty_ stack and afterKey_ whether a comma is due; opening a
 * level pushes onto the stack and closing it pops. quoted() escapes text and repairs broken UTF-8
 * with validSequence(), and isEscapedContent() uses the same check on text that is escaped
 * already.
 */
#include "JsonWriter.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace korvanta {
namespace json {

namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when the bytes
// there start none (overlong forms, surrogates and values above U+10FFFF
// included).
std::size_t validSequence(const std::string& s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    std::size_t length = 0;
    // Only the second byte has a range that depends on the first. E0 80 80, for example, is an
    // overlong form: after E0 the second byte must be at least A0, so 80 is refused. ED, F0 and F4
    // narrow the range likewise for surrogates, overlong forms and values that are too large.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) {
            low = 0xA0;
        } else if (c == 0xED) {
            high = 0x9F;
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) {
            low = 0x90;
        } else if (c == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    // Checked before the later bytes are read, so a sequence cut off by the end of the string
    // counts as invalid.
    if (i + length > s.size()) {
        return 0;
    }
    if (byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

JsonWriter::JsonWriter() { out_.reserve(256); }

void JsonWriter::separate()
{
    // A value that follows its key takes no comma. In {"a":1,"b":2} key a finds the object empty,
    // the 1 only clears afterKey_, and key b finds the object no longer empty and writes the
    // comma.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back()) {
            out_ += ',';
        }
        empty_.back() = false;
    }
}

void JsonWriter::beginObject()
{
    separate();
    out_ += '{';
    empty_.push_back(true);
}

void JsonWriter::endObject()
{
    out_ += '}';
    empty_.pop_back();
}

void JsonWriter::beginArray()
{
    separate();
    out_ += '[';
    empty_.push_back(true);
}

void JsonWriter::endArray()
{
    out_ += ']';
    empty_.pop_back();
}

void JsonWriter::key(const std::string& name)
{
    separate();
    out_ += quoted(name);
    out_ += ':';
    afterKey_ = true;
}

void JsonWriter::text(const std::string& value)
{
    separate();
    out_ += quoted(value);
}

void JsonWriter::boolean(bool value)
{
    separate();
    out_ += value ? "true" : "false";
}

void JsonWriter::integer(std::int64_t value)
{
    separate();
    out_ += std::to_string(value);
}

void JsonWriter::unsignedInteger(std::uint64_t value)
{
    separate();
    out_ += std::to_string(value);
}

void JsonWriter::number(double value)
{
    separate();
    if (!std::isfinite(value)) {
        out_ += "null";
        return;
    }
    char buffer[64];
    // The shortest form of a double has at most 24 characters, so the buffer always suffices.
    // to_chars writes no terminating zero, hence the append up to result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out_.append(buffer, result.ptr);
}

void JsonWriter::number(float value)
{
    separate();
    if (!std::isfinite(value)) {
        out_ += "null";
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out_.append(buffer, result.ptr);
}

void JsonWriter::members(const std::string& memberText)
{
    // Leading commas are dropped so that separate() alone decides about the comma. Text that is
    // empty or only commas returns before separate(), which leaves the level marked empty and the
    // next member without a stray comma.
    std::size_t start = 0;
    while (start < memberText.size() && memberText[start] == ',') {
        ++start;
    }
    if (start == memberText.size()) {
        return;
    }
    separate();
    out_.append(memberText, start, std::string::npos);
}

std::string JsonWriter::quoted(const std::string& value)
{
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < value.size();) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) {
            const std::size_t length = validSequence(value, i);
            if (length == 0) {
                out += "\xEF\xBF\xBD";
                // Only one byte is skipped, so a good character after a broken start survives: E2
                // 41 becomes U+FFFD followed by A.
                ++i;
            } else {
                out.append(value, i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof(escape), "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

bool JsonWriter::isEscapedContent(const std::string& value)
{
    for (std::size_t i = 0; i < value.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        // An escaped quote never gets here, because the steps below skip it together with its
        // backslash.
        if (c < 0x20 || c == '"') {
            return false;
        }
        if (c >= 0x80) {
            const std::size_t length = validSequence(value, i);
            if (length == 0) {
                return false;
            }
            // One less than the length, as the loop adds the last step itself.
            i += length - 1;
            continue;
        }
        if (c != '\\') {
            continue;
        }
        // A lone backslash at the end would escape the closing quote that the caller puts after
        // it.
        if (++i == value.size()) {
            return false;
        }
        const char e = value[i];
        if (e == 'u') {
            if (i + 4 >= value.size()) {
                return false;
            }
            for (std::size_t k = 1; k <= 4; ++k) {
                if (!std::isxdigit(static_cast<unsigned char>(value[i + k]))) {
                    return false;
                }
            }
            i += 4;
        } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
            return false;
        }
    }
    return true;
}

} // namespace json
} // namespace korvanta
