#pragma once

#include "sim_server/SimFault.h"
#include "sim_server/SimState.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvanta {
namespace tavrix {
namespace protobuf {
class JsonPush;
class SensorState;
class ServerMessage;
class ServerState;
class ZoneState;
} // namespace protobuf

namespace sim {

/// One request as the simulated server received it, logged once the server
/// has acted on it (see requests()).
struct SimRequest
{
    std::string method;  ///< procedure name, e.g. "GetServerState"
    std::string message; ///< the request message in protobuf text form (one line)
    std::chrono::steady_clock::time_point arrival;
};

/// A simulated perception server: a synchronous gRPC server of the command
/// service, answering every procedure from its SimState, pushing topics to
/// its PubSub subscribers, logging every request and misbehaving on demand.
///
/// Thread rules: every member may be called from any thread. The service
/// runs on gRPC's server threads; state changes made by requests and by
/// update() are serialised by one mutex. Hooks run on the calling thread of
/// start/stop/restart.
class SimServer
{
public:
    /// Listens on `address`:`port` once started; port 0 picks a free port,
    /// which restart() keeps.
    explicit SimServer(std::string address = "127.0.0.1", std::uint16_t port = 0);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    /// Starts listening; throws std::runtime_error when the port cannot be bound.
    void start();
    /// The lidar credential vault file that start() opens; by default one in
    /// a temporary folder that the server removes when it is destroyed. The
    /// vault library's credential service is one per process.
    void setVaultPath(const std::string& path);
    std::string vaultPath() const;

    /// Cancels every call and stream in flight and stops listening. Idempotent.
    void stop();
    /// stop() then start() on the same port.
    void restart();
    /// Cancels every open stream (PubSub, configuration lease, file
    /// transfers) while the server keeps listening.
    void dropStreams();

    bool isRunning() const;
    std::uint16_t port() const;
    /// "address:port", as a client connects to it.
    std::string target() const;

    /// Runs `change` on the state under the state mutex.
    void update(const std::function<void(SimState&)>& change);
    SimState snapshot() const;
    /// Sets the data-stream ports reported in the server state; used by the
    /// stream part of the simulation once its listeners are up.
    void setDataPorts(int configurePort, int monitorPort);
    /// Called after every start (also by restart) and before every stop, on
    /// the thread that starts or stops; a hook must not start or stop the
    /// server itself.
    void setLifecycleHooks(std::function<void()> afterStart, std::function<void()> beforeStop);

    /// Fault injection by procedure name; clearFaults() restores normal answers.
    void setFault(const std::string& method, const SimFault& fault);
    void clearFault(const std::string& method);
    void clearFaults();
    /// Fault of the JSON commands with one "command"."id" (a delay, a hang or
    /// a failure status), applied after the SendJsonText fault.
    void setJsonFault(const std::string& id, const SimFault& fault);
    /// Answers the JSON commands of one id with `text` (may be empty).
    void setJsonReply(const std::string& id, const std::string& text);
    /// The JSON commands as they arrived, before their fault and their
    /// answer (a command held by its fault is here already); the request
    /// log's "SendJsonText" lines tell which have been acted on.
    std::vector<SimJsonCommand> jsonCommands() const;
    void setFileFault(SimFileFault fault);
    /// Pause between two chunks of a GetFile stream (to cancel midway).
    void setChunkDelay(std::chrono::milliseconds delay);
    /// Pause between reading a PubSub request and subscribing its stream to
    /// the topic: a slow server, whose pushes meanwhile miss the stream.
    void setSubscriptionDelay(std::chrono::milliseconds delay);

    /// The request log. A request is logged once the server has acted on it:
    /// its state changes made and its pushes sent, its stream subscribed to
    /// the topic, the lease granted, the first message of a download
    /// written; what a test waits the line for has happened. A request that
    /// a fault delays, hangs or fails is logged as the fault takes hold.
    std::vector<SimRequest> requests() const;
    std::vector<SimRequest> requests(const std::string& method) const;
    void clearRequests();
    /// Called with each line once it is in the log, on the thread that
    /// serves the request, which goes on only when the listener returns: a
    /// test sees there what the request has done by its line, and what it
    /// does after. The listener may read and change the state, the faults
    /// and the log; it may be called from several threads at once. An empty
    /// function removes it.
    void setRequestListener(std::function<void(const SimRequest&)> listener);
    /// Waits until `count` requests of `method` are logged; false on timeout.
    bool waitForRequests(const std::string& method, std::size_t count,
                         std::chrono::milliseconds timeout) const;

    /// Whether every request that arrived has been answered: no handler runs
    /// (the open PubSub streams and configuration leases aside) and no
    /// delayed push waits. A request seen in requests() that a fault delayed
    /// may change the state and push until then, and so may a delayed push.
    bool idle() const;

    /// Number of open PubSub streams subscribed to `topic` (a PubSubTopic value).
    std::size_t subscriberCount(int topic) const;
    bool waitForSubscribers(int topic, std::size_t count, std::chrono::milliseconds timeout) const;
    /// Whether a configuration lease is held.
    bool configLeaseHeld() const;

    /// Pushes to every stream subscribed to the matching topic.
    void pushServerMessage(const protobuf::ServerMessage& message);
    void pushServerState(); ///< the current state
    void pushServerState(const protobuf::ServerState& state);
    void pushSensorState(const protobuf::SensorState& state);
    void pushZoneState(const protobuf::ZoneState& state);
    void pushJson(const std::string& text);
    /// Pushes SENSOR_AUTHENTICATION_FAILED for every lidar of
    /// SimState::lidarCredentials whose credentials the vault lacks.
    void pushSensorAuthFailures();
    /// The recording that plays reaches its end, as a real one does: the
    /// server stops capturing but stays in its playback of that recording
    /// (a replay plays it again, a stop leaves it), pushes its state and
    /// then the REPLAY_COMPLETE server message. False, with nothing pushed,
    /// when no recording plays (a paused one does not run to its end).
    bool endPlayback();

    /// Shared core of the server; public only for the service implementation.
    class Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace sim
} // namespace tavrix
} // namespace korvanta
