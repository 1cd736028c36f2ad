#pragma once

#include <cstdint>

// Severity of a log record and minimum level of loggers and sinks; higher is
// more severe. notset is only meaningful as a logger's own level, where it
// means "follow the manager's default level".
enum class LogLevel : std::int32_t {
    trace = 0,
    debug = 1,
    info = 2,
    warn = 3,
    error = 4,
    notset = 5
};
