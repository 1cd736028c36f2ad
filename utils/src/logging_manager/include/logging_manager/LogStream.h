#pragma once

#include "LogLevel.h"

#include <memory>
#include <sstream>
#include <string>

class Logger;
class Streamer;

// One record under construction: filled with operator<< and handed to the
// streamer when it goes out of scope at the end of the statement. A record
// that failed the level test has no buffer, so each insertion into it costs a
// single null test.
class LogStream
{
public:
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;
    LogStream& operator=(LogStream&&) = delete;
    // Only moves the record (the source is left empty); C++17 elides it when
    // a getter returns the stream.
    LogStream(LogStream&& other) noexcept;
    ~LogStream();

    template <typename T>
    LogStream& operator<<(const T& value)
    {
        if (buffer_) {
            *buffer_ << value;
        }
        return *this;
    }

    // Stream manipulators such as std::hex or std::setw's companions.
    LogStream& operator<<(std::ostream& (*manipulator)(std::ostream&))
    {
        if (buffer_) {
            manipulator(*buffer_);
        }
        return *this;
    }
    LogStream& operator<<(std::ios_base& (*manipulator)(std::ios_base&))
    {
        if (buffer_) {
            manipulator(*buffer_);
        }
        return *this;
    }

private:
    friend class Logger;
    LogStream(const std::string& loggerName, LogLevel level, Streamer* streamer, bool enabled);

    LogLevel level_;
    Streamer* streamer_;
    std::unique_ptr<std::ostringstream> buffer_;
};
