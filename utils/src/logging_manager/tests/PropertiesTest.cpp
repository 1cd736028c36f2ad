/*
 * Feeds properties texts to the manager and checks what they do to levels, sinks and files. The
 * fixture's load fills in the folders and applies the text; the results are then read from the
 * captured console, from log files in the temporary folder and from the loggers themselves. Sinks
 * write in the background, so a log file's content is read only after drainSinks, while taking the
 * console text drains by itself. Loggers outlive a test, which is why each test uses names of its
 * own under "Props.".
 */
#include "PropertiesFixture.h"

#include <fstream>
#include <sys/stat.h>

using logtest::listFiles;
using logtest::PropertiesFixture;
using logtest::readFile;
using logtest::splitLines;

namespace {

class PropertiesTest : public PropertiesFixture
{
protected:
    // The console lines of the capture without their time stamps.
    std::vector<std::string> consoleLines()
    {
        std::vector<std::string> lines;
        for (const std::string& line : splitLines(console.take())) {
            // A time stamp has 19 characters and a blank follows: "2019-05-14 08:30:00 [info] A:
            // b" becomes "[info] A: b". Shorter lines stay whole, as substr throws when it starts
            // past the end.
            lines.push_back(line.size() > 20 ? line.substr(20) : line);
        }
        return lines;
    }
};

struct ReductionCase
{
    const char* name;
    std::string text;
    // What the temporary folder must hold after the load; empty when the text must not turn file
    // output on.
    std::vector<std::string> expectedFiles;
};

} // namespace

// How lines are reduced, seen through the log file they name (a plain log
// file is created as the properties are applied).
TEST_F(PropertiesTest, LinesAreReducedBeforeTheyAreRead)
{
    // The rows with a refused switch still name a log file, so a switch accepted by mistake shows
    // up as an unexpected file. For a reduced line, "logToFile = true # write a file" is read as
    // "logToFile=true", and "%D/e=f.log" survives because only the first = separates key and
    // value.
    const ReductionCase cases[] = {
        {"blanks and a trailing comment",
         "logToFile = true # write a file\nlogFile = %D/a.log\n",
         {"a.log"}},
        {"blanks inside a value are removed",
         "logToFile=true\nlogFile=%D/my file .log\n",
         {"myfile.log"}},
        {"tabs, CR, vertical tab and form feed",
         "\tlogToFile=true\r\nlogFile=%D/b.log\r\n\v\f\r\n",
         {"b.log"}},
        {"comment cuts a value", "logToFile=true\nlogFile=%D/c.log#d.log\n", {"c.log"}},
        {"value keeps further =", "logToFile=true\nlogFile=%D/e=f.log\n", {"e=f.log"}},
        {"last line without line feed", "logToFile=true\nlogFile=%D/g.log", {"g.log"}},
        {"later line wins", "logToFile=true\nlogFile=%D/h.log\nlogFile=%D/i.log\n", {"i.log"}},
        {"commented switch", "#logToFile=true\nlogFile=%D/j.log\n", {}},
        {"TRUE is not true", "logToFile=TRUE\nlogFile=%D/k.log\n", {}},
        {"yes is not true", "logToFile=yes\nlogFile=%D/k.log\n", {}},
        {"1 is not true", "logToFile=1\nlogFile=%D/k.log\n", {}},
        {"key is case-sensitive", "LogToFile=true\nlogFile=%D/k.log\n", {}},
        {"line without =", "logToFile\nlogFile=%D/k.log\n", {}},
        {"line starting with =", "=logToFile=true\nlogFile=%D/k.log\n", {}},
        {"file output without a file", "logToFile=true\n", {}},
    };
    for (const ReductionCase& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text);
        EXPECT_EQ(listFiles(folder.path()), c.expectedFiles);
        // Replaces the file sink before its file is removed, so the next case starts with an empty
        // folder and no sink still writing there.
        load("");
        for (const std::string& file : listFiles(folder.path())) {
            std::filesystem::remove(folder.path() / file);
        }
    }
}

