// Requests per second of an HTTP server built from this library next to two peers on
// Boost.Beast, each on one thread, driven by the same in-process keep-alive client: a
// server written after Beast's asynchronous example (a strand, and a stream timeout
// re-armed for every read) and a plain keep-alive server as one writes it for a single
// thread (the socket itself, one idle timer per connection). Then the HTTP framing of large
// pipelined blocks next to the same requests fed one by one (the rate must not fall with
// the block's size), and the stream framers' throughput, including inside an unclosed XML
// comment of growing length (which must stay flat). The summary prints the median of the
// repetitions (--benchmark_repetitions) and their spread.
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <bench_support/Repetitions.h>
#include <benchmark/benchmark.h>

#include <tcp_server/HttpHandler.h>
#include <tcp_server/JsonStreamToPropertyTree.h>
#include <tcp_server/XmlStreamToPropertyTree.h>

#include "BeastServer.h"
#include "HttpLoad.h"
#include "KeepAliveServer.h"
#include "LibraryHttpServer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int CONNECTIONS = 64;
constexpr int REQUESTS_PER_CONNECTION = 100;
constexpr int CLIENT_THREADS = 2;

std::unique_ptr<bench::LibraryHttpServer> library;
std::unique_ptr<bench::BeastServer> beast;
std::unique_ptr<bench::KeepAliveServer> keepAlive;

void httpLoad(benchmark::State& state, std::uint16_t port)
{
    std::uint64_t answered = 0;
    for (auto _ : state) {
        answered +=
            bench::driveHttpLoad(port, CONNECTIONS, REQUESTS_PER_CONNECTION, CLIENT_THREADS);
    }
    const std::uint64_t expected =
        static_cast<std::uint64_t>(state.iterations()) * CONNECTIONS * REQUESTS_PER_CONNECTION;
    if (answered != expected) {
        state.SkipWithError("requests went unanswered");
    }
    state.counters["req/s"] =
        benchmark::Counter(static_cast<double>(answered), benchmark::Counter::kIsRate);
}

void libraryServer(benchmark::State& state) { httpLoad(state, library->port()); }

void beastServer(benchmark::State& state) { httpLoad(state, beast->port()); }

void keepAliveServer(benchmark::State& state) { httpLoad(state, keepAlive->port()); }

BENCHMARK(libraryServer)
    ->Apply(bench_support::addSpread)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(beastServer)
    ->Apply(bench_support::addSpread)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(keepAliveServer)
    ->Apply(bench_support::addSpread)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

std::vector<Bytes> inBlocks(const std::string& stream, std::size_t size)
{
    std::vector<Bytes> blocks;
    for (std::size_t at = 0; at < stream.size(); at += size) {
        const std::string piece = stream.substr(at, size);
        blocks.emplace_back(piece.begin(), piece.end());
    }
    return blocks;
}

std::string jsonDocument()
{
    std::string text = "{\"sensors\":[";
    for (int i = 0; i < 20; ++i) {
        text += std::string(i ? "," : "") + "{\"name\":\"lidar" + std::to_string(i) +
                "\",\"address\":\"192.168.1." + std::to_string(i) + "\",\"rpm\":\"600\"}";
    }
    return text + "]}\n";
}

std::string xmlDocument()
{
    std::string text = "<?xml version=\"1.0\"?>\n<settings>";
    for (int i = 0; i < 20; ++i) {
        text += "<sensor id=\"" + std::to_string(i) + "\"><name>lidar" + std::to_string(i) +
                "</name><address>192.168.1." + std::to_string(i) +
                "</address><rpm>600</rpm></sensor>";
    }
    return text + "</settings>\n";
}

// The smallest complete request: the pipelined blocks hold nothing else.
constexpr const char* MINIMAL_REQUEST = "GET / HTTP/1.1\r\n\r\n";

// Frames state.range(0) minimal requests, given either as one block or one request per
// `parse`.
void httpFraming(benchmark::State& state, bool oneBlock)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string request = MINIMAL_REQUEST;
    std::string stream;
    stream.reserve(count * request.size());
    for (std::size_t i = 0; i < count; ++i) {
        stream += request;
    }
    const std::vector<Bytes> blocks = inBlocks(stream, oneBlock ? stream.size() : request.size());
    for (auto _ : state) {
        korvanta::intercoms::http::HttpHandler handler;
        std::size_t framed = 0;
        handler.connectMessage(
            [&framed](std::shared_ptr<korvanta::intercoms::http::HttpMessage>) { ++framed; });
        for (const Bytes& block : blocks) {
            handler.parse(block);
        }
        if (framed != count) {
            state.SkipWithError("requests were lost");
            return;
        }
    }
    state.counters["req/s"] = benchmark::Counter(static_cast<double>(state.iterations() * count),
                                                 benchmark::Counter::kIsRate);
}

void httpPipelinedBlock(benchmark::State& state) { httpFraming(state, true); }

void httpOneByOne(benchmark::State& state) { httpFraming(state, false); }

