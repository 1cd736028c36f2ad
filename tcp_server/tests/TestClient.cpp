/*
 * Holds one blocking TCP connection to the loopback address and moves bytes over it for tests. The
 * descriptor fd_ is the only state: it is -1 when the connection failed or was closed, and the
 * transfers then do nothing. The constructor connects or leaves -1 behind, so a test looks at
 * connected() before it goes on. Replies come through read for a known length, through readToEnd
 * for a stream the peer ends, and through readResponse, which is built on read.
 */
#include "TestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvanta {
namespace intercoms {
namespace testing {

namespace {

// Bounds each single system call, not a whole read: a peer that sends one byte every 4 seconds
// keeps read going until its count is full.
constexpr int TIMEOUT_SECONDS = 5;

} // namespace

TestClient::TestClient(std::uint16_t port, bool v6)
{
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) {
        return;
    }
    // Set before connecting, since on Linux the send timeout also bounds connect.
    timeval timeout{TIMEOUT_SECONDS, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int result = -1;
    if (v6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        result = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        result = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (result != 0) {
        close();
    }
}

TestClient::~TestClient() { close(); }

bool TestClient::send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // would end the test process. The kernel may take only part of the bytes, hence the
        // offset.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

void TestClient::shutdownSending()
{
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_WR);
    }
}

std::string TestClient::read(std::size_t count)
{
    std::string received;
    // Grown as it fills, the string would be copied whole at every doubling: a stall of the
    // reader that a busy machine, or a sanitizer, stretches well into a server's timeout.
    received.reserve(count);
    char buffer[65536];
    while (fd_ >= 0 && received.size() < count) {
        // Never asks for more than is still missing, so later bytes stay in the socket for the
        // next call. With a count of 70000 and a full first block of 65536, the second asks for
        // 4464.
        const std::size_t want = std::min(sizeof buffer, count - received.size());
        const ssize_t n = ::recv(fd_, buffer, want, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Close, error and timeout all end here, and the caller sees only a short result. A close
        // leaves errno untouched, which lets a caller that zeroed it tell the cases apart.
        if (n <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

std::string TestClient::readToEnd(bool& closed,
                                  std::vector<std::chrono::steady_clock::time_point>* readAt)
{
    closed = false;
    // Joined once the stream ended, for the reason read reserves its count.
    std::vector<std::string> pieces;
    std::size_t total = 0;
    char buffer[65536];
    while (fd_ >= 0) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            closed = errno == ECONNRESET; // else timed out
            break;
        }
        if (n == 0) {
            closed = true;
            break;
        }
        pieces.emplace_back(buffer, static_cast<std::size_t>(n));
        total += static_cast<std::size_t>(n);
        if (readAt != nullptr) {
            // One time for each recv, so sends that arrived together share one entry.
            readAt->push_back(std::chrono::steady_clock::now());
        }
    }
    std::string received;
    received.reserve(total);
    for (const std::string& piece : pieces) {
        received += piece;
    }
    return received;
}

std::chrono::steady_clock::time_point TestClient::lastReceived() const
{
    tcp_info info{};
    socklen_t size = sizeof info;
    const auto now = std::chrono::steady_clock::now();
    if (fd_ < 0 || ::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) {
        return {};
    }
    // The kernel gives the age of the last data in milliseconds, so an age of 30 means 30 ms
    // before now.
    return now - std::chrono::milliseconds(info.tcpi_last_data_recv);
}

std::uint16_t socketPort(int fd, bool peer)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    auto* named = reinterpret_cast<sockaddr*>(&address);
    if (fd < 0 || (peer ? ::getpeername(fd, named, &size) : ::getsockname(fd, named, &size)) != 0) {
        return 0;
    }
    switch (address.ss_family) {
    case AF_INET: return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    case AF_INET6: return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    default: return 0;
    }
}

std::uint16_t TestClient::localPort() const { return socketPort(fd_, false); }

std::string TestClient::readResponse()
{
    std::string head;
    // Byte by byte, so that the head ends exactly at the blank line and the body is still in the
    // socket for the read below.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const std::string byte = read(1);
        if (byte.empty()) {
            return {};
        }
        head += byte;
    }
    const std::string key = "Content-Length: ";
    const std::size_t at = head.find(key);
    if (at == std::string::npos) {
        return head;
    }
    // The key has 16 characters and stoul stops at the first non-digit: "Content-Length: 5\r\n"
    // gives 5. The search is case-sensitive, and a head without this spelling is returned alone.
    const std::size_t length = std::stoul(head.substr(at + key.size()));
    return head + read(length);
}

void TestClient::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second close harmless: the destructor after an explicit close would otherwise
        // close a number that may by then belong to another socket.
        fd_ = -1;
    }
}

} // namespace testing
} // namespace intercoms
} // namespace korvanta
