// Records per second through the logging library and through spdlog set up
// as its nearest equivalent, printed side by side after the run:
//   plain file     OstreamSink (bounded queue of 128, oldest dropped, writer
//                  thread, flush per line) against an spdlog async logger
//                  (queue of 128, overrun_oldest, one worker, flush per line)
//                  over a basic file sink;
//   rotating file  BoostLogSink (Boost.Log synchronous text-file sink, written
//                  in the logging thread, flush per line) against its floor,
//                  Boost.Log alone, and against a synchronous spdlog logger
//                  over a rotating file sink;
//   below level    a debug record on a logger at info.
// The floor is what the rotating files cannot go below, since they are built
// on it: a severity-and-channel logger of Boost.Log and a synchronous
// text-file sink with the same rotation, file count, collector and flush per
// line, filtered on channel and severity, fed the same lines built as cheaply
// as the library builds them. It shares Boost.Log's core (and so the common
// attributes the rotating files register) with the library's sink.
// The queued sinks drop records when the writer falls behind, so for the
// plain file both sides count the records that reached the file (a line
// counter under the file on each side) and the summary shows written records
// per second beside offered ones. The summary prints the median of the
// repetitions (--benchmark_repetitions) and their spread.

#include <logging_manager/BoostLogSink.h>
#include <logging_manager/LoggingManager.h>
#include <logging_manager/OstreamSink.h>
#include <logging_manager/Streamer.h>

#include <bench_support/Repetitions.h>
#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/log/attributes/attribute_value_impl.hpp>
#include <boost/log/core/core.hpp>
#include <boost/log/detail/default_attribute_names.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/keywords/auto_flush.hpp>
#include <boost/log/keywords/channel.hpp>
#include <boost/log/keywords/enable_final_rotation.hpp>
#include <boost/log/keywords/file_name.hpp>
#include <boost/log/keywords/max_files.hpp>
#include <boost/log/keywords/max_size.hpp>
#include <boost/log/keywords/min_free_space.hpp>
#include <boost/log/keywords/open_mode.hpp>
#include <boost/log/keywords/severity.hpp>
#include <boost/log/keywords/target.hpp>
#include <boost/log/keywords/time_based_rotation.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sources/severity_channel_logger.hpp>
#include <boost/make_shared.hpp>
#include <spdlog/async.h>
#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const PATTERN = "%Y-%m-%d %H:%M:%S [%l] %n: %v";

// A file stream buffer that counts the lines written through it. Unbuffered
// towards the sink (every line and its flush reach the file as the sink's
// std::ofstream would write them: one write per flushed line).
class CountingFileBuf : public std::streambuf
{
public:
    explicit CountingFileBuf(const fs::path& path) : file_(std::fopen(path.c_str(), "w")) {}
    ~CountingFileBuf() override
    {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }

    long long lines() const { return lines_.load(); }

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override
    {
        lines_ += std::count(data, data + count, '\n');
        const std::size_t size = static_cast<std::size_t>(count);
        return static_cast<std::streamsize>(std::fwrite(data, 1, size, file_));
    }
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

private:
    std::FILE* file_;
    std::atomic<long long> lines_{0};
};

class CountingStream : public std::ostream
{
public:
    explicit CountingStream(const fs::path& path) : std::ostream(nullptr), buf_(path)
    {
        rdbuf(&buf_);
    }
    const CountingFileBuf& counter() const { return buf_; }

private:
    CountingFileBuf buf_;
};

// spdlog's basic file sink (the same file helper, format and flush), counting
// the records it has written.
class CountingSpdlogSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit CountingSpdlogSink(const std::string& path) { file_.open(path, true); }
    long long lines() const { return lines_.load(); }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        file_.write(formatted);
        ++lines_;
    }
    void flush_() override { file_.flush(); }

private:
    spdlog::details::file_helper file_;
    std::atomic<long long> lines_{0};
};

namespace blog = boost::log;

using FloorLogger = blog::sources::severity_channel_logger_mt<LogLevel, std::string>;
using FloorSink = blog::sinks::synchronous_sink<blog::sinks::text_file_backend>;

// The rotating files' settings that the floor takes over: a new file every 24
// hours, at most 100 kept, no limit on their total size, no free space kept.
constexpr int ROTATION_HOURS = 24;
constexpr unsigned int MAX_FILES = 100;

