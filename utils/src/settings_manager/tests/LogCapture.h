/*
 * Catches log output in memory so that tests can count and read it. The constructor swaps the
 * sinks of the process-wide logging manager for one that stores records, and the destructor takes
 * it out again. Records are appended under a lock, and the counting methods work on a copy taken
 * under the same lock. Captures must not overlap, since the start and the end of each one clear
 * the manager's sinks.
 */
#pragma once

#include <logging_manager/LogLevel.h>
#include <logging_manager/LoggingManager.h>
#include <logging_manager/StreamerSink.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Collects every log record of the process while it lives.
class LogCapture
{
public:
    struct Record
    {
        std::string level;
        std::string text;
    };

    LogCapture()
        : sink(std::make_shared<Sink>())
    {
        LoggingManager& manager = LoggingManager::getInstance();
        manager.clearSinks();
        manager.addSink(sink, LogLevel::trace);
        manager.setDefaultLogLevel(LogLevel::trace);
    }

    ~LogCapture()
    {
        // Earlier sinks are not put back: the manager is left without sinks and with the default
        // level info, whatever was set before the capture.
        LoggingManager& manager = LoggingManager::getInstance();
        manager.clearSinks();
        manager.setDefaultLogLevel(LogLevel::info);
    }

    std::vector<Record> records() const
    {
        std::lock_guard<std::mutex> guard(sink->lock);
        // The copy is made while the lock is held, so a caller can walk through it while logging
        // goes on.
        return sink->records;
    }

    void clear()
    {
        std::lock_guard<std::mutex> guard(sink->lock);
        sink->records.clear();
    }

    // Number of records at that level whose text is exactly the given one.
    std::size_t count(const std::string& level, const std::string& text) const
    {
        const auto all = records();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const Record& record) {
            return record.level == level && record.text == text;
        }));
    }

    std::size_t countLevel(const std::string& level) const
    {
        const auto all = records();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](const Record& record) { return record.level == level; }));
    }

private:
    struct Sink : StreamerSink
    {
        void sink(const std::string&, const std::string& levelName, const std::string& text) override
        {
            // Guards against records() and clear() being called while another thread logs.
            std::lock_guard<std::mutex> guard(lock);
            records.push_back(Record{levelName, text});
        }
        std::mutex lock;
        std::vector<Record> records;
    };

    std::shared_ptr<Sink> sink;
};
