#pragma once

#include <logging_manager/LogLevel.h>
#include <logging_manager/LoggingManager.h>
#include <logging_manager/StreamerSink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Collects the records that reach the default streamer.
class TestLogSink : public StreamerSink
{
public:
    struct Record
    {
        std::string level;
        std::string text;
    };

    // Adds a sink that sees every level; remove it with detach().
    static std::shared_ptr<TestLogSink> attach()
    {
        auto sink = std::make_shared<TestLogSink>();
        LoggingManager::getInstance().addSink(sink, LogLevel::trace);
        return sink;
    }

    void sink(const std::string&, const std::string& levelName, const std::string& text) override
    {
        std::lock_guard<std::mutex> guard(lock);
        records.push_back({levelName, text});
    }

    std::vector<Record> take()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Record> result;
        result.swap(records);
        return result;
    }

    // Records whose text starts with the logger name and ": ".
    std::vector<Record> takeFrom(const std::string& loggerName)
    {
        std::vector<Record> result;
        for (auto& record : take()) {
            if (record.text.rfind(loggerName + ": ", 0) == 0) {
                result.push_back(record);
            }
        }
        return result;
    }

private:
    std::mutex lock;
    std::vector<Record> records;
};
