#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace korvanta::tavrix::sim {

// The HTTP security endpoint of the simulated server: answers the request
// "GET .../v2/login" with the header "Q-Auth: GetSecured" by "200 OK" and the
// reply header "Q-Secured" set to "true" or "false", as set. Every other
// request gets "400 Bad Request". One request per connection.
//
// Threads: start and stop on one thread; setSecured, secured, port and
// questions from any thread. The listener runs on a thread of its own.
class SimHttpSecurity
{
public:
    static constexpr std::uint16_t DEFAULT_PORT = 8080;

    SimHttpSecurity() = default;
    ~SimHttpSecurity();
    SimHttpSecurity(const SimHttpSecurity&) = delete;
    SimHttpSecurity& operator=(const SimHttpSecurity&) = delete;

    // Listens on address:port (0 picks a free port; after a stop, 0 takes the
    // port of the previous start again). Throws std::runtime_error when the
    // port cannot be taken.
    void start(const std::string& address = "127.0.0.1", std::uint16_t port = DEFAULT_PORT);
    // Closes the listener and waits for the listener thread.
    void stop();

    void setSecured(bool secured) { secured_.store(secured); }
    bool secured() const { return secured_.load(); }
    std::uint16_t port() const { return port_.load(); }
    // "GetSecured" questions answered since construction.
    int questions() const { return questions_.load(); }

private:
    void run();
    void serve(int connection);

    std::atomic<bool> secured_{false};
    std::atomic<std::uint16_t> port_{0};
    std::atomic<int> questions_{0};
    std::atomic<bool> stopping_{false};
    int listener_ = -1;
    std::thread thread_;
};

} // namespace korvanta::tavrix::sim
