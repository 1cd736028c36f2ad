// Requests per second of an HTTP server built from this library next to a server written
// after Boost.Beast's asynchronous example, each on one thread, driven by the same
// in-process keep-alive client; the HTTP framing of large pipelined blocks next to the
// same requests fed one by one (the rate must not fall with the block's size); then the
// stream framers' throughput, including inside an unclosed XML comment of growing length
// (which must stay flat).
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include <tcp_server/HttpHandler.h>
#include <tcp_server/JsonStreamToPropertyTree.h>
#include <tcp_server/XmlStreamToPropertyTree.h>

#include "BeastServer.h"
#include "HttpLoad.h"
#include "LibraryHttpServer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int CONNECTIONS = 64;
constexpr int REQUESTS_PER_CONNECTION = 100;
constexpr int CLIENT_THREADS = 2;

std::unique_ptr<bench::LibraryHttpServer> library;
std::unique_ptr<bench::BeastServer> beast;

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

BENCHMARK(libraryServer)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(beastServer)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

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

BENCHMARK(httpPipelinedBlock)->Arg(25000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(httpOneByOne)->Arg(25000)->Arg(200000)->Unit(benchmark::kMillisecond);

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

BENCHMARK(jsonFramer);
BENCHMARK(xmlFramer);
BENCHMARK(xmlUnclosedComment)
    ->RangeMultiplier(4)
    ->Range(16 << 10, 4 << 20)
    ->Unit(benchmark::kMillisecond);

// The usual console table, then the two servers side by side with their ratio, and the
// comment throughput by length.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            const std::string name = run.benchmark_name();
            const std::string family = name.substr(0, name.find('/'));
            const auto rate = run.counters.find("req/s");
            if (rate != run.counters.end() &&
                (family == "httpPipelinedBlock" || family == "httpOneByOne")) {
                auto& rates = framingRates_[std::stol(name.substr(name.find('/') + 1))];
                (family == "httpPipelinedBlock" ? rates.first : rates.second) = rate->second.value;
            } else if (rate != run.counters.end()) {
                requestRates_[family] = rate->second.value;
            }
            const auto bytes = run.counters.find("bytes_per_second");
            if (name.rfind("xmlUnclosedComment/", 0) == 0 && bytes != run.counters.end()) {
                commentRates_[std::stol(name.substr(name.find('/') + 1))] = bytes->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary(std::ostream& out) const
    {
        const auto ours = requestRates_.find("libraryServer");
        const auto peer = requestRates_.find("beastServer");
        if (ours != requestRates_.end() && peer != requestRates_.end()) {
            out << "\nHTTP keep-alive, " << CONNECTIONS << " connections, one server thread\n"
                << "  korvanta_tcp_server  " << std::fixed << std::setprecision(0) << std::setw(10)
                << ours->second << " req/s\n"
                << "  Beast example peer   " << std::setw(10) << peer->second << " req/s\n"
                << "  ratio (ours/peer)    " << std::setprecision(2) << std::setw(10)
                << ours->second / peer->second << "\n";
        }
        if (!framingRates_.empty()) {
            out << "\nHTTP framing of minimal requests, one block against one request per parse\n"
                << "   requests     one block    one by one   ratio\n";
            for (const auto& [count, rates] : framingRates_) {
                out << "  " << std::setw(9) << count << std::fixed << std::setprecision(0)
                    << std::setw(14) << rates.first << std::setw(14) << rates.second
                    << std::setprecision(2) << std::setw(8)
                    << (rates.second > 0 ? rates.first / rates.second : 0.0) << "\n";
            }
            out << "  (requests per second)\n";
        }
        if (!commentRates_.empty()) {
            out << "\nXML framer inside an unclosed comment\n";
            for (const auto& [length, rate] : commentRates_) {
                out << "  " << std::setw(9) << length << " bytes  " << std::setprecision(1)
                    << std::setw(8) << rate / (1 << 20) << " MiB/s\n";
            }
            out << "  largest/smallest length throughput: " << std::setprecision(2)
                << commentRates_.rbegin()->second / commentRates_.begin()->second << "\n";
        }
    }

private:
    std::map<std::string, double> requestRates_;
    std::map<long, double> commentRates_;
    // Per request count: the rate in one block, then one request per parse.
    std::map<long, std::pair<double, double>> framingRates_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    library = std::make_unique<bench::LibraryHttpServer>();
    beast = std::make_unique<bench::BeastServer>();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary(std::cout);
    beast.reset();
    library.reset();
    benchmark::Shutdown();
    return 0;
}
