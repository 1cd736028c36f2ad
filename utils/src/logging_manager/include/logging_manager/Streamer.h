#pragma once

#include "LogLevel.h"
#include "LogStrategy.h"
#include "StreamerSink.h"
#include "StreamerStrategy.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Fans finished records out to the sinks registered on it, one record at a
// time, stamping each with the time text of its strategy.
class Streamer
{
public:
    Streamer();
    ~Streamer();

    Streamer(const Streamer&) = delete;
    Streamer& operator=(const Streamer&) = delete;

    void stream(const std::string& text, LogLevel level);
    // Sinks of equal level are called in the order they were added.
    void addSink(const std::shared_ptr<StreamerSink>& sink, LogLevel level);
    void reset();
    void resetStrategy(LogStrategy kind);
    LogStrategy getStrategy();

    // Makes the console and file sinks write what they have queued so far.
    void drain();

private:
    // The time text of the record being streamed.
    const std::string& timeText();

    std::mutex lock_;
    std::multimap<LogLevel, std::shared_ptr<StreamerSink>> sinks_;
    std::unique_ptr<StreamerStrategy> strategy_;
    LogStrategy strategyKind_;
    // The strategy is one of the library's UTC strategies, whose text changes
    // once a second: the streamer keeps it rather than copy it per record.
    bool utcStrategy_ = false;
    std::int64_t timeSecond_ = -1;
    std::string timeText_;
};