BENCHMARK(httpPipelinedBlock)
    ->Apply(bench_support::addSpread)
    ->Arg(25000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(httpOneByOne)
    ->Apply(bench_support::addSpread)
    ->Arg(25000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

template <typename Framer>
void framer(benchmark::State& state, const std::string& document)
{
    std::string stream;
    for (int i = 0; i < 64; ++i) {
        stream += document;
    }
    const std::vector<Bytes> blocks = inBlocks(stream, 4096);
    Framer framer;
    std::size_t trees = 0;
    framer.connect([&](boost::property_tree::ptree) { ++trees; });
    for (auto _ : state) {
        for (const Bytes& block : blocks) {
            framer.slot(block);
        }
    }
    benchmark::DoNotOptimize(trees);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void jsonFramer(benchmark::State& state)
{
    framer<korvanta::intercoms::json::JsonStreamToPropertyTree>(state, jsonDocument());
}

void xmlFramer(benchmark::State& state)
{
    framer<korvanta::intercoms::xml::XmlStreamToPropertyTree>(state, xmlDocument());
}

// Bytes inside a comment that never closes, fed in 32-byte blocks as a connection hands
// them over.
void xmlUnclosedComment(benchmark::State& state)
{
    std::string stream = "<settings><!--";
    while (stream.size() < static_cast<std::size_t>(state.range(0))) {
        stream += "comment text <with> tags </with> ";
    }
    const std::vector<Bytes> blocks = inBlocks(stream, 32);
    for (auto _ : state) {
        korvanta::intercoms::xml::XmlStreamToPropertyTree framer;
        for (const Bytes& block : blocks) {
            framer.slot(block);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(jsonFramer)->Apply(bench_support::addSpread);
BENCHMARK(xmlFramer)->Apply(bench_support::addSpread);
BENCHMARK(xmlUnclosedComment)
    ->Apply(bench_support::addSpread)
    ->RangeMultiplier(4)
    ->Range(16 << 10, 4 << 20)
    ->Unit(benchmark::kMillisecond);

// After the usual console table: the servers side by side with their ratios, the framing
// rates by block and the comment throughput by length, each the median of the repetitions
// with their spread.
void printSummary(const bench_support::Repetitions& figures, std::ostream& out)
{
    using bench_support::describe;
    const auto ours = figures.find("libraryServer", "req/s");
    const auto example = figures.find("beastServer", "req/s");
    const auto plain = figures.find("keepAliveServer", "req/s");
    if (!ours.empty()) {
        out << "\nHTTP keep-alive, " << CONNECTIONS << " connections, one server thread, requests"
            << " per second, median (lowest-highest)\n"
            << "  korvanta_tcp_server              " << describe(ours, 0) << "\n";
        const auto peer = [&](const char* label, const bench_support::Spread& figure) {
            if (figure.empty()) {
                return;
            }
            out << "  " << label << describe(figure, 0) << "   ours/peer " << std::fixed
                << std::setprecision(2) << ours.median / figure.median << "\n";
        };
        peer("Beast example (strand, timer)    ", example);
        peer("plain Beast keep-alive server    ", plain);
    }
    out << "\nHTTP framing of minimal requests, one block against one request per parse\n"
        << "   requests   one block (req/s)            one by one (req/s)           ratio\n";
    for (const long count : {25000L, 200000L}) {
        const std::string arg = "/" + std::to_string(count);
        const auto block = figures.find("httpPipelinedBlock" + arg, "req/s");
        const auto single = figures.find("httpOneByOne" + arg, "req/s");
        if (block.empty() || single.empty()) {
            continue;
        }
        char line[160];
        std::snprintf(line, sizeof line, "  %9ld   %-28s %-28s %.2f\n", count,
                      describe(block, 0).c_str(), describe(single, 0).c_str(),
                      block.median / single.median);
        out << line;
    }
    const std::string comment = "xmlUnclosedComment/";
    std::vector<std::pair<long, bench_support::Spread>> comments;
    for (long length = 16 << 10; length <= (4 << 20); length *= 4) {
        const auto rate = figures.find(comment + std::to_string(length), "bytes_per_second");
        if (!rate.empty()) {
            comments.emplace_back(length, rate);
        }
    }
    if (!comments.empty()) {
        out << "\nXML framer inside an unclosed comment, MiB/s\n";
        for (const auto& [length, rate] : comments) {
            out << "  " << std::setw(9) << length << " bytes  "
                << describe(rate, 1, 1.0 / (1 << 20)) << "\n";
        }
        out << "  largest/smallest length throughput: " << std::fixed << std::setprecision(2)
            << comments.back().second.median / comments.front().second.median << "\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    library = std::make_unique<bench::LibraryHttpServer>();
    beast = std::make_unique<bench::BeastServer>();
    keepAlive = std::make_unique<bench::KeepAliveServer>();
    bench_support::KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter.repetitions, std::cout);
    keepAlive.reset();
    beast.reset();
    library.reset();
    benchmark::Shutdown();
    return 0;
}
