#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <core/Connection.h>
#include <core/Signal.h>

namespace korvanta {
namespace intercoms {

class ConnectionManager;

/// One accepted TCP connection of a `Server`, always held by shared pointers: by the server's
/// set until it stops and by whoever keeps a copy, not by its own pending operations.
///
/// Received bytes are reported in blocks of at most 32 bytes on the data signal, the end
/// of the connection once on the closed signal. Both fire on the server's thread (the one
/// inside `Server::run`); connect their slots in the server's new-connection slot so that
/// no byte is missed.
///
/// A peer that sends faster than it reads is held back: while more than
/// `MAX_QUEUED_WRITE_BYTES` given to `write` are unsent, the connection reads nothing, and
/// it reads again once they have drained to half of that. When the peer ends its sending
/// side (a half close), the writes queued by then still go out whole before the
/// connection stops.
///
/// The server's read timeout (see `Server`) bounds the peer's silence: it counts from
/// `start`, from each read and from each moment the last queued write has gone out. While
/// writes are queued it counts instead how long the peer takes no byte of them: from the
/// first write and from each moment the peer was last seen taking some, whatever the peer
/// sends meanwhile. The peer is seen taking some when the kernel takes another piece of the
/// writes or the peer acknowledges more of them. The kernel asks for more only once much of
/// what it holds has gone, so while it holds some of the writes unsent it is asked 32 times a
/// timeout what the peer acknowledged. Once the last write is handed over it is asked nothing
/// until the peer has been silent a timeout: the peer then counts as silent from when its side
/// last took some, by the kernel's record (its last send to the peer or its last word from
/// it, whichever was earlier), and while the kernel still holds some of the writes unsent
/// the peer is watched as before, one look more. So a peer that takes some within every
/// timeout stays however seldom the kernel asks for more, and so does one still taking the
/// end of an answer that the kernel holds; one that takes none goes one timeout after its
/// side last took some (at most a 32nd of a timeout later), with the answers queued for it.
/// The peer's side makes room only once its reader has taken a segment's worth or more, so a
/// peer that reads a byte now and then goes like one that reads nothing.
/// When the timeout expires the connection stops as on a read error.
///
/// `write` and `stop` may be called from any thread: from another thread than the
/// server's they post their work onto it, so they take effect once `run` executes it.
/// A connection may be kept after its server is destroyed (its socket then closes when
/// the last holder lets it go), but must not be written to or stopped then.
class Connection : public std::enable_shared_from_this<Connection>
{
public:
    using Bytes = std::vector<std::uint8_t>;
    using DataSlot = std::function<void(Bytes)>;
    using ClosedSlot = std::function<void()>;

    /// Unsent bytes above which the connection stops reading.
    static constexpr std::size_t MAX_QUEUED_WRITE_BYTES = 4u * 1024u * 1024u;

    Connection(boost::asio::ip::tcp::socket socket, ConnectionManager& manager);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Starts reading; called by the manager.
    void start();

    /// Closes the socket, takes the connection out of the manager's set and emits the
    /// closed signal; does nothing when already closed, so the signal fires once.
    /// Throws boost::system::system_error when closing fails (on the server's thread,
    /// the exception leaves `run`).
    void stop();

    /// Sends a copy of the bytes. Writes go out whole and in call order, one after the
    /// other. With closeAfter, the connection is shut down in both directions once these
    /// bytes are out; later writes are dropped. A failed write stops the connection.
    void write(const Bytes& bytes, bool closeAfter);

    kcl::Connection connectData(const DataSlot& slot);
    kcl::Connection connectClosed(const ClosedSlot& slot);

    /// The bytes given to `write` and not yet sent, the write in progress included. Only
    /// meaningful on the server's thread (in a slot of this connection's signals).
    std::size_t queuedBytes() const { return queuedBytes_; }

private:
    struct PendingWrite
    {
        std::shared_ptr<const Bytes> bytes;
        bool closeAfter;
        std::size_t sent = 0;
    };

    void do_read();
    void onRead(const boost::system::error_code& error, std::size_t received);
    void readOn();
    void doStop();
    void enqueueWrite(PendingWrite pending);
    void writeNext();
    void onWritten(const boost::system::error_code& error, std::size_t written);
    /// The peer's silence counts from now on.
    void quietFromNow();
    /// Bytes of the writes that the kernel holds, as `Request` counts them; false when it
    /// cannot tell.
    template <typename Request>
    bool heldBytes(int& count);
    /// When the peer's side last took some of the writes, by the kernel's record; none when
    /// it cannot tell.
    std::optional<std::chrono::steady_clock::time_point>
    lastTook(std::chrono::steady_clock::time_point now);
    /// The peer's silence counts from the last look if it has acknowledged more of the writes
    /// since.
    void lookAtPeer(std::chrono::steady_clock::time_point now);
    /// Once the peer has been silent a timeout after the last write went out: its silence
    /// counts from when its side last took some, and while the kernel holds some of the
    /// writes unsent, it is looked at often, with one look more before it goes.
    void lookAtAnswer(std::chrono::steady_clock::time_point now, std::chrono::milliseconds timeout);
    /// The peer's silence counts from now, and while the kernel holds some of the writes
    /// unsent, it is looked at often.
    void watchFromNow();
    std::chrono::steady_clock::time_point nextWake(std::chrono::steady_clock::time_point now,
                                                   std::chrono::milliseconds timeout) const;
    void stopTiming();
    void waitForSilence();
    void awaitDeadline(std::chrono::steady_clock::time_point deadline, std::uint64_t wait);
    void onReadTimer(const boost::system::error_code& error, std::uint64_t wait);

    kcl::Signal<Bytes> data_;
    kcl::Signal<> closed_;
    // The context of the socket and the timer, held so that a connection kept after its
    // server is destroyed still destroys them on a live one.
    std::shared_ptr<boost::asio::io_context> context_;
    boost::asio::ip::tcp::socket socket_;
    ConnectionManager& manager_;
    std::array<std::uint8_t, 32> readBuffer_{};
    boost::asio::steady_timer readTimer_;
    // The peer's silence counts from the last read, from the last answer gone out or, while
    // answers go out, from the last moment the peer was seen to have taken some of them. The
    // timer's waits are numbered so that an expiry of a wait since cancelled or replaced
    // is known; `timing_` tells whether the current one runs.
    std::chrono::steady_clock::time_point silentSince_;
    // Bytes the kernel took of the writes, from the start, and how many of them the peer had
    // acknowledged when last looked at, and when that was.
    std::uint64_t handed_ = 0;
    std::uint64_t takenWhenLooked_ = 0;
    std::chrono::steady_clock::time_point lookedAt_;
    std::uint64_t readWait_ = 0;
    bool timing_ = false;
    // The kernel holds some of the writes unsent: the timer wakes often to look at it.
    bool watching_ = false;
    // The last write went out since the kernel was last looked at, which may still hold some
    // of it: looked at once the peer has been silent a timeout.
    bool answerMayBeHeld_ = false;
    // Only the server's thread touches the queue and the state below; the queue's front is
    // the write in flight.
    std::deque<PendingWrite> writes_;
    std::size_t queuedBytes_ = 0;
    bool writesClosed_ = false;
    bool reading_ = false;
    // The peer ended its sending side while writes were queued: they finish first.
    bool readEnded_ = false;
};

} // namespace intercoms
} // namespace korvanta
