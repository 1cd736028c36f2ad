/*
 * Runs a small HTTP endpoint whose replies carry a status and headers but no body. start() binds
 * the listener and launches run(), which hands each accepted connection to a detached thread;
 * there serve() reads one request head, passes it to answer() and writes the result. The count
 * connections_, guarded by connectionsMutex_, limits the workers and lets stop() wait for them.
 * Waits for connections, request bytes and reply delays are cut into slices so that stopping_ is
 * noticed soon.
 */
#include "sim_server/SimHttpSecurity.h"

#include "SimHttpText.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace korvanta::tavrix::sim {

namespace {

// Tested before each read, so a request can pass it by part of one buffer: 16383 bytes plus a read
// of 2048 gives 18431.
constexpr std::size_t MAX_REQUEST_BYTES = 16 * 1024;
constexpr int POLL_MS = 50;

// send() may take only part of the text, so the loop goes on from the offset reached. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE.
void sendAll(int fd, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Bad Request";
    }
}

} // namespace

SimHttpSecurity::~SimHttpSecurity() { stop(); }

void SimHttpSecurity::start(const std::string& address, std::uint16_t port)
{
    stop();
    // Zero asks for the port stored by the previous start; if that is zero too, the kernel picks a
    // free one.
    if (port == 0)
        port = port_.load();
    const bool v6 = address.find(':') != std::string::npos;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("sim HTTP endpoint: no socket");
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        if (::inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) != 1) {
            ::close(fd);
            throw std::runtime_error("sim HTTP endpoint: bad address " + address);
        }
        length = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        if (::inet_pton(AF_INET, address.c_str(), &in4->sin_addr) != 1) {
            ::close(fd);
            throw std::runtime_error("sim HTTP endpoint: bad address " + address);
        }
        length = sizeof *in4;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("sim HTTP endpoint: cannot listen on " + address + ":" +
                                 std::to_string(port));
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
    port_.store(ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                         : reinterpret_cast<sockaddr_in*>(&storage)->sin_port));
    listener_ = fd;
    // Must come before the thread starts: a value left true by an earlier stop() would end run()
    // at once.
    stopping_.store(false);
    thread_ = std::thread([this] { run(); });
}

// The order matters: once the accept thread is joined the count can't rise any more, and the
// listener is closed after its last user is gone. A second call finds no joinable thread and
// returns.
void SimHttpSecurity::stop()
{
    if (!thread_.joinable())
        return;
    stopping_.store(true);
    thread_.join();
    std::unique_lock<std::mutex> lock(connectionsMutex_);
    connectionsChanged_.wait(lock, [this] { return connections_ == 0; });
    ::close(listener_);
    listener_ = -1;
}

void SimHttpSecurity::run()
{
    while (!stopping_.load()) {
        {
            // Bounded: a flood of connections waits in the listen queue.
            std::unique_lock<std::mutex> lock(connectionsMutex_);
            if (!connectionsChanged_.wait_for(lock, std::chrono::milliseconds(POLL_MS),
                                              [this] { return connections_ < MAX_CONNECTIONS; }))
                continue;
        }
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, POLL_MS) <= 0)
            continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            // Counted before the worker exists, so stop() can't see zero while a connection is
            // about to be served.
            ++connections_;
        }
        // stop() waits for the count to reach zero, so `this` outlives the thread.
        std::thread([this, connection] {
            serve(connection);
            ::close(connection);
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            --connections_;
            // Notified with the lock held, so stop() can't return, and the object can't go away,
            // while notify_all() is still running.
            connectionsChanged_.notify_all();
        }).detach();
    }
}

void SimHttpSecurity::serve(int connection)
{
    std::string request;
    char buffer[2048];
    // The whole request must arrive in time, not only each piece of it: a
    // peer sending a byte now and then would hold the thread for ever.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(REQUEST_TIMEOUT_MS);
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < MAX_REQUEST_BYTES &&
           !stopping_.load()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return;
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(std::min<long long>(left, POLL_MS))) <= 0)
            continue;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    const auto headEnd = request.find("\r\n\r\n");
    // No blank line is found when the size limit or stop() ended the loop; the peer then gets no
    // reply.
    if (headEnd == std::string::npos)
        return;
    // The extra two characters keep the CRLF of the last header line, which
    // http_text::headerValue() looks for as the end of a value.
    const Reply reply = answer(request.substr(0, headEnd + 2));
    // Sleeps in whole slices, so a delay of 120 ms takes three of them, 150 ms. stop() cuts the
    // wait short, but the reply is still sent.
    for (auto waited = std::chrono::milliseconds(0); waited < reply.delay && !stopping_.load();
         waited += std::chrono::milliseconds(POLL_MS))
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    std::ostringstream text;
    text << "HTTP/1.1 " << reply.status << ' ' << reasonPhrase(reply.status) << "\r\n";
    for (const auto& [name, value] : reply.headers)
        text << name << ": " << value << "\r\n";
    text << "Content-Length: 0\r\nConnection: close\r\n\r\n";
    sendAll(connection, text.str());
}

} // namespace korvanta::tavrix::sim
