#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace korvanta {
namespace intercoms {
namespace testing {

/// The port of a socket's own end, or of its peer's end when peer; 0 when it has none.
std::uint16_t socketPort(int fd, bool peer);

/// A blocking loopback client whose every call gives up after a few seconds, so that a
/// test that goes wrong fails instead of hanging.
class TestClient
{
public:
    /// Connects to 127.0.0.1 or ::1; `connected` tells whether that worked.
    TestClient(std::uint16_t port, bool v6 = false);
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;
    ~TestClient();

    bool connected() const { return fd_ >= 0; }
    /// Sends every byte (no Nagle delay, so small pieces go out as such). False on error.
    bool send(const std::string& bytes);
    /// Ends the sending side only (a half close): the client still reads.
    void shutdownSending();
    /// Reads until `count` bytes arrived, the peer closed, or the time ran out.
    std::string read(std::size_t count);
    /// Reads until the peer closes or resets; `closed` tells whether it did in time. With
    /// `readAt`, when each piece arrived.
    std::string readToEnd(bool& closed,
                          std::vector<std::chrono::steady_clock::time_point>* readAt = nullptr);
    /// Reads one HTTP response with a Content-Length; empty when none arrived in time.
    std::string readResponse();
    /// When the client's kernel last took bytes from the server, by its own count (in ticks
    /// of up to 10 ms); the clock's start when it cannot tell.
    std::chrono::steady_clock::time_point lastReceived() const;
    /// The client's own port, or 0.
    std::uint16_t localPort() const;
    void close();

private:
    int fd_ = -1;
};

} // namespace testing
} // namespace intercoms
} // namespace korvanta
