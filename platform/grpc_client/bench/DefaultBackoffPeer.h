#pragma once

// The peer of the reconnect benchmarks: a gRPC channel with default settings
// (so gRPC's default reconnect backoff), reconnected by a plain retry loop (an
// attempt waits up to a second for the channel, then a 50 ms pause) and
// subscribed again to a pushed topic on a raw PubSub stream. Header-only, for
// the command client's and the server context's benchmarks alike.

#include "tavrix_service.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace reconnect_bench {

class DefaultBackoffPeer
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds RETRY_PAUSE{50};

    explicit DefaultBackoffPeer(const std::string& target)
        : channel_(grpc::CreateChannel(target, grpc::InsecureChannelCredentials()))
        , stub_(korvanta::tavrix::protobuf::TavrixService::NewStub(channel_))
    {
        connectAndSubscribe();
    }
    ~DefaultBackoffPeer() { closeStream(); }

    DefaultBackoffPeer(const DefaultBackoffPeer&) = delete;
    DefaultBackoffPeer& operator=(const DefaultBackoffPeer&) = delete;

    // Retries until the channel is ready, subscribes to the server state and
    // waits for its first push.
    void connectAndSubscribe()
    {
        namespace pb = korvanta::tavrix::protobuf;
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

    // Returns once the server's end has closed the stream.
    void lose()
    {
        korvanta::tavrix::protobuf::PubSubResponse push;
        while (stream_->Read(&push)) {
        }
        closeStream();
    }

private:
    bool tryConnect()
    {
        using namespace std::chrono_literals;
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
    std::unique_ptr<korvanta::tavrix::protobuf::TavrixService::Stub> stub_;
    std::unique_ptr<grpc::ClientContext> context_;
    std::unique_ptr<grpc::ClientReaderWriter<korvanta::tavrix::protobuf::PubSubRequest,
                                             korvanta::tavrix::protobuf::PubSubResponse>>
        stream_;
};

} // namespace reconnect_bench
