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
// The async sinks may drop records when the writer falls behind: the summary
// shows the share of records that reached the file.

#include <logging_manager/BoostLogSink.h>
#include <logging_manager/LoggingManager.h>
#include <logging_manager/OstreamSink.h>
#include <logging_manager/Streamer.h>

#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const PATTERN = "%Y-%m-%d %H:%M:%S [%l] %n: %v";

struct Setup {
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

    std::atomic<long long> producedPlain{0};
    std::atomic<long long> producedAsync{0};
};

Setup* setup = nullptr;

long long countLines(const fs::path& path)
{
    std::ifstream input(path);
    long long lines = 0;
    std::string line;
    while (std::getline(input, line)) {
        ++lines;
    }
    return lines;
}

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
    setup->plainStreamer->addSink(
        std::make_shared<OstreamSink>(LogStrategy::logger, new std::ofstream(setup->folder / "plain.log"), true),
        LogLevel::info);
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
    auto asyncFile = std::make_shared<spdlog::sinks::basic_file_sink_mt>((setup->folder / "spd_async.log").string());
    setup->spdAsync = std::make_shared<spdlog::async_logger>("Bench.Plain", asyncFile, setup->pool,
                                                             spdlog::async_overflow_policy::overrun_oldest);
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

// Writes out what is queued and reports the share of records kept; then
// removes the folder.
void finishAll()
{
    delete setup->plainStreamer; // the sink writes its queue and closes the file
    setup->spdAsync->flush();
    setup->spdAsync.reset();
    setup->pool.reset(); // joins the worker after it has emptied the queue
    BoostLogSink::flushFiles();
    const long long keptPlain = countLines(setup->folder / "plain.log");
    const long long keptAsync = countLines(setup->folder / "spd_async.log");
    std::printf("\nRecords that reached the plain file: korvanta %.1f %% of %lld, spdlog async %.1f %% of %lld\n",
                100.0 * keptPlain / std::max(1LL, setup->producedPlain.load()), setup->producedPlain.load(),
                100.0 * keptAsync / std::max(1LL, setup->producedAsync.load()), setup->producedAsync.load());
    std::error_code ignored;
    fs::remove_all(setup->folder, ignored);
}

void korvantaPlain(benchmark::State& state)
{
    long long i = 0;
    for (auto _ : state) {
        setup->plainLogger.infoStream() << "record " << ++i << " value " << 0.25;
    }
    setup->producedPlain += i;
    state.SetItemsProcessed(state.iterations());
}

void spdlogPlain(benchmark::State& state)
{
    long long i = 0;
    for (auto _ : state) {
        setup->spdAsync->info("record {} value {}", ++i, 0.25);
    }
    setup->producedAsync += i;
    state.SetItemsProcessed(state.iterations());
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

// Keeps the records per second of every run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto items = run.counters.find("items_per_second");
            if (!run.error_occurred && items != run.counters.end()) {
                rates[run.benchmark_name()] = items->second.value;
            }
        }
    }

    std::map<std::string, double> rates;
};

void printSummary(const std::map<std::string, double>& rates)
{
    struct Row {
        const char* label;
        const char* korvanta;
        const char* spdlog;
    };
    const Row rows[] = {
        {"plain file, 1 thread", "plain/korvanta/real_time/threads:1", "plain/spdlog_async/real_time/threads:1"},
        {"plain file, 4 threads", "plain/korvanta/real_time/threads:4", "plain/spdlog_async/real_time/threads:4"},
        {"rotating file, 1 thread", "rotating/korvanta/real_time/threads:1",
         "rotating/spdlog/real_time/threads:1"},
        {"rotating file, 4 threads", "rotating/korvanta/real_time/threads:4",
         "rotating/spdlog/real_time/threads:4"},
        {"below level, 1 thread", "below_level/korvanta/real_time/threads:1",
         "below_level/spdlog/real_time/threads:1"},
    };
    std::printf("\n%-26s %16s %16s %10s\n", "records per second", "korvanta", "spdlog", "ratio");
    for (const Row& row : rows) {
        const auto k = rates.find(row.korvanta);
        const auto s = rates.find(row.spdlog);
        if (k == rates.end() || s == rates.end()) {
            continue;
        }
        std::printf("%-26s %16.0f %16.0f %9.2fx\n", row.label, k->second, s->second, k->second / s->second);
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
        benchmark::RegisterBenchmark("plain/korvanta", korvantaPlain)->Threads(threads)->UseRealTime();
        benchmark::RegisterBenchmark("plain/spdlog_async", spdlogPlain)->Threads(threads)->UseRealTime();
        benchmark::RegisterBenchmark("rotating/korvanta", korvantaRotating)->Threads(threads)->UseRealTime();
        benchmark::RegisterBenchmark("rotating/spdlog", spdlogRotating)->Threads(threads)->UseRealTime();
    }
    benchmark::RegisterBenchmark("below_level/korvanta", korvantaBelowLevel)->Threads(1)->UseRealTime();
    benchmark::RegisterBenchmark("below_level/spdlog", spdlogBelowLevel)->Threads(1)->UseRealTime();

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    finishAll();
    printSummary(reporter.rates);
    return 0;
}
