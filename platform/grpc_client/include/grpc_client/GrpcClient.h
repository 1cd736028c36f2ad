#pragma once

#include "tavrix_service.pb.h"

#include <grpcpp/support/status.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace grpc {
class Channel;
} // namespace grpc

namespace korvanta {
namespace tavrix {
namespace grpc_client {

class ClientCore;

/// The command connection to one perception server: the channel, the
/// connection listeners, the push stream, the configuration-mode lease and
/// file downloads.
///
/// Connection. tryConnectToServer waits for the channel in slices of at most
/// 200 ms, checks isRunning between slices and gives up after about a second;
/// once the channel is ready it opens the one PubSub stream of the connection.
/// Connection listeners are added, never replaced; each is called once per
/// change, true when the push stream is up and false when it or the channel
/// fails, always on a transport thread. They are not called for a disconnect
/// or shutdown that the owner asked for. After shutdown the object never
/// connects again.
///
/// Push topics. Each topic has at most one handler: subscribing again
/// replaces it, so every push reaches exactly one handler once. A topic is
/// asked for once per stream: on subscription while connected, and again on
/// the stream of every later connection. Handlers run on the stream's reader
/// thread, one push at a time.
///
/// Configuration mode is a lease held on the SwitchToConfigMode stream:
///   1. the client opens the stream and writes one Empty;
///   2. the server grants the lease by answering with an Empty (reply true),
///      declines by finishing the stream OK (reply false), or refuses with a
///      status (error callback); with no answer within the answer deadline the
///      request ends with DEADLINE_EXCEEDED;
///   3. requestSwitchToMonitorMode half-closes the stream and waits, with a
///      deadline, for the server to finish it OK. With no lease open it
///      returns whether the connection stands.
///
/// Downloads (GetFile): the client sends file_info{type, name}; the server
/// answers file_info{size, chunk_count} and then the raw_data chunks in index
/// order. The bytes go to a temporary file in the target folder, renamed into
/// place only when size, chunk count and order all match. The local name is
/// the last path component of the requested name; the user-activity and
/// zone-violation logs are written as "<folder>/<name>.zip". Exactly one final
/// callback ends each download: completion(true, local path) when the file is
/// in place; completion(false, reason) when the stream ended but the file does
/// not match its description or cannot be written; error(status) when the
/// call fails (INVALID_ARGUMENT, before anything is written, for an empty
/// name, ".", "..", a name holding a NUL, or a folder that does not exist or
/// cannot be written); cancellation(true, local path) when it was cancelled.
/// Progress reports the bytes received so far and a fraction rising to 1.0.
///
/// After shutdown, a configuration-mode request or download ends at once on
/// the calling thread with CANCELLED.
///
/// Threads: every member may be called from any thread, including from a
/// callback of this object; shutdown() and the destructor then skip waiting
/// for the calling thread itself.
class GrpcClient
{
public:
    using ConnectionListener = std::function<void(bool)>;
    using ServerMessageHandler = std::function<void(const protobuf::ServerMessage&)>;
    using ReplyCallback = std::function<void(bool)>;
    using ErrorCallback = std::function<void(const grpc::Status&)>;
    using ProgressCallback = std::function<void(std::uint64_t, float)>;
    using FileCallback = std::function<void(bool, const std::string&)>;

    GrpcClient();
    virtual ~GrpcClient();
    GrpcClient(const GrpcClient&) = delete;
    GrpcClient& operator=(const GrpcClient&) = delete;

    /// target is "address:port". Returns whether the connection stands.
    bool tryConnectToServer(const std::string& target);
    bool isConnectedToServer() const;
    bool isRunning() const;
    /// Closes the connection; open downloads and a pending lease request end
    /// with their cancellation and error callbacks. May be called repeatedly.
    void disconnectFromServer();
    /// Disconnects for good. May be called repeatedly.
    virtual void shutdown();

    void subscribeToServerConnection(const ConnectionListener& listener);
    void subscribeToServerMessage(const ServerMessageHandler& handler);

    void requestSwitchConfigMode(const ReplyCallback& reply, const ErrorCallback& error);
    /// Blocking; see the lease above.
    bool requestSwitchToMonitorMode();

    void requestGetFile(const std::string& fileName, const protobuf::FileType& fileType,
                        const std::string& folder, const ProgressCallback& progress,
                        const FileCallback& completion, const ErrorCallback& error,
                        const FileCallback& cancellation);
    /// Cancels every running download and returns once each has ended.
    void requestCancelDatasetDownload();

protected:
    /// The channel of the current connection, or null.
    std::shared_ptr<grpc::Channel> currentChannel() const;
    /// Sets the handler of a push topic (a PubSubTopic value), replacing any
    /// earlier one (see the push topics above).
    void subscribeTopic(int topic, std::function<void(const protobuf::PubSubResponse&)> handler);

private:
    std::shared_ptr<ClientCore> core_;
};

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
