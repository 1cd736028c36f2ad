// The counter-line set: insert/erase/find, settings round trips, failed loads
// and the text forms of the counting state.
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <core/State.h>
#include <settings_manager/SettingsManager.h>
#include <tavrix_types/Classification.h>
#include <tavrix_types/TrackableID.h>

#include "ZoneTestLog.h"
#include "zone_detector/CounterLines.h"

using namespace korvanta::filter::detection;
using korvanta::SettingsManager;
using korvanta::tavrix::TrackableID;
namespace pt = boost::property_tree;

namespace {

// The line spans x - 1 to x + 1 on y = 0. Tests use this to tell lines of the same name apart: a
// first point at 4 can only come from x = 5.
CounterLine makeLine(const std::string& name, double x)
{
    CounterLine::UserDirection direction;
    direction.Point0 = BoostPoint(x, -1);
    direction.Point1 = BoostPoint(x, 1);
    direction.segmentIndex = 0;
    direction.direction = FORWARD;
    return CounterLine(name, {{x - 1, 0}, {x + 1, 0}}, direction, true);
}

// "CounterLines" with the given lines under the settings root.
void putLines(SettingsManager& settings, const std::vector<pt::ptree>& lines, bool withEnabled)
{
    pt::ptree node;
    if (withEnabled) {
        // The flag is false because a fresh set is enabled. A load that takes effect, even in
        // part, can then be seen from enabled().
        node.add("enabled", false);
    }
    for (const pt::ptree& line : lines) {
        // add_child appends, so several nodes may share the key CounterLine. put_child would
        // replace the earlier one and leave a single line.
        node.add_child("CounterLine", line);
    }
    settings.putChild("CounterLines", node);
}

pt::ptree treeOf(const CounterLine& line)
{
    pt::ptree tree;
    line.serialize(tree, false);
    return tree;
}

} // namespace

TEST(CounterLineSet, InsertReplacesByName)
{
    CounterLines lines;
    EXPECT_TRUE(lines.enabled());
    EXPECT_TRUE(lines.insert(makeLine("a", 0)));
    // False means that a line of this name was already there, not that the new one was refused. It
    // takes the place of the old one.
    EXPECT_FALSE(lines.insert(makeLine("a", 5)));
    EXPECT_TRUE(lines.insert(makeLine("b", 1)));
    EXPECT_EQ(lines.size(), 2u);
    // 5 - 1 = 4 belongs to the second line called a; the first would give -1.
    EXPECT_EQ(lines.clone().at("a").getPoints()[0].x(), 4.0);

    EXPECT_TRUE(lines.find("b"));
    EXPECT_FALSE(lines.find("c"));
    EXPECT_FALSE(lines.erase("c"));
    EXPECT_TRUE(lines.erase("b"));
    EXPECT_FALSE(lines.find("b"));
    EXPECT_EQ(lines.size(), 1u);
}

TEST(CounterLineSet, SaveAndLoadRoundTrip)
{
    CounterLines lines;
    lines.insert(makeLine("west", -10));
    lines.insert(makeLine("east", 10));
    lines.setEnabled(false);

    SettingsManager settings;
    // Leaves the path away from the root, to show that save() finds the right place by itself and
    // returns the path to the root.
    settings.pathPush("Elsewhere");
    lines.save(settings, "");
    EXPECT_EQ(settings.path(), "Settings");
    // Has to stop the test on failure, since the next line dereferences the optional.
    ASSERT_TRUE(settings.getChildOptional("CounterLines"));
    EXPECT_EQ(settings.getChildOptional("CounterLines")->count("CounterLine"), 2u);
    // The path leads to the first of the two nodes. It is east although west was inserted first,
    // so lines are saved in order of name.
    EXPECT_EQ(settings.get<std::string>("CounterLines.CounterLine.name"), "east");

    CounterLines loaded;
    loaded.load(settings);
    EXPECT_FALSE(loaded.enabled());
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded.clone().at("west").getPoints()[1].x(), -9.0);
}

TEST(CounterLineSet, MissingNodeKeepsTheSet)
{
    CounterLines lines;
    lines.insert(makeLine("kept", 0));
    SettingsManager settings;
    // Settings without the node are not an error and do not mean an empty set: the lines already
    // held stay.
    lines.load(settings);
    EXPECT_EQ(lines.size(), 1u);
}

