#pragma once

#include "StreamerStrategy.h"

#include <cstdint>

// The current time in UTC, "%Y-%m-%d %H:%M:%S".
class StreamerStrategyRolling : public StreamerStrategy
{
public:
    std::string formatTime() override;

private:
    // The text changes once a second: it is kept between records. A Streamer
    // calls its strategy under its own lock only.
    std::int64_t lastSecond_ = -1;
    std::string lastText_;
};
