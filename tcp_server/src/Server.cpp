/*
 * Listens on one TCP port and turns each accepted socket into a Connection, which is announced to
 * the slots and then started by the manager. Accepting is a loop: do_accept() arms one accept,
 * onAccepted() handles its result and arms the next, at once or after a pause. The asynchronous
 * work runs on context_, so nothing is accepted until run() is called. Two counters hold the
 * length of the current streak of refused or closed accepts, so that a streak gives one notice at
 * its start and one at its end.
 */
#include "tcp_server/Server.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/socket_base.hpp>

#include <core/IpFormat.h>

#include "tcp_server/Connection.h"

namespace korvanta {
namespace intercoms {

namespace {

boost::asio::ip::tcp::endpoint listeningEndpoint(std::uint16_t port)
{
    // Read once, while the server is constructed: a later change of the flag does not move a
    // listener that is already bound.
    const bool v6 = ip_format::ConvertIP::v6_protocol_;
    return boost::asio::ip::tcp::endpoint(
        v6 ? boost::asio::ip::tcp::v6() : boost::asio::ip::tcp::v4(), port);
}

// What the process lacks when an accept fails for want of descriptors or memory.
bool outOfResources(const boost::system::error_code& error)
{
    // The numbers below have their errno meaning in the system category only; in another category
    // the same value is a different error.
    if (error.category() != boost::asio::error::get_system_category()) {
        return false;
    }
    switch (error.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM: return true;
    default: return false;
    }
}

} // namespace

Server::Server(std::uint16_t port)
    : context_(std::make_shared<boost::asio::io_context>())
    , acceptor_(*context_)
    , socket_(*context_)
    , acceptRetry_(*context_)
    , manager_(context_)
{
    manager_.setReadTimeout(DEFAULT_READ_TIMEOUT);
    manager_.setMaxConnections(DEFAULT_MAX_CONNECTIONS);
    // open() needs the protocol of the endpoint, and reuse_address has to be set before bind() to
    // have an effect on it. These calls throw on failure, so a port that cannot be bound makes the
    // constructor fail.
    const boost::asio::ip::tcp::endpoint endpoint = listeningEndpoint(port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(boost::asio::socket_base::max_listen_connections);
    // Only queued here: the handler runs from run(), so slots connected between construction and
    // run() miss no connection.
    do_accept();
}

Server::~Server() = default;

kcl::Connection Server::connect(const NewConnectionSlot& slot)
{
    return newConnection_.connect(slot);
}

kcl::Connection Server::connectNotice(const NoticeSlot& slot) { return notice_.connect(slot); }

void Server::setReadTimeout(std::chrono::milliseconds timeout)
{
    // A negative timeout is raised to 0.
    manager_.setReadTimeout(std::max(timeout, std::chrono::milliseconds(0)));
}

std::chrono::milliseconds Server::readTimeout() const { return manager_.readTimeout(); }

void Server::setMaxConnections(std::size_t count) { manager_.setMaxConnections(count); }

std::size_t Server::maxConnections() const { return manager_.maxConnections(); }

void Server::notice(const std::string& text) { notice_(text); }

void Server::run() { context_->run(); }

void Server::stop()
{
    // Runs at once on a thread that is already running the context and is queued to it from
    // elsewhere, which keeps the acceptor and the timer in the hands of the context. The server
    // has to outlive the queued call, which uses `this`.
    boost::asio::dispatch(*context_, [this] { closeAcceptor(); });
}

void Server::closeAcceptor()
{
    // A pending accept then completes with an error, and onAccepted() ends the loop because the
    // acceptor is no longer open.
    acceptor_.close();
    acceptRetry_.cancel();
}

void Server::do_accept()
{
    acceptor_.async_accept(socket_,
                           [this](const boost::system::error_code& error) { onAccepted(error); });
}

void Server::onAccepted(const boost::system::error_code& error)
{
    // Tested before the error, as an accept may have succeeded just before the acceptor was
    // closed; its socket is closed here and not announced.
    if (!acceptor_.is_open()) {
        boost::system::error_code ignored;
        socket_.close(ignored);
        return;
    }
    if (outOfResources(error)) {
        // The connection stays in the backlog and the listener stays readable: accepting
        // again at once would spin until a descriptor is freed.
        if (refusedAccepts_++ == 0) {
            boost::system::error_code ignored;
            notice("Cannot accept connections on port " +
                   std::to_string(acceptor_.local_endpoint(ignored).port()) + ": " +
                   error.message() + "; trying again every " +
                   std::to_string(ACCEPT_RETRY_DELAY.count()) + " ms");
        }
        // The return below skips do_accept(), so this timer is what carries the loop on.
        acceptRetry_.expires_after(ACCEPT_RETRY_DELAY);
        acceptRetry_.async_wait([this](const boost::system::error_code& waited) {
            // A wait that had already expired when it was cancelled arrives without
            // operation_aborted, hence the second test.
            if (waited != boost::asio::error::operation_aborted && acceptor_.is_open()) {
                do_accept();
            }
        });
        return;
    }
    if (!error) {
        // After three failures and a success, the notices are one at the first failure and this
        // one, which counts 3.
        if (refusedAccepts_ > 0) {
            notice("Accepting connections again after " + std::to_string(refusedAccepts_) +
                   " refused attempts");
            refusedAccepts_ = 0;
        }
        if (manager_.size() >= manager_.maxConnections()) {
            // Refused at once rather than left in the backlog, where the peer would wait
            // without an answer.
            boost::system::error_code ignored;
            socket_.close(ignored);
            if (cappedAccepts_++ == 0) {
                notice("Connection limit of " + std::to_string(manager_.maxConnections()) +
                       " reached on port " +
                       std::to_string(acceptor_.local_endpoint(ignored).port()) +
                       ": new connections are closed until one ends");
            }
        } else {
            if (cappedAccepts_ > 0) {
                notice("Below the connection limit again after " + std::to_string(cappedAccepts_) +
                       " closed connections");
                cappedAccepts_ = 0;
            }
            // The moved-from socket is again a closed socket on the same context, ready for the
            // next accept.
            auto connection = std::make_shared<Connection>(std::move(socket_), manager_);
            // Announced before it is started, so that slots can attach themselves to the
            // connection first.
            newConnection_(connection);
            manager_.start(connection);
        }
    }
    // Errors other than a lack of resources also come here and lead straight to the next accept.
    do_accept();
}

} // namespace intercoms
} // namespace korvanta
