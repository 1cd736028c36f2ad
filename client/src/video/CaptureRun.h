#pragma once

#include "video/FrameSource.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QAbstractEventDispatcher;

namespace korvanta::video {

class QmlVideoOutput;

// Time limits of a capture run.
struct CaptureLimits
{
    // An open and a grab give up after these, so that an unreachable or a
    // silent camera never holds the thread for longer.
    std::chrono::milliseconds open{5000};
    std::chrono::milliseconds read{5000};
    // Pause before the stream is opened again after a failed open or a lost
    // stream, so that a camera that comes back later plays without the
    // operator, and one that stays away costs little.
    std::chrono::milliseconds reopen{2000};
};

// What a run reads from: its limits and the maker of its frame source.
struct CaptureOptions
{
    CaptureLimits limits;
    // Makes the source of each run; FFmpeg's (FfmpegSource) when empty.
    std::function<std::unique_ptr<FrameSource>()> makeSource;
};

// One run of a QmlVideoOutput's stream, from a start to the stop that
// retires it: the capture thread's body and what it hands to the GUI thread.
// The run owns its source, so a new start never shares it with a run that is
// still leaving, and it is shared by the output and the thread,
// so a thread that outlives its output still has what it works on.
//
// The output's state follows the stream: Opening while the run opens it,
// Buffering from the first grabbed frame, Playing once a frame shows; a
// stream that stops delivering (no frame within the read limit, or the
// camera gone) leaves Playing for Buffering at once, and Opening when it is
// opened again; an open that fails sets Error with its reason, which stays
// through further failed opens until a frame shows.
//
// The thread reads and converts outside the lock and takes it only to swap
// in a whole image and to change the output's state; the hand-over therefore
// never waits for a stalled stream. Once retired, the run never touches its
// output again: its frames and state changes are dropped.
class CaptureRun
{
public:
    // camera: the camera as the log names it; the URL's host when empty.
    // dispatcher: that of the output's thread, woken for each new frame;
    // may be null.
    CaptureRun(std::string url, const std::string& camera, QmlVideoOutput* output,
               QAbstractEventDispatcher* dispatcher, const CaptureOptions& options);
    ~CaptureRun();

    CaptureRun(const CaptureRun&) = delete;
    CaptureRun& operator=(const CaptureRun&) = delete;

    // The capture thread's body: passes until retired, then closes the
    // source.
    void capture();

    // GUI thread. Ends the run's hold on its output, interrupts a waiting
    // open or grab and wakes the thread if it pauses; returns without
    // waiting for the thread.
    void retire();
    // Waits at most timeout for capture to return; whether it has.
    bool waitFinished(std::chrono::milliseconds timeout);
    // GUI thread. The newest image, when one arrived since the last take.
    bool takeFrame(QImage& frame);

private:
    // Waits for the given time or until retired.
    void pause(std::chrono::milliseconds time);
    void reportOpenFailure(const std::string& reason);
    void reportLoss(const std::string& reason);
    void reportReopen();
    void reportGrab();
    void reportImage(QImage& image);

    const std::string url_;
    // The camera's name for the log, never the URL: it may hold a password.
    const std::string camera_;
    const CaptureLimits limits_;
    const std::unique_ptr<FrameSource> source_;
    // The capture thread's alone: the last failure it logged.
    std::string loggedFailure_;

    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_; null once retired.
    QmlVideoOutput* output_;
    QAbstractEventDispatcher* dispatcher_;
    QImage image_;
    bool finished_ = false;
    std::condition_variable finishedCondition_;
    // Read without the lock by the hand-over on every wake of the GUI thread.
    std::atomic<bool> newFrame_{false};
    std::atomic<bool> running_{true};
};

} // namespace korvanta::video
