/*
 * Runs a simulated gRPC server whose answers, faults and pushes can be scripted from outside.
 * start() builds a SimService on the shared Core; handlers come back to that Core for faults,
 * stream bookkeeping and pushes, while SimServer's methods work on the same Core from the owner's
 * side. lifeMutex covers start, stop and the hooks, stateMutex the state and faults, logMutex the
 * request log, and streamMutex the streams, subscribers and lease. Pushes are written after
 * stateMutex and streamMutex are released, so a slow client does not block the users of either.
 */
#include "sim_server/SimServer.h"

#include "SimCore.h"
#include "SimService.h"

#include <stdexcept>
#include <thread>

namespace korvanta {
namespace tavrix {
namespace sim {

namespace {
// Longest single sleep in sleepCancellable(), so a held call notices a cancellation or a server
// stop within about 5 ms.
constexpr std::chrono::milliseconds SLICE{5};
// Calls still running when the server stops are cancelled after this grace.
constexpr std::chrono::milliseconds SHUTDOWN_GRACE{100};
} // namespace

// Port 0 asks the system for a free port, which start() then stores here. The two client ports are
// only values reported in the server state; nothing in this class listens on them.
SimServer::Core::Core(std::string address_, std::uint16_t port_)
    : address(std::move(address_)), port(port_)
{
    state.serverState.set_version("sim-1.0");
    state.serverState.set_configure_client_port_number(17175);
    state.serverState.set_monitor_client_port_number(17176);
}

// Does nothing when the server is already running. If the address cannot be bound it throws
// std::runtime_error with server and service empty again, so a later start() can retry.
void SimServer::Core::start()
{
    std::lock_guard<std::mutex> lock(lifeMutex);
    if (server) {
        return;
    }
    // Must be cleared before calls arrive. Left set by an earlier stop(), it would make
    // sleepCancellable() return false at once and turn each delayed or hanging call into a
    // cancelled one.
    stopping = false;
    vault.open();
    // gRPC keeps only a raw pointer to the service, so it is created before the server and
    // destroyed after it.
    service = std::make_unique<SimService>(*this);
    grpc::ServerBuilder builder;
    int selected = 0;
    builder.AddListeningPort(address + ":" + std::to_string(port.load()),
                             grpc::InsecureServerCredentials(), &selected);
    builder.RegisterService(service.get());
    // Our clients ping every few seconds on idle streams; allow it.
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 1000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    builder.SetMaxReceiveMessageSize(64 * 1024 * 1024);
    server = builder.BuildAndStart();
    if (!server || selected == 0) {
        server.reset();
        service.reset();
        throw std::runtime_error("simulated server cannot listen on " + address + ":" +
                                 std::to_string(port.load()));
    }
    // Makes restart() return to the same port: created with 0 and given 50123, the next start()
    // asks for 50123.
    port = static_cast<std::uint16_t>(selected);
    // The port is stored by now, so the hook can use target(). It runs with lifeMutex held and
    // must not call start(), stop(), isRunning() or setLifecycleHooks(), which lock it again.
    if (afterStart) {
        afterStart();
    }
}

// Winds down in stages: the hook while calls are still served, delayed pushes, sleeping handlers
// through the stopping flag, open streams by cancellation, then the shutdown itself. Does nothing
// when no server is running, so the destructor may follow an explicit stop().
void SimServer::Core::stop()
{
    std::lock_guard<std::mutex> lock(lifeMutex);
    if (!server) {
        return;
    }
    if (beforeStop) {
        beforeStop();
    }
    delayedPushes.stop();
    stopping = true;
    {
        // Readers blocked in a stream only return once their call is cancelled.
        std::lock_guard<std::mutex> streams(streamMutex);
        for (grpc::ServerContext* context : openStreams) {
            context->TryCancel();
        }
    }
    // streamMutex has to be free here: handlers need it to unregister their streams, and Wait()
    // does not return until they have finished.
    server->Shutdown(std::chrono::system_clock::now() + SHUTDOWN_GRACE);
    server->Wait();
    server.reset();
    service.reset();
    std::lock_guard<std::mutex> streams(streamMutex);
    leaseHeld = false;
}

// The listener is copied under the lock but called outside it, so it may call requests() or
// clearRequests() without deadlock. The request is already in the log when it runs.
void SimServer::Core::logRequest(SimRequest request)
{
    std::function<void(const SimRequest&)> listener;
    {
        std::lock_guard<std::mutex> lock(logMutex);
        listener = requestListener;
        log.push_back(request);
        logChanged.notify_all();
    }
    if (listener) {
        listener(request);
    }
}

// Applies the fault set for a method before its handler does any work. False means the handler
// must return status as it stands; true means carry on, with resultFalse telling it to report
// failure in the reply. Steps run in the order delay, hang, code: a 200 ms delay with UNAVAILABLE
// waits 200 ms and then fails, while a hang never reaches the code.
bool SimServer::Core::prelude(grpc::ServerContext* context, const std::string& method,
                              grpc::Status& status, bool& resultFalse, SimLogEntry& logged)
{
    // A copy, so clearing a fault affects later calls only; a call already hanging stays held
    // until it is cancelled or the server stops.
    SimFault fault;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        auto found = faults.find(method);
        if (found != faults.end()) {
            fault = found->second;
        }
    }
    resultFalse = fault.resultFalse;
    const bool heldOrFailed =
        fault.delay.count() > 0 || fault.hang || fault.code != grpc::StatusCode::OK;
    if (heldOrFailed) {
        // Written before the wait, so the entry does not depend on how long the call is held.
        logged.write();
    }
    if (fault.delay.count() > 0 && !sleepCancellable(context, fault.delay)) {
        status = grpc::Status(grpc::StatusCode::CANCELLED, "cancelled during the delay");
        return false;
    }
    if (fault.hang) {
        while (sleepCancellable(context, SLICE)) {
        }
        status = grpc::Status(grpc::StatusCode::CANCELLED, "cancelled while hanging");
        return false;
    }
    if (fault.code != grpc::StatusCode::OK) {
        status = grpc::Status(fault.code, fault.message, fault.details);
        return false;
    }
    return true;
}

// Sleeps in slices and returns false as soon as the server stops or the call is cancelled. A null
// context leaves only the stop check. A 12 ms wait sleeps about 5, 5 and 2 ms; a zero duration
// just reports whether to go on.
bool SimServer::Core::sleepCancellable(grpc::ServerContext* context,
                                       std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        if (stopping || (context && context->IsCancelled())) {
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            SLICE, end - std::chrono::steady_clock::now()));
    }
    return !(stopping || (context && context->IsCancelled()));
}

