#pragma once

#include "LogLevel.h"
#include "LogStream.h"

#include <string>

class Streamer;
class LoggingManager;

// A named source of log records. A small value: copies are snapshots of the
// manager's table entry and never own the streamer.
class Logger
{
public:
    static const std::string traceString;
    static const std::string debugString;
    static const std::string infoString;
    static const std::string warnString;
    static const std::string errorString;
    static const std::string notsetString;

    // A copy of the manager's "Log" logger.
    Logger();
    Logger(const Logger& other);
    Logger& operator=(const Logger& other);
    ~Logger();

    void trace(const std::string& text) const;
    void debug(const std::string& text) const;
    void info(const std::string& text) const;
    void warn(const std::string& text) const;
    void error(const std::string& text) const;

    // Inline, so that a record below the level costs its caller one
    // comparison and no call. Without a streamer the record goes nowhere:
    // it is not built.
    LogStream traceStream() const { return logStream(LogLevel::trace); }
    LogStream debugStream() const { return logStream(LogLevel::debug); }
    LogStream infoStream() const { return logStream(LogLevel::info); }
    LogStream warnStream() const { return logStream(LogLevel::warn); }
    LogStream errorStream() const { return logStream(LogLevel::error); }
    LogStream logStream(LogLevel recordLevel) const
    {
        return LogStream(name_, recordLevel, streamer_,
                         streamer_ != nullptr && isEnabled(recordLevel));
    }

    LogLevel getLevel() const { return level_; }
    const std::string& getName() const { return name_; }
    Streamer* getStreamer() const { return streamer_; }

    // A copy of the logger named "<this name>.<subName>", created on first use.
    Logger getSubLogger(const std::string& subName) const;

    // Does not delete a streamer owned before: it may still be in use.
    void setStreamer(Streamer* newStreamer, bool owns);

    // Whether a record at the given level passes this logger's effective level.
    bool isEnabled(LogLevel recordLevel) const
    {
        return level_ != LogLevel::notset ? level_ <= recordLevel : passesDefault(recordLevel);
    }

    static LogLevel getLevelFromString(const std::string& text);
    static const std::string& getLevelString(const LogLevel& level);

private:
    friend class LoggingManager;
    Logger(const std::string& name, LogLevel level, Streamer* streamer);

    void emit(LogLevel recordLevel, const std::string& text) const;
    // The level test against the manager's default level.
    static bool passesDefault(LogLevel recordLevel);

    std::string name_;
    LogLevel level_;
    Streamer* streamer_;
    bool ownsStreamer_;
};
