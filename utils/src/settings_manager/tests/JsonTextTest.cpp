/*
 * Checks the JSON text writers against exact output: the escaping of single strings first, then
 * whole property trees written in compact form. One tree is also parsed back with Boost's reader,
 * so the output has to be readable JSON as well as the expected text. The tests share no state.
 */
#include <settings_manager/JsonText.h>

#include <boost/property_tree/json_parser.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace pt = boost::property_tree;
using namespace korvanta;

TEST(JsonTextTest, EscapesQuotesBackslashesAndControlCharactersOnly)
{
    struct Case
    {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
        // One hex case for every writer: upper.
        {std::string("\x01\x0b\x1f", 3), "\\u0001\\u000B\\u001F"},
        {std::string(1, '\0'), "\\u0000"},
        // "/", DEL and UTF-8 bytes are written as they are.
        {"x/y \x7f \xc3\xa9", "x/y \x7f \xc3\xa9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_text::escape(c.text), c.escaped);
        std::ostringstream quoted;
        // The stream form must produce the same escapes and add only the surrounding quotes.
        json_text::writeString(quoted, c.text);
        EXPECT_EQ(quoted.str(), "\"" + c.escaped + "\"");
    }
}

TEST(JsonTextTest, CompactWriterMapsTheTreeWithoutLineBreak)
{
    pt::ptree tree;
    tree.put("a.b", "1");
    pt::ptree list;
    // Children with an empty name are how a property tree holds array elements, so this node is
    // written as ["x","y/z"].
    list.push_back({"", pt::ptree("x")});
    list.push_back({"", pt::ptree("y/z")});
    tree.add_child("list", list);
    // A node with neither text nor children is written as "", which reads back as an equal node.
    tree.add_child("empty", pt::ptree());
    tree.put("q\"", "\n");

    std::ostringstream out;
    json_text::writeCompact(out, tree);
    EXPECT_EQ(out.str(),
              "{\"a\":{\"b\":\"1\"},\"list\":[\"x\",\"y/z\"],\"empty\":\"\",\"q\\\"\":\"\\n\"}");

    // What it writes reads back as the same tree.
    std::istringstream in(out.str());
    pt::ptree read;
    pt::read_json(in, read);
    EXPECT_EQ(read, tree);
}

TEST(JsonTextTest, TopNodeIsAlwaysAnObject)
{
    std::ostringstream empty;
    json_text::writeCompact(empty, pt::ptree());
    EXPECT_EQ(empty.str(), "{}");

    pt::ptree unnamed;
    // Below the top, a child with an empty name would make its parent an array; at the top it
    // stays a key.
    unnamed.push_back({"", pt::ptree("v")});
    std::ostringstream out;
    json_text::writeCompact(out, unnamed);
    EXPECT_EQ(out.str(), "{\"\":\"v\"}");
}
