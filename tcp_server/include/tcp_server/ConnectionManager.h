#pragma once

#include <memory>
#include <set>

namespace korvanta {
namespace intercoms {

class Connection;

/// The live connections of one `Server`. It has no lock: only the server's thread may use
/// it. A connection leaves the set when it stops, however it stops.
class ConnectionManager
{
public:
    ConnectionManager() = default;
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

private:
    friend class Connection;

    // Erases without stopping: called by a connection that stops.
    void remove(const std::shared_ptr<Connection>& connection);

    std::set<std::shared_ptr<Connection>> connections_;
};

} // namespace intercoms
} // namespace korvanta
