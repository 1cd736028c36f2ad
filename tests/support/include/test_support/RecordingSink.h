#pragma once

#include <logging_manager/LogLevel.h>
#include <logging_manager/StreamerSink.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvanta {
namespace test_support {

struct LogRecord
{
    std::string time;
    std::string level;
    std::string text;
    // Name given to tagged() for the sink that recorded it; empty otherwise.
    std::string tag;
};

// A log sink for tests that records every record it is handed, in order.
// Thread-safe: records may arrive from any thread while a test reads them.
class RecordingSink : public StreamerSink
{
public:
    RecordingSink();

    // A new sink added to the process's default streamer at the given level.
    // It stays there until the streamer's sinks are cleared.
    static std::shared_ptr<RecordingSink> attach(LogLevel level = LogLevel::trace);

    // The one sink of the test program on the default streamer, added at the
    // given level on the first call (later calls keep that level). For test
    // programs whose tests never clear the streamer's sinks.
    static RecordingSink& processWide(LogLevel level);

    // A sink of its own (to add to a streamer) that records into this sink's
    // records, marked with the tag: shows the order in which several sinks
    // are handed one record.
    std::shared_ptr<RecordingSink> tagged(const std::string& tag) const;

    void sink(const std::string& time, const std::string& levelName,
              const std::string& text) override;

    std::vector<LogRecord> records() const;
    // The records so far, leaving none.
    std::vector<LogRecord> take();
    void clear();

    // take() as "<level>|<text>" texts.
    std::vector<std::string> takeTexts();
    // take(), keeping the records of the named logger (text "<logger>: ...").
    std::vector<LogRecord> takeFrom(const std::string& loggerName);

    // Records at that level whose text is exactly the given one.
    std::size_t count(const std::string& level, const std::string& text) const;
    std::size_t countLevel(const std::string& level) const;
    // Records holding the part anywhere in "<level> <text>".
    std::size_t countContaining(const std::string& part) const;
    bool contains(const std::string& part) const { return countContaining(part) > 0; }

private:
    struct Store
    {
        std::mutex lock;
        std::vector<LogRecord> records;
    };

    RecordingSink(std::shared_ptr<Store> store, std::string tag);

    std::shared_ptr<Store> store_;
    std::string tag_;
};

// For the life of the object, a recording sink is the only sink of the
// default streamer and every level is logged; afterwards the streamer has no
// sink and logs from info up.
class ScopedLogCapture
{
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    RecordingSink& sink() { return *sink_; }
    std::vector<LogRecord> records() const { return sink_->records(); }
    void clear() { sink_->clear(); }
    std::size_t count(const std::string& level, const std::string& text) const
    {
        return sink_->count(level, text);
    }
    std::size_t countLevel(const std::string& level) const { return sink_->countLevel(level); }

private:
    std::shared_ptr<RecordingSink> sink_;
};

} // namespace test_support
} // namespace korvanta
