#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
/// Two limits guard the server against peers that hold it without using it; both may be
/// changed at any time, from any thread, and apply from the next connection or wait on:
/// - the read timeout (`DEFAULT_READ_TIMEOUT`, `setReadTimeout`): a connection is stopped
///   when its peer has been silent that long: the time between two reads, counted from the
///   start and again from each answer gone out. An idle peer goes, and so does one that
///   trickles less than a byte per timeout; a peer that keeps sending stays, answered or
///   not (a stream of documents). While an answer is being written, the timeout counts
///   how long the peer takes none of it instead: a peer that stops taking its answer goes
///   one timeout after it last took some (as with a socket's send timeout), one that takes
///   some of it within every timeout, however slowly, gets it whole, the end that the
///   kernel still holds too (see `Connection` for what counts as taking). Zero turns it
///   off.
/// - the connection cap (`DEFAULT_MAX_CONNECTIONS`, `setMaxConnections`): a connection
///   accepted while that many are live is closed at once, without a new-connection signal.
///
/// When the process runs out of descriptors or memory, the pending connections cannot be
/// taken: the server then tries again every `ACCEPT_RETRY_DELAY` instead of at once.
///
/// The server reports its own troubles (descriptors exhausted, the cap reached, and their
/// ends) as one line of text each on the notice signal, once per episode, on the server's
/// thread; it writes no log of its own.
class Server
{
public:
    using NewConnectionSlot = std::function<void(std::shared_ptr<Connection>)>;
    using NoticeSlot = std::function<void(const std::string&)>;

    static constexpr std::chrono::milliseconds ACCEPT_RETRY_DELAY{100};
    static constexpr std::chrono::milliseconds DEFAULT_READ_TIMEOUT{60000};
    static constexpr std::size_t DEFAULT_MAX_CONNECTIONS = 512;

    /// Opens, configures (reuse-address), binds and listens, then starts accepting.
    /// Throws boost::system::system_error when one of those steps fails.
    explicit Server(std::uint16_t port);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    /// Releases the connection set, without stopping or reporting its connections; those
    /// that nobody else holds close with it (pending operations hold none). One that a slot
    /// kept may outlive the server: its socket closes when the last holder lets it go.
    ~Server();

    kcl::Connection connect(const NewConnectionSlot& slot);
    kcl::Connection connectNotice(const NoticeSlot& slot);

    /// Zero: connections are never timed out.
    void setReadTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds readTimeout() const;
    /// Zero: no connection is kept.
    void setMaxConnections(std::size_t count);
    std::size_t maxConnections() const;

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
    void notice(const std::string& text);

    kcl::Signal<std::shared_ptr<Connection>> newConnection_;
    kcl::Signal<std::string> notice_;
    // Shared with every connection, so that one kept after the server outlives it on a live
    // context. Pending operations hold no connection: the end of the server's set releases
    // every connection that nobody else holds.
    std::shared_ptr<boost::asio::io_context> context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ip::tcp::socket socket_;
    // Delays the next accept while descriptors or memory are exhausted.
    boost::asio::steady_timer acceptRetry_;
    // Refused accepts of the current exhaustion episode; 0 outside one.
    std::uint64_t refusedAccepts_ = 0;
    // Connections closed at once since the cap was reached; 0 below it.
    std::uint64_t cappedAccepts_ = 0;
    ConnectionManager manager_;
};

} // namespace intercoms
} // namespace korvanta
