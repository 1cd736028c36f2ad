#pragma once

#include <exception>
#include <string>

namespace korvanta {
namespace client {

/// A lidar client received no data in time.
class SocketConnectError : public std::exception
{
public:
    SocketConnectError() = default;
    explicit SocketConnectError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override
    {
        return message_.empty() ? "Unknown exception" : message_.c_str();
    }

private:
    std::string message_;
};

/// Reading a lidar client's socket failed.
class SocketReadError : public std::exception
{
public:
    SocketReadError() = default;
    explicit SocketReadError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override
    {
        return message_.empty() ? "Unknown exception" : message_.c_str();
    }

private:
    std::string message_;
};

} // namespace client
} // namespace korvanta