// The set holds raw pointers, so a handler must unregister before its context dies. The lock keeps
// stop() and dropStreams() from cancelling a context that is being removed.
void SimServer::Core::registerStream(grpc::ServerContext* context)
{
    std::lock_guard<std::mutex> lock(streamMutex);
    openStreams.insert(context);
}

void SimServer::Core::unregisterStream(grpc::ServerContext* context)
{
    std::lock_guard<std::mutex> lock(streamMutex);
    openStreams.erase(context);
}

void SimServer::Core::addSubscriber(const std::shared_ptr<SimSubscriber>& subscriber)
{
    std::lock_guard<std::mutex> lock(streamMutex);
    subscribers.insert(subscriber);
    streamsChanged.notify_all();
}

void SimServer::Core::subscribe(const std::shared_ptr<SimSubscriber>& subscriber, int topic)
{
    std::lock_guard<std::mutex> lock(streamMutex);
    subscriber->topics.insert(topic);
    streamsChanged.notify_all();
}

// Taking writeMutex waits for a write in progress, and clearing open prevents later ones. A push()
// that has already copied this subscriber then skips it, so the stream may go away once this
// returns.
void SimServer::Core::removeSubscriber(const std::shared_ptr<SimSubscriber>& subscriber)
{
    {
        std::lock_guard<std::mutex> write(subscriber->writeMutex);
        subscriber->open = false;
    }
    std::lock_guard<std::mutex> lock(streamMutex);
    subscribers.erase(subscriber);
    streamsChanged.notify_all();
}

