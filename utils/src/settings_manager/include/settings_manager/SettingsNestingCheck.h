#pragma once

// Header-only, so that libraries which parse outside text with Boost's
// readers but link nothing of the settings store can use the same check.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace korvanta {
namespace utils {

// Boost's JSON and XML readers recurse once per nesting level and overflow
// the stack on hostile input long before any size limit bites, so text is
// measured before it is parsed.
constexpr std::size_t MAX_SETTINGS_NESTING_DEPTH = 256;

enum class SettingsTextFormat { Json, Xml };

namespace nesting_detail {

// Follows the grammar of Boost's XML reader (and of its JSON reader) token
// by token, so that the depth counted here is the depth the reader will
// recurse to: every construct is skipped exactly as far as the reader skips
// it. Where the reader stops with a syntax error the scan stops too, and the
// reader reports that error itself.
class NestingScanner
{
public:
    NestingScanner(const std::string& text, std::size_t maxDepth) : text(text), maxDepth(maxDepth)
    {
    }

    // The offset at which the depth first exceeds maxDepth, or npos.
    std::size_t json()
    {
        std::size_t depth = 0;
        while (pos < text.size()) {
            const char c = text[pos];
            if (c == '"') {
                skipJsonString();
                continue;
            }
            if (c == '[' || c == '{') {
                if (++depth > maxDepth) {
                    return pos;
                }
            } else if ((c == ']' || c == '}') && depth > 0) {
                --depth;
            }
            ++pos;
        }
        return std::string::npos;
    }

    std::size_t xml()
    {
        // The reader parses up to the first NUL (it appends one to the input).
        end = std::min(text.size(), text.find('\0'));
        skipByteOrderMark();
        std::size_t depth = 0;
        for (;;) {
            if (depth == 0) {
                skipWhitespace();
                if (pos >= end || at(pos) != '<') {
                    return std::string::npos; // the end, or "expected <"
                }
            } else {
                skipWhitespace();
                if (pos >= end) {
                    return std::string::npos; // "unexpected end of data"
                }
                if (at(pos) != '<') {
                    // Element text runs up to the next '<'.
                    pos = std::min(end, text.find('<', pos));
                    continue;
                }
                if (at(pos + 1) == '/') {
                    pos += 2;
                    skipWhile(isNameChar);
                    skipWhitespace();
                    if (at(pos) != '>') {
                        return std::string::npos; // "expected >"
                    }
                    ++pos;
                    --depth;
                    continue;
                }
            }
            const std::size_t tagStart = pos;
            ++pos; // '<'
            switch (node()) {
            case Node::Error: return std::string::npos;
            case Node::Open:
                if (++depth > maxDepth) {
                    return tagStart;
                }
                break;
            case Node::Closed: break;
            }
        }
    }

    // The line, counted from 1, of an offset.
    std::size_t lineOf(std::size_t offset) const
    {
        return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
    }

private:
    enum class Node {
        Error,  // the reader stops here
        Open,   // a start tag whose content follows
        Closed, // anything that opens no level
    };

    char at(std::size_t offset) const { return offset < end ? text[offset] : '\0'; }

    bool startsWith(const char* prefix) const
    {
        const std::size_t length = std::strlen(prefix);
        return pos + length <= end && text.compare(pos, length, prefix) == 0;
    }

    static bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // Anything but white space, '/', '>', '?' and NUL.
    static bool isNameChar(char c)
    {
        return c != '\0' && !isWhitespace(c) && !std::strchr("/>?", c);
    }
    // Anything but white space, '/', '<', '>', '=', '?', '!' and NUL.
    static bool isAttributeNameChar(char c)
    {
        return c != '\0' && !isWhitespace(c) && !std::strchr("/<>=?!", c);
    }

    template <typename Predicate>
    void skipWhile(Predicate predicate)
    {
        while (pos < end && predicate(text[pos])) {
            ++pos;
        }
    }

    void skipWhitespace() { skipWhile(isWhitespace); }

    // Past the next terminator; false when there is none.
    bool skipPast(const char* terminator)
    {
        const std::size_t found = text.find(terminator, pos);
        if (found == std::string::npos || found + std::strlen(terminator) > end) {
            return false;
        }
        pos = found + std::strlen(terminator);
        return true;
    }

