// Records per second through the logging library and through spdlog set up
// as its nearest equivalent, printed side by side after the run:
//   plain file     OstreamSink (bounded queue of 128, oldest dropped, writer
//                  thread, flush per line) against an spdlog async logger
//                  (queue of 128, overrun_oldest, one worker, flush per line)
//                  over a basic file sink;
//   rotating file  BoostLogSink (Boost.Log synchronous text-file sink, written
//                  in the logging thread, flush per line) against a
//                  synchronous spdlog logger over a rotating file sink;
//   below level    a debug record on a logger at info.
// The queued sinks drop records when the writer falls behind, so for the
// plain file both sides count the records that reached the file (a line
// counter under the file on each side) and the summary shows written records
// per second beside offered ones. With --benchmark_repetitions the summary
// uses the medians.

#include <logging_manager/BoostLogSink.h>
#include <logging_manager/LoggingManager.h>
#include <logging_manager/OstreamSink.h>
#include <logging_manager/Streamer.h>

#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

struct Setup
{
    fs::path folder;

    // Korvanta
    Streamer* plainStreamer = nullptr;
    Streamer* rotatingStreamer = nullptr;
    Logger plainLogger;
    Logger rotatingLogger;
    Logger quietLogger;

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
        state.counters["written"] = static_cast<double>(written() - before);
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

// Keeps, per case and thread count, the records offered per second and the
// share written to the file: the median aggregate when repetitions were run,
// else the median of the runs seen.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    struct Figures
    {
        double offered = 0; // records per second
        double kept = -1;   // share of the offered records written; -1: not counted
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto items = run.counters.find("items_per_second");
            if (run.error_occurred || items == run.counters.end()) {
                continue;
            }
            Figures figures;
            figures.offered = items->second.value;
            const auto offered = run.counters.find("offered");
            const auto written = run.counters.find("written");
            if (offered != run.counters.end() && written != run.counters.end() &&
                offered->second.value > 0) {
                figures.kept = written->second.value / offered->second.value;
            }
            const std::string key = run.run_name.function_name + "#" + std::to_string(run.threads);
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    medians[key] = figures;
                }
            } else {
                samples[key].push_back(figures);
            }
        }
    }

    bool find(const std::string& name, int threads, Figures& figures) const
    {
        const std::string key = name + "#" + std::to_string(threads);
        const auto median = medians.find(key);
        if (median != medians.end()) {
            figures = median->second;
            return true;
        }
        const auto seen = samples.find(key);
        if (seen == samples.end() || seen->second.empty()) {
            return false;
        }
        std::vector<Figures> sorted = seen->second;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Figures& a, const Figures& b) { return a.offered < b.offered; });
        figures = sorted[sorted.size() / 2];
        return true;
    }

private:
    std::map<std::string, Figures> medians;
    std::map<std::string, std::vector<Figures>> samples;
};

void printSummary(const SummaryReporter& reporter)
{
    struct Row
    {
        const char* label;
        const char* korvanta;
        const char* spdlog;
        int threads;
    };
    const Row rows[] = {
        {"plain file, 1 thread", "plain/korvanta", "plain/spdlog_async", 1},
        {"plain file, 4 threads", "plain/korvanta", "plain/spdlog_async", 4},
        {"rotating file, 1 thread", "rotating/korvanta", "rotating/spdlog", 1},
        {"rotating file, 4 threads", "rotating/korvanta", "rotating/spdlog", 4},
        {"below level, 1 thread", "below_level/korvanta", "below_level/spdlog", 1},
    };
    std::printf("\n%-34s %14s %14s %8s\n", "records per second", "korvanta", "spdlog", "ratio");
    for (const Row& row : rows) {
        SummaryReporter::Figures k;
        SummaryReporter::Figures s;
        if (!reporter.find(row.korvanta, row.threads, k) ||
            !reporter.find(row.spdlog, row.threads, s)) {
            continue;
        }
        std::printf("%-34s %14.0f %14.0f %7.2fx\n", (std::string(row.label) + ", offered").c_str(),
                    k.offered, s.offered, k.offered / s.offered);
        if (k.kept >= 0 && s.kept >= 0) {
            const double kWritten = k.offered * k.kept;
            const double sWritten = s.offered * s.kept;
            std::printf("%-34s %14.0f %14.0f %7.2fx   (written: korvanta %.1f %%, spdlog %.1f %%"
                        " of offered)\n",
                        (std::string(row.label) + ", written").c_str(), kWritten, sWritten,
                        kWritten / sWritten, 100.0 * k.kept, 100.0 * s.kept);
        }
    }
    std::printf("(ratio = korvanta / spdlog; above 1 means korvanta is faster)\n");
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
        benchmark::RegisterBenchmark("plain/korvanta", korvantaPlain)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("plain/spdlog_async", spdlogPlain)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("rotating/korvanta", korvantaRotating)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("rotating/spdlog", spdlogRotating)
            ->Threads(threads)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("below_level/korvanta", korvantaBelowLevel)
        ->Threads(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("below_level/spdlog", spdlogBelowLevel)->Threads(1)->UseRealTime();

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    finishAll();
    printSummary(reporter);
    return 0;
}