void SimServer::Core::push(const protobuf::PubSubResponse& response)
{
    // Shared pointers keep the subscribers alive after streamMutex is released. Writing under that
    // lock would let one slow client block subscribing and unsubscribing.
    std::vector<std::shared_ptr<SimSubscriber>> targets;
    {
        std::lock_guard<std::mutex> lock(streamMutex);
        for (const auto& subscriber : subscribers) {
            if (subscriber->topics.count(response.topic())) {
                targets.push_back(subscriber);
            }
        }
    }
    for (const auto& subscriber : targets) {
        // gRPC allows only one write at a time on a stream, and pushes can come from several
        // threads.
        std::lock_guard<std::mutex> write(subscriber->writeMutex);
        if (subscriber->open) {
            subscriber->stream->Write(response);
        }
    }
}

void SimServer::Core::pushCurrentState()
{
    protobuf::PubSubResponse response;
    response.set_topic(protobuf::SERVER_STATE);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        *response.mutable_server_state() = state.serverState;
    }
    push(response);
}

// Test and set happen under one lock, so two clients cannot both get the lease. False means it is
// already held.
bool SimServer::Core::takeLease()
{
    std::lock_guard<std::mutex> lock(streamMutex);
    if (leaseHeld) {
        return false;
    }
    leaseHeld = true;
    return true;
}

void SimServer::Core::releaseLease()
{
    std::lock_guard<std::mutex> lock(streamMutex);
    leaseHeld = false;
}

// ---------------------------------------------------------------------------

SimServer::SimServer(std::string address, std::uint16_t port)
    : core_(std::make_shared<Core>(std::move(address), port))
{
}

SimServer::~SimServer() { core_->stop(); }

void SimServer::start() { core_->start(); }

void SimServer::setVaultPath(const std::string& path) { core_->vault.setPath(path); }
std::string SimServer::vaultPath() const { return core_->vault.path(); }
void SimServer::stop() { core_->stop(); }

// State, faults and the request log survive, as stop() does not clear them; the lease does not.
void SimServer::restart()
{
    core_->stop();
    core_->start();
}

// Only requests cancellation and leaves the server running. The set is not cleared here, since
// handlers remove their own entries.
void SimServer::dropStreams()
{
    std::lock_guard<std::mutex> lock(core_->streamMutex);
    for (grpc::ServerContext* context : core_->openStreams) {
        context->TryCancel();
    }
}

bool SimServer::isRunning() const
{
    std::lock_guard<std::mutex> lock(core_->lifeMutex);
    return core_->server != nullptr;
}

std::uint16_t SimServer::port() const { return core_->port; }

std::string SimServer::target() const
{
    return core_->address + ":" + std::to_string(core_->port.load());
}

// The callback runs with stateMutex held, so it must not call snapshot(), setFault() or other
// methods that lock it. Subscribers hear nothing until pushServerState() is called.
void SimServer::update(const std::function<void(SimState&)>& change)
{
    std::lock_guard<std::mutex> lock(core_->stateMutex);
    change(core_->state);
}

SimState SimServer::snapshot() const
{
    std::lock_guard<std::mutex> lock(core_->stateMutex);
    return core_->state;
}

void SimServer::setDataPorts(int configurePort, int monitorPort)
{
    std::lock_guard<std::mutex> lock(core_->stateMutex);
    core_->state.serverState.set_configure_client_port_number(configurePort);
    core_->state.serverState.set_monitor_client_port_number(monitorPort);
}