    void skipByteOrderMark()
    {
        if (startsWith("\xEF\xBB\xBF")) {
            pos += 3;
        }
    }

    // The construct after a '<' that is not an end tag.
    Node node()
    {
        if (at(pos) == '?') { // declaration or processing instruction
            ++pos;
            return skipPast("?>") ? Node::Closed : Node::Error;
        }
        if (at(pos) == '!') {
            if (startsWith("!--")) {
                pos += 3;
                return skipPast("-->") ? Node::Closed : Node::Error;
            }
            if (startsWith("![CDATA[")) {
                pos += 8;
                return skipPast("]]>") ? Node::Closed : Node::Error;
            }
            if (startsWith("!DOCTYPE") && isWhitespace(at(pos + 8))) {
                pos += 9;
                return doctype();
            }
            // Any other "<!" is skipped up to the first '>', brackets or not.
            ++pos;
            return skipPast(">") ? Node::Closed : Node::Error;
        }
        return element();
    }

    // A document type declaration; brackets of an internal subset nest.
    Node doctype()
    {
        while (at(pos) != '>') {
            if (pos >= end) {
                return Node::Error;
            }
            if (at(pos) == '[') {
                ++pos;
                std::size_t brackets = 1;
                while (brackets > 0) {
                    if (pos >= end) {
                        return Node::Error;
                    }
                    if (text[pos] == '[') {
                        ++brackets;
                    } else if (text[pos] == ']') {
                        --brackets;
                    }
                    ++pos;
                }
            } else {
                ++pos;
            }
        }
        ++pos;
        return Node::Closed;
    }

    // A start tag: its name (quotes are name characters there), then
    // attributes, each name = quoted value.
    Node element()
    {
        const std::size_t nameStart = pos;
        skipWhile(isNameChar);
        if (pos == nameStart) {
            return Node::Error;
        }
        skipWhitespace();
        while (isAttributeNameChar(at(pos))) {
            skipWhile(isAttributeNameChar);
            skipWhitespace();
            if (at(pos) != '=') {
                return Node::Error;
            }
            ++pos;
            skipWhitespace();
            const char quote = at(pos);
            if (quote != '"' && quote != '\'') {
                return Node::Error;
            }
            ++pos;
            const std::size_t closing = text.find(quote, pos);
            if (closing == std::string::npos || closing >= end) {
                return Node::Error;
            }
            pos = closing + 1;
            skipWhitespace();
        }
        if (at(pos) == '>') {
            ++pos;
            return Node::Open;
        }
        if (at(pos) == '/' && at(pos + 1) == '>') {
            pos += 2;
            return Node::Closed;
        }
        return Node::Error;
    }

    void skipJsonString()
    {
        ++pos; // opening quote
        while (pos < text.size()) {
            const char c = text[pos++];
            if (c == '\\') {
                if (pos < text.size()) {
                    ++pos;
                }
            } else if (c == '"') {
                return;
            }
        }
    }

    const std::string& text;
    const std::size_t maxDepth;
    std::size_t pos = 0;
    std::size_t end = 0;
};

} // namespace nesting_detail

// The line (counted from 1) at which the text first nests deeper than
// maxDepth objects/arrays (JSON) or elements with content (XML); 0 when it
// never does. Strings, comments, CDATA, declarations and quoted attribute
// values are skipped exactly as the readers skip them, so the count is the
// depth the reader would recurse to. A self-closing element opens no level.
inline std::size_t findExcessiveNesting(const std::string& text, SettingsTextFormat format,
                                        std::size_t maxDepth = MAX_SETTINGS_NESTING_DEPTH)
{
    nesting_detail::NestingScanner scanner(text, maxDepth);
    const std::size_t offset = format == SettingsTextFormat::Json ? scanner.json() : scanner.xml();
    return offset == std::string::npos ? 0 : scanner.lineOf(offset);
}

// The reason text used when input nests too deeply, e.g.
// "nesting deeper than 256 levels".
inline std::string nestingErrorReason(std::size_t maxDepth = MAX_SETTINGS_NESTING_DEPTH)
{
    return "nesting deeper than " + std::to_string(maxDepth) + " levels";
}

} // namespace utils
} // namespace korvanta
