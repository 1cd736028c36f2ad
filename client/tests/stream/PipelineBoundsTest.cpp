/*
 * Checks the limits that keep a slow consumer or a busy thread pool from piling up work: the
 * converter's result queue, the Dispatcher's pending tasks, the rate of warnings and the
 * converter's wait for its tasks on destruction. PoolGate blocks the global pool so that scheduled
 * tasks stay queued and their number is exact. The pool, the task cap and the decode warning
 * counter are shared by the whole process, so the tests wait for the pool to drain and set the cap
 * or counter they depend on.
 */
#include "StreamFrames.h"

#include <QThread>
#include <QThreadPool>

#include <future>

using namespace stream_test;
using tavrix_pipeline::Dispatcher;
using tavrix_pipeline::RawDataToCloudConverter;
using tavrix_sim::FrameEncoder;

namespace {

// Holds every thread of the global pool until released, so that tasks
// scheduled meanwhile wait in its queue.
class PoolGate
{
public:
    // Waits for earlier tasks first, then starts one blocking task per pool thread. Each task
    // holds its own copy of the shared future, so it can still wake after the gate is gone.
    PoolGate()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->waitForDone();
        const int threads = pool->maxThreadCount();
        std::shared_future<void> open = open_.get_future().share();
        for (int i = 0; i < threads; ++i) {
            pool->start([open, this] {
                ++held_;
                open.wait();
            });
        }
        // Until each blocker has reported in, a thread may be free and would run a task that is
        // meant to wait. It also means that no blocker touches held_ once the constructor has
        // returned.
        while (held_.load() < threads) {
            std::this_thread::yield();
        }
    }
    // Opens the gate on early exits too; otherwise the pool threads would stay blocked for the
    // tests that follow.
    ~PoolGate() { release(); }

    void release()
    {
        // A second set_value on a promise throws, and the destructor calls this again after an
        // explicit release.
        if (!released_) {
            released_ = true;
            open_.set_value();
        }
    }

private:
    std::promise<void> open_;
    std::atomic<int> held_{0};
    bool released_ = false;
};

StreamCloud emptyCloud() { return StreamCloud(); }

// A cloud of 57,600 points: a decode task that takes a while.
std::string bigFrame()
{
    tavrix_sim::SceneGenerator::Options options;
    options.rows = 32;
    options.columns = 1800;
    return FrameEncoder(1).plainFrame(
        FrameEncoder::cloudMessage(tavrix_sim::SceneGenerator(options).cloud(0, 1)));
}

} // namespace

TEST(PipelineBoundsTest, The152ndResultFlushesTheQueue)
{
    RawDataToCloudConverter converter;
    for (int i = 0; i < 151; ++i) {
        converter.pushCloud(emptyCloud());
    }
    EXPECT_EQ(converter.takeResults().size(), 151u);

    // Trackables and clouds count towards the same limit: 151 of one and 1 of the other make 152.
    // The result that passes the limit is thrown away with the rest, and the next push starts a
    // fresh queue.
    for (int i = 0; i < 151; ++i) {
        converter.pushTrackables(Trackables());
    }
    converter.pushCloud(emptyCloud());
    EXPECT_TRUE(converter.takeResults().empty());
    EXPECT_EQ(converter.dropCounts()[tavrix_pipeline::DropCause::QueueFlushed], 152u);
    converter.pushCloud(emptyCloud());
    auto results = converter.takeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->kind, 1);

    converter.pushCloud(emptyCloud());
    converter.reset();
    EXPECT_TRUE(converter.takeResults().empty());
}

// The queue is bounded by size too: 151 of the largest clouds would hold
// gigabytes. Clouds of 1,000,000 points take 16 MB each.
TEST(PipelineBoundsTest, TheQueueIsBoundedByBytes)
{
    namespace kcl = korvanta::kcl;
    const auto bigCloud = [] {
        StreamCloud::storage_type columns;
        columns.get<StreamCloudPoint>().resize(1'000'000);
        columns.get<StreamCloudIntensity>().resize(1'000'000);
        StreamCloudHeader header;
        header.get<kcl::Dim<2, 0>>()[0] = 1000;
        header.get<kcl::Dim<2, 0>>()[1] = 1000;
        return StreamCloud(std::move(header), std::move(columns));
    };
    // Whole clouds that fit, each costing its points plus the CloudVariant itself. With a bound of
    // 100 and a cost of 30 it would be 3: three stay, and the fourth reaches 120 and flushes the
    // queue.
    constexpr std::size_t fit = RawDataToCloudConverter::MAX_QUEUED_BYTES /
                                (1'000'000 * 16 + sizeof(tavrix_pipeline::CloudVariant));
    RawDataToCloudConverter converter;
    for (std::size_t i = 0; i < fit; ++i) {
        converter.pushCloud(bigCloud());
    }
    EXPECT_EQ(converter.takeResults().size(), fit);
    // Runs fit + 1 times, so the last push is the one over the bound.
    for (std::size_t i = 0; i <= fit; ++i) {
        converter.pushCloud(bigCloud());
    }
    EXPECT_TRUE(converter.takeResults().empty());
    EXPECT_EQ(converter.dropCounts()[tavrix_pipeline::DropCause::QueueFlushed], fit + 1);
}