TEST_F(PropertiesTest, SwitchesAndLevelsReachTheSinks)
{
    const Logger& logger = manager.getLogger("Props.Sinks");
    // "no" does not switch the console off; only the "false" further down does. The console takes
    // debug and above, the file warn and above.
    load(
        "logToConsole=no\nlogToFile=true\nlogFile=%D/x.log\nfileLogLevel=warn\nconsoleLogLevel=debug\n");
    // The logger has no level of its own, so the default must admit debug before the sinks' levels
    // can make a difference.
    manager.setDefaultLogLevel(LogLevel::trace);
    logger.debug("d");
    logger.warn("w");
    manager.drainSinks();
    EXPECT_EQ(consoleLines(),
              (std::vector<std::string>{"[debug] Props.Sinks: d", "[warn] Props.Sinks: w"}));
    const auto fileLines = splitLines(readFile(folder.path() / "x.log"));
    ASSERT_EQ(fileLines.size(), 1u);
    // Cutting 19 characters removes the time stamp but keeps the blank after it, hence the leading
    // blank here.
    EXPECT_EQ(fileLines[0].substr(19), " [warn] Props.Sinks: w");

    load("logToConsole=false\n");
    logger.error("hidden");
    EXPECT_TRUE(consoleLines().empty());
}

TEST_F(PropertiesTest, DefaultActsAtOnceButSinksKeepTheLevelLoadingBeganWith)
{
    // The console sink gets info, the default in force when this load began, although the text
    // itself changes the default to debug. A debug record therefore passes the logger and stops at
    // the sink.
    load("default=debug\n");
    EXPECT_EQ(manager.getDefaultLogLevel(), LogLevel::debug);
    const Logger& logger = manager.getLogger("Props.Default");
    logger.debug("passes the logger, not the console");
    logger.info("shown");
    EXPECT_EQ(consoleLines(), std::vector<std::string>{"[info] Props.Default: shown"});
}

TEST_F(PropertiesTest, LoggerKeySetsThatLoggerAndIsReported)
{
    // The reports go to the sinks in place while the text is read.
    load("consoleLogLevel=debug\n");
    // The reports are debug records of the manager, so the default must admit them as well as the
    // console sink.
    manager.setDefaultLogLevel(LogLevel::debug);
    // "shout" is no level: the logger is still added, at notset, and the report repeats the word
    // as it was written.
    load("Props.Named=warn\nProps.Other=shout\n");
    EXPECT_EQ(manager.getLogger("Props.Named").getLevel(), LogLevel::warn);
    EXPECT_EQ(manager.getLogger("Props.Other").getLevel(), LogLevel::notset);
    const auto lines = consoleLines();
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "[debug] LoggingManager: Add logger for Props.Named: warn (from properties file)",
            "[debug] LoggingManager: Add logger for Props.Other: shout (from properties file)"}));
}

// A number that cannot be read or does not fit its type refuses the whole
// text: settings before it have acted, the sinks stay as they were.
TEST_F(PropertiesTest, BadNumbersLeaveTheSinksAsTheyWere)
{
    struct BadCase
    {
        const char* line;
        // Tells a number too large or too small for its type (std::out_of_range) from text that
        // does not start with a number (std::invalid_argument).
        bool outOfRange;
    };
    // 4294967296 is 2^32 and 18446744073709551616 is 2^64, each one past the largest value of an
    // unsigned type of that width. The -1 for maxLogFileSize must be refused, not wrapped round to
    // a large value.
    const BadCase cases[] = {
        {"rotationTime=abc", false},         {"rotationTime=", false},
        {"maxFileCount=h24", false},         {"maxFileCount=99999999999", true},
        {"rotationTime=-99999999999", true}, {"maxLogFileSize=4294967296", true},
        {"maxLogFileSize=-1", true},         {"minFolderSize=18446744073709551616", true},
        {"minFolderSize=x", false},
    };
    load("logToFile=true\nlogFile=%D/before.log\n");
    const Logger& logger = manager.getLogger("Props.Bad");
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.line);
        // The bad line comes last, so everything before it has been read when the load throws. The
        // logger level has then acted, but after.log must not exist and the console must stay on.
        const std::string text = "Props.BadSet=trace\nlogToFile=true\nlogFile=%D/after.log\n"
                                 "logToConsole=false\n" +
                                 std::string(c.line) + "\n";
        if (c.outOfRange) {
            EXPECT_THROW(load(text), std::out_of_range);
        } else {
            EXPECT_THROW(load(text), std::invalid_argument);
        }
        EXPECT_EQ(manager.getLogger("Props.BadSet").getLevel(), LogLevel::trace);
        // Puts the level back so that the next case has to set trace again.
        manager.addLogger("Props.BadSet", LogLevel::notset);
        // Goes through the sinks of the first load, leaving one line in before.log and one on the
        // console per case.
        logger.info(c.line);
    }
    manager.drainSinks();
    EXPECT_EQ(listFiles(folder.path()), std::vector<std::string>{"before.log"});
    // One line for each of the nine cases shows that no failed load removed or doubled a sink.
    EXPECT_EQ(splitLines(readFile(folder.path() / "before.log")).size(), std::size(cases));
    EXPECT_EQ(consoleLines().size(), std::size(cases));
}

