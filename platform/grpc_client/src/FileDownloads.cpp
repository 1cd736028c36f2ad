/*
 * Downloads files from the server, each on a thread of its own, and reports progress and outcome
 * through callbacks. start() lists a Download and launches run(), which resolves the local path,
 * requests the file, writes its chunks to a temporary file and renames that once it is complete.
 * mutex_ guards the list and the done flags; a thread sets its flag as its last step and signals
 * ended_, on which cancelAll() waits. reapFinished() then collects the ended threads.
 */
#include "FileDownloads.h"

#include "DownloadTarget.h"
#include "SafeCall.h"
#include "ThreadJoin.h"

#include "tavrix_service.grpc.pb.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

namespace pb = protobuf;

constexpr std::chrono::milliseconds FileDownloads::CANCEL_TIMEOUT;

namespace {

// Names the callbacks in the log when one throws.
constexpr char DOWNLOAD_KIND[] = "download";

/// A new file next to `finalPath`, created exclusively so that no other
/// file is ever truncated; "" and errno set on failure.
std::string createTemporary(const std::string& finalPath, int& fd)
{
    std::random_device random;
    // A name that is already taken is retried with a new random number, up to 16 times; another
    // error ends the loop at once. For "/tmp/a.zip" a try may be "/tmp/.a.zip.123.part", in the
    // same folder so that the later rename need not cross file systems.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const auto slash = finalPath.find_last_of('/');
        std::string path = finalPath.substr(0, slash + 1) + "." + finalPath.substr(slash + 1) +
                           "." + std::to_string(random()) + ".part";
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return path;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return "";
}

bool writeAll(int fd, const std::string& data)
{
    std::size_t written = 0;
    // write() may take fewer bytes than asked: if 4 of 10 go out, the next call sends 6 from
    // offset 4. An interrupted call is repeated, and after another error errno is left for the
    // caller's message.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

float fractionOf(std::uint64_t received, std::uint64_t size)
{
    // This also covers a size of 0, by which the division below must not divide. With 1 of 4 bytes
    // the result is 0.25.
    if (received >= size) {
        return 1.0f;
    }
    // Only a complete file reports 1.0, however the division rounds.
    return std::min(static_cast<float>(double(received) / double(size)), 0.99999994f);
}

} // namespace

FileDownloads::FileDownloads(const Logger& logger) : logger_(logger) {}

FileDownloads::~FileDownloads()
{
    cancelAll();
    std::list<std::shared_ptr<Download>> remaining;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        remaining.swap(downloads_);
    }
    for (auto& download : remaining) {
        joinOrDetach(download->thread);
    }
}

void FileDownloads::start(const std::shared_ptr<grpc::Channel>& channel,
                          const std::string& fileName, int fileType, const std::string& folder,
                          Callbacks callbacks)
{
    // Collects downloads that have ended, so that their threads do not pile up over many starts.
    reapFinished();
    auto download = std::make_shared<Download>();
    auto self = shared_from_this();
    std::lock_guard<std::mutex> lock(mutex_);
    downloads_.push_back(download);
    // The lock is held until the thread is stored. The new thread needs it to set done, so
    // reapFinished() cannot meet a finished download whose thread member is still empty.
    download->thread =
        std::thread([self, download, channel, fileName, fileType, folder, callbacks] {
            self->run(download, channel, fileName, fileType, folder, callbacks);
            std::lock_guard<std::mutex> lock(self->mutex_);
            download->done = true;
            self->ended_.notify_all();
        });
}

void FileDownloads::reapFinished()
{
    std::list<std::shared_ptr<Download>> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = downloads_.begin(); it != downloads_.end();) {
            if ((*it)->done) {
                finished.push_back(*it);
                it = downloads_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The joins happen outside the lock, so that other downloads can start or end meanwhile.
    for (auto& download : finished) {
        joinOrDetach(download->thread);
    }
}

void FileDownloads::cancelAll()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (auto& download : downloads_) {
        // The flag is set before the context is cancelled, so that run(), when its stream breaks
        // off, reports a cancellation and not an error.
        download->cancelled = true;
        download->context.TryCancel();
    }
    const auto self = std::this_thread::get_id();
    // The wait gives up the lock while it sleeps, which lets the threads set done.
    const bool allEnded = ended_.wait_for(lock, CANCEL_TIMEOUT, [&] {
        for (const auto& download : downloads_) {
            // When a callback calls cancelAll() on a download's own thread, that download cannot
            // end before this returns; waiting for it would only use up the timeout.
            if (!download->done && download->thread.get_id() != self) {
                return false;
            }
        }
        return true;
    });
    lock.unlock();
    if (!allEnded) {
        logger_.warn("cancelled downloads did not end in time");
    }
    reapFinished();
}

