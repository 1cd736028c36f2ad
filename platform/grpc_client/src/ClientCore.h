#pragma once

#include "grpc_client/GrpcClient.h"

#include "tavrix_service.grpc.pb.h"

#include <grpcpp/grpcpp.h>
#include <logging_manager/Logger.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

class ConfigLease;
class FileDownloads;

/// The shared state behind GrpcClient: channel, push stream, listeners and
/// topic handlers. Transport threads hold it by shared pointer, so it
/// outlives a GrpcClient destroyed from one of its own callbacks.
class ClientCore : public std::enable_shared_from_this<ClientCore>
{
public:
    /// How long tryConnect waits in one slice and in all.
    static constexpr std::chrono::milliseconds CONNECT_SLICE{200};
    static constexpr std::chrono::milliseconds CONNECT_TIMEOUT{1000};

    ClientCore();
    ~ClientCore();

    bool tryConnect(const std::string& target);
    void disconnect();
    void shutdown();

    bool connected() const { return connected_; }
    bool running() const { return running_; }
    std::shared_ptr<grpc::Channel> channel() const;

    void addListener(const GrpcClient::ConnectionListener& listener);
    void setTopicHandler(int topic, std::function<void(const protobuf::PubSubResponse&)> handler);

    const Logger logger;
    const std::shared_ptr<ConfigLease> lease;
    const std::shared_ptr<FileDownloads> downloads;

private:
    struct PushStream
    {
        grpc::ClientContext context;
        std::unique_ptr<grpc::ClientReaderWriter<protobuf::PubSubRequest, protobuf::PubSubResponse>>
            stream;
        std::mutex writeMutex;
        bool writable = true;       // guarded by writeMutex
        std::set<int> sentTopics;   // guarded by writeMutex
        bool closedByOwner = false; // guarded by ClientCore::stateMutex_
        std::mutex joinMutex;
        std::thread reader;
    };

    std::shared_ptr<grpc::Channel> makeChannel(const std::string& target) const;
    void readLoop(const std::shared_ptr<PushStream>& push);
    void dispatch(const protobuf::PubSubResponse& response);
    void notifyListeners(bool up);
    void sendTopic(const std::shared_ptr<PushStream>& push, int topic);
    void closeStream(const std::shared_ptr<PushStream>& push);
    void joinLost();

    std::atomic<bool> running_{true};
    std::atomic<bool> connected_{false};

    std::mutex connectMutex_; // one connection attempt at a time
    mutable std::mutex stateMutex_;
    std::string target_;
    std::shared_ptr<grpc::Channel> channel_;
    bool freshChannel_ = true;     // the next attempt starts a new channel
    std::uint64_t generation_ = 0; // counts owner disconnects
    std::shared_ptr<PushStream> push_;
    std::vector<std::shared_ptr<PushStream>> lost_; // ended streams whose reader is not joined

    std::mutex handlersMutex_;
    std::vector<GrpcClient::ConnectionListener> listeners_;
    std::map<int, std::function<void(const protobuf::PubSubResponse&)>> handlers_;
};

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
