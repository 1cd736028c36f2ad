/*
 * Pins down how the process-wide manager derives the level and the streamer of a logger from its
 * dotted name, and how a Streamer hands records to its sinks. The manager tests look loggers up or
 * add them, then read levels, addresses and the records that reached the fixture's recorder. The
 * fixture resets sinks and default level but removes no loggers, so a test that needs a new logger
 * must use a name not used elsewhere in the program. The Streamer tests build a streamer of their
 * own and do not touch the manager.
 */
#include "ManagerFixture.h"

#include <logging_manager/Streamer.h>

#include <sstream>

using logtest::ManagerFixture;
using logtest::RecordingSink;

namespace {

class LoggingManagerTest : public ManagerFixture
{
};

// One lookup: the existing loggers are added in order, then the requested name is asked for.
struct InheritCase
{
    const char* name;
    std::vector<std::pair<std::string, LogLevel>> existing;
    std::string requested;
    // The logger's own level, which stays notset when nothing concrete was inherited. The report
    // shows the effective level instead: Inh3.X keeps notset but is reported as debug, the default
    // set by the test.
    LogLevel expected;
    std::string report; // the manager's debug record for the new logger
};

} // namespace

// A new logger copies the own level of its nearest existing dotted ancestor
// once; without one it follows the default.
TEST_F(LoggingManagerTest, NewLoggerInheritsFromNearestDottedAncestor)
{
    const InheritCase cases[] = {
        {"grandparent",
         {{"Inh1", LogLevel::warn}},
         "Inh1.B.C",
         LogLevel::warn,
         "Add logger for Inh1.B.C: warn (from Inh1)"},
        {"nearest wins",
         {{"Inh2", LogLevel::warn}, {"Inh2.B", LogLevel::trace}},
         "Inh2.B.C",
         LogLevel::trace,
         "Add logger for Inh2.B.C: trace (from Inh2.B)"},
        {"ancestor at notset shows default",
         {{"Inh3", LogLevel::notset}},
         "Inh3.X",
         LogLevel::notset,
         "Add logger for Inh3.X: debug (from Inh3)"},
        {"no ancestor",
         {},
         "Inh4.Y",
         LogLevel::notset,
         "Add logger for Inh4.Y: debug (from default)"},
        {"a name prefix is no ancestor",
         {{"Inh5", LogLevel::error}},
         "Inh5x.Y",
         LogLevel::notset,
         "Add logger for Inh5x.Y: debug (from default)"},
        {"leading dot",
         {},
         ".Inh6",
         LogLevel::notset,
         "Add logger for .Inh6: debug (from default)"},
        {"empty name", {}, "", LogLevel::notset, "Add logger for : debug (from default)"},
    };
    // The report is a debug record, so the default must let debug pass. It is also the level shown
    // for loggers left at notset.
    manager.setDefaultLogLevel(LogLevel::debug);
    for (const InheritCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one manager, so each uses its own Inh number; a reused name would find
        // the entry of an earlier case.
        for (const auto& [name, level] : c.existing) {
            manager.addLogger(name, level);
        }
        const Logger& created = manager.getLogger(c.requested);
        EXPECT_EQ(created.getName(), c.requested);
        EXPECT_EQ(created.getLevel(), c.expected);
        // Comparing the whole list also shows that the addLogger calls above reported nothing.
        EXPECT_EQ(recorder->takeTexts(),
                  std::vector<std::string>{"debug|LoggingManager: " + c.report});
        // Asking again finds the entry: the same reference, no new report.
        EXPECT_EQ(&manager.getLogger(c.requested), &created);
        EXPECT_TRUE(recorder->takeTexts().empty());
    }
}

TEST_F(LoggingManagerTest, ReportOfNewLoggerIsHiddenAtDefaultInfo)
{
    // The recorder accepts trace, so it is the default level info that stops the debug report
    // here.
    manager.getLogger("Quiet.New");
    EXPECT_TRUE(recorder->takeTexts().empty());
}

TEST_F(LoggingManagerTest, FreshManagerKnowsItsOwnLoggerAndTheLogLogger)
{
    manager.setDefaultLogLevel(LogLevel::debug);
    const Logger defaultConstructed;
    EXPECT_EQ(defaultConstructed.getName(), "Log");
    // Discards whatever was recorded up to here, so that the last check sees only the two lookups.
    recorder->take();
    EXPECT_EQ(manager.getLogger("LoggingManager").getLevel(), LogLevel::notset);
    EXPECT_EQ(manager.getLogger("Log").getLevel(), LogLevel::notset);
    EXPECT_TRUE(recorder->takeTexts().empty()) << "both existed already";
}

