#pragma once

#include "LogLevel.h"
#include "Logger.h"
#include "Streamer.h"
#include "StreamerSink.h"

#include <atomic>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The process-wide registry of loggers and owner of the default streamer.
class LoggingManager
{
public:
    static LoggingManager& getInstance();

    ~LoggingManager();
    LoggingManager(const LoggingManager&) = delete;
    LoggingManager& operator=(const LoggingManager&) = delete;

    // The entry stays valid for the life of the process.
    Logger& getLogger(const std::string& name);
    Logger& addLogger(const std::string& name, LogLevel level);

    void setLogger(const Logger& newLogger) { ownLogger_ = newLogger; }

    void addSink(const std::shared_ptr<StreamerSink>& sink, LogLevel level);
    void clearSinks();

    void setDefaultLogLevel(LogLevel level)
    {
        defaultLevel_.store(level, std::memory_order_relaxed);
    }
    LogLevel getDefaultLogLevel() const { return defaultLevel_.load(std::memory_order_relaxed); }

    // Reads a logging properties text and rebuilds the sinks. Throws on a
    // number that cannot be read or does not fit, and when the log file
    // cannot be created.
    void loadProperties(std::istream& input);
    void loadProperties(const std::string& fileName);

    // Makes every console and file sink write the lines it has queued so far.
    void drainSinks();

private:
    LoggingManager();

    std::string getParentName(const std::string& name);

    Streamer defaultStreamer_;
    std::map<std::string, Streamer*> channelStreamers_;
    std::map<std::string, Logger> loggers_;
    std::atomic<LogLevel> defaultLevel_;
    Logger ownLogger_;
    std::recursive_mutex lock_;
};
