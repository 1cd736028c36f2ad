#include "logging_manager/Streamer.h"

#include "logging_manager/Logger.h"
#include "logging_manager/OstreamSink.h"
#include "logging_manager/StreamerStrategyLogger.h"

Streamer::Streamer()
    : strategy_(std::make_unique<StreamerStrategyLogger>()), strategyKind_(LogStrategy::logger)
{
}

Streamer::~Streamer() { reset(); }

void Streamer::stream(const std::string& text, LogLevel level)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (sinks_.empty()) {
        return;
    }
    const std::string time = strategy_->formatTime();
    const std::string& levelName = Logger::getLevelString(level);
    for (const auto& [sinkLevel, sink] : sinks_) {
        if (sinkLevel > level) {
            break;
        }
        sink->sink(time, levelName, text);
    }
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
    std::lock_guard<std::mutex> guard(lock_);
    strategyKind_ = kind;
    strategy_ = std::move(next);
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
