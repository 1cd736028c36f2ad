/*
 * Moves settings trees between text and Boost property trees, and reads whole files or streams
 * into strings. Both parsers measure the nesting first and hand the text to Boost only if it
 * passes; failures leave as Boost's parser exceptions. The JSON writer checks the tree before it
 * writes, while the XML writer leaves everything to Boost.
 */
#include "SettingsFileIo.h"

#include "settings_manager/JsonText.h"
#include "settings_manager/SettingsNestingCheck.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <fstream>
#include <iterator>
#include <sstream>

namespace korvanta {
namespace settings_detail {

namespace pt = boost::property_tree;

void parseXml(const std::string& text, pt::ptree& tree, const std::string& fileName)
{
    // The line is 0 when the depth is acceptable, so a nonzero result doubles as the condition and
    // as the position in the error.
    if (const std::size_t line =
            utils::findExcessiveNesting(text, utils::SettingsTextFormat::Xml)) {
        throw pt::xml_parser_error(utils::nestingErrorReason(), fileName,
                                   static_cast<unsigned long>(line));
    }
    std::istringstream in(text);
    // White space around element text is trimmed. Comments are not dropped: Boost stores them as
    // <xmlcomment> nodes.
    pt::xml_parser::read_xml_internal(in, tree, pt::xml_parser::trim_whitespace, fileName);
}

void parseJson(const std::string& text, pt::ptree& tree, const std::string& fileName)
{
    if (const std::size_t line =
            utils::findExcessiveNesting(text, utils::SettingsTextFormat::Json)) {
        throw pt::json_parser_error(utils::nestingErrorReason(), fileName,
                                    static_cast<unsigned long>(line));
    }
    std::istringstream in(text);
    pt::json_parser::detail::read_json_internal(in, tree, fileName);
}

bool readFile(const std::string& fileName, std::string& text)
{
    // Binary mode keeps the bytes unchanged. An empty file still returns true, and text is left
    // alone when opening fails.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        return false;
    }
    text = readStream(in);
    return true;
}

std::string readStream(std::istream& in)
{
    if (in.rdbuf() == nullptr) {
        return std::string();
    }
    // Reading from the buffer directly skips no white space, as formatted input would.
    return std::string(std::istreambuf_iterator<char>(in.rdbuf()),
                       std::istreambuf_iterator<char>());
}

namespace {

// XML such as <a x="1">text</a> fails here, because its node holds "text" as well as an <xmlattr>
// child.
bool representable(const pt::ptree& node)
{
    if (!node.data().empty() && !node.empty()) {
        return false;
    }
    for (const auto& child : node) {
        if (!representable(child.second)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool isJsonRepresentable(const pt::ptree& tree)
{
    return tree.data().empty() && representable(tree);
}

void writeCompactJson(std::ostream& out, const pt::ptree& tree, const std::string& fileName)
{
    if (!isJsonRepresentable(tree)) {
        throw pt::json_parser_error("ptree contains data that cannot be represented in JSON format",
                                    fileName, 0);
    }
    json_text::writeCompact(out, tree);
    // Flushing first brings out errors that buffering would hide from the check below.
    out.flush();
    if (!out.good()) {
        throw pt::json_parser_error("write error", fileName, 0);
    }
}

void writeXml(std::ostream& out, const pt::ptree& tree, const std::string& fileName)
{
    const auto settings = pt::xml_writer_make_settings<std::string>(' ', 4, "utf-8");
    pt::xml_parser::write_xml_internal(out, tree, fileName, settings);
}

std::string toUtf8(const std::wstring& text)
{
    std::string bytes;
    // Takes each wchar_t as one whole code point, as on Linux, so surrogates are not paired: each
    // one becomes U+FFFD, like values above 0x10FFFF.
    for (const wchar_t wc : text) {
        auto cp = static_cast<std::uint32_t>(wc);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            bytes += static_cast<char>(cp);
        } else if (cp < 0x800) {
            bytes += static_cast<char>(0xC0 | (cp >> 6));
            bytes += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // For example, U+20AC gives E2 82 AC.
            bytes += static_cast<char>(0xE0 | (cp >> 12));
            bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (cp >> 18));
            bytes += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return bytes;
}

} // namespace settings_detail
} // namespace korvanta
