#include "logging_manager/LogStream.h"

#include "logging_manager/Streamer.h"

LogStream::LogStream(const std::string& loggerName, LogLevel recordLevel, Streamer* recordStreamer,
                     bool enabled)
    : level(recordLevel), streamer(recordStreamer)
{
    if (enabled) {
        buffer = std::make_unique<std::ostringstream>();
        *buffer << loggerName << ": ";
    }
}

LogStream::LogStream(LogStream&& other) noexcept
    : level(other.level), streamer(other.streamer), buffer(std::move(other.buffer))
{
}

LogStream::~LogStream()
{
    if (buffer && streamer) {
        // A destructor must not throw: a record that cannot be delivered
        // (allocation failure, lock error) is lost rather than ending the
        // process.
        try {
            streamer->stream(buffer->str(), level);
        } catch (...) {
        }
    }
}
