/*
 * Scans JSON or XML text once, without recursion, and returns the line on which nesting first
 * exceeds a limit, or 0 if it never does. The scanner tracks position, line and depth as it goes
 * and steps over strings, comments and similar spans whose brackets must not count. It does not
 * check that the text is well formed, and an unterminated span simply runs to the end.
 */
#include "settings_manager/SettingsNestingCheck.h"

#include <cstring>

namespace korvanta {
namespace utils {

namespace {

class Scanner
{
public:
    Scanner(const std::string& text, std::size_t maxDepth)
        : text(text)
        , maxDepth(maxDepth)
    {
    }

    std::size_t json()
    {
        while (pos < text.size()) {
            const char c = text[pos];
            if (c == '"') {
                skipJsonString();
                continue;
            }
            if (c == '[' || c == '{') {
                // With a limit of 2, "[[[" stops at the third bracket.
                if (++depth > maxDepth) {
                    return line;
                }
            } else if ((c == ']' || c == '}') && depth > 0) {
                // The guard above keeps a stray closing bracket from wrapping the unsigned depth.
                --depth;
            }
            advance();
        }
        return 0;
    }

    std::size_t xml()
    {
        while (pos < text.size()) {
            if (text[pos] != '<') {
                advance();
                continue;
            }
            // The longer prefixes are tested first, since comments and CDATA sections also begin
            // with "<!".
            if (startsWith("<!--")) {
                skipPast("-->");
            } else if (startsWith("<![CDATA[")) {
                skipPast("]]>");
            } else if (startsWith("<?")) {
                skipPast("?>");
            } else if (startsWith("<!")) {
                skipDeclaration();
            } else if (startsWith("</")) {
                if (depth > 0) {
                    --depth;
                }
                skipPast(">");
            } else {
                // Saved because a start tag may span several lines.
                const std::size_t tagLine = line;
                // A self-closing element never counts, so one inside a single open element passes
                // a limit of 1.
                if (!skipStartTag()) {
                    if (++depth > maxDepth) {
                        return tagLine;
                    }
                }
            }
        }
        return 0;
    }

private:
    // The only place that moves pos, which keeps the line count in step with it.
    void advance()
    {
        if (text[pos] == '\n') {
            ++line;
        }
        ++pos;
    }

    bool startsWith(const char* prefix) const
    {
        // Near the end of the text, compare sees fewer characters than the prefix has and reports
        // a difference.
        return text.compare(pos, std::strlen(prefix), prefix) == 0;
    }

    void skipPast(const char* terminator)
    {
        const std::size_t length = std::strlen(terminator);
        while (pos < text.size() && !startsWith(terminator)) {
            advance();
        }
        for (std::size_t i = 0; i < length && pos < text.size(); ++i) {
            advance();
        }
    }

    void skipJsonString()
    {
        advance(); // opening quote
        while (pos < text.size()) {
            const char c = text[pos];
            advance();
            // The escaped character is skipped unread, so \" does not end the string.
            if (c == '\\') {
                if (pos < text.size()) {
                    advance();
                }
            } else if (c == '"') {
                return;
            }
        }
    }

    // A document type declaration, with brackets of an internal subset.
    void skipDeclaration()
    {
        // A '>' inside the brackets ends an inner declaration, not this one.
        int brackets = 0;
        while (pos < text.size()) {
            const char c = text[pos];
            advance();
            if (c == '[') {
                ++brackets;
            } else if (c == ']' && brackets > 0) {
                --brackets;
            } else if (c == '>' && brackets == 0) {
                return;
            }
        }
    }

    // Skips a start tag, quoted attribute values included; true when it
    // closes itself ("/>").
    bool skipStartTag()
    {
        char quote = 0;
        char previous = 0;
        advance(); // '<'
        while (pos < text.size()) {
            const char c = text[pos];
            advance();
            if (quote != 0) {
                if (c == quote) {
                    quote = 0;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return previous == '/';
            }
            // Updated within quotes too, so after a="/" it holds the closing quote and the tag is
            // not taken as self-closing.
            previous = c;
        }
        return false;
    }

    // Held by reference, so the text must outlive the scanner.
    const std::string& text;
    const std::size_t maxDepth;
    std::size_t pos = 0;
    // Starts at 1, which leaves 0 free to mean that the limit was kept.
    std::size_t line = 1;
    std::size_t depth = 0;
};

} // namespace

std::size_t findExcessiveNesting(const std::string& text, SettingsTextFormat format, std::size_t maxDepth)
{
    Scanner scanner(text, maxDepth);
    return format == SettingsTextFormat::Json ? scanner.json() : scanner.xml();
}

std::string nestingErrorReason(std::size_t maxDepth)
{
    return "nesting deeper than " + std::to_string(maxDepth) + " levels";
}

} // namespace utils
} // namespace korvanta
