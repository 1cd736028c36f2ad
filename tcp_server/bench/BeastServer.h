#pragma once

#include <cstdint>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace bench {

/// The peer: an HTTP server written after Boost.Beast's asynchronous server example (a
/// session per connection, flat_buffer, string_body, keep-alive, a 30 s stream timeout),
/// answering every request with the same short text. Runs on one thread of its own.
class BeastServer
{
public:
    BeastServer();
    ~BeastServer();

    std::uint16_t port() const { return port_; }

private:
    void accept();

    boost::asio::io_context context_{1};
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace bench