TEST_F(PropertiesTest, NumbersWithinTheirTypeAreAccepted)
{
    // 2147483647 is 2^31 - 1 and 4294967295 is 2^32 - 1, the largest values that fit. "24h" is
    // accepted because reading stops after the leading digits, whereas "h24" above has none. Signs
    // are allowed where the type can hold the result.
    const char* lines[] = {"rotationTime=24h",          "maxFileCount=2147483647",
                           "maxLogFileSize=4294967295", "minFolderSize=0",
                           "rotationTime=-3",           "maxFileCount=+7"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_NO_THROW(load(std::string(line) + "\n"));
    }
}

TEST_F(PropertiesTest, SyslogIsReportedAndBehavesAsLogger)
{
    load("logStrategy=syslog\nlogToFile=true\nlogFile=%D/s.log\n");
    EXPECT_EQ(consoleLines(),
              std::vector<std::string>{"[error] LoggingManager: 'logStrategy = syslog' is not "
                                       "supported, 'logStrategy = logger' is used instead."});
    manager.getLogger("Props.Syslog").info("x");
    manager.drainSinks();
    const auto lines = splitLines(readFile(folder.path() / "s.log"));
    ASSERT_EQ(lines.size(), 1u);
    // The 19 extra characters are the time stamp, which shows the logger format in use: the syslog
    // strategy would leave the time empty.
    EXPECT_EQ(lines[0].size(), 19u + std::string(" [info] Props.Syslog: x").size());
}

TEST_F(PropertiesTest, EmptyTextOrMissingFileResetsToConsoleAtTheDefaultLevel)
{
    const std::string missing = folder.file("missing.properties");
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        // Switching the console off first means that a line seen later proves the reset brought it
        // back.
        load("logToConsole=false\n");
        // Set before the load, because the new console sink takes its level from the default at
        // that moment.
        manager.setDefaultLogLevel(LogLevel::warn);
        if (variant == 0) {
            load("");
        } else {
            manager.loadProperties(missing);
        }
        const Logger& logger = manager.getLogger("Props.Reset");
        logger.info("dropped");
        logger.warn("shown");
        EXPECT_EQ(consoleLines(), std::vector<std::string>{"[warn] Props.Reset: shown"});
        manager.setDefaultLogLevel(LogLevel::info);
    }
}

TEST_F(PropertiesTest, EmptyFileNameChangesNothing)
{
    load("logToConsole=false\n");
    // An empty name must not count as a missing file, which would bring the console back and show
    // the error line.
    manager.loadProperties(std::string());
    manager.getLogger("Props.Empty").error("still hidden");
    EXPECT_TRUE(consoleLines().empty());
}

TEST_F(PropertiesTest, PropertiesAreReadFromANamedFile)
{
    const std::string props = folder.file("logging.properties");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // manager reads it.
    std::ofstream(props) << "logToFile=true\r\nlogFile=" << folder.file("named.log") << "\r\n";
    manager.loadProperties(props);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "named.log"));
}

TEST_F(PropertiesTest, RollingWithNeitherOutputChangesNoSink)
{
    load("logToConsole=false\nlogToFile=true\nlogFile=%D/kept.log\n");
    // logToFile is not set and the console is off, so this text asks for no output at all. The
    // sinks of the load before it stay, and the next record still lands in kept.log.
    load("logStrategy=rolling\nlogToConsole=false\nlogFile=%K/rolled.log\n");
    manager.getLogger("Props.Rolling").info("x");
    manager.drainSinks();
    EXPECT_EQ(splitLines(readFile(folder.path() / "kept.log")).size(), 1u);
    EXPECT_EQ(listFiles(folder.path()), std::vector<std::string>{"kept.log"});
}
