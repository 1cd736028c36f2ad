/*
 * Generates keep-alive HTTP load and counts the complete answers. Each client thread has its own
 * io_context and its share of the connections, so the answer counter is the only thing the threads
 * change together. A connection cycles through sending, reading the head and reading the body, and
 * its pending handler keeps it alive. An error in a handler starts no further operation, so that
 * connection drops out, and a thread ends when its context has no work left.
 */
#include "HttpLoad.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

namespace bench {

namespace {

// Lives as long as the program because the asynchronous writes refer to it without copying.
const std::string REQUEST = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: bench\r\n\r\n";

// One keep-alive connection: request, whole answer, next request.
class ClientConnection : public std::enable_shared_from_this<ClientConnection>
{
public:
    ClientConnection(boost::asio::io_context& context, int requests,
                     std::atomic<std::uint64_t>& answered)
        : socket_(context), left_(requests), answered_(answered)
    {
    }

    void start(std::uint16_t port)
    {
        socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
        // Sends each small request at once instead of letting Nagle's algorithm hold it back.
        socket_.set_option(boost::asio::ip::tcp::no_delay(true));
        send();
    }

private:
    void send()
    {
        // The test uses the value before the decrement: with 2 requests, calls see 2 and 1 and
        // send, and the third sees 0 and shuts down.
        if (left_-- == 0) {
            boost::system::error_code ignored;
            socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
            return;
        }
        auto self = shared_from_this();
        boost::asio::async_write(socket_, boost::asio::buffer(REQUEST),
                                 [self](boost::system::error_code error, std::size_t) {
                                     if (!error) {
                                         self->readHead();
                                     }
                                 });
    }

    void readHead()
    {
        auto self = shared_from_this();
        // The read may take in more than the head, so input_ can already hold some or all of the
        // body. headLength counts up to and including the blank line.
        boost::asio::async_read_until(
            socket_, boost::asio::dynamic_buffer(input_), "\r\n\r\n",
            [self](boost::system::error_code error, std::size_t headLength) {
                if (!error) {
                    self->readBody(headLength);
                }
            });
    }

    void readBody(std::size_t headLength)
    {
        const std::size_t at = input_.find("Content-Length: ");
        // A missing header gives npos, which is never below headLength, so the body counts as
        // empty. The 16 skips the header's name, colon and space; the match is case-sensitive.
        const std::size_t length =
            at < headLength ? std::strtoul(input_.c_str() + at + 16, nullptr, 10) : 0;
        const std::size_t total = headLength + length;
        auto self = shared_from_this();
        auto done = [self, total](boost::system::error_code error, std::size_t) {
            if (error) {
                return;
            }
            self->input_.erase(0, total);
            ++self->answered_;
            self->send();
        };
        // With a head of 60 bytes and a body of 5, total is 65: if 62 bytes are in, 3 more are
        // read, and if all 65 are in, no read is started.
        if (input_.size() >= total) {
            done({}, 0);
            return;
        }
        boost::asio::async_read(socket_, boost::asio::dynamic_buffer(input_),
                                boost::asio::transfer_exactly(total - input_.size()), done);
    }

    boost::asio::ip::tcp::socket socket_;
    int left_;
    std::atomic<std::uint64_t>& answered_;
    std::string input_;
};

} // namespace

std::uint64_t driveHttpLoad(std::uint16_t port, int connections, int requests, int threads)
{
    std::atomic<std::uint64_t> answered{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < threads; ++t) {
        // The first threads take the remainder: 64 connections over 3 threads give 22, 21 and 21.
        const int mine = connections / threads + (t < connections % threads ? 1 : 0);
        // mine is copied because it ends with this loop pass; the rest is used by reference and
        // outlives the threads through the joins below.
        clients.emplace_back([&, mine] {
            boost::asio::io_context context(1);
            for (int c = 0; c < mine; ++c) {
                std::make_shared<ClientConnection>(context, requests, answered)->start(port);
            }
            context.run();
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    return answered;
}

} // namespace bench
