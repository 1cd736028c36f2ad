/*
 * Keeps each started connection alive by holding a shared pointer to it until it is stopped, as
 * its own handlers hold only weak ones.
 */
#include "tcp_server/ConnectionManager.h"

#include <utility>
#include <vector>

#include "tcp_server/Connection.h"

namespace korvanta {
namespace intercoms {

ConnectionManager::ConnectionManager(std::shared_ptr<boost::asio::io_context> context)
    : context_(std::move(context))
{
}

void ConnectionManager::start(const std::shared_ptr<Connection>& connection)
{
    connections_.insert(connection);
    connection->start();
}

void ConnectionManager::stop(const std::shared_ptr<Connection>& connection)
{
    // The argument must not refer to the set's own element, which this erase would destroy before
    // the next line uses it.
    connections_.erase(connection);
    connection->stop();
}

void ConnectionManager::stop_all()
{
    // Each stopping connection erases itself: walk a copy.
    const std::vector<std::shared_ptr<Connection>> all(connections_.begin(), connections_.end());
    connections_.clear();
    for (const auto& connection : all) {
        connection->stop();
    }
}

// Connection::doStop calls this; after stop or stop_all the entry is already gone and nothing
// happens.
void ConnectionManager::remove(const std::shared_ptr<Connection>& connection)
{
    connections_.erase(connection);
}

} // namespace intercoms
} // namespace korvanta
