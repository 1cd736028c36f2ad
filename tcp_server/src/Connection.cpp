#include "tcp_server/Connection.h"

#include <linux/sockios.h>

#include <utility>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/write.hpp>

#include "tcp_server/ConnectionManager.h"

namespace korvanta {
namespace intercoms {

namespace {

// The bytes of a TCP socket that its peer has not acknowledged yet.
class UnacknowledgedBytes
{
public:
    int name() const { return SIOCOUTQ; }
    void* data() { return &count_; }
    int count() const { return count_; }

private:
    int count_ = 0;
};

} // namespace

Connection::Connection(boost::asio::ip::tcp::socket socket, ConnectionManager& manager)
    : context_(manager.context_)
    , socket_(std::move(socket))
    , manager_(manager)
    , readTimer_(socket_.get_executor())
{
}

void Connection::start()
{
    do_read();
    quietFromNow();
}

void Connection::quietFromNow()
{
    // Like a read, this costs no timer operation while the timer runs: its wait goes on to
    // the deadline that follows.
    silentSince_ = std::chrono::steady_clock::now();
    if (!timing_) {
        waitForSilence();
    }
}

std::uint64_t Connection::takenByPeer()
{
    UnacknowledgedBytes unacknowledged;
    boost::system::error_code error;
    socket_.io_control(unacknowledged, error);
    // Without the kernel's count only the pieces it takes tell of progress.
    return error ? handed_ : handed_ - static_cast<std::uint64_t>(unacknowledged.count());
}

void Connection::stopTiming()
{
    ++readWait_; // an expiry already queued for the wait before is not this wait's
    timing_ = false;
    readTimer_.cancel();
}

void Connection::waitForSilence()
{
    const std::chrono::milliseconds timeout = manager_.readTimeout();
    if (timeout.count() == 0) {
        stopTiming();
        return;
    }
    ++readWait_;
    timing_ = true;
    awaitDeadline(silentSince_ + timeout, readWait_);
}

void Connection::awaitDeadline(std::chrono::steady_clock::time_point deadline, std::uint64_t wait)
{
    auto self = shared_from_this();
    readTimer_.expires_at(deadline); // cancels the wait before
    readTimer_.async_wait(
        [self, wait](const boost::system::error_code& error) { self->onReadTimer(error, wait); });
}

void Connection::onReadTimer(const boost::system::error_code& error, std::uint64_t wait)
{
    // The expiry of a wait that was cancelled or replaced may have been queued before that
    // happened, and then arrives without an error: only the current wait counts.
    if (wait != readWait_ || error == boost::asio::error::operation_aborted || !socket_.is_open()) {
        return;
    }
    const std::chrono::milliseconds timeout = manager_.readTimeout();
    if (timeout.count() == 0) {
        timing_ = false;
        return;
    }
    // Reads do not touch the timer, so that a read costs no timer operation; they only
    // move the start of the silence, and the wait goes on to the deadline that follows.
    const auto now = std::chrono::steady_clock::now();
    if (now >= silentSince_ + timeout) {
        // The kernel asks for more of an answer only once much of what it holds has gone,
        // and still holds the end of one handed over whole: a peer that took some since the
        // last look is taking its answer, however silent, and has another timeout to go on
        // or to read what its own kernel took. (A piece the kernel took whose completion
        // waits behind this expiry shows as a change too, and rightly: the kernel had room.)
        const std::uint64_t taken = takenByPeer();
        if (taken != takenWhenLooked_) {
            takenWhenLooked_ = taken;
            silentSince_ = now;
        }
    }
    const auto deadline = silentSince_ + timeout;
    if (now < deadline) {
        awaitDeadline(deadline, wait);
        return;
    }
    timing_ = false;
    manager_.stop(shared_from_this());
}

void Connection::stop()
{
    auto self = shared_from_this();
    boost::asio::dispatch(socket_.get_executor(), [self] { self->doStop(); });
}

void Connection::doStop()
{
    if (!socket_.is_open()) {
        return;
    }
    auto self = shared_from_this();
    manager_.remove(self);
    // Released now rather than with the last handler that holds the connection.
    std::deque<PendingWrite>().swap(writes_);
    queuedBytes_ = 0;
    writesClosed_ = true;
    stopTiming();
    socket_.close();
    closed_();
}

void Connection::write(const Bytes& bytes, bool closeAfter)
{
    // The caller's vector may be gone as soon as this returns.
    PendingWrite pending{std::make_shared<const Bytes>(bytes), closeAfter};
    auto self = shared_from_this();
    boost::asio::dispatch(socket_.get_executor(), [self, pending = std::move(pending)]() mutable {
        self->enqueueWrite(std::move(pending));
    });
}

void Connection::enqueueWrite(PendingWrite pending)
{
    if (writesClosed_ || !socket_.is_open()) {
        return;
    }
    queuedBytes_ += pending.bytes->size();
    writes_.push_back(std::move(pending));
    if (writes_.size() == 1) {
        // While an answer goes out, the time out counts how long the peer takes none of
        // it, from now on; what it sends meanwhile does not keep it.
        quietFromNow();
        writeNext();
    }
}

void Connection::writeNext()
{
    auto self = shared_from_this();
    const std::shared_ptr<const Bytes> bytes = writes_.front().bytes;
    // Piece by piece rather than one composed write, so that every piece the peer takes
    // counts as its sign of life.
    const std::size_t sent = writes_.front().sent;
    socket_.async_write_some(
        boost::asio::buffer(bytes->data() + sent, bytes->size() - sent),
        [self, bytes](const boost::system::error_code& error, std::size_t written) {
            self->onWritten(error, written);
        });
}

void Connection::onWritten(const boost::system::error_code& error, std::size_t written)
{
    if (error == boost::asio::error::operation_aborted) {
        return;
    }
    auto self = shared_from_this();
    if (error) {
        manager_.stop(self);
        return;
    }
    if (writes_.empty()) {
        return; // stopped meanwhile
    }
    if (written > 0) {
        silentSince_ = std::chrono::steady_clock::now();
    }
    handed_ += written;
    PendingWrite& front = writes_.front();
    front.sent += written;
    if (front.sent < front.bytes->size()) {
        // The kernel is full, and asks for more only once much of what it holds has gone:
        // what the peer takes from now on is counted from here, once the kernel has sent
        // what it could of this piece (see onReadTimer).
        takenWhenLooked_ = takenByPeer();
        writeNext();
        return;
    }
    queuedBytes_ -= front.bytes->size();
    const bool closeAfter = writes_.front().closeAfter;
    writes_.pop_front();
    if (closeAfter) {
        writesClosed_ = true;
        std::deque<PendingWrite>().swap(writes_);
        queuedBytes_ = 0;
        boost::system::error_code ignored;
        socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        // A pending read now ends and stops the connection; without one (held back, or
        // the peer's end already read) the stop is made here.
        if (!reading_) {
            manager_.stop(self);
        }
        return;
    }
    if (!writes_.empty()) {
        writeNext();
    } else if (readEnded_) {
        manager_.stop(self); // everything the half-closed peer asked for is out
        return;
    } else {
        // Answered: counted as taken whole, so that the next look sees the end that the
        // kernel may still hold as a change only while the peer takes it.
        takenWhenLooked_ = handed_;
        quietFromNow();
    }
    // Reading resumes well below the bound, so that it does not stop and start on every
    // write.
    if (!reading_ && !readEnded_ && queuedBytes_ <= MAX_QUEUED_WRITE_BYTES / 2) {
        do_read();
    }
}

void Connection::do_read()
{
    auto self = shared_from_this();
    reading_ = true;
    socket_.async_read_some(
        boost::asio::buffer(readBuffer_),
        [self](const boost::system::error_code& error, std::size_t received) {
            self->reading_ = false;
            if (error == boost::asio::error::operation_aborted) {
                return;
            }
            if (error == boost::asio::error::eof && !self->writes_.empty()) {
                // The peer ended its sending side but may still read: what it asked for
                // goes out whole, then the connection stops (see onWritten).
                self->readEnded_ = true;
                return;
            }
            if (error) {
                self->manager_.stop(self);
                return;
            }
            // While an answer goes out, only its progress counts (see enqueueWrite).
            if (self->writes_.empty()) {
                self->silentSince_ = std::chrono::steady_clock::now();
            }
            self->data_(Bytes(self->readBuffer_.begin(), self->readBuffer_.begin() + received));
            // A data slot may have stopped the connection.
            if (self->socket_.is_open()) {
                if (!self->timing_) {
                    self->waitForSilence();
                }
                self->readOn();
            }
        });
}

void Connection::readOn()
{
    // A peer that does not take its answers is not read from either, so that the answers
    // cannot pile up without bound; onWritten starts reading again.
    if (queuedBytes_ <= MAX_QUEUED_WRITE_BYTES) {
        do_read();
    }
}

kcl::Connection Connection::connectData(const DataSlot& slot) { return data_.connect(slot); }

kcl::Connection Connection::connectClosed(const ClosedSlot& slot) { return closed_.connect(slot); }

} // namespace intercoms
} // namespace korvanta