// A node that fails to load is logged and leaves the set exactly as it was.
TEST(CounterLineSet, FailedLoadLeavesTheSetWhole)
{
    // A line with this index cannot be constructed, so a valid one is serialized and the index is
    // changed in the tree.
    pt::ptree invalid = treeOf(makeLine("bad", 3));
    invalid.put("UserDirection.segmentIndex", "-1");
    struct Case
    {
        const char* what;
        std::vector<pt::ptree> lines;
        bool withEnabled;
        const char* logged;
    };
    // In the second case two good lines come before the bad one. The set may therefore change only
    // after the whole node has been read, or x and y would remain after the failure.
    const Case cases[] = {
        {"no enabled flag", {treeOf(makeLine("x", 0))}, false, "Unable to load settings: "},
        {"third line invalid",
         {treeOf(makeLine("x", 0)), treeOf(makeLine("y", 1)), invalid},
         true,
         "Unable to load settings: User given direction segment index: 4294967295"},
    };
    for (const Case& c : cases) {
        CounterLines lines;
        lines.insert(makeLine("before", 0));
        SettingsManager settings;
        putLines(settings, c.lines, c.withEnabled);

        zoneLog().clear();
        // load() logs the failure and returns normally, so a caller sees no sign of it except the
        // log and the unchanged set.
        EXPECT_NO_THROW(lines.load(settings)) << c.what;
        EXPECT_EQ(zoneLog().countContaining(c.logged), 1u) << c.what;
        EXPECT_EQ(lines.size(), 1u) << c.what;
        EXPECT_TRUE(lines.find("before")) << c.what;
        // In the second case the node says false and was read without trouble, yet the flag must
        // not be taken over from a node that fails later.
        EXPECT_TRUE(lines.enabled()) << c.what;
    }
}

TEST(CounterLineSet, DuplicateNamesKeepTheLastAndWarn)
{
    SettingsManager settings;
    putLines(settings, {treeOf(makeLine("same", 0)), treeOf(makeLine("same", 7))}, true);
    CounterLines lines;
    zoneLog().clear();
    lines.load(settings);
    // The warning quotes the line in its JSON form, and the count of 1 means one warning for the
    // pair.
    EXPECT_EQ(zoneLog().countContaining("Duplicate CounterLine:{\"name\":\"same\""), 1u);
    ASSERT_EQ(lines.size(), 1u);
    // 7 - 1 = 6 shows that the later node won.
    EXPECT_EQ(lines.clone().at("same").getPoints()[0].x(), 6.0);
}

TEST(CounterLineSet, FailedFileWriteIsLoggedAndThrown)
{
    CounterLines lines;
    lines.insert(makeLine("a", 0));
    SettingsManager settings;
    zoneLog().clear();
    try {
        lines.save(settings, "/nonexistent-folder/for/sure/counter_lines.xml");
        FAIL() << "writing into a missing folder must fail";
    } catch (const std::runtime_error& error) {
        // Unlike load(), save() passes the error on after logging it, so callers have to be ready
        // for the exception.
        EXPECT_EQ(std::string(error.what()), "Saving settings file failed");
    }
    EXPECT_EQ(zoneLog().countContaining("Unable to save settings: Saving settings file failed"),
              1u);
    // The settings tree is filled before the file is written, and a failed write does not take
    // that back.
    EXPECT_TRUE(settings.getChildOptional("CounterLines"));
}

