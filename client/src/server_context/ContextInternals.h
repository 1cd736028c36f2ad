#pragma once

#include "server_context/TavrixPointcloudContext.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace server_context {

// The host of an address as typed, without the brackets of an IPv6 literal.
inline QString hostOf(const QString& address)
{
    return address.startsWith(QLatin1Char('[')) ? address.mid(1, address.size() - 2) : address;
}

// Levels of the messages the context posts to the screens.
inline constexpr int LEVEL_INFO = 0;
inline constexpr int LEVEL_WARN = 1;

} // namespace server_context

namespace tavrix_client_stream {
class Reader;
}
namespace tavrix_pipeline {
class RawDataToCloudConverter;
}

// The data connection's state shared between the GUI thread, the data thread
// (the reader's handlers) and the render thread (the converter). Each data
// connection gets a new generation, and stopping it moves past it: a handler
// of an older or stopped reader, and a notice it posted to the GUI thread,
// sees that its generation is gone and leaves everything alone.
struct TavrixPointcloudContext::DataConnection
{
    std::mutex lock;
    // Guarded by lock.
    std::shared_ptr<tavrix_pipeline::RawDataToCloudConverter> converter;
    QString address;
    int port = -1;

    std::atomic<std::uint64_t> generation{0};
    // The first block of the current connection has not come yet.
    std::atomic<bool> firstBlockPending{false};
    // Where the current connection's socket is, as its reader's handlers
    // saw it last (data thread; set afresh before the thread runs a new
    // connection). The reader tries a failed connection again and again:
    // only the first error of such a run is the connection's news.
    enum class Link { Requested, Up, Failing };
    std::atomic<Link> link{Link::Requested};
    // A connection that stood was lost: its next block is told as its return.
    std::atomic<bool> awaitingReturn{false};

    // GUI thread only. Set while a TCP stream runs; it lives on the data
    // thread and is destroyed there when the stream stops.
    tavrix_client_stream::Reader* reader = nullptr;
};

// What the security contract's callbacks, which outlive the context, reach
// the context through: cleared under the lock when the context dies.
struct TavrixPointcloudContext::SecurityGuard
{
    std::mutex lock;
    TavrixPointcloudContext* context = nullptr;
};
