#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <set>

#include <boost/asio/io_context.hpp>

namespace korvanta {
namespace intercoms {

class Connection;

/// The live connections of one `Server`. Its set has no lock: only the server's thread may
/// use it. A connection leaves the set when it stops, however it stops. The two limits the
/// server applies to its connections live here, readable from any thread.
class ConnectionManager
{
public:
    ConnectionManager() = default;
    /// Each connection of this manager holds `context`, the one its socket belongs to, so
    /// that a connection kept after the server that made it is gone is still destroyed on a
    /// live context.
    explicit ConnectionManager(std::shared_ptr<boost::asio::io_context> context);
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;
    /// Releases the set's references without stopping the connections.
    ~ConnectionManager() = default;

    /// Inserts the connection, then starts it reading.
    void start(const std::shared_ptr<Connection>& connection);
    /// Erases the connection, then stops it.
    void stop(const std::shared_ptr<Connection>& connection);
    /// Stops every connection of the set and empties it.
    void stop_all();
    std::size_t size() const { return connections_.size(); }

    /// See `Server::setReadTimeout`; zero means none.
    std::chrono::milliseconds readTimeout() const
    {
        return std::chrono::milliseconds(readTimeoutMs_.load());
    }
    void setReadTimeout(std::chrono::milliseconds timeout) { readTimeoutMs_ = timeout.count(); }
    std::size_t maxConnections() const { return maxConnections_.load(); }
    void setMaxConnections(std::size_t count) { maxConnections_ = count; }

private:
    friend class Connection;

    // Erases without stopping: called by a connection that stops.
    void remove(const std::shared_ptr<Connection>& connection);

    std::shared_ptr<boost::asio::io_context> context_;
    std::set<std::shared_ptr<Connection>> connections_;
    std::atomic<std::chrono::milliseconds::rep> readTimeoutMs_{0};
    std::atomic<std::size_t> maxConnections_{0};
};

} // namespace intercoms
} // namespace korvanta
