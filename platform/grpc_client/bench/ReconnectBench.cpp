// Time from a server restart until the connection is up again and the first
// push of a topic subscribed again has arrived, after outages of 2 s and 20 s.
// Ours: GrpcClient. Peer: one channel with gRPC's default backoff, driven by
// the same retry loop (an attempt waits up to a second, then 50 ms pause).
// Each outage is repeated; the summary prints the median with the spread.
#include "DefaultBackoffPeer.h"

#include "grpc_client/GrpcClient.h"
#include "sim_server/SimServer.h"

#include <bench_support/Repetitions.h>

#include "tavrix_service.grpc.pb.h"

#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using korvanta::tavrix::grpc_client::GrpcClient;
using korvanta::tavrix::sim::SimServer;
using DefaultSide = reconnect_bench::DefaultBackoffPeer;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto RETRY_PAUSE = 50ms;

class TopicClient : public GrpcClient
{
public:
    using GrpcClient::subscribeTopic;
};

/// Our side: reconnect with GrpcClient, subscribe again, wait for the push.
class OurSide
{
public:
    explicit OurSide(const std::string& target) : target_(target)
    {
        connectAndSubscribe();
        pushes_ = 0;
    }
    void connectAndSubscribe()
    {
        while (!client_.tryConnectToServer(target_)) {
            std::this_thread::sleep_for(RETRY_PAUSE);
        }
        client_.subscribeTopic(pb::SERVER_STATE, [this](const pb::PubSubResponse&) { ++pushes_; });
        while (pushes_ == 0) {
            std::this_thread::sleep_for(100us);
        }
    }
    void lose()
    {
        while (client_.isConnectedToServer()) {
            std::this_thread::sleep_for(1ms);
        }
        pushes_ = 0;
    }

private:
    std::string target_;
    TopicClient client_;
    std::atomic<int> pushes_{0};
};

template <class Side>
void reconnect(benchmark::State& state)
{
    const auto outage = std::chrono::seconds(state.range(0));
    SimServer server;
    server.start();
    Side side(server.target());
    for (auto _ : state) {
        server.stop();
        side.lose();
        // The retry loop runs through the whole outage, as a connection
        // monitor does, so the backoff has grown by the time the server is back.
        Clock::time_point arrived;
        std::thread retry([&] {
            side.connectAndSubscribe();
            arrived = Clock::now();
        });
        std::this_thread::sleep_for(outage);
        server.start();
        const auto restarted = Clock::now();
        retry.join();
        state.SetIterationTime(std::chrono::duration<double>(arrived - restarted).count());
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    constexpr int REPEATS = 3;
    for (int outage : {2, 20}) {
        benchmark::RegisterBenchmark("reconnect/grpc_client", reconnect<OurSide>)
            ->Arg(outage)
            ->Iterations(1)
            ->Repetitions(REPEATS)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("reconnect/default_backoff", reconnect<DefaultSide>)
            ->Arg(outage)
            ->Iterations(1)
            ->Repetitions(REPEATS)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    bench_support::KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& figures = reporter.repetitions;
    std::printf("\nseconds from restart to the first push, median (lowest-highest) of %d\n",
                REPEATS);
    std::printf("%-10s %-26s %-26s %s\n", "outage", "grpc_client", "default backoff", "ratio");
    for (int outage : {2, 20}) {
        const std::string arg = "/" + std::to_string(outage) + "/";
        const auto ours =
            figures.find("reconnect/grpc_client" + arg, bench_support::Repetitions::REAL_SECONDS);
        const auto peer = figures.find("reconnect/default_backoff" + arg,
                                       bench_support::Repetitions::REAL_SECONDS);
        if (ours.empty() || peer.empty()) {
            continue;
        }
        std::printf("%-10s %-26s %-26s %.1fx\n", (std::to_string(outage) + " s").c_str(),
                    bench_support::describe(ours, 3).c_str(),
                    bench_support::describe(peer, 3).c_str(), peer.median / ours.median);
    }
    std::printf("(ratio = default / ours of the medians, above 1 means ours is faster;"
                " goal: ours under 0.5 s)\n");
    return 0;
}
