/*
 * Checks that settings text nested too deeply is found before it can exhaust the stack of a
 * recursive parser. The first test calls the depth scanner directly on small JSON and XML texts,
 * with its own limits and then with the default of 256. The others go through the manager's stream
 * and file loaders, which must accept 256 levels, refuse more with the line number in the error,
 * and keep the settings they already hold.
 */
#include "TestText.h"

#include <settings_manager/SettingsManager.h>
#include <settings_manager/SettingsNestingCheck.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using korvanta::SettingsManager;
using korvanta::utils::findExcessiveNesting;
using korvanta::utils::SettingsTextFormat;

namespace {

std::string repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// JSON whose "Settings" value nests arrays until the whole text is depth levels deep.
std::string jsonNestedTo(std::size_t depth)
{
    // The outer object is the first level, so depth - 1 arrays follow: 3 gives
    // {"Settings":[["x"]]}. Depth must be at least 1, because the unsigned subtraction wraps round
    // for 0.
    return "{\"Settings\":" + repeat("[", depth - 1) + "\"x\"" + repeat("]", depth - 1) + "}";
}

std::string xmlNestedTo(std::size_t depth)
{
    // Settings itself counts as one level, so 3 gives two nested a elements. Depth 0 is not
    // allowed here either.
    return "<Settings>" + repeat("<a>", depth - 1) + "x" + repeat("</a>", depth - 1) +
           "</Settings>";
}

} // namespace

TEST(SettingsNesting, DepthIsMeasuredLikeTheParsersRecurse)
{
    struct Case
    {
        const char* name;
        std::string text;
        SettingsTextFormat format;
        std::size_t maxDepth;
        // Zero means the text stays within maxDepth; otherwise it is the line, counted from 1, on
        // which the first level too many opens.
        std::size_t line;
    };
    const Case cases[] = {
        {"json within", "{\"a\":[[1]]}", SettingsTextFormat::Json, 3, 0},
        {"json beyond", "{\"a\":\n[[1]]}", SettingsTextFormat::Json, 2, 2},
        {"json brackets in strings", "{\"a\":\"[[[[{{{{\\\"[[[\"}", SettingsTextFormat::Json, 1, 0},
        {"json closed levels do not add up", "[[]][[]][[]]", SettingsTextFormat::Json, 2, 0},
        {"json stray closers", "]]]][[[", SettingsTextFormat::Json, 2, 1},
        {"xml within", "<?xml version=\"1.0\"?><a><b><c/></b></a>", SettingsTextFormat::Xml, 2, 0},
        {"xml beyond", "<a>\n<b>\n<c>x</c></b></a>", SettingsTextFormat::Xml, 2, 3},
        {"xml comments cdata and quoted >",
         "<a><!-- <b><b><b> --><![CDATA[<b><b>]]><b k=\"/>\" j='>'>t</b></a>",
         SettingsTextFormat::Xml, 2, 0},
        {"xml doctype", "<!DOCTYPE a [<!ELEMENT a ANY>]><a><b/></a>", SettingsTextFormat::Xml, 1,
         0},
        {"xml unclosed", "<a><a><a>", SettingsTextFormat::Xml, 2, 1},
        // The reader skips any other "<!" to the first '>', brackets or not,
        // and takes quotes in an element name as part of the name.
        {"xml <![ that is not CDATA", "<a><![>\n<b><c>", SettingsTextFormat::Xml, 2, 2},
        {"xml <!x [ that is no DOCTYPE", "<a><!x [>\n<b><c>]>", SettingsTextFormat::Xml, 2, 2},
        {"xml quote in an element name", "<a><q'>\n<b>", SettingsTextFormat::Xml, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.line, findExcessiveNesting(c.text, c.format, c.maxDepth)) << c.name;
    }
    // Without a third argument the limit is 256, tested on both sides of the boundary.
    EXPECT_EQ(0U, findExcessiveNesting(jsonNestedTo(256), SettingsTextFormat::Json));
    EXPECT_EQ(1U, findExcessiveNesting(jsonNestedTo(257), SettingsTextFormat::Json));
    EXPECT_EQ(0U, findExcessiveNesting(xmlNestedTo(256), SettingsTextFormat::Xml));
    EXPECT_EQ(1U, findExcessiveNesting(xmlNestedTo(257), SettingsTextFormat::Xml));
}

