/*
 * Joins the parts of a record into one line on the calling thread and queues it; the queue's
 * callback writes it through the strategy chosen at construction.
 */
#include "logging_manager/OstreamSink.h"

OstreamSink::OstreamSink(LogStrategy sinkKind, std::ostream* sinkStream, bool ownsSinkStream,
                         std::size_t sinkCapacity)
    : stream_(sinkStream)
    , ownsStream_(ownsSinkStream)
    , outputStrategy_(makeOstreamSinkStrategy(sinkKind))
    , queue_(sinkCapacity,
             [this](std::unique_ptr<std::string>&& line) { writeLine(std::move(line)); })
{
}

OstreamSink::~OstreamSink()
{
    // The callback uses stream_, so the queue has to stop before the stream is deleted.
    queue_.stop();
    if (ownsStream_) {
        delete stream_;
    }
}

void OstreamSink::sink(const std::string& time, const std::string& levelName,
                       const std::string& text)
{
    auto line = std::make_unique<std::string>();
    // The 4 covers " [" and "] ".
    line->reserve(time.size() + levelName.size() + text.size() + 4);
    line->append(time).append(" [").append(levelName).append("] ").append(text);
    queue_.push(std::move(line));
}

void OstreamSink::writeLine(std::unique_ptr<std::string> line)
{
    // Write errors are the stream's affair; a stream that throws must not
    // end the writer thread (and with it the process).
    try {
        outputStrategy_->output(std::move(line), stream_);
    } catch (...) {
    }
}

void OstreamSink::drain() { queue_.drain(); }
