#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <core/Connection.h>
#include <core/Signal.h>

#include "tcp_server/ConnectionManager.h"

namespace korvanta {
namespace intercoms {

class Connection;

/// An asynchronous TCP listener on one port of every local address, IPv6 ("::") when
/// `ConvertIP::v6_protocol_` is set at construction, else IPv4 (0.0.0.0).
///
/// Every completion (accepts, reads, writes) and so every signal of the server and of its
/// connections runs on the thread inside `run`. An exception thrown by a slot leaves `run`.
/// The server is neither copied nor moved.
///
/// When the process runs out of descriptors or memory, the pending connections cannot be
/// taken: the server then tries again every `ACCEPT_RETRY_DELAY` instead of at once, and
/// logs a warning once per such episode.
class Server
{
public:
    using NewConnectionSlot = std::function<void(std::shared_ptr<Connection>)>;

    static constexpr std::chrono::milliseconds ACCEPT_RETRY_DELAY{100};

    /// Opens, configures (reuse-address), binds and listens, then starts accepting.
    /// Throws boost::system::system_error when one of those steps fails.
    explicit Server(std::uint16_t port);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    /// Releases the connection set without stopping or reporting its connections, then
    /// drops pending operations; connections nobody else holds close with them.
    ~Server();

    kcl::Connection connect(const NewConnectionSlot& slot);

    /// Serves on the calling thread until no work is left: after `stop`, once every
    /// connection has ended. Throws boost::system::system_error when running fails.
    void run();

    /// Stops accepting. May be called from any thread; from another thread than the one
    /// inside `run` it is posted there. Connections already accepted keep running.
    void stop();

private:
    void do_accept();
    void onAccepted(const boost::system::error_code& error);
    void closeAcceptor();

    kcl::Signal<std::shared_ptr<Connection>> newConnection_;
    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ip::tcp::socket socket_;
    // Delays the next accept while descriptors or memory are exhausted.
    boost::asio::steady_timer acceptRetry_;
    // Refused accepts of the current exhaustion episode; 0 outside one.
    std::uint64_t refusedAccepts_ = 0;
    ConnectionManager manager_;
};

} // namespace intercoms
} // namespace korvanta
