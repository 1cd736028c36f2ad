#pragma once

#include <boost/property_tree/ptree.hpp>

#include <ostream>
#include <string>

// JSON text written by our own code instead of Boost's write_json, whose
// output changes with the Boost version (a trailing line break, "/" written
// as "\/"). Header-only: libraries that link nothing of ours compile it in.
namespace korvanta {
namespace json_text {

/// Appends the text escaped for use inside a JSON string literal: quote,
/// backslash and control characters are escaped (\b \f \n \r \t, the others
/// as \u00XX with upper-case hex digits); "/" and bytes outside ASCII are
/// kept as they are. Names that hold quotes or control characters cannot
/// break the text they are written into.
inline void appendEscaped(std::string& out, const std::string& text)
{
    static const char* const HEX = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += HEX[byte >> 4];
                out += HEX[byte & 0x0F];
            } else {
                out += c;
            }
        }
    }
}

/// The text escaped as by appendEscaped(), without quotes.
inline std::string escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

/// Writes the text as a quoted, escaped JSON string.
inline void writeString(std::ostream& out, const std::string& text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    appendEscaped(quoted, text);
    quoted += '"';
    out << quoted;
}

namespace detail {

inline void writeNode(std::ostream& out, const boost::property_tree::ptree& node, bool top)
{
    if (!top && node.empty()) {
        writeString(out, node.data());
        return;
    }
    const bool array = !top && node.count(std::string()) == node.size();
    out << (array ? '[' : '{');
    bool first = true;
    for (const auto& child : node) {
        if (!first) {
            out << ',';
        }
        first = false;
        if (!array) {
            writeString(out, child.first);
            out << ':';
        }
        writeNode(out, child.second, false);
    }
    out << (array ? ']' : '}');
}

} // namespace detail

/// Writes the tree as compact JSON in the property tree's own mapping: the
/// top node is always an object (an empty tree is "{}"); below it a node
/// without children is a string, one whose children are all unnamed an
/// array, any other an object. Every value is a string; no line break ends
/// the text. The value of a node that also has children is not written:
/// callers that must not lose it check the tree first. Recurses once per
/// nesting level: trees read from outside text are depth-checked on reading.
inline void writeCompact(std::ostream& out, const boost::property_tree::ptree& tree)
{
    detail::writeNode(out, tree, true);
}

} // namespace json_text
} // namespace korvanta
