/*
 * Checks which records a logger lets through and what text they then get. Tests log through the
 * fixture's manager and compare what its recorder collected, written as "level|name: text"; others
 * check level names, ownership of a streamer and LoggedComponent. The default level is shared
 * state that loggers at notset and the static getLevelString both read, so a test sets it before
 * the calls that depend on it.
 */
#include "ManagerFixture.h"

#include <logging_manager/LoggedComponent.h>
#include <logging_manager/Logger.h>
#include <logging_manager/Streamer.h>

#include <iomanip>

using logtest::ManagerFixture;

namespace {

// One row of the level table. The own level decides unless it is notset, in which case
// defaultLevel does.
struct LevelCase
{
    // Serves as logger name and as trace label, so each row works on a logger of its own.
    const char* name;
    LogLevel own;
    LogLevel defaultLevel;
    LogLevel record;
    bool passes;
};

class LoggerLevelTest : public ManagerFixture
{
};

} // namespace

// The level test along every path: one-shot calls, fixed-level stream getters
// and logStream, with the logger's own level or the default level deciding.
TEST_F(LoggerLevelTest, RecordPassesWhenEffectiveLevelIsAtMostRecordLevel)
{
    // Levels rise from trace through debug, info and warn to error. For example, a logger at warn
    // drops a debug record although the default of debug would pass it, and a logger at notset
    // passes the same record under that default.
    const LevelCase cases[] = {
        {"Lvl.notsetDropsDebugUnderInfo", LogLevel::notset, LogLevel::info, LogLevel::debug, false},
        {"Lvl.notsetPassesDebugUnderDebug", LogLevel::notset, LogLevel::debug, LogLevel::debug,
         true},
        {"Lvl.warnDropsDebugUnderDebug", LogLevel::warn, LogLevel::debug, LogLevel::debug, false},
        {"Lvl.warnPassesError", LogLevel::warn, LogLevel::trace, LogLevel::error, true},
        {"Lvl.warnPassesWarn", LogLevel::warn, LogLevel::error, LogLevel::warn, true},
        {"Lvl.infoDropsTrace", LogLevel::info, LogLevel::trace, LogLevel::trace, false},
        {"Lvl.tracePassesTrace", LogLevel::trace, LogLevel::error, LogLevel::trace, true},
        {"Lvl.notsetDropsWarnUnderError", LogLevel::notset, LogLevel::error, LogLevel::warn, false},
        // A default that names no level behaves as info.
        {"Lvl.notsetDefaultActsAsInfo", LogLevel::notset, LogLevel::notset, LogLevel::debug, false},
        {"Lvl.notsetDefaultPassesInfo", LogLevel::notset, LogLevel::notset, LogLevel::info, true},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The logger is made before the default changes, so a row at notset passes only if the
        // default is looked up when logging.
        const Logger logger = manager.addLogger(c.name, c.own);
        manager.setDefaultLogLevel(c.defaultLevel);
        // The record is complete when the temporary stream dies at the end of the statement, so
        // "stream" is recorded before "oneshot".
        logger.logStream(c.record) << "stream";
        switch (c.record) {
        case LogLevel::trace:
            logger.trace("oneshot");
            logger.traceStream() << "getter";
            break;
        case LogLevel::debug:
            logger.debug("oneshot");
            logger.debugStream() << "getter";
            break;
        case LogLevel::info:
            logger.info("oneshot");
            logger.infoStream() << "getter";
            break;
        case LogLevel::warn:
            logger.warn("oneshot");
            logger.warnStream() << "getter";
            break;
        // Only the error row gets here; the table has no record at notset.
        default:
            logger.error("oneshot");
            logger.errorStream() << "getter";
            break;
        }
        // Taking the texts in every pass keeps one row's records out of the next comparison.
        const auto texts = recorder->takeTexts();
        if (c.passes) {
            const std::string prefix = Logger::getLevelString(c.record) + "|" + c.name + ": ";
            EXPECT_EQ(texts, (std::vector<std::string>{prefix + "stream", prefix + "oneshot",
                                                       prefix + "getter"}));
        } else {
            EXPECT_TRUE(texts.empty());
        }
        // Each row starts again from info, whatever default the previous one set.
        manager.setDefaultLogLevel(LogLevel::info);
    }
}

TEST_F(LoggerLevelTest, ChangeOfDefaultReachesExistingCopiesAtNotset)
{
    const Logger follower = manager.getLogger("Follow.Me");
    const Logger fixed = manager.addLogger("Follow.Fixed", LogLevel::warn);
    // Neither "a" may appear. After the change only follower lets debug through, since fixed keeps
    // its own warn.
    follower.debug("a");
    fixed.debug("a");
    manager.setDefaultLogLevel(LogLevel::debug);
    follower.debug("b");
    fixed.debug("b");
    EXPECT_EQ(recorder->takeTexts(), std::vector<std::string>{"debug|Follow.Me: b"});
}

TEST_F(LoggerLevelTest, RecordAtNotsetPassesAndIsLabelledWithTheDefault)
{
    const Logger logger = manager.addLogger("NotsetRecord", LogLevel::error);
    manager.setDefaultLogLevel(LogLevel::warn);
    // The default serves only as the label here: tested as a warn record, it would be dropped by a
    // logger at error.
    logger.logStream(LogLevel::notset) << "x";
    EXPECT_EQ(recorder->takeTexts(), std::vector<std::string>{"warn|NotsetRecord: x"});
}