void SimServer::setLifecycleHooks(std::function<void()> afterStart,
                                  std::function<void()> beforeStop)
{
    std::lock_guard<std::mutex> lock(core_->lifeMutex);
    core_->afterStart = std::move(afterStart);
    core_->beforeStop = std::move(beforeStop);
}

// Replaces an earlier fault for the method and stays in force for each later call until cleared.
void SimServer::setFault(const std::string& method, const SimFault& fault)
{
    std::lock_guard<std::mutex> lock(core_->stateMutex);
    core_->faults[method] = fault;
}

void SimServer::clearFault(const std::string& method)
{
    std::lock_guard<std::mutex> lock(core_->stateMutex);
    core_->faults.erase(method);
}

// JSON command faults live in the same map and go too. Replies set with setJsonReply() stay.
void SimServer::clearFaults()
{
    std::lock_guard<std::mutex> lock(core_->stateMutex);
    core_->faults.clear();
    core_->fileFault = SimFileFault::None;
    core_->chunkDelay = std::chrono::milliseconds(0);
    core_->subscriptionDelay = std::chrono::milliseconds(0);
}

void SimServer::setJsonFault(const std::string& id, const SimFault& fault)
{
    setFault(jsonFaultKey(id), fault);
}

void SimServer::setJsonReply(const std::string& id, const std::string& text)
{
    std::lock_guard<std::mutex> lock(core_->stateMutex);
    core_->state.jsonReplies[id] = text;
}

std::vector<SimJsonCommand> SimServer::jsonCommands() const
{
    std::lock_guard<std::mutex> lock(core_->stateMutex);
    return core_->state.jsonCommands;
}

void SimServer::setFileFault(SimFileFault fault)
{
    std::lock_guard<std::mutex> lock(core_->stateMutex);
    core_->fileFault = fault;
}

void SimServer::setChunkDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(core_->stateMutex);
    core_->chunkDelay = delay;
}

void SimServer::setSubscriptionDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(core_->stateMutex);
    core_->subscriptionDelay = delay;
}

std::vector<SimRequest> SimServer::requests() const
{
    std::lock_guard<std::mutex> lock(core_->logMutex);
    return core_->log;
}

std::vector<SimRequest> SimServer::requests(const std::string& method) const
{
    std::vector<SimRequest> found;
    std::lock_guard<std::mutex> lock(core_->logMutex);
    for (const SimRequest& request : core_->log) {
        if (request.method == method) {
            found.push_back(request);
        }
    }
    return found;
}

void SimServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(core_->logMutex);
    core_->log.clear();
}

void SimServer::setRequestListener(std::function<void(const SimRequest&)> listener)
{
    std::lock_guard<std::mutex> lock(core_->logMutex);
    core_->requestListener = std::move(listener);
}

// Counts what is in the log since the last clearRequests(), not just new arrivals: with two
// matches logged, a count of 3 waits for one more. Returns false on timeout.
bool SimServer::waitForRequests(const std::string& method, std::size_t count,
                                std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(core_->logMutex);
    return core_->logChanged.wait_for(lock, timeout, [&] {
        std::size_t n = 0;
        for (const SimRequest& request : core_->log) {
            n += request.method == method ? 1 : 0;
        }
        return n >= count;
    });
}

bool SimServer::idle() const
{
    // Counted first: a handler schedules its delayed pushes before it returns.
    return core_->answering == 0 && core_->delayedPushes.idle();
}

std::size_t SimServer::subscriberCount(int topic) const
{
    std::lock_guard<std::mutex> lock(core_->streamMutex);
    std::size_t n = 0;
    for (const auto& subscriber : core_->subscribers) {
        n += subscriber->topics.count(topic);
    }
    return n;
}

