#pragma once

#include <cstdint>

// Selects the time stamp of a streamer and the output of a sink; the
// properties file names the values "logger", "syslog" and "rolling".
enum class LogStrategy : std::int32_t { logger = 0, syslog = 1, rolling = 2 };