void FileDownloads::run(const std::shared_ptr<Download>& download,
                        const std::shared_ptr<grpc::Channel>& channel, const std::string& fileName,
                        int fileType, const std::string& folder, const Callbacks& callbacks)
{
    const DownloadTarget target = DownloadTarget::resolve(fileName, fileType, folder);
    if (!target.refusal.empty()) {
        callSafely(logger_, DOWNLOAD_KIND, callbacks.error,
                   grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, target.refusal));
        return;
    }
    if (!channel) {
        callSafely(logger_, DOWNLOAD_KIND, callbacks.error,
                   grpc::Status(grpc::StatusCode::UNAVAILABLE, "not connected to the server"));
        return;
    }

    auto stub = pb::TavrixService::NewStub(channel);
    auto stream = stub->GetFile(&download->context);
    pb::FileChunk message;
    message.mutable_file_info()->set_file_type(static_cast<pb::FileType>(fileType));
    // The server gets the name as requested, path included; only the local name is cut to the last
    // component.
    message.mutable_file_info()->set_file_name(fileName);
    stream->Write(message);
    stream->WritesDone();

    std::string failure;
    std::string temporary;
    int fd = -1;
    bool described = false;
    std::uint64_t size = 0;
    std::uint32_t chunkCount = 0;
    std::uint64_t received = 0;
    std::uint32_t next = 0;
    // The first message must describe the file. If the read fails instead, failure stays empty and
    // the status from Finish() is looked at first.
    if (stream->Read(&message)) {
        if (!message.has_file_info()) {
            failure = "the server did not describe the file first";
        } else {
            described = true;
            size = message.file_info().file_size();
            chunkCount = message.file_info().chunk_count();
            temporary = createTemporary(target.localPath, fd);
            if (temporary.empty()) {
                failure = "cannot create a file in \"" + folder + "\": " + std::strerror(errno);
            }
        }
    }
    // A chunk is checked before it is written. Indexes must run 0, 1, 2 without a gap, because the
    // data is appended as it comes. received never passes size, so size - received cannot wrap:
    // with 8 of 10 bytes in, a chunk of 3 exceeds the 2 left and fails.
    while (failure.empty() && described && stream->Read(&message)) {
        if (!message.has_raw_data()) {
            failure = "unexpected message in the file stream";
        } else if (message.raw_data().chunk_index() != next) {
            failure = "chunk " + std::to_string(message.raw_data().chunk_index()) +
                      " arrived where chunk " + std::to_string(next) + " was expected";
        } else if (next >= chunkCount) {
            failure = "more chunks than the " + std::to_string(chunkCount) + " announced";
        } else if (message.raw_data().data().size() > size - received) {
            failure = "more bytes than the " + std::to_string(size) + " announced";
        } else if (!writeAll(fd, message.raw_data().data())) {
            failure = "cannot write \"" + temporary + "\": " + std::strerror(errno);
        } else {
            received += message.raw_data().data().size();
            ++next;
            callSafely(logger_, DOWNLOAD_KIND, callbacks.progress, received,
                       fractionOf(received, size));
        }
    }
    if (!failure.empty()) {
        // After a local failure the cancel stops the server's sending, and the reads empty the
        // stream before Finish().
        download->context.TryCancel();
        while (stream->Read(&message)) {
        }
    }
    const grpc::Status status = stream->Finish();
    // An OK status alone does not prove a whole file, so the totals must match the announcement: 2
    // of 3 chunks is a failure. fsync() comes last, to have the data on disk before the rename
    // gives it the final name.
    if (failure.empty() && status.ok()) {
        if (!described) {
            failure = "the server sent no file description";
        } else if (next != chunkCount || received != size) {
            failure = "received " + std::to_string(next) + " of " + std::to_string(chunkCount) +
                      " chunks and " + std::to_string(received) + " of " + std::to_string(size) +
                      " bytes";
        } else if (::fsync(fd) != 0) {
            failure = "cannot write \"" + temporary + "\": " + std::strerror(errno);
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    const bool keep = failure.empty() && status.ok() && !download->cancelled;
    // rename() replaces an existing file of that name in one step, so a reader does not see a
    // half-written file there.
    if (keep && std::rename(temporary.c_str(), target.localPath.c_str()) != 0) {
        failure = "cannot move the file into place: " + std::string(std::strerror(errno));
    }
    // The second condition is for a failed rename, where keep is still true but the temporary file
    // remains.
    if (!temporary.empty() && (!keep || !failure.empty())) {
        ::unlink(temporary.c_str());
    }

    // The order picks the one outcome to report. Cancelling also spoils the status, so the
    // cancelled flag is tested first; a local failure cancels the context too, so its text goes
    // before the status.
    if (download->cancelled) {
        callSafely(logger_, DOWNLOAD_KIND, callbacks.cancellation, true, target.localPath);
    } else if (!failure.empty()) {
        logger_.warn("download of \"" + fileName + "\" failed: " + failure);
        callSafely(logger_, DOWNLOAD_KIND, callbacks.completion, false, failure);
    } else if (!status.ok()) {
        callSafely(logger_, DOWNLOAD_KIND, callbacks.error, status);
    } else {
        // An empty file may arrive without a chunk and so without a progress report; the caller
        // still gets a final 1.0.
        if (size == 0) {
            callSafely(logger_, DOWNLOAD_KIND, callbacks.progress, std::uint64_t(0), 1.0f);
        }
        callSafely(logger_, DOWNLOAD_KIND, callbacks.completion, true, target.localPath);
    }
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
