/*
 * Runs the connection behind the client: it makes a channel ready, opens one push stream on it and
 * hands what arrives to topic handlers. A successful attempt starts a reader thread, which reports
 * the stream as up, dispatches pushes until reading fails, then reports the loss unless the owner
 * ended it. Connection attempts are serialized by one mutex, while separate mutexes guard the
 * connection state and the handlers; callbacks and joins run with neither of these two held. Ended
 * streams are parked until a later attempt or disconnect joins their readers.
 */
#include "ClientCore.h"

#include "ChannelArguments.h"
#include "ConfigLease.h"
#include "FileDownloads.h"
#include "ThreadJoin.h"

#include <logging_manager/LoggingManager.h>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

namespace pb = protobuf;

// The additions in tryConnect bind these by reference, which before C++17 needs a definition
// outside the class.
constexpr std::chrono::milliseconds ClientCore::CONNECT_SLICE;
constexpr std::chrono::milliseconds ClientCore::CONNECT_TIMEOUT;

namespace {

// The payload decides the topic; the topic field counts only when the payload is none of the kinds
// listed.
int topicOf(const pb::PubSubResponse& response)
{
    switch (response.response_case()) {
    case pb::PubSubResponse::kServerMessage: return pb::SERVER_MESSAGE;
    case pb::PubSubResponse::kServerState: return pb::SERVER_STATE;
    case pb::PubSubResponse::kConnectionStatus: return pb::CONNECTION_STATUS;
    case pb::PubSubResponse::kSensorState: return pb::SENSOR_STATE;
    case pb::PubSubResponse::kZoneState: return pb::ZONE_STATE;
    case pb::PubSubResponse::kJsonPush: return pb::JSON_PUSH;
    default: return response.topic();
    }
}

} // namespace

// The logger is declared before the lease and the downloads, so it is already built when they
// receive it.
ClientCore::ClientCore()
    : logger(LoggingManager::getInstance().getLogger("GrpcClient"))
    , lease(std::make_shared<ConfigLease>(logger))
    , downloads(std::make_shared<FileDownloads>(logger))
{
}

// Reader threads share ownership of the core, so the last release, and with it this destructor,
// can happen on a reader thread.
ClientCore::~ClientCore() { shutdown(); }

std::shared_ptr<grpc::Channel> ClientCore::makeChannel(const std::string& target) const
{
    return grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(),
                                     commandChannelArguments());
}

bool ClientCore::tryConnect(const std::string& target)
{
    if (!running_) {
        return false;
    }
    std::lock_guard<std::mutex> attempt(connectMutex_);
    std::shared_ptr<grpc::Channel> channel;
    std::shared_ptr<PushStream> replaced;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (!running_) {
            return false;
        }
        // A standing connection to the same target is kept, so repeated calls open no second
        // stream.
        if (connected_ && push_ && target == target_) {
            return true;
        }
        if (push_) {
            // Another server: the old connection ends without a listener call.
            replaced = std::move(push_);
            replaced->closedByOwner = true;
            connected_ = false;
        }
        // A failed attempt, a lost stream or a disconnect sets freshChannel_, so the next attempt
        // does not sit out the old channel's backoff.
        if (!channel_ || freshChannel_ || target != target_) {
            channel_ = makeChannel(target);
            target_ = target;
            freshChannel_ = false;
        }
        channel = channel_;
        // Remembered so that a disconnect during the unlocked wait below can be noticed before a
        // stream is opened.
        generation = generation_;
    }
    if (replaced) {
        closeStream(replaced);
    }
    joinLost();

    const auto deadline = std::chrono::steady_clock::now() + CONNECT_TIMEOUT;
    // Passing true makes an idle channel start connecting; without it the wait could see no
    // change.
    auto state = channel->GetState(true);
    while (state != GRPC_CHANNEL_READY) {
        const auto now = std::chrono::steady_clock::now();
        if (!running_ || now >= deadline) {
            std::lock_guard<std::mutex> lock(stateMutex_);
            freshChannel_ = true;
            return false;
        }
        // The last slice is cut to the deadline: at 900 ms elapsed it lasts 100 ms, not 200.
        const auto sliceEnd = std::min(now + CONNECT_SLICE, deadline);
        channel->WaitForStateChange(state, std::chrono::system_clock::now() + (sliceEnd - now));
        state = channel->GetState(true);
    }

    auto push = std::make_shared<PushStream>();
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // The wait ran without the lock, so a shutdown, a disconnect or a replaced channel must
        // void this attempt here.
        if (!running_ || generation != generation_ || channel != channel_) {
            return false;
        }
        push->stream = pb::TavrixService::NewStub(channel)->PubSub(&push->context);
        push_ = push;
        connected_ = true;
        auto self = shared_from_this();
        // The reader starts under stateMutex_ and takes that mutex first, so it cannot run on
        // before push_ and connected_ are set.
        push->reader = std::thread([self, push] { self->readLoop(push); });
    }
    // Topics subscribed earlier are asked for again on the new stream.
    std::vector<int> topics;
    {
        // push_ is published before the handlers are read, and setTopicHandler does the reverse. A
        // topic subscribed meanwhile is therefore sent by at least one side, and sentTopics drops
        // the second request.
        std::lock_guard<std::mutex> lock(handlersMutex_);
        for (const auto& handler : handlers_) {
            topics.push_back(handler.first);
        }
    }
    for (int topic : topics) {
        sendTopic(push, topic);
    }
    return true;
}