// Boost.Log's rotating text-file sink as a program using Boost.Log alone would
// set it up for the same files.
boost::shared_ptr<FloorSink> floorSink(const fs::path& folder, const std::string& channel)
{
    namespace keywords = blog::keywords;
    auto backend = boost::make_shared<blog::sinks::text_file_backend>(
        keywords::file_name = (folder / "floor-%N.log").string(),
        keywords::open_mode = std::ios_base::out | std::ios_base::app, keywords::auto_flush = true,
        keywords::enable_final_rotation = true,
        keywords::time_based_rotation =
            blog::sinks::file::rotation_at_time_interval(boost::posix_time::hours(ROTATION_HOURS)));
    backend->set_file_collector(blog::sinks::file::make_collector(
        keywords::target = folder.string(),
        keywords::max_size = std::numeric_limits<std::uintmax_t>::max(),
        keywords::min_free_space = 0, keywords::max_files = MAX_FILES));
    backend->scan_for_files(blog::sinks::file::scan_matching, true);
    auto sink = boost::make_shared<FloorSink>(backend);
    sink->set_filter(blog::expressions::attr<std::string>("Channel") == channel &&
                     blog::expressions::attr<LogLevel>("Severity") >= LogLevel::info);
    return sink;
}

// The line of one record as the library writes it, built the cheapest way:
// the time text formatted once a second, numbers by to_chars.
std::string floorLine(long long i)
{
    thread_local std::time_t second = -1;
    thread_local char time[20];
    const std::time_t now = std::time(nullptr);
    if (now != second) {
        std::tm broken{};
        gmtime_r(&now, &broken);
        std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &broken);
        second = now;
    }
    std::string line;
    line.reserve(64);
    line.append(time, 19).append(" [info] Bench.Rotating: record ");
    char digits[32];
    line.append(digits, std::to_chars(digits, digits + sizeof digits, i).ptr);
    line.append(" value ");
    line.append(
        digits,
        std::to_chars(digits, digits + sizeof digits, 0.25, std::chars_format::general, 6).ptr);
    return line;
}

struct Setup
{
    fs::path folder;

    // Korvanta
    Streamer* plainStreamer = nullptr;
    Streamer* rotatingStreamer = nullptr;
    Logger plainLogger;
    Logger rotatingLogger;
    Logger quietLogger;

    // Boost.Log alone
    std::unique_ptr<FloorLogger> floor;

    // spdlog
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<spdlog::logger> spdAsync;
    std::shared_ptr<spdlog::logger> spdRotating;
    std::shared_ptr<spdlog::logger> spdQuiet;

    const CountingFileBuf* plainLines = nullptr;
    std::shared_ptr<CountingSpdlogSink> asyncLines;
};

Setup* setup = nullptr;

void createAll()
{
    setup = new Setup();
    std::string pattern = (fs::temp_directory_path() / "logging_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    setup->folder = pattern;
    LoggingManager& manager = LoggingManager::getInstance();

    setup->plainStreamer = new Streamer();
    auto* plainFile = new CountingStream(setup->folder / "plain.log");
    setup->plainLines = &plainFile->counter();
    setup->plainStreamer->addSink(
        std::make_shared<OstreamSink>(LogStrategy::logger, plainFile, true), LogLevel::info);
    setup->plainLogger = manager.addLogger("Bench.Plain", LogLevel::info);
    setup->plainLogger.setStreamer(setup->plainStreamer, false);

    auto rotating = std::make_shared<BoostLogSink>();
    rotating->setLoggingFileOutput(true);
    rotating->setLoggingFileName((setup->folder / "rotating.log").string());
    rotating->setLoggingChannel("Bench");
    rotating->addSink();
    setup->rotatingStreamer = new Streamer();
    setup->rotatingStreamer->resetStrategy(LogStrategy::rolling);
    setup->rotatingStreamer->addSink(rotating, LogLevel::info);
    setup->rotatingLogger = manager.addLogger("Bench.Rotating", LogLevel::info);
    setup->rotatingLogger.setStreamer(setup->rotatingStreamer, false);

    setup->quietLogger = manager.addLogger("Bench.Quiet", LogLevel::info);

    fs::create_directories(setup->folder / "floor");
    blog::core::get()->add_sink(floorSink(setup->folder / "floor", "BenchFloor"));
    setup->floor = std::make_unique<FloorLogger>(blog::keywords::channel = "BenchFloor");

    setup->pool = std::make_shared<spdlog::details::thread_pool>(OstreamSink::DEFAULT_CAPACITY, 1);
    auto asyncFile =
        std::make_shared<CountingSpdlogSink>((setup->folder / "spd_async.log").string());
    setup->asyncLines = asyncFile;
    setup->spdAsync = std::make_shared<spdlog::async_logger>(
        "Bench.Plain", asyncFile, setup->pool, spdlog::async_overflow_policy::overrun_oldest);
    auto rotatingFile = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        (setup->folder / "spd_rotating.log").string(), std::size_t(1) << 40, 100);
    setup->spdRotating = std::make_shared<spdlog::logger>("Bench.Rotating", rotatingFile);
    setup->spdQuiet = std::make_shared<spdlog::logger>("Bench.Quiet", rotatingFile);
    for (const auto& logger : {setup->spdAsync, setup->spdRotating, setup->spdQuiet}) {
        logger->set_pattern(PATTERN, spdlog::pattern_time_type::utc);
        logger->set_level(spdlog::level::info);
        logger->flush_on(spdlog::level::trace);
    }
}

