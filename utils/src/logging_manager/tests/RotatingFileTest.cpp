/*
 * Checks rotating log files by what ends up on disk. The direct tests configure a BoostLogSink,
 * register it with addSink(), feed it a ready-made time, level and text, then flush or rotate
 * before comparing file names and contents. The property tests take the longer way, from loaded
 * settings through the manager's loggers, and drain the sinks before reading. Channels are looked
 * up by name through static calls, so each test uses channel names of its own as well as a new
 * folder.
 */
#include "PropertiesFixture.h"

#include <logging_manager/BoostLogChannelManager.h>
#include <logging_manager/BoostLogSink.h>

#include <fstream>

using logtest::listFiles;
using logtest::PropertiesFixture;
using logtest::readFile;
using logtest::splitLines;

namespace {

// A fixed time lets the tests compare whole files as exact text.
const std::string TIME = "2019-05-14 08:30:00";

// Only configures the sink. Callers may still change settings, and nothing is registered until
// they call addSink().
std::shared_ptr<BoostLogSink> makeFileSink(const std::string& file, const std::string& channel,
                                           LogLevel level)
{
    auto sink = std::make_shared<BoostLogSink>();
    sink->setLoggingFileOutput(true);
    sink->setLoggingFileName(file);
    sink->setLoggingChannel(channel);
    sink->setLoggingFileLogLevel(level);
    return sink;
}

// A folder for rotating files, shaped like TempFolder.
struct KeptFolder
{
    // The initializer runs for each object, so every KeptFolder gets a new folder.
    std::filesystem::path folder = logtest::keptFolder();
    const std::filesystem::path& path() const { return folder; }
    std::string file(const std::string& name) const { return (folder / name).string(); }
};

// Content of every file of a folder, in file name order.
std::string allContent(const KeptFolder& folder)
{
    std::string text;
    for (const std::string& name : listFiles(folder.path())) {
        text += name + ":" + readFile(folder.path() / name);
    }
    return text;
}

} // namespace

TEST(RotatingFileTest, TwoChannelsShareOneFileEachFilteredByItsOwnLevel)
{
    const KeptFolder folder;
    const std::string file = folder.file("shared.log");
    auto a = makeFileSink(file, "RotShareA", LogLevel::warn);
    a->addSink();
    // Records flow before B joins the file: its filter must take B in.
    a->sink(TIME, "warn", "A: kept");
    auto b = makeFileSink(file, "RotShareB", LogLevel::debug);
    b->setLoggingFileRotationTimeHours(1);
    b->addSink();
    // A second registration of A with another level keeps A's first level.
    auto aAgain = makeFileSink(file, "RotShareA", LogLevel::trace);
    aAgain->addSink();
    // Channel C lists no file: its records reach none.
    auto c = makeFileSink(file, "RotShareC", LogLevel::trace);
    c->setLoggingFileOutput(false);
    c->addSink();

    a->sink(TIME, "info", "A: below its level");
    aAgain->sink(TIME, "debug", "A: below its first level");
    b->sink(TIME, "debug", "B: kept");
    b->sink(TIME, "trace", "B: below its level");
    c->sink(TIME, "error", "C: nowhere");
    // Records may still be buffered, so they are flushed before the file is read.
    BoostLogSink::flushFiles();

    EXPECT_EQ(BoostLogChannelManager::getChannelLogLevel("RotShareA"), LogLevel::warn);
    // There is one entry per registration that writes to the file, so RotShareA appears twice and
    // RotShareC, with file output off, not at all.
    EXPECT_EQ(BoostLogChannelManager::getChannelName(file),
              (std::vector<std::string>{"RotShareA", "RotShareB", "RotShareA"}));
    EXPECT_EQ(listFiles(folder.path()), std::vector<std::string>{"shared-0.log"});
    EXPECT_EQ(readFile(folder.path() / "shared-0.log"),
              TIME + " [warn] A: kept\n" + TIME + " [debug] B: kept\n");
}

TEST(RotatingFileTest, ExistingFilesAreKeptAndNumberingContinues)
{
    const KeptFolder folder;
    // Each temporary stream closes its file at the semicolon, so both files are complete before
    // the sink looks for a free number.
    std::ofstream(folder.file("app-0.log")) << "run 1\n";
    std::ofstream(folder.file("app-1.log")) << "run 2\n";
    auto sink = makeFileSink(folder.file("app.log"), "RotReuse", LogLevel::trace);
    sink->addSink();
    sink->sink(TIME, "info", "R: run 3");
    BoostLogSink::flushFiles();
    EXPECT_EQ(allContent(folder),
              "app-0.log:run 1\napp-1.log:run 2\napp-2.log:" + TIME + " [info] R: run 3\n");
}