TEST(LoggerNames, LevelFromStringIsExactAndCaseSensitive)
{
    // Nothing is trimmed or folded to lower case, and unknown text gives notset instead of an
    // error.
    const std::pair<const char*, LogLevel> cases[] = {
        {"error", LogLevel::error},    {"warn", LogLevel::warn},    {"info", LogLevel::info},
        {"debug", LogLevel::debug},    {"trace", LogLevel::trace},  {"WARN", LogLevel::notset},
        {"warning", LogLevel::notset}, {" info", LogLevel::notset}, {"info ", LogLevel::notset},
        {"notset", LogLevel::notset},  {"", LogLevel::notset},
    };
    for (const auto& [text, level] : cases) {
        EXPECT_EQ(Logger::getLevelFromString(text), level) << "'" << text << "'";
    }
}

TEST_F(LoggerLevelTest, LevelStringOfNotsetOrOutOfRangeIsTheDefaultName)
{
    // Compares addresses, not text: the call has to return a reference to the static string itself
    // and not to a copy.
    EXPECT_EQ(&Logger::getLevelString(LogLevel::warn), &Logger::warnString);
    EXPECT_EQ(Logger::getLevelString(LogLevel::notset), "info");
    manager.setDefaultLogLevel(LogLevel::error);
    EXPECT_EQ(Logger::getLevelString(LogLevel::notset), "error");
    // 42 and -1 try both sides of the range, so a lookup has to be bounded at each end.
    EXPECT_EQ(Logger::getLevelString(static_cast<LogLevel>(42)), "error");
    EXPECT_EQ(Logger::getLevelString(static_cast<LogLevel>(-1)), "error");
}

TEST_F(LoggerLevelTest, SubLoggerRecordCarriesFullNameAndInsertedValues)
{
    manager.addLogger("TavrixClient", LogLevel::info);
    // The sub-logger takes over its parent's level and puts the parent's name and a dot before its
    // own.
    const Logger sub = manager.getLogger("TavrixClient").getSubLogger("ZoneBackend");
    EXPECT_EQ(sub.getName(), "TavrixClient.ZoneBackend");
    EXPECT_EQ(sub.getLevel(), LogLevel::info);
    // std::hex stays in force, so 255 becomes "ff", while setw(3) pads only the 7 to "  7". With
    // the space before it that makes three spaces, and endl leaves its newline in the text.
    sub.infoStream() << "x=" << 5 << ' ' << std::hex << 255 << ' ' << std::setw(3) << 7
                     << std::endl;
    EXPECT_EQ(recorder->takeTexts(),
              std::vector<std::string>{"info|TavrixClient.ZoneBackend: x=5 ff   7\n"});
}

TEST_F(LoggerLevelTest, NullStreamerDropsRecordsThatPassTheLevel)
{
    Logger logger = manager.addLogger("Silent", LogLevel::trace);
    // The logger is at trace, so the error records pass the level test and only the missing
    // streamer can stop them.
    logger.setStreamer(nullptr, false);
    logger.error("one-shot");
    logger.errorStream() << "streamed";
    logger.logStream(LogLevel::error) << "streamed";
    EXPECT_TRUE(recorder->takeTexts().empty());
}

TEST_F(LoggerLevelTest, CopiesOfAnOwningLoggerDoNotOwnTheStreamer)
{
    auto sink = std::make_shared<logtest::RecordingSink>();
    // A raw pointer, because setStreamer with true hands the deletion to owner.
    auto* streamer = new Streamer();
    streamer->addSink(sink, LogLevel::trace);
    {
        Logger owner = manager.addLogger("Owner", LogLevel::trace);
        owner.setStreamer(streamer, true);
        {
            const Logger copy(owner);
            Logger assigned = manager.getLogger("Owner.Other");
            // Assignment replaces the name as well as the streamer, but not the duty to delete. If
            // either copy owned the streamer, leaving this block would destroy it while owner
            // still uses it.
            assigned = owner;
            EXPECT_EQ(assigned.getName(), "Owner");
        }
        // Both copies are gone; the streamer still works.
        owner.info("alive");
        EXPECT_EQ(sink->takeTexts(), std::vector<std::string>{"info|Owner: alive"});
    }
    // The owner deleted it: the sink is held by this test alone again.
    EXPECT_EQ(sink.use_count(), 1);
}

TEST_F(LoggerLevelTest, LoggedComponentHoldsACopyOfTheNamedLogger)
{
    manager.addLogger("Component", LogLevel::warn);
    // The named logger is added first so that the component's copy has its level, warn.
    LoggedComponent named("Component");
    EXPECT_EQ(named.getLogger().getName(), "Component");
    EXPECT_EQ(named.getLogger().getLevel(), LogLevel::warn);

    LoggedComponent unnamed;
    // A component built without a name uses the logger "Log".
    EXPECT_EQ(unnamed.getLogger().getName(), "Log");
    unnamed.setLogger(named.getLogger().getSubLogger("Part"));
    EXPECT_EQ(unnamed.getLogger().getName(), "Component.Part");

    LoggedComponent copy(unnamed);
    EXPECT_EQ(copy.getLogger().getName(), "Component.Part");
    // The sub-logger inherited warn from "Component", so a warn record just passes, and it carries
    // the full name through the copy.
    copy.getLogger().warn("from copy");
    EXPECT_EQ(recorder->takeTexts(), std::vector<std::string>{"warn|Component.Part: from copy"});
}
