#pragma once

#include "SimDelayedPushes.h"
#include "sim_server/SimServer.h"

#include "SimLidarVault.h"

#include "tavrix_service.grpc.pb.h"

#include <google/protobuf/message.h>
#include <grpcpp/grpcpp.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace korvanta {
namespace tavrix {
namespace sim {

class SimLogEntry;
class SimService;

/// Key of the per-id JSON faults in the fault table.
inline std::string jsonFaultKey(const std::string& id) { return "SendJsonText:" + id; }

/// One open PubSub stream. The handler owns the stream; pushes write to it
/// under writeMutex only while `open` is set, and the handler clears `open`
/// under the same mutex before it returns.
struct SimSubscriber
{
    grpc::ServerReaderWriter<protobuf::PubSubResponse, protobuf::PubSubRequest>* stream = nullptr;
    std::mutex writeMutex;
    bool open = true;
    std::set<int> topics; // guarded by the core's streamMutex
};

class SimServer::Core
{
public:
    Core(std::string address, std::uint16_t port);

    // Lifecycle (under lifeMutex).
    void start();
    void stop();

    void logRequest(SimRequest request);
    /// Applies the procedure's fault: waits its delay, hangs, or fails.
    /// Returns false with `status` set when the call must end now; otherwise
    /// true, with `resultFalse` telling whether to answer false. A delay, a
    /// hang or a failure writes the request's line first: the outcome is
    /// decided then, and a test learns from the line that the request is
    /// held or failed.
    bool prelude(grpc::ServerContext* context, const std::string& method, grpc::Status& status,
                 bool& resultFalse, SimLogEntry& logged);
    /// Sleeps in short slices; false when the call was cancelled or the server stops.
    bool sleepCancellable(grpc::ServerContext* context, std::chrono::milliseconds duration);

    void registerStream(grpc::ServerContext* context);
    void unregisterStream(grpc::ServerContext* context);
    void addSubscriber(const std::shared_ptr<SimSubscriber>& subscriber);
    void subscribe(const std::shared_ptr<SimSubscriber>& subscriber, int topic);
    void removeSubscriber(const std::shared_ptr<SimSubscriber>& subscriber);
    void push(const protobuf::PubSubResponse& response);
    void pushCurrentState();

    bool takeLease();
    void releaseLease();

    const std::string address;
    std::atomic<std::uint16_t> port;
    std::atomic<bool> stopping{false};

    mutable std::mutex stateMutex;
    SimState state;
    std::map<std::string, SimFault> faults;
    SimFileFault fileFault = SimFileFault::None;
    std::chrono::milliseconds chunkDelay{0};
    std::chrono::milliseconds subscriptionDelay{0};

    /// Requests whose handler runs (AnswerGuard); open PubSub streams and
    /// configuration leases are not counted.
    std::atomic<int> answering{0};

    mutable std::mutex logMutex;
    mutable std::condition_variable logChanged;
    std::vector<SimRequest> log;
    std::function<void(const SimRequest&)> requestListener; // guarded by logMutex

    mutable std::mutex streamMutex;
    mutable std::condition_variable streamsChanged;
    std::set<std::shared_ptr<SimSubscriber>> subscribers;
    std::set<grpc::ServerContext*> openStreams;
    bool leaseHeld = false;

    SimLidarVault vault;

    std::mutex lifeMutex;
    std::unique_ptr<SimService> service;
    std::unique_ptr<grpc::Server> server;
    std::function<void()> afterStart;
    std::function<void()> beforeStop;

    /// Last, so that its worker ends before the rest of the core goes.
    SimDelayedPushes delayedPushes{[this](const protobuf::PubSubResponse& r) { push(r); }};
};

/// A request's line in the log. Tests wait for the line and then count on
/// what the request does: a handler writes it once it has acted (the state
/// changed, the subscription made, the answer's first message written),
/// or once a fault has decided the outcome (prelude); an entry not written
/// by then is written when it goes, as its handler returns. The line keeps
/// the request's text and time of arrival.
class SimLogEntry
{
public:
    SimLogEntry(SimServer::Core& core, std::string method, const google::protobuf::Message& request)
        : core_(core)
        , request_{std::move(method), request.ShortDebugString(), std::chrono::steady_clock::now()}
    {
    }
    ~SimLogEntry() { write(); }
    SimLogEntry(const SimLogEntry&) = delete;
    SimLogEntry& operator=(const SimLogEntry&) = delete;

    /// Writes the line; later calls do nothing.
    void write()
    {
        if (!written_) {
            written_ = true;
            core_.logRequest(std::move(request_));
        }
    }

private:
    SimServer::Core& core_;
    SimRequest request_;
    bool written_ = false;
};

/// Pushes SENSOR_AUTHENTICATION_FAILED for every marked lidar whose
/// credentials the vault lacks.
void pushSensorAuthFailures(SimServer::Core& core);

/// Counts a request as being answered from its arrival until its handler
/// returns (SimServer::idle).
class AnswerGuard
{
public:
    explicit AnswerGuard(SimServer::Core& core) : core_(core) { ++core_.answering; }
    ~AnswerGuard() { --core_.answering; }
    AnswerGuard(const AnswerGuard&) = delete;
    AnswerGuard& operator=(const AnswerGuard&) = delete;

private:
    SimServer::Core& core_;
};

/// Registers a streaming call for dropStreams() while it runs.
class StreamGuard
{
public:
    StreamGuard(SimServer::Core& core, grpc::ServerContext* context)
        : core_(core), context_(context)
    {
        core_.registerStream(context_);
    }
    ~StreamGuard() { core_.unregisterStream(context_); }
    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;

private:
    SimServer::Core& core_;
    grpc::ServerContext* context_;
};

} // namespace sim
} // namespace tavrix
} // namespace korvanta