// A second process that logs into the same folder can take a file name this
// one is about to open; the file it finds is appended to, never truncated.
TEST(RotatingFileTest, FileNameThatComesRoundAgainIsAppendedTo)
{
    const KeptFolder folder;
    auto sink = makeFileSink(folder.file("twice.log"), "RotTwice", LogLevel::trace);
    sink->addSink();
    // The timing matters: the file appears after addSink() but before the first record opens it.
    // Had it existed earlier, numbering would have gone on at 1, as in the test above.
    std::ofstream(folder.file("twice-0.log")) << "written by another process\n";
    sink->sink(TIME, "info", "T: this process");
    BoostLogSink::flushFiles();
    EXPECT_EQ(allContent(folder),
              "twice-0.log:written by another process\n" + TIME + " [info] T: this process\n");
}

TEST(RotatingFileTest, CountLimitKeepsTheNewestFiles)
{
    const KeptFolder folder;
    auto sink = makeFileSink(folder.file("count.log"), "RotCount", LogLevel::trace);
    sink->setLoggingFileMaxCount(3);
    sink->addSink();
    for (int i = 0; i < 6; ++i) {
        sink->sink(TIME, "info", "N: " + std::to_string(i));
        // Rotating after each record gives every record its own file. Files 0 to 5 are written and
        // the limit of three leaves 3 to 5; the last rotation leaves no empty file behind.
        sink->rotateFile();
    }
    EXPECT_EQ(allContent(folder), "count-3.log:" + TIME + " [info] N: 3\n" + "count-4.log:" + TIME +
                                      " [info] N: 4\n" + "count-5.log:" + TIME + " [info] N: 5\n");
}

TEST(RotatingFileTest, SizeLimitCountsAllKeptFilesTogether)
{
    const KeptFolder folder;
    auto sink = makeFileSink(folder.file("size.log"), "RotSize", LogLevel::trace);
    const std::string line = TIME + " [info] S: 0123456789\n"; // 42 bytes
    // Room for two one-line files and ten bytes more, which is less than a third line needs, so
    // only the newest two stay.
    sink->setMaxLogFileSize(2 * line.size() + 10);
    sink->addSink();
    for (int i = 0; i < 6; ++i) {
        sink->sink(TIME, "info", "S: 0123456789");
        sink->rotateFile();
    }
    EXPECT_EQ(listFiles(folder.path()), (std::vector<std::string>{"size-4.log", "size-5.log"}));
}

namespace {
class RotatingPropertiesTest : public PropertiesFixture
{
};
} // namespace

TEST_F(RotatingPropertiesTest, RollingPropertiesWriteConsoleLinesIntoNumberedFiles)
{
    load("logStrategy=rolling\nlogToFile=true\nlogFile=%K/logs/server.log\nchannelName=RotProps\n"
         "fileLogLevel=warn\n");
    manager.getLogger("Rot.Props").info("console only");
    manager.getLogger("Rot.Props").warn("both");
    manager.drainSinks();
    const auto consoleLines = splitLines(console.take());
    // Stops here on a wrong count, because the second line is indexed below.
    ASSERT_EQ(consoleLines.size(), 2u);
    // The first 19 characters are the time, which differs from run to run.
    EXPECT_EQ(consoleLines[1].substr(19), " [warn] Rot.Props: both");
    EXPECT_EQ(listFiles(kept / "logs"), std::vector<std::string>{"server-0.log"});
    // The file must hold the very line the console got, time included; the info record stays below
    // the file's warn level.
    EXPECT_EQ(readFile(kept / "logs" / "server-0.log"), consoleLines[1] + "\n");
}

TEST_F(RotatingPropertiesTest, ChannelWithItsOwnStreamerLeavesTheDefaultSinks)
{
    // The first load turns the console off for the default sinks; the second gives RotOwn a
    // streamer with its own console and file.
    load("logToConsole=false\n");
    load("logStrategy=rolling\nuseNewStreamer=true\nlogToFile=true\nlogFile=%K/own.log\n"
         "channelName=RotOwn\nfileLogLevel=debug\nconsoleLogLevel=error\nlogToConsole=true\n");
    // The logger takes the file's debug level, not the stricter error level of the console;
    // otherwise the debug record below would be lost.
    EXPECT_EQ(manager.getLogger("RotOwn").getLevel(), LogLevel::debug);
    manager.getLogger("RotOwn.Part").debug("into the channel file");
    manager.getLogger("RotOther").error("default sinks: console off");
    manager.drainSinks();
    // Empty for two reasons: the debug record is below the channel console's error level, and
    // RotOther uses the default sinks.
    EXPECT_TRUE(console.take().empty());
    const auto lines = splitLines(readFile(kept / "own-0.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(19), " [debug] RotOwn.Part: into the channel file");
}
