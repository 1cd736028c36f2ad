/*
 * Asks the server for configuration mode over a two-way stream and holds the mode by keeping that
 * stream open. request() registers a Lease and starts a thread in run(), which sends one message,
 * waits for one answer and reports it; after a grant the thread ends but the stream stays open.
 * release() later closes the stream in an orderly way, while cancel() breaks it off. mutex_ guards
 * lease_ and the granted flag, and whoever takes the lease out of lease_ has to deal with its
 * thread.
 */
#include "ConfigLease.h"

#include "ContextWatchdog.h"
#include "SafeCall.h"
#include "ThreadJoin.h"

#include <logging_manager/Logger.h>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

namespace pb = protobuf;

constexpr std::chrono::milliseconds ConfigLease::ANSWER_TIMEOUT;
constexpr std::chrono::milliseconds ConfigLease::RELEASE_TIMEOUT;

namespace {

// Names the callbacks in the log when one throws.
constexpr char KIND[] = "configuration-mode";

} // namespace

ConfigLease::ConfigLease(const Logger& logger) : logger_(logger) {}

// The request thread holds a shared_ptr to this object, so run() has returned by the time this
// starts; a granted lease may still be left to end.
ConfigLease::~ConfigLease() { cancel(); }

void ConfigLease::request(const std::shared_ptr<grpc::Channel>& channel,
                          const GrpcClient::ReplyCallback& reply,
                          const GrpcClient::ErrorCallback& error)
{
    // Immediate answers run on the calling thread, outside the lock.
    std::unique_lock<std::mutex> lock(mutex_);
    if (lease_ && lease_->granted) {
        lock.unlock();
        callSafely(logger_, KIND, reply, true); // the lease we hold answers again
        return;
    }
    if (lease_ || !channel) {
        lock.unlock();
        callSafely(
            logger_, KIND, error,
            channel ? grpc::Status(grpc::StatusCode::FAILED_PRECONDITION,
                                   "a configuration-mode request is already waiting")
                    : grpc::Status(grpc::StatusCode::UNAVAILABLE, "not connected to the server"));
        return;
    }
    auto lease = std::make_shared<Lease>();
    auto stub = pb::TavrixService::NewStub(channel);
    lease->stream = stub->SwitchToConfigMode(&lease->context);
    // The lock stays held until the thread is stored in the lease. run() needs the same lock
    // before it looks at lease_ or detaches, so it cannot detach a thread that is not stored yet.
    lease_ = lease;
    auto self = shared_from_this();
    lease->thread = std::thread([self, lease, reply, error] { self->run(lease, reply, error); });
}

void ConfigLease::run(const std::shared_ptr<Lease>& lease, GrpcClient::ReplyCallback reply,
                      GrpcClient::ErrorCallback error)
{
    pb::Empty message;
    bool granted = false;
    bool timedOut = false;
    {
        ContextWatchdog watchdog(lease->context, ANSWER_TIMEOUT);
        granted = lease->stream->Write(message) && lease->stream->Read(&message);
        // The watchdog may fire just as the answer arrives. The context is then cancelled and the
        // stream is of no more use, so the timeout outweighs the grant below.
        timedOut = watchdog.disarm();
    }
    if (granted && !timedOut) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lease->granted = true;
            lease->answered = true;
        }
        callSafely(logger_, KIND, reply, true);
        return;
    }
    grpc::Status status = lease->stream->Finish();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lease->answered = true;
    }
    // The callback runs while the lease is still registered, so that cancel()
    // and with it shutdown() wait for it.
    if (timedOut) {
        callSafely(logger_, KIND, error,
                   grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED,
                                "the server did not answer the configuration-mode request"));
    } else if (status.ok()) {
        // A stream that ends OK without an answer message counts as a refusal and not as an error.
        callSafely(logger_, KIND, reply, false);
    } else {
        callSafely(logger_, KIND, error, status);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // release() or cancel() may have taken the lease in the meantime; the thread is then theirs to
    // deal with and must not be detached here.
    if (lease_ == lease) {
        // Nobody joins a request that has ended by itself.
        lease_.reset();
        lease->thread.detach();
    }
}

bool ConfigLease::release(bool connected)
{
    std::shared_ptr<Lease> lease;
    bool granted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taking the lease out under the lock means that a second release() or a cancel() finds
        // nothing and cannot end the same stream twice.
        lease = std::move(lease_);
        granted = lease && lease->granted;
    }
    if (!lease) {
        return connected;
    }
    if (!granted) {
        // Still waiting for an answer: give the request up.
        lease->context.TryCancel();
        joinOrDetach(lease->thread);
        return false;
    }
    joinOrDetach(lease->thread);
    grpc::Status status;
    {
        ContextWatchdog watchdog(lease->context, RELEASE_TIMEOUT);
        lease->stream->WritesDone();
        pb::Empty ignored;
        // Drains what the server still sends, since Finish() expects the messages to have been
        // read. If the server stays silent, the watchdog's cancel makes the read fail and ends the
        // loop.
        while (lease->stream->Read(&ignored)) {
        }
        status = lease->stream->Finish();
    }
    if (!status.ok()) {
        logger_.warn("configuration lease did not end cleanly: [" +
                     std::to_string(status.error_code()) + "] " + status.error_message());
    }
    return status.ok();
}

void ConfigLease::cancel()
{
    std::shared_ptr<Lease> lease;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lease = std::move(lease_);
    }
    if (!lease) {
        return;
    }
    // The cancel comes before the join because it wakes a run() that is blocked in Read().
    lease->context.TryCancel();
    joinOrDetach(lease->thread);
    finishLease(lease);
}

void ConfigLease::finishLease(const std::shared_ptr<Lease>& lease)
{
    bool granted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        granted = lease->granted;
    }
    // A granted lease's thread has ended without finishing the stream.
    if (granted) {
        // Without a grant run() has called Finish() itself, and a stream may be finished only
        // once.
        lease->stream->Finish();
    }
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
