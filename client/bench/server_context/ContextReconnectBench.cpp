// How fast the server context is back after the server restarts on the same
// ports: from the moment the server accepts again to the command connection
// (connectedToCommands true) and to the next decoded data. Goal: data within
// 0.5 s. The peer figure is gRPC's default reconnect backoff measured on
// this machine for a 20 s outage (7.7 s).
//
//   client/bench/server_context/server_context_reconnect_bench
#include "security/HttpClient.h"
#include "server_context/TavrixPointcloudContext.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"
#include "stream/RawDataToCloudConverter.h"

#include <sim_stream/SimStreamBinding.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

constexpr double GOAL_S = 0.5;
constexpr double DEFAULT_BACKOFF_PEER_S = 7.7;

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
    double commandsTotal = 0;
    double dataTotal = 0;
    for (auto _ : state) {
        sim.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(outageMs));
        QTest::qWait(50); // the loss is seen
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
        state.SetIterationTime(dataS < 0 ? 30.0 : dataS);
        commandsTotal += commandsS;
        dataTotal += dataS;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["data_s"] = dataTotal / n;
    state.counters["commands_s"] = commandsTotal / n;
    state.counters["goal_s"] = GOAL_S;
    state.counters["peer_default_backoff_s"] = DEFAULT_BACKOFF_PEER_S;
    state.counters["peer_over_ours"] = DEFAULT_BACKOFF_PEER_S / (dataTotal / n);
    context.disconnectFromCommandServer(false);
    http.stop();
    sim.stop();
}

BENCHMARK(BM_RestartToData)
    ->Arg(0)
    ->Arg(2000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
