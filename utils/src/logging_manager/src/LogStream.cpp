#include "logging_manager/LogStream.h"

#include "logging_manager/Streamer.h"

LogStream::LogStream(const std::string& loggerName, LogLevel recordLevel, Streamer* recordStreamer,
                     bool enabled)
    : level_(recordLevel), streamer_(recordStreamer)
{
    if (enabled) {
        buffer_ = std::make_unique<std::ostringstream>();
        *buffer_ << loggerName << ": ";
    }
}

LogStream::LogStream(LogStream&& other) noexcept
    : level_(other.level_), streamer_(other.streamer_), buffer_(std::move(other.buffer_))
{
}

LogStream::~LogStream()
{
    if (buffer_ && streamer_) {
        // A destructor must not throw: a record that cannot be delivered
        // (allocation failure, lock error) is lost rather than ending the
        // process.
        try {
            streamer_->stream(buffer_->str(), level_);
        } catch (...) {
        }
    }
}
