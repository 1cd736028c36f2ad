#pragma once

#include <boost/property_tree/ptree.hpp>

#include <iosfwd>
#include <string>

namespace korvanta {
namespace settings_detail {

// Parsers that refuse too deeply nested text before Boost's recursive readers
// see it. Errors are Boost's file_parser_error family, with the file name.
void parseXml(const std::string& text, boost::property_tree::ptree& tree,
              const std::string& fileName);
void parseJson(const std::string& text, boost::property_tree::ptree& tree,
               const std::string& fileName);

// The whole content of a file; false when it cannot be opened.
bool readFile(const std::string& fileName, std::string& text);
// The whole remaining content of a stream.
std::string readStream(std::istream& in);

// Whether the tree can be written as JSON: no node holds both a value and
// children, and the top node holds no value.
bool isJsonRepresentable(const boost::property_tree::ptree& tree);
// Compact JSON, every value a string, without a trailing line break; "/" and
// bytes outside ASCII are written as they are. Throws json_parser_error when
// the tree cannot be represented or the stream fails.
void writeCompactJson(std::ostream& out, const boost::property_tree::ptree& tree,
                      const std::string& fileName);

void writeXml(std::ostream& out, const boost::property_tree::ptree& tree,
              const std::string& fileName);

// A wide-character path as the UTF-8 bytes that Linux file names are.
std::string toUtf8(const std::wstring& text);

} // namespace settings_detail
} // namespace korvanta
