// Several threads logging at once: every line arrives whole, and none is
// lost except by the documented drop of a full queue.

#include "ManagerFixture.h"

#include <logging_manager/BoostLogSink.h>
#include <logging_manager/OstreamSink.h>
#include <logging_manager/Streamer.h>

#include <set>
#include <thread>

using logtest::GatedBuffer;
using logtest::ManagerFixture;
using logtest::readFile;
using logtest::splitLines;

namespace {

constexpr int THREADS = 4;
// The threads log 4 * 300 = 1200 records together.
constexpr int LINES = 300;

class ConcurrencyTest : public ManagerFixture
{
protected:
    // Each thread logs LINES records, alternating stream and one-shot calls.
    void logFromThreads(const std::string& loggerName)
    {
        // Each lambda gets its own copy, so no two threads use the same Logger object.
        const Logger logger = manager.getLogger(loggerName);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([logger, t] {
                for (int i = 0; i < LINES; ++i) {
                    // Both paths have to produce the same text, since parseLines accepts only one
                    // form.
                    if (i % 2 == 0) {
                        logger.infoStream() << "thread " << t << " line " << i << " end";
                    } else {
                        logger.info("thread " + std::to_string(t) + " line " + std::to_string(i) +
                                    " end");
                    }
                }
            });
        }
        // After the joins every record has been handed over, so a caller may drain or flush and
        // then count.
        for (auto& thread : threads) {
            thread.join();
        }
    }

    // Checks that every line is whole and that each thread's lines come in
    // the order they were logged; returns the (thread, line) pairs seen.
    static std::set<std::pair<int, int>> parseLines(const std::vector<std::string>& lines,
                                                    const std::string& prefix)
    {
        std::set<std::pair<int, int>> seen;
        // -1 lies below every line number, so a thread's first line passes the order check. Only
        // rising numbers are required, not consecutive ones, because the full-queue test loses
        // lines.
        std::vector<int> last(THREADS, -1);
        for (const std::string& line : lines) {
            int t = -1;
            int i = -1;
            char end[4] = {};
            // substr throws when it starts past the end; with the min a line that is too short
            // fails the checks below instead of ending the test with an exception.
            const std::string body = line.substr(std::min(line.size(), prefix.size()));
            EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
            // "%3s" stores at most three characters and a null, which just fills end.
            EXPECT_EQ(std::sscanf(body.c_str(), "thread %d line %d %3s", &t, &i, end), 3) << line;
            // sscanf ignores whatever follows "end", so rebuilding the text is what catches two
            // lines run together.
            EXPECT_EQ(body, "thread " + std::to_string(t) + " line " + std::to_string(i) + " end");
            // t indexes last, and a line that could not be read leaves it at -1.
            if (t < 0 || t >= THREADS) {
                continue;
            }
            EXPECT_GT(i, last[t]) << line;
            last[t] = i;
            EXPECT_TRUE(seen.emplace(t, i).second) << "twice: " << line;
        }
        return seen;
    }
};

} // namespace

TEST_F(ConcurrencyTest, ConsoleSinkWritesEveryLineWholeAndInOrderPerThread)
{
    GatedBuffer buffer;
    std::ostream out(&buffer);
    manager.clearSinks();
    // The queue has room for all 1200 records, so none can be dropped even if the writer lags
    // behind. The false keeps the sink from deleting out, which lives on the stack.
    manager.addSink(
        std::make_shared<OstreamSink>(LogStrategy::logger, &out, false, THREADS * LINES),
        LogLevel::info);
    logFromThreads("Conc.Whole");
    manager.drainSinks();
    std::vector<std::string> lines;
    for (const std::string& line : splitLines(buffer.text())) {
        // Cuts the 19 characters of the time and the space after it, which leaves "[info] ..." for
        // parseLines.
        lines.push_back(line.substr(std::min<std::size_t>(line.size(), 20)));
    }
    EXPECT_EQ(parseLines(lines, "[info] Conc.Whole: ").size(), std::size_t(THREADS * LINES));
}

TEST_F(ConcurrencyTest, FullQueueDropsOnlyOlderLines)
{
    GatedBuffer buffer;
    std::ostream out(&buffer);
    manager.clearSinks();
    auto sink = std::make_shared<OstreamSink>(LogStrategy::logger, &out, false, 16);
    manager.addSink(sink, LogLevel::info);
    // The order matters: the gate is armed, the primer draws the writer into a blocked write, and
    // the wait confirms it. Only then is the queue known to be empty with nobody taking lines out,
    // so the 1200 records compete for exactly 16 places.
    buffer.holdNextWrite();
    manager.getLogger("Conc.Drop").info("primer");
    buffer.waitUntilHeld();
    logFromThreads("Conc.Drop");
    buffer.release();
    manager.drainSinks();

    auto lines = splitLines(buffer.text());
    ASSERT_FALSE(lines.empty());
    // The primer had already left the queue, so it cannot be among the dropped lines and comes out
    // first.
    EXPECT_EQ(lines.front().substr(19), " [info] Conc.Drop: primer");
    lines.erase(lines.begin());
    for (std::string& line : lines) {
        line = line.substr(std::min<std::size_t>(line.size(), 20));
    }
    // The writer was held the whole time: exactly the 16 newest lines remain,
    // and the newest of all is the last line of some thread.
    const auto seen = parseLines(lines, "[info] Conc.Drop: ");
    EXPECT_EQ(seen.size(), 16u);
    bool lastLineKept = false;
    for (const auto& entry : seen) {
        lastLineKept = lastLineKept || entry.second == LINES - 1;
    }
    EXPECT_TRUE(lastLineKept);
}

TEST_F(ConcurrencyTest, RotatingFileGetsEveryLineWhole)
{
    const std::filesystem::path folder = logtest::keptFolder();
    auto fileSink = std::make_shared<BoostLogSink>();
    fileSink->setLoggingFileOutput(true);
    fileSink->setLoggingFileName((folder / "conc.log").string());
    fileSink->setLoggingChannel("ConcRotating");
    fileSink->setLoggingFileLogLevel(LogLevel::info);
    fileSink->addSink();
    manager.clearSinks();
    manager.addSink(fileSink, LogLevel::info);
    logFromThreads("Conc.Rotating");
    // The local pointer keeps the sink alive past this call, so the file is read back after a
    // flush and not after the sink's destruction.
    manager.clearSinks();
    BoostLogSink::flushFiles();
    std::vector<std::string> lines;
    // The file set up as "conc.log" is written with a counter before the extension.
    for (const std::string& line : splitLines(readFile(folder / "conc-0.log"))) {
        lines.push_back(line.substr(std::min<std::size_t>(line.size(), 20)));
    }
    EXPECT_EQ(parseLines(lines, "[info] Conc.Rotating: ").size(), std::size_t(THREADS * LINES));
}
