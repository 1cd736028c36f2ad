/*
 * Exercises OstreamSink, which queues lines and lets a writer thread put them on a stream, along
 * with the time formats and the factories that choose a strategy. A gated buffer can hold the
 * writer inside a write, which makes queue overflow and shutdown repeatable instead of a matter of
 * timing. Since the writer runs in parallel, the tests read the output only after the sink has
 * been drained or destroyed. Streams and buffers are declared before their sinks so that they
 * outlive them.
 */
#include "TestSupport.h"

#include <logging_manager/OstreamSink.h>
#include <logging_manager/OstreamSinkStrategyLogger.h>
#include <logging_manager/OstreamSinkStrategyRolling.h>
#include <logging_manager/OstreamSinkStrategySyslog.h>
#include <logging_manager/StreamerStrategyLogger.h>
#include <logging_manager/StreamerStrategyRolling.h>
#include <logging_manager/StreamerStrategySyslog.h>

#include <gtest/gtest.h>

#include <cctype>
#include <thread>

using logtest::GatedBuffer;
using logtest::splitLines;

namespace {

// "YYYY-MM-DD HH:MM:SS"
bool isUtcTimeText(const std::string& text)
{
    // A 'd' stands for any digit, and every other character must match itself. Only the shape is
    // checked, so month 99 would pass too.
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    // Equal lengths keep text[i] in range in the loop.
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // The cast is needed because isdigit is undefined for negative char values.
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

std::string numbered(int i) { return "T: line " + std::to_string(i); }

} // namespace

// While the writer is stuck in a write, the queue keeps only the newest
// capacity lines; what it kept is written in order once the writer moves on.
TEST(OstreamSinkTest, FullQueueDropsOldestLinesWhileWriterIsHeld)
{
    GatedBuffer buffer;
    std::ostream out(&buffer);
    // Must come before the first line is sunk, or the writer could get through before the gate is
    // closed.
    buffer.holdNextWrite();
    {
        OstreamSink sink(LogStrategy::logger, &out, false, 128);
        sink.sink("t", "info", "T: primer");
        // Once the writer is held it has already taken the primer, so the primer does not use up
        // one of the 128 places.
        buffer.waitUntilHeld();
        for (int i = 0; i < 200; ++i) {
            sink.sink("t", "info", numbered(i));
        }
        // Must happen inside the block: the sink's destructor waits for the writer, which would
        // otherwise stay held for good.
        buffer.release();
    }
    std::vector<std::string> expected{"t [info] T: primer"};
    // 200 lines into 128 places drop the oldest 72, numbers 0 to 71, so the output goes on with
    // 72.
    for (int i = 72; i < 200; ++i) {
        expected.push_back("t [info] " + numbered(i));
    }
    EXPECT_EQ(splitLines(buffer.text()), expected);
}

TEST(OstreamSinkTest, DestructorWritesEveryQueuedLineInOrderBeforeReturning)
{
    GatedBuffer buffer;
    std::ostream out(&buffer);
    buffer.holdNextWrite();
    auto sink = std::make_unique<OstreamSink>(LogStrategy::logger, &out);
    sink->sink("t", "warn", "T: first");
    buffer.waitUntilHeld();
    for (int i = 0; i < 50; ++i) {
        sink->sink("t", "warn", numbered(i));
    }
    // The destructor blocks until the queue is written, so it runs on a second thread while this
    // one opens the gate.
    std::thread destroyer([&sink] { sink.reset(); });
    buffer.release();
    destroyer.join();
    const auto lines = splitLines(buffer.text());
    // The first line plus the 50 queued behind it. A wrong count ends the test before lines are
    // indexed.
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_EQ(lines.front(), "t [warn] T: first");
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(lines[i + 1], "t [warn] " + numbered(i));
    }
}

// drain() is what the manager runs at process exit, where sinks are never
// destroyed: every line queued before it is written when it returns.
TEST(OstreamSinkTest, DrainWritesQueuedLinesWhileSinkKeepsRunning)
{
    GatedBuffer buffer;
    std::ostream out(&buffer);
    OstreamSink sink(LogStrategy::logger, &out);
    std::vector<std::string> expected;
    // Nothing waits for the writer in this loop, so the test relies on a default capacity of at
    // least 100 lines.
    for (int i = 0; i < 100; ++i) {
        sink.sink("t", "info", numbered(i));
        expected.push_back("t [info] " + numbered(i));
    }
    sink.drain();
    EXPECT_EQ(splitLines(buffer.text()), expected);

    // A second round shows that draining does not stop the writer.
    sink.sink("t", "info", "T: after");
    sink.drain();
    expected.push_back("t [info] T: after");
    EXPECT_EQ(splitLines(buffer.text()), expected);
}

