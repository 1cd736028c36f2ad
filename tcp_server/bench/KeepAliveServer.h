#pragma once

#include <cstdint>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace bench {

/// The second peer: a plain keep-alive HTTP server on Boost.Beast, as one is written for a
/// single thread: the socket itself (no strand, no timer re-armed for every read), a
/// flat_buffer, string bodies, and one idle timer per connection that looks every
/// 30 s at the time of its last request. Answers every request with the same short text.
class KeepAliveServer
{
public:
    KeepAliveServer();
    ~KeepAliveServer();

    std::uint16_t port() const { return port_; }

private:
    void accept();

    boost::asio::io_context context_{1};
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace bench
