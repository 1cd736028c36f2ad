#pragma once

#include "tavrix_service.grpc.pb.h"

#include <grpcpp/alarm.h>
#include <grpcpp/grpcpp.h>
#include <logging_manager/Logger.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

/// Runs the calls of GrpcClientUI: unary calls on a completion queue served
/// by threads of our own, stream exchanges on worker threads of our own, and
/// blocking calls on the caller's thread. Every call passes from its starter
/// to the thread that completes it through the in-flight registry, under our
/// own mutex, and ends with exactly one final action.
class CallEngine : public std::enable_shared_from_this<CallEngine>
{
public:
    using Stub = protobuf::TavrixService::Stub;

    CallEngine(const Logger& logger, int threadCount);
    ~CallEngine();
    /// Starts the completion-queue threads.
    void start();

    /// Starts a unary call. `prepare` makes the reader (PrepareAsync...) on
    /// the given stub, context and queue; `done` gets the final status and the
    /// response. Without a channel the call fails with UNAVAILABLE; after
    /// shutdown it fails with CANCELLED on the calling thread.
    template <class Response>
    void unary(const std::shared_ptr<grpc::Channel>& channel,
               const std::function<std::unique_ptr<grpc::ClientAsyncResponseReader<Response>>(
                   Stub&, grpc::ClientContext*, grpc::CompletionQueue*)>& prepare,
               std::chrono::milliseconds deadline,
               std::function<void(const grpc::Status&, Response&)> done);

    /// Ends a call with `status` without sending anything; `done` runs on a
    /// queue thread like any other completion.
    void fail(const grpc::Status& status, std::function<void(const grpc::Status&)> done);

    /// Runs a stream exchange on a worker thread: `body` does the exchange on
    /// the given context and returns the call's final action.
    void worker(std::chrono::milliseconds deadline,
                std::function<std::function<void()>(grpc::ClientContext&)> body,
                std::function<void(const grpc::Status&)> failed);

    /// A synchronous call on the calling thread, cancelled by shutdown.
    grpc::Status blocking(const std::shared_ptr<grpc::Channel>& channel,
                          std::chrono::milliseconds deadline,
                          const std::function<grpc::Status(Stub&, grpc::ClientContext&)>& call);

    /// Cancels every call and waits until no final action runs or will run
    /// (the calling thread's own excepted). Idempotent.
    void shutdown();

    /// A stub of the channel (null for no channel), shared by the calls on it.
    std::shared_ptr<Stub> stubFor(const std::shared_ptr<grpc::Channel>& channel);

private:
    struct Call
    {
        virtual ~Call() = default;
        virtual void complete() = 0;
        grpc::ClientContext context;
    };
    template <class Response>
    struct UnaryCall : Call
    {
        std::unique_ptr<grpc::ClientAsyncResponseReader<Response>> reader;
        Response response;
        grpc::Status status;
        std::function<void(const grpc::Status&, Response&)> done;
        void complete() override { done(status, response); }
    };
    struct ActionCall : Call
    {
        grpc::Alarm alarm;
        std::function<void()> action;
        void complete() override { action(); }
    };

    void run();
    void runFinal(const std::function<void()>& action);
    void finished();

    Logger logger_;
    const int threadCount_;
    grpc::CompletionQueue queue_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool shutdown_ = false;
    int running_ = 0;       // final actions running now
    int waitingInside_ = 0; // shutdowns waiting from inside a final action
    std::map<const void*, std::shared_ptr<Call>> inFlight_;
    std::set<grpc::ClientContext*> blocking_;
    std::shared_ptr<grpc::Channel> stubChannel_;
    std::shared_ptr<Stub> stub_;

    std::mutex threadsMutex_;
    std::vector<std::thread> threads_;
    bool queueShutDown_ = false;
};

template <class Response>
void CallEngine::unary(
    const std::shared_ptr<grpc::Channel>& channel,
    const std::function<std::unique_ptr<grpc::ClientAsyncResponseReader<Response>>(
        Stub&, grpc::ClientContext*, grpc::CompletionQueue*)>& prepare,
    std::chrono::milliseconds deadline, std::function<void(const grpc::Status&, Response&)> done)
{
    if (!channel) {
        fail(grpc::Status(grpc::StatusCode::UNAVAILABLE, "not connected to the server"),
             [done](const grpc::Status& status) {
                 Response empty;
                 done(status, empty);
             });
        return;
    }
    auto call = std::make_shared<UnaryCall<Response>>();
    call->done = std::move(done);
    call->context.set_deadline(std::chrono::system_clock::now() + deadline);
    const auto stub = stubFor(channel);
    std::unique_lock<std::mutex> lock(mutex_);
    if (shutdown_) {
        lock.unlock();
        runFinal([call] {
            call->status = grpc::Status(grpc::StatusCode::CANCELLED, "the client is shut down");
            call->complete();
        });
        return;
    }
    call->reader = prepare(*stub, &call->context, &queue_);
    call->reader->StartCall();
    call->reader->Finish(&call->response, &call->status, call.get());
    inFlight_[call.get()] = call;
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
