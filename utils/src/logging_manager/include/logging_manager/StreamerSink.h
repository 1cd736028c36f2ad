#pragma once

#include <string>

// Receives finished records from a Streamer.
class StreamerSink
{
public:
    virtual ~StreamerSink() = default;
    virtual void sink(const std::string& time, const std::string& levelName,
                      const std::string& text) = 0;
};
