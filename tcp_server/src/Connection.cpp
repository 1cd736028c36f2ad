#include "tcp_server/Connection.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <optional>
#include <utility>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/write.hpp>

#include "tcp_server/ConnectionManager.h"

namespace korvanta {
namespace intercoms {

namespace {

// The bytes of the writes that a TCP socket's kernel holds: with SIOCOUTQ those its peer has
// not acknowledged, with SIOCOUTQNSD those not even sent.
template <int REQUEST>
class HeldBytes
{
public:
    int name() const { return REQUEST; }
    void* data() { return &count_; }
    int count() const { return count_; }

private:
    int count_ = 0;
};

// How long ago a TCP socket's kernel last sent its peer data and last heard from it, from the
// kernel's own record.
class LastExchange
{
public:
    template <typename Protocol>
    int level(const Protocol&) const
    {
        return IPPROTO_TCP;
    }
    template <typename Protocol>
    int name(const Protocol&) const
    {
        return TCP_INFO;
    }
    template <typename Protocol>
    tcp_info* data(const Protocol&)
    {
        return &info_;
    }
    template <typename Protocol>
    std::size_t size(const Protocol&) const
    {
        return sizeof info_;
    }
    // An older kernel fills less of the record; the ages are among its first fields.
    template <typename Protocol>
    void resize(const Protocol&, std::size_t)
    {
    }
    // How long ago the earlier of the two was: since when both have happened.
    std::chrono::milliseconds sinceBoth() const
    {
        return std::chrono::milliseconds(
            std::max(info_.tcpi_last_data_sent, info_.tcpi_last_ack_recv));
    }

private:
    tcp_info info_{};
};

// While the kernel holds some of the writes unsent, it is asked this many times a timeout
// whether the peer acknowledged more.
constexpr int LOOKS_PER_TIMEOUT = 32;

std::chrono::steady_clock::duration lookEvery(std::chrono::milliseconds timeout)
{
    return std::max<std::chrono::steady_clock::duration>(timeout / LOOKS_PER_TIMEOUT,
                                                         std::chrono::milliseconds(1));
}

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

template <typename Request>
bool Connection::heldBytes(int& count)
{
    Request held;
    boost::system::error_code error;
    socket_.io_control(held, error);
    count = error ? 0 : held.count();
    return !error;
}

std::optional<std::chrono::steady_clock::time_point>
Connection::lastTook(std::chrono::steady_clock::time_point now)
{
    // When the peer's side made room for more, which the kernel fills at once: at the kernel's
    // last send to it or its last word from it, whichever was earlier.
    LastExchange last;
    boost::system::error_code error;
    socket_.get_option(last, error);
    if (error) {
        return std::nullopt;
    }
    return now - last.sinceBoth();
}

void Connection::lookAtPeer(std::chrono::steady_clock::time_point now)
{
    // More acknowledged since the last look is the peer's side taking some since then; what
    // the kernel sends is no sign of it, as it also sends into the void after a peer that
    // vanished. Both moments that date it may come later than the taking (the kernel resends
    // what a peer is slow to acknowledge, and the peer answers that), or earlier (the peer's
    // kernel may hold its acknowledgement back): the moment is kept between the two looks.
    answerMayBeHeld_ = false;
    int unacknowledged = 0;
    int unsent = 0;
    if (!heldBytes<HeldBytes<SIOCOUTQ>>(unacknowledged) ||
        !heldBytes<HeldBytes<SIOCOUTQNSD>>(unsent)) {
        watching_ = false;
        return;
    }
    const std::uint64_t taken = handed_ - static_cast<std::uint64_t>(unacknowledged);
    if (taken != takenWhenLooked_) {
        takenWhenLooked_ = taken;
        const auto took = std::clamp(lastTook(now).value_or(now), lookedAt_, now);
        silentSince_ = std::max(silentSince_, took);
    }
    lookedAt_ = now;
    watching_ = !writes_.empty() || unsent > 0;
}

void Connection::lookAtAnswer(std::chrono::steady_clock::time_point now,
                              std::chrono::milliseconds timeout)
{
    // The first look since the last write went out, once the peer has been silent a timeout
    // since: a look on every answer, a system call, cost a tenth of the rate of answers that
    // the kernel sends at once. The peer's side may have taken the end that the kernel held
    // meanwhile, and is silent from then on; with no earlier count to compare, only the
    // kernel's record dates it (see lastTook). While the kernel still holds some unsent, the
    // peer is watched as during a write, with one look more to show that it takes some.
    answerMayBeHeld_ = false;
    int unacknowledged = 0;
    int unsent = 0;
    if (!heldBytes<HeldBytes<SIOCOUTQ>>(unacknowledged) ||
        !heldBytes<HeldBytes<SIOCOUTQNSD>>(unsent)) {
        return;
    }
    takenWhenLooked_ = handed_ - static_cast<std::uint64_t>(unacknowledged);
    lookedAt_ = now;
    if (const auto took = lastTook(now)) {
        silentSince_ = std::max(silentSince_, *took);
    }
    watching_ = !writes_.empty() || unsent > 0;
    if (watching_) {
        silentSince_ = std::max(silentSince_, now + lookEvery(timeout) - timeout);
    }
}

void Connection::watchFromNow()
{
    // A piece the kernel took is a sign that the peer took some; what the peer acknowledged of
    // it by now is not another: on loopback its side has taken what it had room for before
    // this runs. The kernel sends what it holds of the writes as the peer makes room: while it
    // holds some unsent, it is looked at.
    const auto now = std::chrono::steady_clock::now();
    silentSince_ = now;
    answerMayBeHeld_ = false;
    int unsent = 0;
    int unacknowledged = 0;
    watching_ = heldBytes<HeldBytes<SIOCOUTQNSD>>(unsent) && (!writes_.empty() || unsent > 0) &&
                heldBytes<HeldBytes<SIOCOUTQ>>(unacknowledged);
    takenWhenLooked_ = handed_ - static_cast<std::uint64_t>(unacknowledged);
    lookedAt_ = now;
    if (!timing_) {
        waitForSilence();
        return;
    }
    const auto look = now + lookEvery(manager_.readTimeout());
    if (watching_ && readTimer_.expiry() > look) {
        awaitDeadline(look, readWait_);
    }
}

std::chrono::steady_clock::time_point
Connection::nextWake(std::chrono::steady_clock::time_point now,
                     std::chrono::milliseconds timeout) const
{
    const auto deadline = silentSince_ + timeout;
    return watching_ ? std::min(deadline, now + lookEvery(timeout)) : deadline;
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
    awaitDeadline(nextWake(std::chrono::steady_clock::now(), timeout), readWait_);
}

void Connection::awaitDeadline(std::chrono::steady_clock::time_point deadline, std::uint64_t wait)
{
    readTimer_.expires_at(deadline); // cancels the wait before
    readTimer_.async_wait([weak = weak_from_this(), wait](const boost::system::error_code& error) {
        if (const auto self = weak.lock()) {
            self->onReadTimer(error, wait);
        }
    });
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
    // What the peer takes of the writes sets off no handler here (the kernel asks for more
    // only once much of what it holds has gone, and sends what it holds as the peer makes
    // room): while it holds some unsent, it is asked.
    const auto now = std::chrono::steady_clock::now();
    if (watching_) {
        lookAtPeer(now);
    } else if (answerMayBeHeld_ && now >= silentSince_ + timeout) {
        lookAtAnswer(now, timeout);
    }
    if (now < silentSince_ + timeout) {
        awaitDeadline(nextWake(now, timeout), wait);
        return;
    }
    timing_ = false;
    manager_.stop(shared_from_this());
}

void Connection::stop()
{
    boost::asio::dispatch(socket_.get_executor(), [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->doStop();
        }
    });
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
    boost::asio::dispatch(socket_.get_executor(),
                          [weak = weak_from_this(), pending = std::move(pending)]() mutable {
                              if (const auto self = weak.lock()) {
                                  self->enqueueWrite(std::move(pending));
                              }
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
    const std::shared_ptr<const Bytes> bytes = writes_.front().bytes;
    // Piece by piece rather than one composed write: every piece the kernel takes is a sign
    // that the peer took some, and what was handed over tells how much of it the peer has
    // acknowledged (see lookAtPeer).
    const std::size_t sent = writes_.front().sent;
    socket_.async_write_some(boost::asio::buffer(bytes->data() + sent, bytes->size() - sent),
                             [weak = weak_from_this(),
                              bytes](const boost::system::error_code& error, std::size_t written) {
                                 if (const auto self = weak.lock()) {
                                     self->onWritten(error, written);
                                 }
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
    const auto now = std::chrono::steady_clock::now();
    if (written > 0) {
        silentSince_ = now;
    }
    handed_ += written;
    PendingWrite& front = writes_.front();
    front.sent += written;
    if (front.sent < front.bytes->size()) {
        // The kernel is full: what the peer takes from now on shows as it acknowledging more.
        watchFromNow();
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
        // Answered. Whether the kernel still holds some of it is asked only if the peer stays
        // silent a timeout from now (see lookAtAnswer).
        silentSince_ = now;
        answerMayBeHeld_ = true;
        if (!timing_) {
            waitForSilence();
        }
    }
    // Reading resumes well below the bound, so that it does not stop and start on every
    // write.
    if (!reading_ && !readEnded_ && queuedBytes_ <= MAX_QUEUED_WRITE_BYTES / 2) {
        do_read();
    }
}

void Connection::do_read()
{
    reading_ = true;
    socket_.async_read_some(
        boost::asio::buffer(readBuffer_),
        [weak = weak_from_this()](const boost::system::error_code& error, std::size_t received) {
            if (const auto self = weak.lock()) {
                self->onRead(error, received);
            }
        });
}

void Connection::onRead(const boost::system::error_code& error, std::size_t received)
{
    reading_ = false;
    if (error == boost::asio::error::operation_aborted) {
        return;
    }
    auto self = shared_from_this();
    if (error == boost::asio::error::eof && !writes_.empty()) {
        // The peer ended its sending side but may still read: what it asked for goes out
        // whole, then the connection stops (see onWritten).
        readEnded_ = true;
        return;
    }
    if (error) {
        manager_.stop(self);
        return;
    }
    // While an answer goes out, only its progress counts (see enqueueWrite).
    if (writes_.empty()) {
        silentSince_ = std::chrono::steady_clock::now();
    }
    data_(Bytes(readBuffer_.begin(), readBuffer_.begin() + received));
    // A data slot may have stopped the connection.
    if (socket_.is_open()) {
        if (!timing_) {
            waitForSilence();
        }
        readOn();
    }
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
