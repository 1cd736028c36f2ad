#include "logging_manager/LogStream.h"

#include "logging_manager/Streamer.h"

LogRecordBuffer* LogStream::begin(const std::string& loggerName)
{
    LogRecordBuffer* buffer = LogRecordBuffer::acquire();
    try {
        buffer->start(loggerName);
    } catch (...) {
        LogRecordBuffer::release(buffer);
        throw;
    }
    return buffer;
}

void LogStream::finish() noexcept
{
    if (streamer_) {
        // A destructor must not throw: a record that cannot be delivered
        // (allocation failure, lock error) is lost rather than ending the
        // process.
        try {
            streamer_->stream(buffer_->text(), level_);
        } catch (...) {
        }
    }
    LogRecordBuffer::release(buffer_);
    buffer_ = nullptr;
}