void ClientCore::readLoop(const std::shared_ptr<PushStream>& push)
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Closed before the reader got going: listeners hear neither true nor false.
        if (push->closedByOwner) {
            return;
        }
    }
    notifyListeners(true);
    pb::PubSubResponse response;
    while (push->stream->Read(&response)) {
        dispatch(response);
    }
    {
        // Clearing the flag under writeMutex lets a running Write end and stops later ones before
        // Finish is called.
        std::lock_guard<std::mutex> write(push->writeMutex);
        push->writable = false;
    }
    const grpc::Status status = push->stream->Finish();
    std::string target;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        target = target_;
        if (push->closedByOwner || push_ != push) {
            return;
        }
        // A thread cannot join itself, so the stream is parked for joinLost. The move also empties
        // push_, which lets the next tryConnect open a new stream.
        lost_.push_back(std::move(push_));
        connected_ = false;
        freshChannel_ = true;
    }
    logger.warn("connection to " + target + " lost: [" + std::to_string(status.error_code()) +
                "] " + status.error_message());
    notifyListeners(false);
}

void ClientCore::dispatch(const pb::PubSubResponse& response)
{
    // The handler is copied and called unlocked, so it may itself subscribe. One replaced during a
    // push still finishes that push.
    std::function<void(const pb::PubSubResponse&)> handler;
    {
        std::lock_guard<std::mutex> lock(handlersMutex_);
        auto found = handlers_.find(topicOf(response));
        if (found == handlers_.end()) {
            return;
        }
        handler = found->second;
    }
    // An exception leaving the reader thread would terminate the process.
    try {
        handler(response);
    } catch (const std::exception& e) {
        logger.error(std::string("push handler threw: ") + e.what());
    } catch (...) {
        logger.error("push handler threw");
    }
}

// Works on a copy of the list, so a listener may add another; the new one first hears the next
// change.
void ClientCore::notifyListeners(bool up)
{
    std::vector<GrpcClient::ConnectionListener> listeners;
    {
        std::lock_guard<std::mutex> lock(handlersMutex_);
        listeners = listeners_;
    }
    for (const auto& listener : listeners) {
        try {
            listener(up);
        } catch (const std::exception& e) {
            logger.error(std::string("connection listener threw: ") + e.what());
        } catch (...) {
            logger.error("connection listener threw");
        }
    }
}

void ClientCore::closeStream(const std::shared_ptr<PushStream>& push)
{
    // Cancelling makes a blocked Read return false, without which the join could wait forever.
    // joinMutex keeps two closers from handling the same thread object at once.
    push->context.TryCancel();
    std::lock_guard<std::mutex> join(push->joinMutex);
    joinOrDetach(push->reader);
}

void ClientCore::joinLost()
{
    std::vector<std::shared_ptr<PushStream>> lost;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Taken out under the lock but joined outside it, because a listener still running on the
        // reader may need stateMutex_.
        lost.swap(lost_);
    }
    for (const auto& push : lost) {
        closeStream(push);
    }
}

void ClientCore::disconnect()
{
    std::shared_ptr<PushStream> push;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        ++generation_;
        push = std::move(push_);
        if (push) {
            // Marked before the stream is cancelled, so the reader sees an owner's disconnect and
            // stays silent.
            push->closedByOwner = true;
        }
        connected_ = false;
        channel_.reset();
        freshChannel_ = true;
    }
    if (push) {
        closeStream(push);
    }
    joinLost();
    lease->cancel();
    downloads->cancelAll();
}

void ClientCore::shutdown()
{
    // Cleared before disconnecting, so a waiting attempt gives up and no later one can begin.
    running_ = false;
    disconnect();
    // An attempt in progress ends within one slice and opens nothing.
    std::lock_guard<std::mutex> attempt(connectMutex_);
}

std::shared_ptr<grpc::Channel> ClientCore::channel() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return channel_;
}

void ClientCore::addListener(const GrpcClient::ConnectionListener& listener)
{
    std::lock_guard<std::mutex> lock(handlersMutex_);
    listeners_.push_back(listener);
}

void ClientCore::setTopicHandler(int topic, std::function<void(const pb::PubSubResponse&)> handler)
{
    {
        // Stored before push_ is read; with no stream open, the next successful connection sends
        // the topic.
        std::lock_guard<std::mutex> lock(handlersMutex_);
        handlers_[topic] = std::move(handler);
    }
    std::shared_ptr<PushStream> push;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        push = push_;
    }
    if (push) {
        sendTopic(push, topic);
    }
}

void ClientCore::sendTopic(const std::shared_ptr<PushStream>& push, int topic)
{
    std::lock_guard<std::mutex> write(push->writeMutex);
    // Asking twice on one stream could make a server push twice.
    if (!push->writable || !push->sentTopics.insert(topic).second) {
        return;
    }
    pb::PubSubRequest request;
    request.set_topic(static_cast<pb::PubSubTopic>(topic));
    push->stream->Write(request);
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
