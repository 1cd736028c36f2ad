/*
 * Carries calls to their end in three ways: unary calls and local failures come back through the
 * completion queue, stream exchanges get a thread each, and blocking calls stay with their caller.
 * Queue and worker calls are registered in inFlight_ while pending and counted in running_ until
 * their final action has ended; mutex_ guards both, together with shutdown_. shutdown sets that
 * flag, cancels what is registered, waits for both to drain and only then closes the queue and
 * ends the threads.
 */
#include "CallEngine.h"

namespace korvanta {
namespace tavrix {
namespace grpc_client {

namespace {

// The engine whose final action the current thread runs, if any: shutdown
// from inside a callback must not wait for that callback.
thread_local const CallEngine* currentEngine = nullptr;

// A thread cannot join itself, which would happen here when a callback shuts the engine down.
// Detaching is enough then, because the thread's function holds its own shared_ptr to the engine.
void joinOrDetach(std::thread& thread)
{
    if (!thread.joinable()) {
        return;
    }
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

} // namespace

CallEngine::CallEngine(const Logger& logger, int threadCount)
    : logger_(logger), threadCount_(threadCount)
{
}

CallEngine::~CallEngine() { shutdown(); }

// Separate from the constructor because shared_from_this needs an owning shared_ptr. The threads
// keep the engine alive, so it is not destroyed before shutdown has ended their loops.
void CallEngine::start()
{
    std::lock_guard<std::mutex> lock(threadsMutex_);
    auto self = shared_from_this();
    for (int i = 0; i < threadCount_; ++i) {
        threads_.emplace_back([self] { self->run(); });
    }
}

void CallEngine::run()
{
    void* tag = nullptr;
    bool ok = false;
    while (queue_.Next(&tag, &ok)) {
        std::shared_ptr<Call> call;
        {
            // Starters register under the same mutex, so a tag that comes back at once is still
            // found.
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = inFlight_.find(tag);
            if (found == inFlight_.end()) {
                continue;
            }
            call = std::move(found->second);
            inFlight_.erase(found);
            // Raised under the lock that removes the entry, so shutdown never sees the call as
            // neither pending nor running.
            ++running_;
        }
        // The call goes inside the final action: its callbacks may hold the last
        // reference to the client, whose shutdown must see it as running here.
        runFinal([&call] {
            call->complete();
            call.reset();
        });
        finished();
    }
}

void CallEngine::runFinal(const std::function<void()>& action)
{
    // Put back afterwards because final actions nest: a callback that starts a call after shutdown
    // gets its CANCELLED through another runFinal on the same thread.
    const CallEngine* outer = currentEngine;
    currentEngine = this;
    try {
        action();
    } catch (const std::exception& e) {
        logger_.error(std::string("a request callback threw: ") + e.what());
    } catch (...) {
        logger_.error("a request callback threw");
    }
    currentEngine = outer;
}

void CallEngine::finished()
{
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    changed_.notify_all();
}

// An alarm set to the current time comes out of the queue at once, so `done` does not run on the
// caller's stack. After shutdown the queue takes no more work, and it runs right here.
void CallEngine::fail(const grpc::Status& status, std::function<void(const grpc::Status&)> done)
{
    auto call = std::make_shared<ActionCall>();
    call->action = [done, status] {
        if (done) {
            done(status);
        }
    };
    std::unique_lock<std::mutex> lock(mutex_);
    if (shutdown_) {
        lock.unlock();
        runFinal(
            [done] { done(grpc::Status(grpc::StatusCode::CANCELLED, "the client is shut down")); });
        return;
    }
    inFlight_[call.get()] = call;
    call->alarm.Set(&queue_, std::chrono::system_clock::now(), call.get());
}

void CallEngine::worker(std::chrono::milliseconds deadline,
                        std::function<std::function<void()>(grpc::ClientContext&)> body,
                        std::function<void(const grpc::Status&)> failed)
{
    auto call = std::make_shared<ActionCall>();
    call->context.set_deadline(std::chrono::system_clock::now() + deadline);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (shutdown_) {
            lock.unlock();
            runFinal([failed] {
                failed(grpc::Status(grpc::StatusCode::CANCELLED, "the client is shut down"));
            });
            return;
        }
        inFlight_[call.get()] = call;
        ++running_; // counted from now on: the body may run before anyone asks
    }
    auto self = shared_from_this();
    std::lock_guard<std::mutex> threads(threadsMutex_);
    threads_.emplace_back([self, call, body] {
        std::function<void()> final;
        self->runFinal([&] { final = body(call->context); });
        {
            // The exchange is over and needs no cancelling any more; running_ still covers the
            // final action below.
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->inFlight_.erase(call.get());
        }
        if (final) {
            self->runFinal([&final] {
                final();
                final = nullptr;
            });
        }
        self->finished();
    });
}

grpc::Status
CallEngine::blocking(const std::shared_ptr<grpc::Channel>& channel,
                     std::chrono::milliseconds deadline,
                     const std::function<grpc::Status(Stub&, grpc::ClientContext&)>& call)
{
    if (!channel) {
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "not connected to the server");
    }
    // Fetched before mutex_ is taken: stubFor locks it too, and it is not recursive.
    const auto stub = stubFor(channel);
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + deadline);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shutdown_) {
            return grpc::Status(grpc::StatusCode::CANCELLED, "the client is shut down");
        }
        blocking_.insert(&context);
    }
    const grpc::Status status = call(*stub, context);
    std::lock_guard<std::mutex> lock(mutex_);
    blocking_.erase(&context);
    return status;
}

std::shared_ptr<CallEngine::Stub> CallEngine::stubFor(const std::shared_ptr<grpc::Channel>& channel)
{
    if (!channel) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (channel != stubChannel_ || !stub_) {
        stub_ = protobuf::TavrixService::NewStub(channel);
        stubChannel_ = channel;
    }
    return stub_;
}

void CallEngine::shutdown()
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!shutdown_) {
            shutdown_ = true;
            for (auto& call : inFlight_) {
                call.second->context.TryCancel();
            }
            for (grpc::ClientContext* context : blocking_) {
                context->TryCancel();
            }
        }
        // Final actions that wait here themselves cannot end first.
        const bool inside = currentEngine == this;
        waitingInside_ += inside ? 1 : 0;
        changed_.notify_all();
        // Example: two final actions run and one calls shutdown, so running_ is 2 and
        // waitingInside_ is 1. It waits until the other ends, when 1 <= 1 holds.
        changed_.wait(lock, [&] { return inFlight_.empty() && running_ <= waitingInside_; });
        waitingInside_ -= inside ? 1 : 0;
        stub_.reset();
        stubChannel_.reset();
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(threadsMutex_);
        if (!queueShutDown_) {
            queueShutDown_ = true;
            // gRPC allows no new work on a queue after Shutdown. By now shutdown_ turns starters
            // away and inFlight_ is empty, so Next returns false and the loops end.
            queue_.Shutdown();
        }
        threads.swap(threads_);
    }
    for (std::thread& thread : threads) {
        joinOrDetach(thread);
    }
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
