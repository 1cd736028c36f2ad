#pragma once

#include <cstdint>

namespace korvanta {
namespace client {

/// Counts events of one kind and says which of them get a log line: the
/// first and then one in every hundred, so that a flood of bad datagrams
/// cannot flood the log. The line shows the count. One thread counts.
class LogThrottle
{
public:
    static constexpr std::uint64_t kEvery = 100;

    /// Counts one event; true when it gets a line.
    bool count() { return count_++ % kEvery == 0; }
    std::uint64_t total() const { return count_; }

private:
    std::uint64_t count_ = 0;
};

} // namespace client
} // namespace korvanta