TEST(CounterLineSet, SharedBetweenThreads)
{
    CounterLines lines;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The set is captured by reference and outlives the threads because they are joined below.
        // The counter t is captured by value, since the loop changes it while the threads run.
        threads.emplace_back([&lines, t] {
            for (int i = 0; i < 50; ++i) {
                // Each thread walks through the same 20 names from its own start: for t = 1 and i
                // = 0 the name is line10. Threads therefore insert, print and erase the same
                // entries at once.
                const std::string name = "line" + std::to_string((t * 50 + i) % 20);
                lines.insert(makeLine(name, i));
                // The result is not checked, because another thread may have erased the name since
                // the insert.
                lines.find(name);
                std::ostringstream text;
                text << lines;
                if (i % 3 == 0) {
                    lines.erase(name);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // What remains depends on how the threads interleave, so only the upper bound of 20 distinct
    // names can be checked.
    EXPECT_LE(lines.size(), 20u);
}

// ---------------------------------------------------------------------------
// Text forms

TEST(CounterLineTexts, Crossings)
{
    CounterLineCrossings crossings{{TrackableID(7), FORWARD}, {TrackableID(9), SIDEWARD}};
    std::ostringstream text;
    text << crossings;
    // The crossings text uses FORWARD for FORWARD and BACKWARD for the SIDEWARD entry, so it tells
    // less than printing the enumerator itself.
    EXPECT_EQ(text.str(), "\"crosses\": {\"7\": \"FORWARD\", \"9\": \"BACKWARD\"}");

    CounterLineCountsMap counts{{"b", {{TrackableID(1), BACKWARD}}}, {"a", {}}};
    std::ostringstream countsText;
    countsText << counts;
    // Lines come out in order of name, a before b, and a line without crossings is still listed
    // with empty braces.
    EXPECT_EQ(countsText.str(), "\"CounterLineCountsMap\":\n[{\"name\":\"a\", \"crosses\": {}},"
                                "{\"name\":\"b\", \"crosses\": {\"1\": \"BACKWARD\"}}]");

    std::ostringstream empty;
    empty << CounterLineCountsMap();
    EXPECT_EQ(empty.str(), "\"CounterLineCountsMap\":\n[]");
}

TEST(CounterLineTexts, LinesAndTrackables)
{
    CounterLines lines;
    lines.insert(CounterLine("L2", {{0, 0}, {1, 0}},
                             CounterLine::UserDirection{{0.5, -1}, {0.5, 1}, 0, FORWARD}, true));
    lines.insert(CounterLine("L1", {{1, 2}, {3.5, 4}},
                             CounterLine::UserDirection{{2, 0}, {2, 5}, 0, FORWARD}, true));
    std::ostringstream text;
    text << lines;
    EXPECT_EQ(text.str(), "\"CounterLinesMap\":\n[{\"name\":\"L1\",\"points\":[{\"x\":1,\"y\":2}, "
                          "{\"x\":3.5,\"y\":4}]},{\"name\":\"L2\",\"points\":[{\"x\":0,\"y\":0}, "
                          "{\"x\":1,\"y\":0}]}]");

    // Entries are ordered by the number of the id, so 3 comes before 12. Ordered as text, 12 would
    // come first.
    CounterLineTrackableMap trackables;
    trackables[TrackableID(12)] = CounterLineTrackable{1000, LEFT};
    trackables[TrackableID(3)] = CounterLineTrackable{};
    std::ostringstream trackText;
    trackText << trackables;
    // The entries are joined by commas without enclosing brackets, so the caller has to add them
    // to get a JSON array. The untouched entry shows the defaults, timestamp 0 and RIGHT.
    EXPECT_EQ(trackText.str(),
              "{\"id\":\"3\",\"state\":{\"timestamp\":0,\"direction\":\"RIGHT\"}},"
              "{\"id\":\"12\",\"state\":{\"timestamp\":1000,\"direction\":\"LEFT\"}}");

    CounterLineTrackablePos pos;
    EXPECT_EQ(pos.timestamp, 0u);
    EXPECT_EQ(pos.position.x(), 0.0f);
    EXPECT_EQ(pos.reserved, 0u);
}

TEST(CounterLineTexts, TrackableStateMap)
{
    korvanta::core::State state;
    state.position = korvanta::core::State::Gaussian3(Eigen::Vector3f(0.5f, 0.5f, 0.0f),
                                                      Eigen::Matrix3f::Identity());
    state.heading = korvanta::core::State::Gaussian1(0.0f, 0.0f);
    state.dimensions = korvanta::core::State::Dims(1.0f, 1.0f, 1.0f);
    TrackableStateMap states;
    states.emplace(TrackableID(3), std::make_pair(state, korvanta::tavrix::Classification()));

    // A square of size 1 around (0.5, 0.5) has corners at 0 and 1, and its ring repeats the first
    // corner. The classification in the pair does not appear in the text.
    const std::string expected =
        "\"TrackableStateMap\":\n{{3:{0.5,0.5},{(((1, 1), (1, 0), (0, 0), (0, 1), (1, 1)))}}}\n";
    std::ostringstream text;
    // Both namespaces offer an operator for this map, so each is called by its full name. Their
    // texts must stay the same.
    korvanta::filter::detection::operator<<(text, states);
    EXPECT_EQ(text.str(), expected);
    std::ostringstream tavrixText;
    korvanta::tavrix::operator<<(tavrixText, states);
    EXPECT_EQ(tavrixText.str(), expected);
}

TEST(CounterLineTexts, NamesAreEscaped)
{
    CounterLineCountsMap counts{{"a\"b", {}}};
    std::ostringstream text;
    text << counts;
    EXPECT_EQ(text.str(), "\"CounterLineCountsMap\":\n[{\"name\":\"a\\\"b\", \"crosses\": {}}]");
}