TEST(PipelineBoundsTest, StalledTasksAreCancelledAtTheCapReadAtRunTime)
{
    Dispatcher dispatcher;
    const int ideal = QThread::idealThreadCount();
    // Two threads are left free where there are more than two: 8 gives 6, while 2 stays 2.
    EXPECT_EQ(Dispatcher::maxPendingTasks.load(), ideal > 2 ? ideal - 2 : ideal);

    // The cap changes while the same dispatcher lives on, so a value copied at construction would
    // fail the second round.
    for (const int cap : {3, 1}) {
        SCOPED_TRACE(cap);
        Dispatcher::maxPendingTasks = cap;
        LogCapture::instance().clear();
        std::atomic<int> ran{0};
        // The count runs on across both rounds, so only the difference is checked: 4 for the cap
        // of 3, then 2 for the cap of 1.
        const std::uint64_t shedBefore = dispatcher.shedCount();
        {
            PoolGate gate;
            // One task more than the cap is still accepted. With a cap of 3, four tasks wait, and
            // the fifth cancels those four and stays as the only one.
            for (int i = 0; i <= cap; ++i) {
                dispatcher.schedule([&ran] { ++ran; });
            }
            EXPECT_EQ(LogCapture::instance().count("cancelled"), 0);
            dispatcher.schedule([&ran] { ran += 100; });
            EXPECT_EQ(dispatcher.pendingHandles(), 1u);
        }
        // Must come after the gate's scope has ended, since the pool cannot finish while its
        // threads are held. It also keeps tasks from using ran after it is gone.
        QThreadPool::globalInstance()->waitForDone();
        // Each cancelled task would have added 1, so even one that still ran would show as 101.
        EXPECT_EQ(ran.load(), 100) << "only the task after the cancel runs";
        EXPECT_EQ(dispatcher.shedCount() - shedBefore, static_cast<std::uint64_t>(cap + 1));
        const std::string line = "TavrixClient.Dispatcher: " + std::to_string(cap + 1) +
                                 "pointcloud read tasks cancelled due to pipeline stalled";
        const auto lines = LogCapture::instance().lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    }
}

TEST(PipelineBoundsTest, ThrottledWarningsAreWrittenEvery300th)
{
    RawDataToCloudConverter converter;
    QtWarnings warnings;
    // Which call writes depends on the static counter, so decodes by earlier tests would shift the
    // steps.
    RawDataToCloudConverter::decodeWarningCount = 0;
    // The text must not begin with a hex digit, or the \x00 escape before it would swallow that
    // character. The length passed below leaves out the literal's closing null.
    const char bad[] = "\x10\x00\x00\x00not a zlib stream";
    const struct
    {
        int calls;
        int written;
    } steps[] = {{1, 1}, {300, 1}, {301, 2}, {600, 2}, {601, 3}, {900, 3}, {901, 4}};
    int done = 0;
    for (const auto& step : steps) {
        // done carries over between steps, so calls are running totals: the step to 300 makes 299
        // more. Calls 1, 301, 601 and 901 write a line.
        for (; done < step.calls; ++done) {
            EXPECT_FALSE(converter.decodeFrame(bad, sizeof(bad) - 1));
        }
        EXPECT_EQ(warnings.count("ZLIB format error"), step.written) << "after " << step.calls;
    }
}

// No decode task touches a converter after its destructor: not the running
// ones, not those forgotten by reset, not those whose handles the stall
// cancel dropped.
TEST(PipelineBoundsTest, DestroyedConverterWaitsForEveryTaskItStarted)
{
    const QByteArray frame = bytes(bigFrame());
    const QByteArray separator = bytes(FrameEncoder::cloudSeparator());
    enum Before { Nothing, Reset, StallCancel };
    for (const Before before : {Nothing, Reset, StallCancel}) {
        SCOPED_TRACE(before);
        auto converter = std::make_unique<RawDataToCloudConverter>();
        if (before == StallCancel) {
            // With this cap two tasks may wait and a third cancels them, so four frames are enough
            // if each becomes a task.
            Dispatcher::maxPendingTasks = 1;
        }
        {
            // Tasks queue behind the gate, so that they all run after reset or
            // the cancel has dropped their handles.
            PoolGate gate;
            for (int i = 0; i < 4; ++i) {
                converter->produce(frame + separator);
            }
            if (before == Reset) {
                // The arrow calls the converter's own reset and keeps the object alive; the later
                // call with a dot destroys it.
                converter->reset();
            }
            // Must precede the destruction: the destructor waits for its tasks, and queued ones
            // could not finish while the gate holds the threads.
            gate.release();
            // Gives some tasks time to start, so that the destructor can meet running ones as well
            // as queued ones.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            converter.reset(); // the destructor, with tasks running or queued
        }
        QThreadPool::globalInstance()->waitForDone();
    }
    const int ideal = QThread::idealThreadCount();
    // Puts back the default, or later tests in the process would run with a cap of 1.
    Dispatcher::maxPendingTasks = ideal > 2 ? ideal - 2 : ideal;
}
