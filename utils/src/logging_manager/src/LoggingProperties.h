#pragma once

#include "logging_manager/LogLevel.h"
#include "logging_manager/LogStrategy.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// The sink settings collected from a logging properties text; the sinks are
// rebuilt from them once the whole text has been read.
struct LoggingProperties
{
    explicit LoggingProperties(LogLevel initialLevel);

    // A line without its comment and all of its whitespace, split at the
    // first "=". The key is empty for a line that sets nothing.
    static std::pair<std::string, std::string> reduceLine(const std::string& line);

    // Stores the value of a sink setting; false for any other key ("default"
    // and logger names, which the manager applies at once). Throws
    // std::invalid_argument or std::out_of_range for a number that cannot be
    // read or does not fit its type.
    bool apply(const std::string& key, const std::string& value);

    bool logToFile = false;
    std::string logFile;
    LogLevel fileLevel;
    bool logToConsole = true;
    LogLevel consoleLevel;
    LogStrategy strategy = LogStrategy::logger;
    int rotationTime = 0;
    int maxFileCount = 0;
    std::string channelName;
    std::uint32_t maxLogFileSize = 0;
    std::optional<std::uint32_t> minFolderSize;
    bool useNewStreamer = false;
};
