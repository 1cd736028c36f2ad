#pragma once

#include "grpc_client/GrpcClient.h"

#include "tavrix_service.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <logging_manager/Logger.h>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

/// The configuration-mode lease on the SwitchToConfigMode stream (see
/// GrpcClient). At most one request or lease exists at a time.
class ConfigLease : public std::enable_shared_from_this<ConfigLease>
{
public:
    static constexpr std::chrono::milliseconds ANSWER_TIMEOUT{3000};
    static constexpr std::chrono::milliseconds RELEASE_TIMEOUT{1000};

    explicit ConfigLease(const Logger& logger);
    ~ConfigLease();

    /// Starts a request on `channel`; the answer comes on the lease thread.
    void request(const std::shared_ptr<grpc::Channel>& channel,
                 const GrpcClient::ReplyCallback& reply, const GrpcClient::ErrorCallback& error);
    /// Half-closes a granted lease and waits for its end. Returns true when the
    /// server ended it OK; `connected` when there is no lease; false when a
    /// request was still waiting (it is cancelled).
    bool release(bool connected);
    /// Cancels a pending request or a held lease without waiting for the server.
    void cancel();

private:
    struct Lease
    {
        grpc::ClientContext context;
        std::unique_ptr<grpc::ClientReaderWriter<protobuf::Empty, protobuf::Empty>> stream;
        std::thread thread;
        bool granted = false; // guarded by ConfigLease::mutex_
        bool answered = false;
    };

    void run(const std::shared_ptr<Lease>& lease, GrpcClient::ReplyCallback reply,
             GrpcClient::ErrorCallback error);
    void finishLease(const std::shared_ptr<Lease>& lease);

    Logger logger_;
    std::mutex mutex_;
    std::shared_ptr<Lease> lease_;
};

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