// Writes out what is queued, then removes the folder.
void finishAll()
{
    delete setup->plainStreamer; // the sink writes its queue and closes the file
    setup->spdAsync->flush();
    setup->spdAsync.reset();
    setup->pool.reset(); // joins the worker after it has emptied the queue
    BoostLogSink::flushFiles();
    std::error_code ignored;
    fs::remove_all(setup->folder, ignored);
}

// Lines in the korvanta plain file once the sink has written its queue.
long long plainWritten()
{
    setup->plainStreamer->drain();
    return setup->plainLines->lines();
}

// Lines in the spdlog file once its worker has emptied the queue.
long long asyncWritten()
{
    setup->spdAsync->flush();
    while (setup->pool->queue_size() != 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the record being written
    return setup->asyncLines->lines();
}

// Counters of a queued case: records offered by every thread, and (from
// thread 0, once all threads have finished) the records of this run that
// reached the file.
void countWritten(benchmark::State& state, long long offered, long long before,
                  long long (*written)())
{
    state.counters["offered"] = static_cast<double>(offered);
    if (state.thread_index() == 0) {
        const auto count = static_cast<double>(written() - before);
        state.counters["written"] = count;
        // Over the same time as items_per_second, the records offered.
        state.counters["written_per_second"] =
            benchmark::Counter(count, benchmark::Counter::kIsRate);
    }
}

void korvantaPlain(benchmark::State& state)
{
    // The threads start together, after this (the loop's start is a barrier).
    const long long before = state.thread_index() == 0 ? plainWritten() : 0;
    long long i = 0;
    for (auto _ : state) {
        setup->plainLogger.infoStream() << "record " << ++i << " value " << 0.25;
    }
    state.SetItemsProcessed(state.iterations());
    countWritten(state, i, before, plainWritten);
}

void spdlogPlain(benchmark::State& state)
{
    const long long before = state.thread_index() == 0 ? asyncWritten() : 0;
    long long i = 0;
    for (auto _ : state) {
        setup->spdAsync->info("record {} value {}", ++i, 0.25);
    }
    state.SetItemsProcessed(state.iterations());
    countWritten(state, i, before, asyncWritten);
}

void korvantaRotating(benchmark::State& state)
{
    long long i = 0;
    for (auto _ : state) {
        setup->rotatingLogger.infoStream() << "record " << ++i << " value " << 0.25;
    }
    state.SetItemsProcessed(state.iterations());
}

void floorRotating(benchmark::State& state)
{
    FloorLogger& logger = *setup->floor;
    long long i = 0;
    for (auto _ : state) {
        blog::record record = logger.open_record(blog::keywords::severity = LogLevel::info);
        if (record) {
            record.attribute_values().insert(
                blog::aux::default_attribute_names::message(),
                blog::attributes::make_attribute_value(floorLine(++i)));
            logger.push_record(std::move(record));
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void spdlogRotating(benchmark::State& state)
{
    long long i = 0;
    for (auto _ : state) {
        setup->spdRotating->info("record {} value {}", ++i, 0.25);
    }
    state.SetItemsProcessed(state.iterations());
}

void korvantaBelowLevel(benchmark::State& state)
{
    long long i = 0;
    for (auto _ : state) {
        setup->quietLogger.debugStream() << "record " << ++i << " value " << 0.25;
    }
    benchmark::DoNotOptimize(i);
    state.SetItemsProcessed(state.iterations());
}

void spdlogBelowLevel(benchmark::State& state)
{
    long long i = 0;
    for (auto _ : state) {
        setup->spdQuiet->debug("record {} value {}", ++i, 0.25);
    }
    benchmark::DoNotOptimize(i);
    state.SetItemsProcessed(state.iterations());
}

std::string rate(const bench_support::Spread& spread)
{
    return spread.median < 1e7 ? bench_support::describe(spread, 0, 1e-3, "k")
                               : bench_support::describe(spread, 0, 1e-6, "M");
}

void printSummary(const bench_support::KeepingReporter& reporter)
{
    struct Row
    {
        const char* label;
        const char* korvanta;
        const char* floor; // nullptr: no floor measured
        const char* spdlog;
        int threads;
    };
    const Row rows[] = {
        {"plain file, 1 thread", "plain/korvanta", nullptr, "plain/spdlog_async", 1},
        {"plain file, 4 threads", "plain/korvanta", nullptr, "plain/spdlog_async", 4},
        {"rotating file, 1 thread", "rotating/korvanta", "rotating/boost_log", "rotating/spdlog",
         1},
        {"rotating file, 4 threads", "rotating/korvanta", "rotating/boost_log", "rotating/spdlog",
         4},
        {"below level, 1 thread", "below_level/korvanta", nullptr, "below_level/spdlog", 1},
    };
    const auto& figures = reporter.repetitions;
    const auto spread = [&figures](const char* name, int threads, const char* figure) {
        if (name == nullptr) {
            return bench_support::Spread();
        }
        return figures.get(std::string(name) + "/real_time/threads:" + std::to_string(threads),
                           figure);
    };
    std::printf("\nrecords per second, median (lowest-highest) of the repetitions\n");
    std::printf("%-34s %-22s %-24s %-22s %7s %8s\n", "", "korvanta", "Boost.Log alone (floor)",
                "spdlog", "/floor", "/spdlog");
    for (const Row& row : rows) {
        for (const char* figure : {"items_per_second", "written_per_second"}) {
            const auto ours = spread(row.korvanta, row.threads, figure);
            const auto floor = spread(row.floor, row.threads, figure);
            const auto peer = spread(row.spdlog, row.threads, figure);
            if (ours.empty()) {
                continue;
            }
            const auto ratio = [&ours](const bench_support::Spread& other) {
                char text[16] = "-";
                if (!other.empty()) {
                    std::snprintf(text, sizeof text, "%.2fx", ours.median / other.median);
                }
                return std::string(text);
            };
            const auto shown = [](const bench_support::Spread& figure) {
                return figure.empty() ? std::string("-") : rate(figure);
            };
            const char* what = figure[0] == 'i' ? ", offered" : ", written";
            std::printf("%-34s %-22s %-24s %-22s %7s %8s\n",
                        (std::string(row.label) + what).c_str(), shown(ours).c_str(),
                        shown(floor).c_str(), shown(peer).c_str(), ratio(floor).c_str(),
                        ratio(peer).c_str());
        }
        const auto ourOffered = spread(row.korvanta, row.threads, "items_per_second");
        const auto ourWritten = spread(row.korvanta, row.threads, "written_per_second");
        const auto peerOffered = spread(row.spdlog, row.threads, "items_per_second");
        const auto peerWritten = spread(row.spdlog, row.threads, "written_per_second");
        if (!ourWritten.empty() && !peerWritten.empty()) {
            std::printf("%-34s written of offered (medians): korvanta %.1f %%, spdlog %.1f %%\n",
                        "", 100.0 * ourWritten.median / ourOffered.median,
                        100.0 * peerWritten.median / peerOffered.median);
        }
    }
    std::printf("(ratios of the medians, korvanta / floor and korvanta / spdlog; above 1 means"
                " korvanta is faster)\n");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    createAll();
    for (const int threads : {1, 4}) {
        bench_support::withSpread(benchmark::RegisterBenchmark("plain/korvanta", korvantaPlain))
            ->Threads(threads)
            ->UseRealTime();
        bench_support::withSpread(benchmark::RegisterBenchmark("plain/spdlog_async", spdlogPlain))
            ->Threads(threads)
            ->UseRealTime();
        bench_support::withSpread(
            benchmark::RegisterBenchmark("rotating/korvanta", korvantaRotating))
            ->Threads(threads)
            ->UseRealTime();
        bench_support::withSpread(benchmark::RegisterBenchmark("rotating/boost_log", floorRotating))
            ->Threads(threads)
            ->UseRealTime();
        bench_support::withSpread(benchmark::RegisterBenchmark("rotating/spdlog", spdlogRotating))
            ->Threads(threads)
            ->UseRealTime();
    }
    bench_support::withSpread(
        benchmark::RegisterBenchmark("below_level/korvanta", korvantaBelowLevel))
        ->Threads(1)
        ->UseRealTime();
    bench_support::withSpread(benchmark::RegisterBenchmark("below_level/spdlog", spdlogBelowLevel))
        ->Threads(1)
        ->UseRealTime();

    bench_support::KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    finishAll();
    printSummary(reporter);
    return 0;
}
