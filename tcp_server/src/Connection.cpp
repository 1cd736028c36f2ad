#include "tcp_server/Connection.h"

#include <utility>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/write.hpp>

#include "tcp_server/ConnectionManager.h"

namespace korvanta {
namespace intercoms {

Connection::Connection(boost::asio::ip::tcp::socket socket, ConnectionManager& manager)
    : socket_(std::move(socket)), manager_(manager)
{
}

void Connection::start() { do_read(); }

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
    writes_.clear();
    writesClosed_ = true;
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
    writes_.push_back(std::move(pending));
    if (writes_.size() == 1) {
        writeNext();
    }
}

void Connection::writeNext()
{
    auto self = shared_from_this();
    const std::shared_ptr<const Bytes> bytes = writes_.front().bytes;
    boost::asio::async_write(socket_, boost::asio::buffer(*bytes),
                             [self, bytes](const boost::system::error_code& error, std::size_t) {
                                 if (error == boost::asio::error::operation_aborted) {
                                     return;
                                 }
                                 if (error) {
                                     self->manager_.stop(self);
                                     return;
                                 }
                                 if (self->writes_.empty()) {
                                     return; // stopped meanwhile
                                 }
                                 const bool closeAfter = self->writes_.front().closeAfter;
                                 self->writes_.pop_front();
                                 if (closeAfter) {
                                     // The pending read then ends and stops the connection.
                                     self->writesClosed_ = true;
                                     self->writes_.clear();
                                     boost::system::error_code ignored;
                                     self->socket_.shutdown(
                                         boost::asio::ip::tcp::socket::shutdown_both, ignored);
                                     return;
                                 }
                                 if (!self->writes_.empty()) {
                                     self->writeNext();
                                 }
                             });
}

void Connection::do_read()
{
    auto self = shared_from_this();
    socket_.async_read_some(
        boost::asio::buffer(readBuffer_),
        [self](const boost::system::error_code& error, std::size_t received) {
            if (error == boost::asio::error::operation_aborted) {
                return;
            }
            if (error) {
                self->manager_.stop(self);
                return;
            }
            self->data_(Bytes(self->readBuffer_.begin(), self->readBuffer_.begin() + received));
            // A data slot may have stopped the connection.
            if (self->socket_.is_open()) {
                self->do_read();
            }
        });
}

kcl::Connection Connection::connectData(const DataSlot& slot) { return data_.connect(slot); }

kcl::Connection Connection::connectClosed(const ClosedSlot& slot) { return closed_.connect(slot); }

} // namespace intercoms
} // namespace korvanta
