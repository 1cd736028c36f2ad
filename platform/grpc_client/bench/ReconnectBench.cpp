// Time from a server restart until the connection is up again and the first
// push of a topic subscribed again has arrived, after outages of 2 s and 20 s.
// Ours: GrpcClient. Peer: one channel with gRPC's default backoff, driven by
// the same retry loop (an attempt waits up to a second, then 50 ms pause).
#include "grpc_client/GrpcClient.h"
#include "sim_server/SimServer.h"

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

/// The peer: a channel with default settings, the same retry loop and a raw
/// PubSub stream.
class DefaultSide
{
public:
    explicit DefaultSide(const std::string& target)
        : channel_(grpc::CreateChannel(target, grpc::InsecureChannelCredentials()))
        , stub_(pb::TavrixService::NewStub(channel_))
    {
        connectAndSubscribe();
    }
    ~DefaultSide() { closeStream(); }

    void connectAndSubscribe()
    {
        while (!tryConnect()) {
            std::this_thread::sleep_for(RETRY_PAUSE);
        }
        context_ = std::make_unique<grpc::ClientContext>();
        stream_ = stub_->PubSub(context_.get());
        pb::PubSubRequest request;
        request.set_topic(pb::SERVER_STATE);
        stream_->Write(request);
        pb::PubSubResponse push;
        stream_->Read(&push);
    }
    void lose()
    {
        pb::PubSubResponse push;
        while (stream_->Read(&push)) {
        }
        closeStream();
    }

private:
    bool tryConnect()
    {
        const auto deadline = Clock::now() + 1s;
        auto state = channel_->GetState(true);
        while (state != GRPC_CHANNEL_READY) {
            const auto now = Clock::now();
            if (now >= deadline) {
                return false;
            }
            channel_->WaitForStateChange(state,
                                         std::chrono::system_clock::now() +
                                             std::min<Clock::duration>(200ms, deadline - now));
            state = channel_->GetState(true);
        }
        return true;
    }
    void closeStream()
    {
        if (stream_) {
            context_->TryCancel();
            stream_->Finish();
            stream_.reset();
        }
    }

    std::shared_ptr<grpc::Channel> channel_;
    std::unique_ptr<pb::TavrixService::Stub> stub_;
    std::unique_ptr<grpc::ClientContext> context_;
    std::unique_ptr<grpc::ClientReaderWriter<pb::PubSubRequest, pb::PubSubResponse>> stream_;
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

class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3; // ms unit
            }
        }
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    for (int outage : {2, 20}) {
        const int iterations = outage == 2 ? 3 : 1;
        benchmark::RegisterBenchmark("reconnect/grpc_client", reconnect<OurSide>)
            ->Arg(outage)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("reconnect/default_backoff", reconnect<DefaultSide>)
            ->Arg(outage)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-12s %16s %16s %10s\n", "outage", "grpc_client", "default backoff", "ratio");
    for (int outage : {2, 20}) {
        const std::string suffix = "/" + std::to_string(outage) +
                                   "/iterations:" + std::to_string(outage == 2 ? 3 : 1) +
                                   "/manual_time";
        const auto ours = reporter.seconds.find("reconnect/grpc_client" + suffix);
        const auto peer = reporter.seconds.find("reconnect/default_backoff" + suffix);
        if (ours == reporter.seconds.end() || peer == reporter.seconds.end()) {
            continue;
        }
        std::printf("%-12s %13.3f s %13.3f s %9.1fx\n", (std::to_string(outage) + " s").c_str(),
                    ours->second, peer->second, peer->second / ours->second);
    }
    std::printf("(time from restart to the first push after re-subscribing; "
                "ratio = default / ours, above 1 means ours is faster; goal: ours under 0.5 s)\n");
    return 0;
}
