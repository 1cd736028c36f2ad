#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include <tcp_server/Server.h>

namespace bench {

/// The HTTP server built from this library: `Server`, one `HttpHandler` per connection and
/// the same short answer as the peer to every request, keep-alive. Runs on one thread.
class LibraryHttpServer
{
public:
    LibraryHttpServer();
    ~LibraryHttpServer();

    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_ = 0;
    std::unique_ptr<korvanta::intercoms::Server> server_;
    std::thread thread_;
};

} // namespace bench
