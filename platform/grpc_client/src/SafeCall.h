#pragma once

#include <logging_manager/Logger.h>

#include <exception>
#include <string>
#include <utility>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

/// Runs `callback` when it is set. What a callback throws is logged as
/// "<what> callback threw" and goes no further: the library thread that runs
/// the callback carries on with its work.
template <class F, class... Args>
void callSafely(const Logger& logger, const char* what, const F& callback, Args&&... args)
{
    if (!callback) {
        return;
    }
    try {
        callback(std::forward<Args>(args)...);
    } catch (const std::exception& e) {
        logger.error(std::string(what) + " callback threw: " + e.what());
    } catch (...) {
        logger.error(std::string(what) + " callback threw");
    }
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
