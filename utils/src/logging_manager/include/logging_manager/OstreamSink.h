#pragma once

#include "LogStrategy.h"
#include "OstreamSinkStrategy.h"
#include "StreamerSink.h"

#include <core/DropOldestQueue.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

// Console and plain-file sink: formats each record into a line, puts it on a
// bounded queue and lets a writer thread of its own write it out, so a
// logging thread pays for one queue insertion, never for the output itself.
// When the queue is full the oldest line gives way to the new one.
class OstreamSink : public StreamerSink
{
public:
    static constexpr std::size_t DEFAULT_CAPACITY = 128;

    // A null stream makes the sink discard its lines. A capacity of 0 is
    // taken as 1.
    OstreamSink(LogStrategy kind, std::ostream* stream, bool ownsStream = false,
                std::size_t capacity = DEFAULT_CAPACITY);
    ~OstreamSink() override;

    OstreamSink(const OstreamSink&) = delete;
    OstreamSink& operator=(const OstreamSink&) = delete;

    void sink(const std::string& time, const std::string& levelName,
              const std::string& text) override;

    // Writes every line queued so far, in order, before returning; the sink
    // keeps running. Used at process exit, where the sink is never destroyed.
    void drain();

private:
    void writeLine(std::unique_ptr<std::string> line);

    std::ostream* stream_;
    bool ownsStream_;
    std::unique_ptr<OstreamSinkStrategy> outputStrategy_;
    // Last: its writer thread uses the members above, and it is stopped (its
    // lines written) before they go.
    korvanta::kcl::DropOldestQueue<std::unique_ptr<std::string>> queue_;
};