// Loads the deepest permitted text for real, so the limit must not be set higher than the parsers
// can recurse.
TEST(SettingsNesting, NestingUpToTheLimitLoads)
{
    SettingsManager json;
    std::istringstream jsonIn(jsonNestedTo(256));
    EXPECT_TRUE(json.loadStream(jsonIn, SettingsManager::JSON)) << json.getLastError();
    SettingsManager xml;
    std::istringstream xmlIn(xmlNestedTo(256));
    EXPECT_TRUE(xml.loadStream(xmlIn, SettingsManager::XML)) << xml.getLastError();
}

TEST(SettingsNesting, HostileNestingIsRefusedWithoutACrash)
{
    // These levels are never closed, yet the expected error is about nesting, so the depth check
    // has to report before any syntax error does.
    const std::string deepJson = repeat("[", 100000);
    const std::string deepXml = repeat("<a>", 100000);
    struct Case
    {
        std::string text;
        std::string format;
    };
    // Constructs the reader skips differently from what they look like.
    const std::string unknownDeclaration = "<Settings><![>";
    const std::string quotedName = "<Settings><q'>";
    // Closes its 300 levels and Settings. The quoted-name case appends one more closing tag
    // because it has opened two elements before them.
    const std::string levels300 = repeat("<a>", 300) + "x" + repeat("</a>", 300) + "</Settings>";
    const Case cases[] = {
        {deepJson, SettingsManager::JSON},
        {deepXml, SettingsManager::XML},
        {jsonNestedTo(257), SettingsManager::JSON},
        {xmlNestedTo(257), "xml"},
        {unknownDeclaration + repeat("<a>", 50000), SettingsManager::XML},
        {quotedName + repeat("<a>", 200000), SettingsManager::XML},
        {unknownDeclaration + levels300, SettingsManager::XML},
        {quotedName + levels300 + "</Settings>", SettingsManager::XML},
    };
    for (const Case& c : cases) {
        // Some texts are hundreds of kilobytes long, so only the start goes into the trace.
        SCOPED_TRACE(c.text.substr(0, 20));
        SettingsManager settings;
        // A value set beforehand shows that a refused load does not clear or replace the current
        // tree.
        settings.set<int>("kept", 1);
        std::istringstream in(c.text);
        EXPECT_FALSE(settings.loadStream(in, c.format));
        EXPECT_EQ("<unspecified file>(1): nesting deeper than 256 levels", settings.getLastError());
        EXPECT_EQ(1, settings.get<int>("kept"));
    }

    // Must be a writable array, since mkstemp replaces the X characters in place. It also opens
    // the file; only the name is needed, so the descriptor is closed.
    char pattern[] = "/tmp/settings_nesting_XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_NE(-1, fd);
    close(fd);
    const std::string path = pattern;
    std::ofstream(path) << "{\n\"Settings\":\n" << deepJson;
    SettingsManager settings;
    EXPECT_FALSE(settings.loadJSON(path));
    EXPECT_EQ(path + "(3): nesting deeper than 256 levels", settings.getLastError());
    EXPECT_FALSE(settings.addJSON(path));
    for (const std::string& start : {std::string("<Settings>"), unknownDeclaration, quotedName}) {
        std::ofstream(path) << start << "\n" << deepXml;
        EXPECT_FALSE(settings.loadXML(path));
        EXPECT_EQ(path + "(2): nesting deeper than 256 levels", settings.getLastError());
        EXPECT_FALSE(settings.addXML(path));
    }
    // None of the refused load and add calls may have changed the tree, so it still equals that of
    // a new manager.
    EXPECT_EQ("{\"Settings\":\"\"}", jsonOf(settings));
    std::remove(path.c_str());
}
