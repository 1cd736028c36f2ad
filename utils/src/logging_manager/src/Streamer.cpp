#include "logging_manager/Streamer.h"

#include "logging_manager/Logger.h"
#include "logging_manager/OstreamSink.h"
#include "logging_manager/StreamerStrategyLogger.h"
#include "logging_manager/StreamerStrategyRolling.h"

#include "UtcTime.h"

#include <ctime>
#include <typeinfo>

namespace {

bool isUtcStrategy(const StreamerStrategy& strategy)
{
    // Exactly these classes: a class derived from them may write other text.
    return typeid(strategy) == typeid(StreamerStrategyLogger) ||
           typeid(strategy) == typeid(StreamerStrategyRolling);
}

} // namespace

Streamer::Streamer()
    : strategy_(std::make_unique<StreamerStrategyLogger>())
    , strategyKind_(LogStrategy::logger)
    , utcStrategy_(true)
{
}

Streamer::~Streamer() { reset(); }

void Streamer::stream(const std::string& text, LogLevel level)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (sinks_.empty()) {
        return;
    }
    const std::string& time = timeText();
    const std::string& levelName = Logger::getLevelString(level);
    for (const auto& [sinkLevel, sink] : sinks_) {
        if (sinkLevel > level) {
            break;
        }
        sink->sink(time, levelName, text);
    }
}

const std::string& Streamer::timeText()
{
    if (!utcStrategy_) {
        timeText_ = strategy_->formatTime();
        return timeText_;
    }
    // The text the UTC strategies write, without a copy of it per record.
    const std::int64_t now = std::time(nullptr);
    if (now != timeSecond_) {
        timeText_ = formatUtc(static_cast<std::time_t>(now));
        timeSecond_ = now;
    }
    return timeText_;
}

void Streamer::addSink(const std::shared_ptr<StreamerSink>& sink, LogLevel level)
{
    std::lock_guard<std::mutex> guard(lock_);
    // A multimap inserts after the elements of an equal key.
    sinks_.emplace(level, sink);
}

void Streamer::reset()
{
    std::multimap<LogLevel, std::shared_ptr<StreamerSink>> removed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        removed.swap(sinks_);
    }
    // The sinks are released outside the lock: a console or file sink writes
    // out its queue and joins its writer when it dies, and records of other
    // threads need not wait for that.
}

void Streamer::resetStrategy(LogStrategy kind)
{
    std::unique_ptr<StreamerStrategy> next = makeStreamerStrategy(kind);
    const bool utc = isUtcStrategy(*next);
    std::lock_guard<std::mutex> guard(lock_);
    strategyKind_ = kind;
    strategy_ = std::move(next);
    utcStrategy_ = utc;
    timeSecond_ = -1;
}

LogStrategy Streamer::getStrategy()
{
    std::lock_guard<std::mutex> guard(lock_);
    return strategyKind_;
}

void Streamer::drain()
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& entry : sinks_) {
        if (auto* ostreamSink = dynamic_cast<OstreamSink*>(entry.second.get())) {
            ostreamSink->drain();
        }
    }
}
