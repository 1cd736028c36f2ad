/*
 * Wires the library's server, connections and HTTP handler into a server that gives every parsed
 * request one prebuilt answer. Received bytes go from the connection to its handler, whose
 * callbacks write the answer or stop the connection. Callbacks are attached before the thread
 * enters run().
 */
#include "LibraryHttpServer.h"

#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>

#include <tcp_server/Connection.h>
#include <tcp_server/HttpHandler.h>

#include "HttpLoad.h"

namespace bench {

namespace {

using korvanta::intercoms::Connection;
using korvanta::intercoms::http::HttpHandler;
using korvanta::intercoms::http::HttpMessage;
using Bytes = std::vector<std::uint8_t>;

// Builds the whole answer as raw bytes, with Content-Length taken from the body: 5 for "Hello".
Bytes answer()
{
    const std::string body = ANSWER_BODY;
    const std::string text =
        std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + ANSWER_CONTENT_TYPE +
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return Bytes(text.begin(), text.end());
}

// The probe closes on return, so another process may take the port before the server binds it.
std::uint16_t freePort()
{
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor probe(context, {boost::asio::ip::tcp::v4(), 0});
    return probe.local_endpoint().port();
}

} // namespace

LibraryHttpServer::LibraryHttpServer()
{
    // Hence the retries: a failed construction leaves server_ null and the next pass tries a new
    // port.
    for (int attempt = 0; attempt < 20 && !server_; ++attempt) {
        port_ = freePort();
        try {
            server_ = std::make_unique<korvanta::intercoms::Server>(port_);
        } catch (const boost::system::system_error&) {
        }
    }
    if (!server_) {
        throw std::runtime_error("no free port");
    }
    server_->connect([](std::shared_ptr<Connection> connection) {
        // Built once, at the first connection, and shared by all later ones.
        static const Bytes response = answer();
        auto handler = std::make_shared<HttpHandler>();
        // The data callback below carries the handler, so a strong pointer back to the connection
        // could keep both alive in a ring.
        std::weak_ptr<Connection> weak = connection;
        handler->connectMessage([weak](std::shared_ptr<HttpMessage>) {
            if (auto self = weak.lock()) {
                self->write(response, false);
            }
        });
        handler->connectUnrecognized([weak](Bytes) {
            if (auto self = weak.lock()) {
                self->stop();
            }
        });
        connection->connectData([handler](Bytes data) { handler->parse(data); });
    });
    thread_ = std::thread([this] { server_->run(); });
}

LibraryHttpServer::~LibraryHttpServer()
{
    // Every load closes its connections, so once the listener closes, run ends.
    server_->stop();
    thread_.join();
}

} // namespace bench
