#pragma once

#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class QAbstractEventDispatcher;

namespace cv {
class Mat;
class VideoCapture;
} // namespace cv

namespace korvanta::video {

class QmlVideoOutput;

// One run of a QmlVideoOutput's stream, from a start to the stop that
// retires it: the capture thread's body and what it hands to the GUI thread.
// The run owns its capture and frame, so a new start never shares them with a
// run that is still leaving, and it is shared by the output and the thread,
// so a thread that outlives its output still has what it works on.
//
// The thread reads and converts outside the lock and takes it only to swap
// in a whole image and to change the output's state; the hand-over therefore
// never waits for a stalled stream. Once retired, the run never touches its
// output again: its frames and state changes are dropped.
class CaptureRun
{
public:
    // Time limits of an open and of a read, so that an unreachable or a
    // silent camera never holds the thread for longer.
    static constexpr int OPEN_TIMEOUT_MS = 5000;
    static constexpr int READ_TIMEOUT_MS = 5000;
    // Pause before the capture is opened again after a failed open, or after
    // frames stopped coming for READ_TIMEOUT_MS, so that a camera that comes
    // up later plays without the operator.
    static constexpr std::chrono::milliseconds REOPEN_BACKOFF{2000};
    // Pause after a failed grab, so that a broken stream does not spin.
    static constexpr std::chrono::milliseconds GRAB_RETRY{100};

    // dispatcher: that of the output's thread, woken for each new frame;
    // may be null.
    CaptureRun(std::string url, QmlVideoOutput* output, QAbstractEventDispatcher* dispatcher);
    ~CaptureRun();

    CaptureRun(const CaptureRun&) = delete;
    CaptureRun& operator=(const CaptureRun&) = delete;

    // The capture thread's body: passes until retired, then releases the
    // capture and the frame.
    void capture();

    // GUI thread. Ends the run's hold on its output and wakes the thread if it
    // waits; returns without waiting for the thread.
    void retire();
    // Waits at most timeout for capture to return; whether it has.
    bool waitFinished(std::chrono::milliseconds timeout);
    // GUI thread. The newest image, when one arrived since the last take.
    bool takeFrame(QImage& frame);

private:
    bool open();
    // Waits for the given time or until retired.
    void pause(std::chrono::milliseconds time);
    void reportGrab();
    void reportImage(QImage& image);

    const std::string url_;
    std::unique_ptr<cv::VideoCapture> capture_;
    std::unique_ptr<cv::Mat> frame_;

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
