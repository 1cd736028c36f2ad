/*
 * Covers loading, saving, merging and overwriting whole settings trees. Real files live in a
 * ScratchDir, inputs are built from XML or JSON text, and results are mostly compared as the
 * compact JSON that jsonOf returns. Failures are checked by return value, last error and an
 * unchanged tree. The merge tests contrast add, which keeps both values of a shared name and
 * warns, with overwrite, which replaces values at their keys. Where log records are counted, the
 * capture is cleared after the inputs are built.
 */
#include "TestText.h"
#include <test_support/RecordingSink.h>

#include <settings_manager/SettingsManager.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

using korvanta::SettingsManager;
using korvanta::test_support::ScopedLogCapture;

namespace {

// A scratch folder of this test process, removed with its files at the end.
class ScratchDir
{
public:
    ScratchDir()
    {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/settings_manager_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        // When no folder can be made, the files go directly into /tmp.
        dir = made != nullptr ? made : "/tmp";
    }
    ~ScratchDir()
    {
        // The files have to go first, since rmdir removes only an empty folder. A test must
        // therefore get the name of each file it creates from file() or write().
        for (const std::string& file : files) {
            std::remove(file.c_str());
        }
        rmdir(dir.c_str());
    }
    // Only notes the name for removal and returns the full path; the file itself is not created.
    std::string file(const std::string& name)
    {
        files.push_back(dir + "/" + name);
        return files.back();
    }
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = file(name);
        // The temporary stream is closed at the end of this statement, so the content is written
        // out before the path is handed back.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string read(const std::string& path)
    {
        // Binary mode keeps the bytes as they are, so a line break at the end of a file would show
        // up in the comparison.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Public so that tests can build paths that are not to be created, or wide versions of a path.
    std::string dir;

private:
    std::vector<std::string> files;
};

void loadXmlText(SettingsManager& settings, const std::string& text)
{
    std::istringstream in(text);
    // A failed ASSERT leaves only this helper; the calling test carries on with the manager as it
    // is.
    ASSERT_TRUE(settings.loadStream(in, SettingsManager::XML)) << settings.getLastError();
}

std::string xmlOf(const SettingsManager& settings)
{
    std::ostringstream out;
    // The stream operator is expected to write XML, not JSON.
    out << settings;
    return out.str();
}

const char* const XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

} // namespace

TEST(SettingsFiles, XmlTextIsTrimmedAndCommentsSurvive)
{
    SettingsManager settings;
    // Spaces at both ends of a text are dropped and runs inside it shrink to one, so "  x   y " is
    // stored as "x y".
    loadXmlText(settings, "<Settings><!-- note --><a>  x   y </a><b k=\"1\"/></Settings>");
    EXPECT_EQ("x y", settings.get<std::string>("a"));
    // Boost's property tree keeps attributes under the child "<xmlattr>" and comments under
    // "<xmlcomment>", so both are reached like ordinary nodes.
    EXPECT_EQ("1", settings.get<std::string>("b.<xmlattr>.k"));
    EXPECT_EQ(1, settings.getChildCount("<xmlcomment>"));
    EXPECT_EQ(std::string(XML_DECLARATION) + "<Settings>\n"
                                             "    <!-- note -->\n"
                                             "    <a>x y</a>\n"
                                             "    <b k=\"1\"/>\n"
                                             "</Settings>\n",
              xmlOf(settings));
}

TEST(SettingsFiles, XmlIsWrittenIndentedAndEscaped)
{
    SettingsManager settings;
    // These are the five characters that have named entities in XML, and each of them is expected
    // in that form.
    settings.set<std::string>("a.b", "<&>\"'");
    // Two spaces come out as "&#32; ": encoding the first marks the text as content and not as
    // layout.
    settings.set<std::string>("blank", "  ");
    settings.set<std::string>("empty", "");
    EXPECT_EQ(std::string(XML_DECLARATION) + "<Settings>\n"
                                             "    <a>\n"
                                             "        <b>&lt;&amp;&gt;&quot;&apos;</b>\n"
                                             "    </a>\n"
                                             "    <blank>&#32; </blank>\n"
                                             "    <empty/>\n"
                                             "</Settings>\n",
              xmlOf(settings));
}

TEST(SettingsFiles, ALoadWithoutTheRootAddsAnEmptyOne)
{
    SettingsManager settings;
    // The loaded tree replaces the old one. As its top element is "Config", an empty "Settings" is
    // added so that the manager's root path still exists.
    loadXmlText(settings, "<Config><a>1</a></Config>");
    EXPECT_EQ("Settings", settings.path());
    EXPECT_EQ("{\"Config\":{\"a\":\"1\"},\"Settings\":\"\"}", jsonOf(settings));
}

TEST(SettingsFiles, JsonIsReadAsTextAndWrittenCompact)
{
    ScratchDir scratch;
    // The types of JSON are lost on reading: 1 and null become the texts "1" and "null". The
    // escapes are decoded, so the slash and the accented letter are stored as plain characters.
    const std::string in =
        scratch.write("in.json", "{ \"Settings\": { \"a\": 1, \"b\": [1, 2], \"c\": null,"
                                 " \"d\": \"x\\/y \\u00e9\" } }\n");
    SettingsManager settings;
    ASSERT_TRUE(settings.loadJSON(in)) << settings.getLastError();
    EXPECT_EQ("1", settings.get<std::string>("a"));
    EXPECT_EQ(2, [&] {
        settings.pathPush("b");
        // Array elements have the empty name, so counting children of that name gives the length
        // of the array.
        const int count = settings.getChildCount("");
        settings.pathPop();
        return count;
    }());
    EXPECT_EQ("null", settings.get<std::string>("c"));

    // Exactly this text: no line break at the end, "/" and UTF-8 as they are.
    const std::string expected =
        "{\"Settings\":{\"a\":\"1\",\"b\":[\"1\",\"2\"],\"c\":\"null\",\"d\":\"x/y \xC3\xA9\"}}";
    const std::string out = scratch.file("out.json");
    ASSERT_TRUE(settings.saveJSON(out)) << settings.getLastError();
    EXPECT_EQ(expected, ScratchDir::read(out));
    EXPECT_EQ(expected, jsonOf(settings));

    // Reading the output again must give the same text, even though the numbers have turned into
    // strings by then.
    SettingsManager again;
    ASSERT_TRUE(again.loadJSON(out));
    EXPECT_EQ(expected, jsonOf(again));

    settings.set<std::string>("ctl", std::string("\t\n\x01\"\\", 5));
    // Tab and line feed have short escapes, while the byte 1 needs the form with four hex digits.
    EXPECT_NE(std::string::npos, jsonOf(settings).find("\"ctl\":\"\\t\\n\\u0001\\\"\\\\\""));
}

TEST(SettingsFiles, UnrepresentableJsonFailsWithoutTouchingTheFile)
{
    ScratchDir scratch;
    const std::string path = scratch.write("keep.json", "previous");
    SettingsManager settings;
    settings.set<std::string>("a", "value");
    // Now "a" has both a text and a child. JSON has no form for such a node, while XML does.
    settings.set<std::string>("a.child", "1");
    EXPECT_FALSE(settings.saveJSON(path));
    EXPECT_EQ(path + ": ptree contains data that cannot be represented in JSON format",
              settings.getLastError());
    // The tree has to be checked before the file is opened for writing, or the old content would
    // be lost on failure.
    EXPECT_EQ("previous", ScratchDir::read(path));

    std::ostringstream out;
    // A stream has no file name, so the message starts with "<unspecified file>".
    EXPECT_FALSE(settings.saveStream(out, SettingsManager::JSON));
    EXPECT_EQ("<unspecified file>: ptree contains data that cannot be represented in JSON format",
              settings.getLastError());

    // A successful save clears the error.
    EXPECT_TRUE(settings.saveStream(out, SettingsManager::XML));
    EXPECT_EQ("", settings.getLastError());
}

// A load must be all or nothing: when it fails, the tree, the current path and the values set
// before stay as they were, and the failure is told three ways, by the result, the last error and
// the log.
TEST(SettingsFiles, FailedLoadsKeepTreeAndCursorAndReportExactly)
{
    ScratchDir scratch;
    const std::string missing = scratch.dir + "/missing.xml";
    const std::string badJson = scratch.write("bad.json", "{\"Settings\": {\"a\": }");
    const std::string badXml = scratch.write("bad.xml", "<Settings>\n<a>\n</Settings>");

    struct Case
    {
        std::string name;
        std::function<bool(SettingsManager&)> load;
        std::string error;
        // The first of the two error records, without the "SettingsManager: " in front; the second
        // repeats the last error.
        std::string firstRecord;
    };
    // Loads from a narrow path name the file in the error. Streams and wide paths have
    // "<unspecified file>" there, and the record for the wide path has nothing where the name
    // would be, which leaves two spaces in a row.
    const std::vector<Case> cases = {
        {"missing xml", [&](SettingsManager& s) { return s.loadXML(missing); },
         missing + ": cannot open file", "Load XML file " + missing + " failed"},
        {"missing json", [&](SettingsManager& s) { return s.loadJSON(missing); },
         missing + ": cannot open file", "Load json file " + missing + " failed"},
        {"bad json", [&](SettingsManager& s) { return s.loadJSON(badJson); },
         badJson + "(1): expected value", "Load json file " + badJson + " failed"},
        {"bad xml", [&](SettingsManager& s) { return s.loadXML(badXml); },
         badXml + "(3): unexpected end of data", "Load XML file " + badXml + " failed"},
        {"bad stream",
         [&](SettingsManager& s) {
             std::istringstream in("[1,");
             return s.loadStream(in, SettingsManager::JSON);
         },
         "<unspecified file>(1): expected value", "Load stream failed"},
        {"missing wide xml",
         [&](SettingsManager& s) { return s.loadXML(std::wstring(L"/nonexistent/folder/x.xml")); },
         "<unspecified file>: read error", "Load XML file  failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLogCapture log;
        SettingsManager settings;
        // A value and a pushed node give the failed load something to damage: both must still be
        // there afterwards.
        settings.set<int>("kept", 1);
        settings.pathPush("here");
        const std::string before = jsonOf(settings);
        // Setting up the manager writes log records too; only those of the load are of interest.
        log.clear();

        EXPECT_FALSE(c.load(settings));
        EXPECT_EQ(c.error, settings.getLastError());
        EXPECT_EQ(before, jsonOf(settings));
        EXPECT_EQ("Settings.here", settings.path());
        const auto records = log.records();
        std::vector<std::string> errors;
        for (const auto& record : records) {
            if (record.level == "error") {
                errors.push_back(record.text);
            }
        }
        // Has to be an ASSERT, because the next lines index both records.
        ASSERT_EQ(2U, errors.size());
        EXPECT_EQ("SettingsManager: " + c.firstRecord, errors[0]);
        EXPECT_EQ("SettingsManager: " + c.error, errors[1]);
    }
}

TEST(SettingsFiles, StreamFormatTagIsCaseSensitive)
{
    SettingsManager settings;
    std::istringstream in("<Settings><a>1</a></Settings>");
    // "json" in lower case is not taken as the JSON tag, and the XML text loads successfully under
    // it.
    EXPECT_TRUE(settings.loadStream(in, "json"));
    EXPECT_EQ(1, settings.get<int>("a"));

    std::istringstream again("<Settings><b>2</b></Settings>");
    // The stream operator reads XML as well, and it replaces the tree instead of adding to it, so
    // "a" is gone.
    again >> settings;
    EXPECT_EQ(2, settings.get<int>("b"));
    EXPECT_FALSE(settings.exists("a"));
}

TEST(SettingsFiles, WidePathsAreUtf8FileNames)
{
    ScratchDir scratch;
    // The same name as the wide one below, spelled as UTF-8 bytes. Saving under the wide path and
    // loading from this one proves the conversion, and asking file() for it gets the file removed
    // at the end.
    const std::string narrow = scratch.file("\xC3\xA9t\xC3\xA9.xml");
    // Widening one char at a time is correct only for ASCII, which the folder name is.
    std::wstring wide(scratch.dir.begin(), scratch.dir.end());
    wide += L"/\u00e9t\u00e9.xml";

    SettingsManager settings;
    settings.set<float>("v", 0.1F);
    ASSERT_TRUE(settings.saveXML(wide)) << settings.getLastError();
    SettingsManager loaded;
    ASSERT_TRUE(loaded.loadXML(narrow)) << loaded.getLastError();
    EXPECT_EQ(0.1F, loaded.get<float>("v"));
    SettingsManager loadedWide;
    ASSERT_TRUE(loadedWide.loadXML(wide));
    EXPECT_EQ(jsonOf(loaded), jsonOf(loadedWide));

    // The folder does not exist. Through a wide path this shows as a write error without a name,
    // through a narrow one as a file that cannot be opened, with its path.
    EXPECT_FALSE(settings.saveXML(std::wstring(L"/nonexistent/folder/x.xml")));
    EXPECT_EQ("<unspecified file>: write error", settings.getLastError());
    EXPECT_FALSE(settings.saveXML(std::string("/nonexistent/folder/x.xml")));
    EXPECT_EQ("/nonexistent/folder/x.xml: cannot open file", settings.getLastError());
}

TEST(SettingsMerge, SharedNamesKeepBothValuesThisManagersFirst)
{
    ScopedLogCapture log;
    SettingsManager settings = fromJson("{\"Settings\":{\"A\":{\"x\":\"5\"},\"C\":\"4\"}}");
    const SettingsManager other =
        fromJson("{\"Settings\":{\"A\":{\"x\":\"1\",\"y\":\"2\"},\"B\":\"3\"}}");
    log.clear();
    // "A" is merged, not appended: its own x = 5 stays first, so reads still find it, and the
    // other x = 1 goes behind it with a warning. "y" and "B" are new names and cause none.
    settings.add(other);
    EXPECT_EQ(
        "{\"Settings\":{\"A\":{\"x\":\"5\",\"x\":\"1\",\"y\":\"2\"},\"C\":\"4\",\"B\":\"3\"}}",
        jsonOf(settings));
    EXPECT_EQ("Settings", settings.path());
    EXPECT_EQ(5, settings.get<int>("A.x"));
    EXPECT_EQ(1U, log.countLevel("warn"));
    EXPECT_EQ(
        1U, log.count("warn",
                      "SettingsManager: Duplicate settings \"Settings.A.x\".  Duplicate undesired "
                      "copies may be made"));
}

TEST(SettingsMerge, RepeatedSubtreesAreAppendedWhole)
{
    ScopedLogCapture log;
    SettingsManager settings = fromJson("{\"Settings\":{\"Zones\":{\"Zone\":{\"n\":\"0\"}}}}");
    const SettingsManager other =
        fromJson("{\"Settings\":{\"Zones\":{\"Zone\":{\"n\":\"1\"},\"Zone\":{\"n\":\"2\"}}}}");
    log.clear();
    // The other tree has "Zone" twice under one parent, so its entries cannot be matched by name.
    // They are appended whole behind the own one, and nothing counts as a duplicate.
    settings.add(other);
    EXPECT_EQ(
        "{\"Settings\":{\"Zones\":{\"Zone\":{\"n\":\"0\"},\"Zone\":{\"n\":\"1\"},\"Zone\":{\"n\":\"2\"}}}}",
        jsonOf(settings));
    EXPECT_EQ(0U, log.countLevel("warn"));
}

TEST(SettingsMerge, AddXmlOfAnotherTopElement)
{
    ScratchDir scratch;
    const std::string path = scratch.write("config.xml", "<Config><a>1</a></Config>");
    ScopedLogCapture log;
    SettingsManager settings;
    settings.set<int>("own", 1);
    // Loading this file gives an empty "Settings" beside "Config", as a load without the root
    // does. That empty node is appended as a second "Settings" and causes the warning.
    ASSERT_TRUE(settings.addXML(path));
    EXPECT_EQ("{\"Settings\":{\"own\":\"1\"},\"Settings\":\"\",\"Config\":{\"a\":\"1\"}}",
              jsonOf(settings));
    EXPECT_EQ(
        1U,
        log.count("warn",
                  "SettingsManager: Duplicate settings \"Settings\".  Duplicate undesired copies "
                  "may be made"));

    EXPECT_FALSE(settings.addXML(scratch.dir + "/missing.xml"));
    EXPECT_EQ("", settings.getLastError()); // the failure belongs to the loading manager
    std::istringstream bad("{");
    // Input that cannot be parsed adds nothing, not even a part, as the unchanged tree below
    // shows.
    EXPECT_FALSE(settings.addStream(bad, SettingsManager::JSON));
    EXPECT_EQ("{\"Settings\":{\"own\":\"1\"},\"Settings\":\"\",\"Config\":{\"a\":\"1\"}}",
              jsonOf(settings));
}

TEST(SettingsMerge, KeysOutsideTheRootAreNeitherCutNorMisreported)
{
    // Top-level keys shorter than the root name and keys of another top
    // element are looked up whole, not with the root name cut off.
    ScopedLogCapture log;
    // The names are picked so that cutting would be noticed. "Config.abcdefghij" without its first
    // nine characters, the length of "Settings.", is "cdefghij", which exists under "Settings" and
    // would be reported as a duplicate.
    SettingsManager settings =
        fromJson("{\"A\":\"0\",\"Settings\":{\"cdefghij\":\"own\"},\"Config\":{\"kept\":\"k\"}}");
    const SettingsManager other = fromJson(
        "{\"A\":\"1\",\"Config\":{\"abcdefghij\":\"new\",\"kept\":\"k2\"},\"Settings\":\"\"}");
    log.clear();
    // "A" is shorter than the root name, and std::string throws when a part is taken from beyond
    // its end.
    ASSERT_NO_THROW(settings.add(other));
    EXPECT_EQ(
        "{\"A\":\"0\",\"Settings\":{\"cdefghij\":\"own\"},\"Config\":{\"kept\":\"k\",\"abcdefghij\":\"new\","
        "\"kept\":\"k2\"},\"A\":\"1\",\"Settings\":\"\"}",
        jsonOf(settings));
    const std::string tail = "\".  Duplicate undesired copies may be made";
    // These three keys exist on both sides. The total of three below shows that the new
    // "Config.abcdefghij" was not reported.
    EXPECT_EQ(1U, log.count("warn", "SettingsManager: Duplicate settings \"A" + tail));
    EXPECT_EQ(1U, log.count("warn", "SettingsManager: Duplicate settings \"Config.kept" + tail));
    EXPECT_EQ(1U, log.count("warn", "SettingsManager: Duplicate settings \"Settings" + tail));
    EXPECT_EQ(3U, log.countLevel("warn"));
}

TEST(SettingsOverwrite, LeavesReplaceAndAddAtTheirKeys)
{
    SettingsManager settings =
        fromJson("{\"Settings\":{\"A\":{\"x\":\"1\"},\"B\":\"2\",\"Z\":{\"q\":\"1\"}}}");
    // Each key shows one rule. "A" has a child here but is a plain value there, so its subtree
    // gives way to 5. "N" is absent here and is added at the end. "Z" comes twice with the same
    // key "Z.q", so 7 is written first and then 8 over it.
    const SettingsManager other = fromJson(
        "{\"Settings\":{\"A\":\"5\",\"B\":\"3\",\"N\":{\"m\":\"4\"},\"Z\":{\"q\":\"7\"},\"Z\":{\"q\":\"8\"}}}");
    // Moves away from the root to show that overwrite works from the root anyway and leaves the
    // cursor there.
    settings.pathPush("B");
    settings.overwrite(other);
    EXPECT_EQ("{\"Settings\":{\"A\":\"5\",\"B\":\"3\",\"Z\":{\"q\":\"8\"},\"N\":{\"m\":\"4\"}}}",
              jsonOf(settings));
    EXPECT_EQ("Settings", settings.path());
}

// Array elements have the empty name, so their full keys end in "." (as do
// those of an XML element named "x."). Both operations walk such keys one
// name per level, the empty name included.
TEST(SettingsMergeAndOverwrite, KeysEndingInAnEmptyNameAreWalkedByNode)
{
    enum class Op { Add, Overwrite };
    struct Case
    {
        const char* name;
        Op op;
        const char* mine;
        const char* other;
        // Needed per case because an element called "x." is given as XML.
        const char* format;
        const char* expected;
        // Adding warns once for each element that meets an existing one, so x and y added to ["a"]
        // give 2; overwriting gives none.
        std::size_t warnings;
    };
    // When overwriting, all elements of an array share one key. For ["x","y"] over ["a","b","c"],
    // x replaces a, then y replaces x, and b and c stay. The XML name "x." is split at its dot
    // into "x" and an empty name, so its value ends up as an array element.
    const Case cases[] = {
        {"add an array", Op::Add, R"({"Settings":{"own":"1"}})", R"({"Settings":{"d":["x","y"]}})",
         "JSON", R"({"Settings":{"own":"1","d":["x","y"]}})", 0},
        {"add to an array", Op::Add, R"({"Settings":{"d":["a"]}})",
         R"({"Settings":{"d":["x","y"]}})", "JSON", R"({"Settings":{"d":["a","x","y"]}})", 2},
        {"add a nested array", Op::Add, R"({"Settings":{"own":"1"}})",
         R"({"Settings":{"m":[["1","2"]]}})", "JSON", R"({"Settings":{"own":"1","m":[["1","2"]]}})",
         0},
        {"add arrays of arrays", Op::Add, R"({"Settings":{"own":"1"}})",
         R"({"Settings":{"m":[["1"],["2"]]}})", "JSON",
         R"({"Settings":{"own":"1","m":[["1"],["2"]]}})", 0},
        {"overwrite an array: the later element wins", Op::Overwrite,
         R"({"Settings":{"d":["a","b","c"]}})", R"({"Settings":{"d":["x","y"]}})", "JSON",
         R"({"Settings":{"d":["y","b","c"]}})", 0},
        {"overwrite into a missing array", Op::Overwrite, R"({"Settings":{"own":"1"}})",
         R"({"Settings":{"d":["x","y"]}})", "JSON", R"({"Settings":{"own":"1","d":["y"]}})", 0},
        {"overwrite with an element named x.", Op::Overwrite, R"({"Settings":{"own":"1"}})",
         "<Settings><x.>1</x.></Settings>", "XML", R"({"Settings":{"own":"1","x":["1"]}})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLogCapture log;
        SettingsManager settings = fromJson(c.mine);
        // Loaded by hand because fromJson cannot take the XML case.
        SettingsManager other;
        std::istringstream in(c.other);
        ASSERT_TRUE(other.loadStream(in, c.format)) << other.getLastError();
        log.clear();
        if (c.op == Op::Add) {
            settings.add(other);
        } else {
            settings.overwrite(other);
        }
        EXPECT_EQ(c.expected, jsonOf(settings));
        EXPECT_EQ(c.warnings, log.countLevel("warn"));
        EXPECT_EQ("Settings", settings.path());
    }
}

TEST(SettingsOverwrite, RefusesAnOtherManagerAwayFromItsRoot)
{
    ScopedLogCapture log;
    SettingsManager settings = fromJson("{\"Settings\":{\"A\":\"1\"}}");
    SettingsManager other = fromJson("{\"Settings\":{\"A\":\"2\"}}");
    other.pathPush("A");
    // Both managers now stand at "Settings.A", and the call is refused all the same: what counts
    // is that the other one is at its root. This push also shows that the own cursor returns to
    // the root even after a refusal.
    settings.pathPush("A");
    const std::string before = jsonOf(settings);
    settings.overwrite(other);
    EXPECT_EQ(before, jsonOf(settings));
    EXPECT_EQ("Settings", settings.path());
    // The refusal is reported only in the log, so neither the last error nor a return value tells
    // the caller.
    EXPECT_EQ("", settings.getLastError());
    EXPECT_EQ(
        1U, log.count("error",
                      "SettingsManager: Can't overwrite settings manager, root paths don't match"));
}
