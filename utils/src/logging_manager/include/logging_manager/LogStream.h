#pragma once

#include "LogLevel.h"
#include "LogRecordBuffer.h"

#include <ostream>
#include <string>

class Logger;
class Streamer;

// One record under construction: filled with operator<< and handed to the
// streamer when it goes out of scope at the end of the statement. Values are
// written as std::ostream writes them. The text is built in a buffer that the
// thread reuses (see LogRecordBuffer). A record that failed the level test
// has no buffer, so each insertion into it costs a single null test.
class LogStream
{
public:
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;
    LogStream& operator=(LogStream&&) = delete;
    // Only moves the record (the source is left empty); C++17 elides it when
    // a getter returns the stream.
    LogStream(LogStream&& other) noexcept
        : level_(other.level_), streamer_(other.streamer_), buffer_(other.buffer_)
    {
        other.buffer_ = nullptr;
    }
    // Inline, so that a filtered-out record costs its caller a null test.
    ~LogStream()
    {
        if (buffer_ != nullptr) {
            finish();
        }
    }

    template <typename T>
    LogStream& operator<<(const T& value)
    {
        if (buffer_) {
            buffer_->insert(value);
        }
        return *this;
    }

    // Stream manipulators such as std::hex or std::setw's companions.
    LogStream& operator<<(std::ostream& (*manipulator)(std::ostream&))
    {
        if (buffer_) {
            buffer_->manipulate(manipulator);
        }
        return *this;
    }
    LogStream& operator<<(std::ios_base& (*manipulator)(std::ios_base&))
    {
        if (buffer_) {
            buffer_->manipulate(manipulator);
        }
        return *this;
    }

private:
    friend class Logger;
    LogStream(const std::string& loggerName, LogLevel recordLevel, Streamer* recordStreamer,
              bool enabled)
        : level_(recordLevel)
        , streamer_(recordStreamer)
        , buffer_(enabled ? begin(loggerName) : nullptr)
    {
    }

    // A buffer of the thread, started with the logger name.
    static LogRecordBuffer* begin(const std::string& loggerName);
    // Hands the text to the streamer and gives the buffer back; throws nothing.
    void finish() noexcept;

    LogLevel level_;
    Streamer* streamer_;
    // The calling thread's buffer; null when the record was filtered out.
    LogRecordBuffer* buffer_;
};
