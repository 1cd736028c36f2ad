/*
 * Forwards the public calls of GrpcClient to a ClientCore that is held by shared pointer. The two
 * requests first ask the core whether it is running: if not, they end on the calling thread with
 * SHUT_DOWN, otherwise they hand the core's current channel to the lease or to the downloads.
 * Subscriptions are stored in the core, by topic for messages.
 */
#include "grpc_client/GrpcClient.h"

#include "ClientCore.h"
#include "ConfigLease.h"
#include "FileDownloads.h"

namespace korvanta {
namespace tavrix {
namespace grpc_client {

namespace pb = protobuf;

GrpcClient::GrpcClient() : core_(std::make_shared<ClientCore>()) {}

GrpcClient::~GrpcClient() { core_->shutdown(); }

bool GrpcClient::tryConnectToServer(const std::string& target) { return core_->tryConnect(target); }

bool GrpcClient::isConnectedToServer() const { return core_->connected(); }

bool GrpcClient::isRunning() const { return core_->running(); }

void GrpcClient::disconnectFromServer() { core_->disconnect(); }

void GrpcClient::shutdown() { core_->shutdown(); }

void GrpcClient::subscribeToServerConnection(const ConnectionListener& listener)
{
    core_->addListener(listener);
}

void GrpcClient::subscribeToServerMessage(const ServerMessageHandler& handler)
{
    // The lambda holds its own copy of the handler. An empty handler is still registered, and the
    // check then drops the message instead of throwing std::bad_function_call.
    core_->setTopicHandler(pb::SERVER_MESSAGE, [handler](const pb::PubSubResponse& response) {
        if (handler) {
            handler(response.server_message());
        }
    });
}

namespace {

const grpc::Status SHUT_DOWN(grpc::StatusCode::CANCELLED, "the client is shut down");

} // namespace

void GrpcClient::requestSwitchConfigMode(const ReplyCallback& reply, const ErrorCallback& error)
{
    // The error callback runs before this call returns, so the caller must not hold a lock that
    // the callback takes.
    if (!core_->running()) {
        if (error) {
            error(SHUT_DOWN);
        }
        return;
    }
    core_->lease->request(core_->channel(), reply, error);
}

bool GrpcClient::requestSwitchToMonitorMode() { return core_->lease->release(core_->connected()); }

void GrpcClient::requestGetFile(const std::string& fileName, const pb::FileType& fileType,
                                const std::string& folder, const ProgressCallback& progress,
                                const FileCallback& completion, const ErrorCallback& error,
                                const FileCallback& cancellation)
{
    if (!core_->running()) {
        if (error) {
            error(SHUT_DOWN);
        }
        return;
    }
    // The order must match the fields of FileDownloads::Callbacks. Completion and cancellation
    // have the same type, so swapping them would still compile.
    core_->downloads->start(core_->channel(), fileName, fileType, folder,
                            {progress, completion, error, cancellation});
}

void GrpcClient::requestCancelDatasetDownload() { core_->downloads->cancelAll(); }

std::shared_ptr<grpc::Channel> GrpcClient::currentChannel() const { return core_->channel(); }

void GrpcClient::subscribeTopic(int topic, std::function<void(const pb::PubSubResponse&)> handler)
{
    core_->setTopicHandler(topic, std::move(handler));
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
