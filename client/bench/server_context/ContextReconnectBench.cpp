// How fast the server context is back after the server restarts on the same
// ports: from the moment the server accepts again to the command connection
// (connectedToCommands true) and to the next decoded data. Goal: data within
// 0.5 s. The peer, measured in the same run after the same outages, is a gRPC
// channel with gRPC's default reconnect backoff, reconnected by a plain retry
// loop and subscribed again to a pushed topic: the time from the restart to
// that topic's first push. Each case runs several restarts; the summary prints
// the median of them with their spread, and the ratios of the medians.
//
//   client/bench/server_context/server_context_reconnect_bench
#include "security/HttpClient.h"
#include "server_context/TavrixPointcloudContext.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"
#include "stream/RawDataToCloudConverter.h"

#include <DefaultBackoffPeer.h>
#include <bench_support/Repetitions.h>
#include <sim_stream/SimStreamBinding.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double GOAL_S = 0.5;
constexpr int RESTARTS = 5;
// The outages, in milliseconds; the server's stop is seen within 50 ms more.
constexpr int OUTAGES_MS[] = {0, 2000};
constexpr int SEEN_MS = 50;

// Seconds of every restart, by figure ("commands/2000", "data/0", "peer/0").
std::map<std::string, std::vector<double>> restarts;

void record(const char* figure, int outageMs, double seconds)
{
    restarts[std::string(figure) + "/" + std::to_string(outageMs)].push_back(seconds);
}

void BM_RestartToData(benchmark::State& state)
{
    const int outageMs = static_cast<int>(state.range(0));
    tavrix_sim::SimStreamServer::Options options;
    options.rateHz = 50;
    options.scene.rows = 2;
    options.scene.columns = 64;
    tavrix_sim::SimStreamService stream(options);
    korvanta::tavrix::sim::SimServer sim("127.0.0.1", 0);
    tavrix_sim::bindStreamToServer(sim, stream);
    sim.start();
    korvanta::tavrix::sim::SimHttpSecurity http;
    http.start("127.0.0.1", 0);
    korvanta::tavrix::http_client::HttpClient::setSecurityPortForTests(http.port());
    korvanta::tavrix::http_client::HttpClient::instance()->invalidateSecureState(false);

    TavrixPointcloudContext context;
    QSignalSpy commands(&context, &TavrixPointcloudContext::connectedToCommands);
    QSignalSpy data(&context, &PointcloudContext::dataConnected);
    context.connectToCommandServer("127.0.0.1", QString::number(sim.port()), "bench");
    if (!QTest::qWaitFor([&] { return data.count() > 0; }, 20000)) {
        state.SkipWithError("no first connection");
        return;
    }
    for (auto _ : state) {
        sim.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(outageMs));
        QTest::qWait(SEEN_MS); // the loss is seen
        commands.clear();
        sim.start();
        QElapsedTimer timer;
        timer.start();
        double commandsS = -1;
        double dataS = -1;
        context.converter()->takeResults();
        (void)QTest::qWaitFor(
            [&] {
                if (commandsS < 0 && !commands.isEmpty() && commands.last().at(0).toBool())
                    commandsS = timer.nsecsElapsed() / 1e9;
                const auto converter = context.converter();
                if (dataS < 0 && converter && !converter->takeResults().empty())
                    dataS = timer.nsecsElapsed() / 1e9;
                return commandsS >= 0 && dataS >= 0;
            },
            30000);
        if (commandsS < 0 || dataS < 0) {
            state.SkipWithError("not back within 30 s");
            break;
        }
        state.SetIterationTime(dataS);
        record("commands", outageMs, commandsS);
        record("data", outageMs, dataS);
    }
    context.disconnectFromCommandServer(false);
    http.stop();
    sim.stop();
}

// The peer after the same outage: its retry loop runs through the outage, as
// a connection monitor's does, so the backoff has grown when the server is back.
void BM_DefaultBackoff(benchmark::State& state)
{
    const int outageMs = static_cast<int>(state.range(0));
    korvanta::tavrix::sim::SimServer sim("127.0.0.1", 0);
    sim.start();
    reconnect_bench::DefaultBackoffPeer peer(sim.target());
    for (auto _ : state) {
        sim.stop();
        peer.lose();
        Clock::time_point arrived;
        std::thread retry([&] {
            peer.connectAndSubscribe();
            arrived = Clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(outageMs + SEEN_MS));
        sim.start();
        const auto restarted = Clock::now();
        retry.join();
        const double seconds = std::chrono::duration<double>(arrived - restarted).count();
        state.SetIterationTime(seconds);
        record("peer", outageMs, seconds);
    }
    sim.stop();
}

void printSummary()
{
    using bench_support::describe;
    using bench_support::spreadOf;
    std::printf("\nseconds from the restart, median (lowest-highest) of the restarts\n");
    std::printf("%-8s %-24s %-24s %-24s %-10s %s\n", "outage", "ours: commands", "ours: data",
                "peer: default backoff", "peer/data", "peer/commands");
    for (const int outageMs : OUTAGES_MS) {
        const std::string arg = "/" + std::to_string(outageMs);
        const auto commands = spreadOf(restarts["commands" + arg]);
        const auto data = spreadOf(restarts["data" + arg]);
        const auto peer = spreadOf(restarts["peer" + arg]);
        if (data.empty() || peer.empty()) {
            continue;
        }
        std::printf("%-8s %-24s %-24s %-24s %-10.1f %.1f\n",
                    (std::to_string(outageMs / 1000.0).substr(0, 3) + " s").c_str(),
                    describe(commands, 3).c_str(), describe(data, 3).c_str(),
                    describe(peer, 3).c_str(), peer.median / data.median,
                    peer.median / commands.median);
    }
    std::printf("(ratios of the medians, above 1 means ours is faster; goal: data within %.1f s)\n",
                GOAL_S);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (const int outageMs : OUTAGES_MS) {
        benchmark::RegisterBenchmark("restart_to_data/context", BM_RestartToData)
            ->Arg(outageMs)
            ->Iterations(RESTARTS)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("restart_to_push/default_backoff", BM_DefaultBackoff)
            ->Arg(outageMs)
            ->Iterations(RESTARTS)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