TEST_F(LoggingManagerTest, LevelsAreCopiedOnceBetweenParentAndChild)
{
    manager.addLogger("Once", LogLevel::warn);
    Logger& child = manager.getLogger("Once.Child");
    // A copy holds its own level, while the reference follows the manager's entry. The child
    // starts at warn; the parent's change to error leaves it alone, its own overwrite makes it
    // trace, and the copy stays at warn.
    const Logger earlyCopy = child;
    EXPECT_EQ(manager.getLogger("Once").getLevel(), LogLevel::warn);

    manager.addLogger("Once", LogLevel::error);
    EXPECT_EQ(child.getLevel(), LogLevel::warn);

    // Overwriting the child changes the entry that references see, not copies.
    manager.addLogger("Once.Child", LogLevel::trace);
    EXPECT_EQ(child.getLevel(), LogLevel::trace);
    EXPECT_EQ(&manager.getLogger("Once.Child"), &child);
    EXPECT_EQ(earlyCopy.getLevel(), LogLevel::warn);
}

TEST_F(LoggingManagerTest, StreamerOfALoggerIsChosenByItsFirstNameComponent)
{
    // Channel streamers come from a properties file with useNewStreamer.
    std::istringstream props(
        "logStrategy=rolling\nuseNewStreamer=true\nchannelName=Chan\nlogToConsole=true\n");
    manager.loadProperties(props);
    Streamer* chanStreamer = manager.getLogger("Chan").getStreamer();
    // Stops the test on null, since comparing null pointers below would prove nothing.
    ASSERT_NE(chanStreamer, nullptr);
    EXPECT_EQ(manager.getLogger("Chan.X.Y").getStreamer(), chanStreamer);
    EXPECT_EQ(manager.addLogger("Chan.Z", LogLevel::info).getStreamer(), chanStreamer);
    const Streamer* defaultStreamer = manager.getLogger("LoggingManager").getStreamer();
    EXPECT_NE(defaultStreamer, chanStreamer);
    // The whole first component must match: "Chanx" is not "Chan", and in "X.Chan" the channel
    // name comes second.
    EXPECT_EQ(manager.getLogger("Chanx.Y").getStreamer(), defaultStreamer);
    EXPECT_EQ(manager.getLogger("X.Chan").getStreamer(), defaultStreamer);
}

TEST(StreamerTest, RecordReachesSinksUpToItsLevelInLevelThenInsertionOrder)
{
    RecordingSink journal;
    Streamer streamer;
    // Added out of level order on purpose. A warn record skips the error sink and reaches info
    // first, then warn1 and warn2 in the order they were added.
    streamer.addSink(journal.tagged("error"), LogLevel::error);
    streamer.addSink(journal.tagged("warn1"), LogLevel::warn);
    streamer.addSink(journal.tagged("info"), LogLevel::info);
    streamer.addSink(journal.tagged("warn2"), LogLevel::warn);
    // Empties the journal as it reads, so each check sees only the records since the previous one.
    const auto order = [&journal] {
        std::vector<std::string> texts;
        for (const auto& record : journal.take()) {
            texts.push_back(record.tag + ":" + record.level + ":" + record.text);
        }
        return texts;
    };

    streamer.stream("W: x", LogLevel::warn);
    EXPECT_EQ(order(),
              (std::vector<std::string>{"info:warn:W: x", "warn1:warn:W: x", "warn2:warn:W: x"}));
    streamer.stream("D: y", LogLevel::debug);
    EXPECT_TRUE(order().empty());

    // After the reset even an error record, which the error sink would accept, reaches nothing.
    streamer.reset();
    streamer.stream("E: z", LogLevel::error);
    EXPECT_TRUE(order().empty());
}

TEST(StreamerTest, TimeTextFollowsTheStrategy)
{
    auto sink = std::make_shared<RecordingSink>();
    Streamer streamer;
    streamer.addSink(sink, LogLevel::trace);
    streamer.stream("a", LogLevel::info);
    // Changing the strategy keeps the sinks: the one sink added above receives all three records.
    streamer.resetStrategy(LogStrategy::syslog);
    EXPECT_EQ(streamer.getStrategy(), LogStrategy::syslog);
    streamer.stream("b", LogLevel::info);
    streamer.resetStrategy(LogStrategy::rolling);
    streamer.stream("c", LogLevel::info);
    const auto records = sink->take();
    ASSERT_EQ(records.size(), 3u);
    // 19 characters is the length of "YYYY-MM-DD HH:MM:SS"; syslog leaves the time text empty.
    EXPECT_EQ(records[0].time.size(), 19u);
    EXPECT_EQ(records[1].time, "");
    EXPECT_EQ(records[2].time.size(), 19u);
}
