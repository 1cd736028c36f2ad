#include "logging_manager/LoggingManager.h"

#include "logging_manager/BoostLogSink.h"
#include "logging_manager/OstreamSink.h"

#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

void drainAtExit() { LoggingManager::getInstance().drainSinks(); }

} // namespace

LoggingManager& LoggingManager::getInstance()
{
    // Created on first use and intentionally never destroyed. Threads log
    // until the process is gone (the client ends with exit(), and static
    // objects are destroyed while other threads still run), so a manager with
    // static storage would be destroyed under them. Its sinks' writer threads
    // therefore run until the process ends; at a normal exit drainAtExit
    // writes out what the console and file sinks still have queued. The
    // instance stays reachable through this pointer, so leak checkers do not
    // report it.
    static LoggingManager* const instance = [] {
        auto* manager = new LoggingManager();
        std::atexit(drainAtExit);
        return manager;
    }();
    return *instance;
}

LoggingManager::LoggingManager()
    : defaultLevel_(LogLevel::info)
    , ownLogger_("LoggingManager", LogLevel::notset, &defaultStreamer_)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    loggers_.emplace("LoggingManager", ownLogger_);
    defaultStreamer_.addSink(std::make_shared<OstreamSink>(LogStrategy::logger, &std::cout, false,
                                                           OstreamSink::DEFAULT_CAPACITY),
                             LogLevel::info);
}

LoggingManager::~LoggingManager() = default;

std::string LoggingManager::getParentName(const std::string& name)
{
    return name.substr(0, name.find('.'));
}

Logger& LoggingManager::getLogger(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto existing = loggers_.find(name);
    if (existing != loggers_.end()) {
        return existing->second;
    }

    std::string ancestor = name;
    auto found = loggers_.end();
    for (;;) {
        const std::size_t dot = ancestor.rfind('.');
        if (dot == std::string::npos) {
            break;
        }
        ancestor.erase(dot);
        if (ancestor.empty()) {
            break;
        }
        found = loggers_.find(ancestor);
        if (found != loggers_.end()) {
            break;
        }
    }

    LogLevel level = LogLevel::notset;
    if (found != loggers_.end()) {
        level = found->second.getLevel();
        ownLogger_.debug("Add logger for " + name + ": " + Logger::getLevelString(level) +
                         " (from " + found->first + ")");
    } else {
        ownLogger_.debug("Add logger for " + name + ": " +
                         Logger::getLevelString(getDefaultLogLevel()) + " (from default)");
    }
    return addLogger(name, level);
}

Logger& LoggingManager::addLogger(const std::string& name, LogLevel level)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto channel = channelStreamers_.find(getParentName(name));
    Streamer* streamer = channel != channelStreamers_.end() ? channel->second : &defaultStreamer_;
    Logger logger(name, level, streamer);
    const auto existing = loggers_.find(name);
    if (existing != loggers_.end()) {
        existing->second = logger;
        return existing->second;
    }
    return loggers_.emplace(name, logger).first->second;
}

void LoggingManager::addSink(const std::shared_ptr<StreamerSink>& sink, LogLevel level)
{
    defaultStreamer_.addSink(sink, level);
}

void LoggingManager::clearSinks() { defaultStreamer_.reset(); }

void LoggingManager::drainSinks()
{
    std::vector<Streamer*> channels;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        for (const auto& entry : channelStreamers_) {
            channels.push_back(entry.second);
        }
    }
    defaultStreamer_.drain();
    for (Streamer* streamer : channels) {
        streamer->drain();
    }
    BoostLogSink::flushFiles();
}