TEST(OstreamSinkTest, OwnedStreamIsClosedAfterTheLastLineAndUnownedStaysOpen)
{
    struct ClosingStream : std::ostringstream
    {
        explicit ClosingStream(std::string& into) : target(into) {}
        // The stream's text is still available here, as the base class is destroyed after this
        // body. Copying it to the target records what had been written at the moment of deletion.
        ~ClosingStream() override { target = str() + "<closed>"; }
        std::string& target;
    };
    std::string result;
    {
        // With true the sink deletes the stream. "<closed>" behind the line proves that the writer
        // had finished first.
        OstreamSink sink(LogStrategy::logger, new ClosingStream(result), true);
        sink.sink("t", "error", "T: last");
    }
    EXPECT_EQ(result, "t [error] T: last\n<closed>");

    std::ostringstream unowned;
    {
        OstreamSink sink(LogStrategy::logger, &unowned, false);
        sink.sink("t", "info", "T: x");
    }
    // Writing after the sink is gone shows that false left the stream alive and usable.
    unowned << "still open";
    EXPECT_EQ(unowned.str(), "t [info] T: x\nstill open");
}

// A sink without a stream must swallow lines, queue overflow included: the
// failure this guards against is a null dereference in the writer thread,
// which the sanitizers turn into a failed test.
TEST(OstreamSinkTest, NullStreamDiscardsLines)
{
    OstreamSink sink(LogStrategy::logger, nullptr);
    for (int i = 0; i < 300; ++i) {
        sink.sink("t", "info", numbered(i));
    }
    // There is no output to compare: the test passes if nothing crashes and the drain returns.
    sink.drain();
}

TEST(OstreamSinkTest, LineFormatPerTimeStrategy)
{
    StreamerStrategyLogger logger;
    StreamerStrategyRolling rolling;
    StreamerStrategySyslog syslog;
    EXPECT_TRUE(isUtcTimeText(logger.formatTime())) << logger.formatTime();
    EXPECT_TRUE(isUtcTimeText(rolling.formatTime()));
    EXPECT_EQ(syslog.formatTime(), "");

    std::ostringstream out;
    {
        OstreamSink sink(LogStrategy::logger, &out);
        sink.sink("2019-05-14 08:30:00", "warn", "TavrixClient: hello");
        // The time text is written as given, so an empty one leaves the line starting with the
        // blank before the bracket.
        sink.sink(syslog.formatTime(), "warn", "TavrixClient: hello");
    }
    EXPECT_EQ(out.str(),
              "2019-05-14 08:30:00 [warn] TavrixClient: hello\n [warn] TavrixClient: hello\n");
}

TEST(OstreamSinkTest, FactoriesFallBackToLoggerStrategies)
{
    // Values 3, -1 and 99 name no strategy and must give the logger kind from both factories.
    const std::pair<int, const char*> cases[] = {{0, "logger"}, {1, "syslog"},  {2, "rolling"},
                                                 {3, "logger"}, {-1, "logger"}, {99, "logger"}};
    for (const auto& [value, kind] : cases) {
        SCOPED_TRACE(value);
        const auto timeStrategy = makeStreamerStrategy(static_cast<LogStrategy>(value));
        const auto outputStrategy = makeOstreamSinkStrategy(static_cast<LogStrategy>(value));
        // A std::string makes the comparisons below compare text, not pointers.
        const std::string k = kind;
        // Each result is cast to all three types, so for value 1 the syslog casts must succeed and
        // the logger and rolling casts must fail.
        EXPECT_EQ(dynamic_cast<StreamerStrategyLogger*>(timeStrategy.get()) != nullptr,
                  k == "logger");
        EXPECT_EQ(dynamic_cast<StreamerStrategySyslog*>(timeStrategy.get()) != nullptr,
                  k == "syslog");
        EXPECT_EQ(dynamic_cast<StreamerStrategyRolling*>(timeStrategy.get()) != nullptr,
                  k == "rolling");
        EXPECT_EQ(dynamic_cast<OstreamSinkStrategyLogger*>(outputStrategy.get()) != nullptr,
                  k == "logger");
        EXPECT_EQ(dynamic_cast<OstreamSinkStrategySyslog*>(outputStrategy.get()) != nullptr,
                  k == "syslog");
        EXPECT_EQ(dynamic_cast<OstreamSinkStrategyRolling*>(outputStrategy.get()) != nullptr,
                  k == "rolling");
    }
}