// Counts current subscriptions, so a client that leaves during the wait no longer counts.
bool SimServer::waitForSubscribers(int topic, std::size_t count,
                                   std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(core_->streamMutex);
    return core_->streamsChanged.wait_for(lock, timeout, [&] {
        std::size_t n = 0;
        for (const auto& subscriber : core_->subscribers) {
            n += subscriber->topics.count(topic);
        }
        return n >= count;
    });
}

bool SimServer::configLeaseHeld() const
{
    std::lock_guard<std::mutex> lock(core_->streamMutex);
    return core_->leaseHeld;
}

void SimServer::pushServerMessage(const protobuf::ServerMessage& message)
{
    protobuf::PubSubResponse response;
    response.set_topic(protobuf::SERVER_MESSAGE);
    *response.mutable_server_message() = message;
    core_->push(response);
}

void SimServer::pushServerState() { core_->pushCurrentState(); }

// Sends the given state without storing it, so snapshot() and later argument-free pushes still use
// the stored one.
void SimServer::pushServerState(const protobuf::ServerState& state)
{
    protobuf::PubSubResponse response;
    response.set_topic(protobuf::SERVER_STATE);
    *response.mutable_server_state() = state;
    core_->push(response);
}

void SimServer::pushSensorState(const protobuf::SensorState& state)
{
    protobuf::PubSubResponse response;
    response.set_topic(protobuf::SENSOR_STATE);
    *response.mutable_sensor_state() = state;
    core_->push(response);
}

void SimServer::pushZoneState(const protobuf::ZoneState& state)
{
    protobuf::PubSubResponse response;
    response.set_topic(protobuf::ZONE_STATE);
    *response.mutable_zone_state() = state;
    core_->push(response);
}

// Sends one warning per host that fails authentication. It locks stateMutex itself to copy the
// credentials, so callers must not hold it.
void pushSensorAuthFailures(SimServer::Core& core)
{
    std::vector<SimLidarCredential> lidars;
    {
        std::lock_guard<std::mutex> lock(core.stateMutex);
        lidars = core.state.lidarCredentials;
    }
    for (const std::string& host : SimLidarVault::authFailures(lidars)) {
        protobuf::PubSubResponse response;
        response.set_topic(protobuf::SERVER_MESSAGE);
        auto* message = response.mutable_server_message();
        message->mutable_state_msg()->set_state(
            protobuf::StateMessage::SENSOR_AUTHENTICATION_FAILED);
        message->mutable_state_msg()->set_sensor_ip(host);
        message->set_level(protobuf::WARN_LEVEL);
        message->set_content(host);
        core.push(response);
    }
}

// The sim:: prefix is needed, because the plain name would find this member instead of the free
// function.
void SimServer::pushSensorAuthFailures() { sim::pushSensorAuthFailures(*core_); }

// Completes a running playback; returns false and sends nothing if the mode is not playback,
// capture is off or it is paused. Check and change share one lock, so of two simultaneous calls
// only one announces completion.
bool SimServer::endPlayback()
{
    {
        std::lock_guard<std::mutex> lock(core_->stateMutex);
        auto& state = core_->state.serverState;
        if (state.mode() != protobuf::PLAYBACK || !state.is_capturing() || state.is_paused())
            return false;
        state.set_is_capturing(false);
    }
    // The state goes out first, so a subscriber to both topics sees capture off before it reads
    // that the replay is complete.
    core_->pushCurrentState();
    protobuf::PubSubResponse response;
    response.set_topic(protobuf::SERVER_MESSAGE);
    auto* message = response.mutable_server_message();
    message->mutable_play_msg()->set_state(protobuf::PlayMessage::REPLAY_COMPLETE);
    message->set_level(protobuf::INFO_LEVEL);
    message->set_content("Replay completed");
    core_->push(response);
    return true;
}

void SimServer::pushJson(const std::string& text)
{
    protobuf::PubSubResponse response;
    response.set_topic(protobuf::JSON_PUSH);
    response.mutable_json_push()->set_text(text);
    core_->push(response);
}

} // namespace sim
} // namespace tavrix
} // namespace korvanta
