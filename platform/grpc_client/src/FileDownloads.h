#pragma once

#include "grpc_client/GrpcClient.h"

#include <grpcpp/grpcpp.h>
#include <logging_manager/Logger.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

/// The running GetFile downloads of one client, each on a thread of its own
/// (see GrpcClient for the exchange and the callbacks).
class FileDownloads : public std::enable_shared_from_this<FileDownloads>
{
public:
    static constexpr std::chrono::milliseconds CANCEL_TIMEOUT{1000};

    explicit FileDownloads(const Logger& logger);
    ~FileDownloads();

    struct Callbacks
    {
        GrpcClient::ProgressCallback progress;
        GrpcClient::FileCallback completion;
        GrpcClient::ErrorCallback error;
        GrpcClient::FileCallback cancellation;
    };

    void start(const std::shared_ptr<grpc::Channel>& channel, const std::string& fileName,
               int fileType, const std::string& folder, Callbacks callbacks);
    /// Cancels every running download and waits until each has ended (at
    /// most CANCEL_TIMEOUT; never for the calling thread's own download).
    void cancelAll();

private:
    struct Download
    {
        grpc::ClientContext context;
        std::thread thread;
        std::atomic<bool> cancelled{false};
        bool done = false; // guarded by mutex_, set after the final callback
    };

    void run(const std::shared_ptr<Download>& download,
             const std::shared_ptr<grpc::Channel>& channel, const std::string& fileName,
             int fileType, const std::string& folder, const Callbacks& callbacks);
    void reapFinished();

    Logger logger_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::list<std::shared_ptr<Download>> downloads_;
};

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
