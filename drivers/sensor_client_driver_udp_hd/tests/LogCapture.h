#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <logging_manager/LoggingManager.h>
#include <logging_manager/StreamerSink.h>

// Collects every record of the process, debug and trace included, so that
// tests can check what the driver reports. Registered once.
class LogCapture : public StreamerSink
{
public:
    static LogCapture& instance()
    {
        static std::shared_ptr<LogCapture> capture = [] {
            auto sink = std::make_shared<LogCapture>();
            LoggingManager::getInstance().setDefaultLogLevel(LogLevel::trace);
            LoggingManager::getInstance().addSink(sink, LogLevel::trace);
            return sink;
        }();
        return *capture;
    }

    void sink(const std::string&, const std::string& levelName, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(levelName + " " + text);
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.clear();
    }

    // Number of records holding `part` somewhere in "<level> <logger>: <text>".
    int count(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const std::string& record : records_) {
            if (record.find(part) != std::string::npos) {
                ++n;
            }
        }
        return n;
    }

    std::string all()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string text;
        for (const std::string& record : records_) {
            text += record + "\n";
        }
        return text;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> records_;
};
