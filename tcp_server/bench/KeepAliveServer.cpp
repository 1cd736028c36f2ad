/*
 * Serves a fixed HTTP answer over keep-alive connections on loopback, with one background thread
 * running every handler. Each session has two chains of asynchronous calls: one alternates reads
 * and writes, the other is a repeating idle check. Both share the socket and the time of the last
 * request without a lock or strand, which relies on a single thread running the context. Each
 * chain holds a shared pointer to the session, so both must end before it is destroyed.
 */
#include "KeepAliveServer.h"

#include <chrono>
#include <memory>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "HttpLoad.h"

namespace bench {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto IDLE_TIMEOUT = std::chrono::seconds(30);

class KeepAliveSession : public std::enable_shared_from_this<KeepAliveSession>
{
public:
    explicit KeepAliveSession(tcp::socket&& socket)
        : socket_(std::move(socket)), idle_(socket_.get_executor())
    {
    }

    void run()
    {
        watchIdle();
        read();
    }

private:
    // One timer for the connection's life, not one per request: it wakes every IDLE_TIMEOUT and
    // closes the connection when no request came in since the last look.
    void watchIdle()
    {
        idle_.expires_after(IDLE_TIMEOUT);
        idle_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (error || !self->socket_.is_open()) {
                return;
            }
            // Looks come at fixed intervals, so a quiet connection can last almost twice the
            // timeout: with a last request at 1 s, the look at 30 s sees 29 s and waits again, and
            // the one at 60 s closes.
            if (Clock::now() - self->lastRequest_ >= IDLE_TIMEOUT) {
                beast::error_code ignored;
                // Closing aborts the pending read or write, whose handler then sees an error and
                // ends the other chain.
                self->socket_.close(ignored);
                return;
            }
            self->watchIdle();
        });
    }

    void read()
    {
        request_ = {};
        http::async_read(socket_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             self->onRead(error);
                         });
    }

    void onRead(beast::error_code error)
    {
        if (error) {
            return close(error == http::error::end_of_stream);
        }
        // Only a completely read request counts as activity; bytes of a partial one do not
        // postpone the idle close.
        lastRequest_ = Clock::now();
        // The same response object serves each request, so version, keep-alive and body are set
        // anew every time. It is a member because the write refers to it until its handler runs.
        response_.result(http::status::ok);
        response_.version(request_.version());
        response_.set(http::field::content_type, ANSWER_CONTENT_TYPE);
        response_.keep_alive(request_.keep_alive());
        response_.body() = ANSWER_BODY;
        response_.prepare_payload();
        http::async_write(socket_, response_,
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              // need_eof() is true when the answer must be followed by a close, as
                              // when the client did not ask to keep the connection.
                              if (error || self->response_.need_eof()) {
                                  return self->close(!error);
                              }
                              self->read();
                          });
    }

    void close(bool graceful)
    {
        beast::error_code ignored;
        if (graceful) {
            socket_.shutdown(tcp::socket::shutdown_send, ignored);
        }
        // Without this the waiting timer would hold the session, and with it the socket, until the
        // next look.
        idle_.cancel();
    }

    tcp::socket socket_;
    // Must stay declared after socket_, whose executor it takes during construction.
    boost::asio::steady_timer idle_;
    // Starts at creation, so a client that never sends a request is closed at the first look.
    Clock::time_point lastRequest_ = Clock::now();
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
};

} // namespace

KeepAliveServer::KeepAliveServer() : acceptor_(context_)
{
    const tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(boost::asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(boost::asio::socket_base::max_listen_connections);
    port_ = acceptor_.local_endpoint().port();
    accept();
    // Started last, when the port is known and an accept is pending to keep run() from returning.
    thread_ = std::thread([this] { context_.run(); });
}

KeepAliveServer::~KeepAliveServer()
{
    context_.stop();
    thread_.join();
}

void KeepAliveServer::accept()
{
    acceptor_.async_accept(context_, [this](beast::error_code error, tcp::socket socket) {
        if (!error) {
            std::make_shared<KeepAliveSession>(std::move(socket))->run();
        }
        accept();
    });
}

} // namespace bench
