#pragma once

#include "LogStrategy.h"
#include "OstreamSinkStrategy.h"
#include "StreamerSink.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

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
    void flush();
    void writeQueued();
    void writeLine(std::unique_ptr<std::string> line);

    std::ostream* stream;
    bool ownsStream;
    std::size_t capacity;
    std::thread writer;
    std::deque<std::unique_ptr<std::string>> queue;
    std::atomic<bool> stop{false};
    // Guards the queue; held only for queue operations, never during a write.
    std::mutex lock;
    // Serialises writes to the stream (writer thread, drain, destructor), so
    // lines reach the stream in queue order. Taken before lock, never after.
    std::mutex writeLock;
    std::condition_variable wakeUp;
    // Whether the writer waits on wakeUp; guarded by lock.
    bool writerWaiting = false;
    LogStrategy kind;
    std::unique_ptr<OstreamSinkStrategy> outputStrategy;
};
