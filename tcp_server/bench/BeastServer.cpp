/*
 * Accepts loopback connections and answers each HTTP request with a fixed text, all through
 * asynchronous calls on one background thread. Each accepted socket moves into a session that
 * loops from read to write and back until the client ends, an error occurs or the answer calls for
 * a close. Nothing holds a list of sessions: the pending handler's shared pointer keeps a session
 * alive, and it is destroyed once no handler is left.
 */
#include "BeastServer.h"

#include <chrono>
#include <memory>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "HttpLoad.h"

namespace bench {

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

class Session : public std::enable_shared_from_this<Session>
{
public:
    explicit Session(boost::asio::ip::tcp::socket&& socket) : stream_(std::move(socket)) {}

    void run()
    {
        // The socket was accepted on its own strand, so the first read is started there too, like
        // the handlers after it.
        boost::asio::dispatch(stream_.get_executor(),
                              beast::bind_front_handler(&Session::read, shared_from_this()));
    }

private:
    void read()
    {
        request_ = {};
        // The deadline stays in force until it is set again, so these 30 seconds cover the read
        // and the write of its answer.
        stream_.expires_after(std::chrono::seconds(30));
        http::async_read(stream_, buffer_, request_,
                         beast::bind_front_handler(&Session::onRead, shared_from_this()));
    }

    void onRead(beast::error_code error, std::size_t)
    {
        // The client closed between two requests, which is a normal end; other errors just let the
        // session go.
        if (error == http::error::end_of_stream) {
            return close();
        }
        if (error) {
            return;
        }
        response_ = std::make_shared<http::response<http::string_body>>(http::status::ok,
                                                                        request_.version());
        response_->set(http::field::content_type, ANSWER_CONTENT_TYPE);
        response_->keep_alive(request_.keep_alive());
        response_->body() = ANSWER_BODY;
        response_->prepare_payload();
        // The write only refers to the message, so response_ must hold it until onWrite. The bound
        // need_eof() value arrives ahead of the error and size, as onWrite's first parameter.
        http::async_write(stream_, *response_,
                          beast::bind_front_handler(&Session::onWrite, shared_from_this(),
                                                    response_->need_eof()));
    }

    void onWrite(bool close, beast::error_code error, std::size_t)
    {
        if (error) {
            return;
        }
        if (close) {
            return this->close();
        }
        response_.reset();
        read();
    }

    void close()
    {
        beast::error_code ignored;
        stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    // Carries bytes read beyond one request over to the next read, so it must not be cleared
    // between them.
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    std::shared_ptr<http::response<http::string_body>> response_;
};

} // namespace

BeastServer::BeastServer() : acceptor_(context_)
{
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(boost::asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(boost::asio::socket_base::max_listen_connections);
    // Binding to port 0 lets the system choose, so the real number is known only after the bind.
    port_ = acceptor_.local_endpoint().port();
    // Queued before the thread starts, because run() returns at once when there is no work.
    accept();
    thread_ = std::thread([this] { context_.run(); });
}

BeastServer::~BeastServer()
{
    // Makes run() return even with sessions still open; the join must finish before the context is
    // destroyed.
    context_.stop();
    thread_.join();
}

void BeastServer::accept()
{
    acceptor_.async_accept(boost::asio::make_strand(context_),
                           [this](beast::error_code error, boost::asio::ip::tcp::socket socket) {
                               if (!error) {
                                   std::make_shared<Session>(std::move(socket))->run();
                               }
                               accept();
                           });
}

} // namespace bench
