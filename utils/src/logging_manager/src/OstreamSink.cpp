#include "logging_manager/OstreamSink.h"

OstreamSink::OstreamSink(LogStrategy sinkKind, std::ostream* sinkStream, bool ownsSinkStream,
                         std::size_t sinkCapacity)
    : stream(sinkStream),
      ownsStream(ownsSinkStream),
      capacity(sinkCapacity == 0 ? 1 : sinkCapacity),
      kind(sinkKind),
      outputStrategy(makeOstreamSinkStrategy(sinkKind))
{
    // Started last: the writer uses every other field.
    writer = std::thread(&OstreamSink::flush, this);
}

OstreamSink::~OstreamSink()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    if (writer.joinable()) {
        wakeUp.notify_one();
        writer.join();
    }
    writeQueued();
    if (ownsStream) {
        delete stream;
    }
}

void OstreamSink::sink(const std::string& time, const std::string& levelName, const std::string& text)
{
    auto line = std::make_unique<std::string>();
    line->reserve(time.size() + levelName.size() + text.size() + 4);
    line->append(time).append(" [").append(levelName).append("] ").append(text);
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        while (queue.size() >= capacity) {
            queue.pop_front();
        }
        queue.push_back(std::move(line));
        wake = writerWaiting;
    }
    // A busy writer looks at the queue again before it waits: only a waiting
    // one needs the (system call) wake-up.
    if (wake) {
        wakeUp.notify_one();
    }
}

void OstreamSink::flush()
{
    std::deque<std::unique_ptr<std::string>> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock);
            writerWaiting = true;
            wakeUp.wait(guard, [this] { return !queue.empty() || stop; });
            writerWaiting = false;
            if (stop) {
                return;
            }
        }
        // Everything queued is taken at once, so the logging threads meet the
        // writer on the queue lock once per batch, not once per line. The
        // batch is written under writeLock, so drain() never writes a later
        // line before it.
        std::lock_guard<std::mutex> writeGuard(writeLock);
        {
            std::lock_guard<std::mutex> guard(lock);
            batch.swap(queue);
        }
        for (auto& line : batch) {
            writeLine(std::move(line));
        }
        batch.clear();
    }
}

void OstreamSink::writeLine(std::unique_ptr<std::string> line)
{
    // Write errors are the stream's affair; a stream that throws must not
    // end the writer thread (and with it the process).
    try {
        outputStrategy->output(std::move(line), stream);
    } catch (...) {
    }
}

void OstreamSink::drain()
{
    writeQueued();
}

void OstreamSink::writeQueued()
{
    std::lock_guard<std::mutex> writeGuard(writeLock);
    std::deque<std::unique_ptr<std::string>> pending;
    {
        std::lock_guard<std::mutex> guard(lock);
        pending.swap(queue);
    }
    for (auto& line : pending) {
        writeLine(std::move(line));
    }
}
