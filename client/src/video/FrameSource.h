#pragma once

#include <QImage>

#include <chrono>
#include <string>

namespace korvanta::video {

// How an open or a grab of a FrameSource ended.
enum class SourceResult {
    Ok,
    // Nothing came within the time limit.
    TimedOut,
    // The peer refused or ended the stream, or it could not be decoded:
    // failure() tells why.
    Failed,
    // interrupt() was called.
    Interrupted,
};

// Where a capture run's frames come from: a camera's stream, opened and read
// on the run's thread, every wait bounded by the limit the run passes. The
// run owns its source for its whole life; apart from interrupt, only the
// run's thread calls it.
class FrameSource
{
public:
    virtual ~FrameSource() = default;

    // Opens url (closing a stream still open), giving up after limit.
    virtual SourceResult open(const std::string& url, std::chrono::milliseconds limit) = 0;
    // Waits at most limit for the stream's next frame and decodes it.
    virtual SourceResult grab(std::chrono::milliseconds limit) = 0;
    // The frame the last successful grab decoded, as an RGB888 image; null
    // when there is none or it does not convert.
    virtual QImage retrieve() = 0;
    // Closes the stream; nothing happens when none is open.
    virtual void close() = 0;
    // Why the last open or grab failed, for the operator: never the URL,
    // which may hold the camera's password.
    virtual std::string failure() const = 0;
    // Any thread. Ends a waiting open or grab at once, and every later one,
    // with Interrupted.
    virtual void interrupt() = 0;
};

} // namespace korvanta::video
