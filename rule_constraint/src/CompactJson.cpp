/*
 * Turns a property tree into JSON text by recursive descent. writeCompactJson answers for an empty
 * root itself and hands any other to writeNode, which calls itself for the children and passes
 * names and leaf text to writeString. Nothing is kept between calls; the output goes straight to
 * the stream.
 */
#include "CompactJson.h"

#include <boost/property_tree/ptree.hpp>

#include <cstdio>
#include <string>

namespace korvanta {
namespace rule_json {

namespace {

void writeString(std::ostream& out, const std::string& text)
{
    out << '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out << "\\\"";
            break;
        case '\\':
            out << "\\\\";
            break;
        case '\b':
            out << "\\b";
            break;
        case '\f':
            out << "\\f";
            break;
        case '\n':
            out << "\\n";
            break;
        case '\r':
            out << "\\r";
            break;
        case '\t':
            out << "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out << escaped;
            } else {
                out << c;
            }
        }
    }
    out << '"';
}

// Without children both counts are 0 and the answer would be true, so writeNode deals with leaves
// first.
bool isArray(const boost::property_tree::ptree& node)
{
    return node.count(std::string()) == node.size();
}

void writeNode(std::ostream& out, const boost::property_tree::ptree& node)
{
    if (node.empty()) {
        writeString(out, node.data());
        return;
    }
    const bool array = isArray(node);
    out << (array ? '[' : '{');
    bool first = true;
    for (const auto& child : node) {
        if (!first) {
            out << ',';
        }
        first = false;
        // A mix of named and unnamed children is an object, in which the unnamed ones get an empty
        // key.
        if (!array) {
            writeString(out, child.first);
            out << ':';
        }
        writeNode(out, child.second);
    }
    out << (array ? ']' : '}');
}

}  // namespace

void writeCompactJson(std::ostream& out, const boost::property_tree::ptree& tree)
{
    // An empty tree is still an object at the top.
    if (tree.empty()) {
        out << "{}";
        return;
    }
    writeNode(out, tree);
}

}  // namespace rule_json
}  // namespace korvanta
