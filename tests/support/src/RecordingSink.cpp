#include "test_support/RecordingSink.h"

#include <logging_manager/LoggingManager.h>

#include <algorithm>

namespace korvanta {
namespace test_support {

RecordingSink::RecordingSink() : store_(std::make_shared<Store>()) {}

RecordingSink::RecordingSink(std::shared_ptr<Store> store, std::string tag)
    : store_(std::move(store)), tag_(std::move(tag))
{
}

std::shared_ptr<RecordingSink> RecordingSink::attach(LogLevel level)
{
    auto sink = std::make_shared<RecordingSink>();
    LoggingManager::getInstance().addSink(sink, level);
    return sink;
}

RecordingSink& RecordingSink::processWide(LogLevel level)
{
    static const std::shared_ptr<RecordingSink> sink = attach(level);
    return *sink;
}

std::shared_ptr<RecordingSink> RecordingSink::tagged(const std::string& tag) const
{
    return std::shared_ptr<RecordingSink>(new RecordingSink(store_, tag));
}

void RecordingSink::sink(const std::string& time, const std::string& levelName,
                         const std::string& text)
{
    std::lock_guard<std::mutex> guard(store_->lock);
    store_->records.push_back({time, levelName, text, tag_});
}

std::vector<LogRecord> RecordingSink::records() const
{
    std::lock_guard<std::mutex> guard(store_->lock);
    return store_->records;
}

std::vector<LogRecord> RecordingSink::take()
{
    std::lock_guard<std::mutex> guard(store_->lock);
    std::vector<LogRecord> result;
    result.swap(store_->records);
    return result;
}

void RecordingSink::clear() { take(); }

std::vector<std::string> RecordingSink::takeTexts()
{
    std::vector<std::string> texts;
    for (const LogRecord& record : take()) {
        texts.push_back(record.level + "|" + record.text);
    }
    return texts;
}

std::vector<LogRecord> RecordingSink::takeFrom(const std::string& loggerName)
{
    const std::string prefix = loggerName + ": ";
    std::vector<LogRecord> result;
    for (LogRecord& record : take()) {
        if (record.text.compare(0, prefix.size(), prefix) == 0) {
            result.push_back(std::move(record));
        }
    }
    return result;
}

std::size_t RecordingSink::count(const std::string& level, const std::string& text) const
{
    const auto all = records();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const LogRecord& r) {
        return r.level == level && r.text == text;
    }));
}

std::size_t RecordingSink::countLevel(const std::string& level) const
{
    const auto all = records();
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](const LogRecord& r) { return r.level == level; }));
}

std::size_t RecordingSink::countContaining(const std::string& part) const
{
    const auto all = records();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const LogRecord& r) {
        return (r.level + " " + r.text).find(part) != std::string::npos;
    }));
}

ScopedLogCapture::ScopedLogCapture() : sink_(std::make_shared<RecordingSink>())
{
    LoggingManager& manager = LoggingManager::getInstance();
    manager.clearSinks();
    manager.addSink(sink_, LogLevel::trace);
    manager.setDefaultLogLevel(LogLevel::trace);
}

ScopedLogCapture::~ScopedLogCapture()
{
    LoggingManager& manager = LoggingManager::getInstance();
    manager.clearSinks();
    manager.setDefaultLogLevel(LogLevel::info);
}

} // namespace test_support
} // namespace korvanta
