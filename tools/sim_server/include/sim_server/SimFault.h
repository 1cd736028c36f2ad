#pragma once

#include <grpcpp/support/status_code_enum.h>

#include <chrono>
#include <string>

namespace korvanta {
namespace tavrix {
namespace sim {

/// How the simulated server misbehaves for one procedure. The delay comes
/// first; then a hang waits until the call is cancelled or the server stops;
/// otherwise a non-OK code fails the call, and resultFalse answers with the
/// reply's result flag false (for SwitchToConfigMode: declines the lease).
struct SimFault
{
    grpc::StatusCode code = grpc::StatusCode::OK;
    std::string message;
    std::string details;
    std::chrono::milliseconds delay{0};
    bool hang = false;
    bool resultFalse = false;
};

/// A GetFile stream that does not match its description.
enum class SimFileFault {
    None,
    WrongSize,    ///< announces one byte more than it sends
    MissingChunk, ///< leaves out the second chunk (the first when there is one)
    OutOfOrder,   ///< sends the first two chunks swapped
    Oversized,    ///< sends one chunk more than it announces
    DropMidway,   ///< fails the stream with UNAVAILABLE after half the chunks
};

} // namespace sim
} // namespace tavrix
} // namespace korvanta
