#include "tcp_server/Server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/socket_base.hpp>

#include <core/IpFormat.h>

#include "tcp_server/Connection.h"

namespace korvanta {
namespace intercoms {

namespace {

boost::asio::ip::tcp::endpoint listeningEndpoint(std::uint16_t port)
{
    const bool v6 = ip_format::ConvertIP::v6_protocol_;
    return boost::asio::ip::tcp::endpoint(
        v6 ? boost::asio::ip::tcp::v6() : boost::asio::ip::tcp::v4(), port);
}

} // namespace

Server::Server(std::uint16_t port) : acceptor_(context_), socket_(context_)
{
    const boost::asio::ip::tcp::endpoint endpoint = listeningEndpoint(port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(boost::asio::socket_base::max_listen_connections);
    do_accept();
}

Server::~Server() = default;

kcl::Connection Server::connect(const NewConnectionSlot& slot)
{
    return newConnection_.connect(slot);
}

void Server::run() { context_.run(); }

void Server::stop()
{
    boost::asio::dispatch(context_, [this] { closeAcceptor(); });
}

void Server::closeAcceptor() { acceptor_.close(); }

void Server::do_accept()
{
    acceptor_.async_accept(socket_, [this](const boost::system::error_code& error) {
        if (!acceptor_.is_open()) {
            boost::system::error_code ignored;
            socket_.close(ignored);
            return;
        }
        if (!error) {
            auto connection = std::make_shared<Connection>(std::move(socket_), manager_);
            newConnection_(connection);
            manager_.start(connection);
        }
        do_accept();
    });
}

} // namespace intercoms
} // namespace korvanta
