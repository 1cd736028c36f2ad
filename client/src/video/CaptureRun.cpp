#include "video/CaptureRun.h"

#include "video/QmlVideoOutput.h"
#include "video/VideoFrame.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <QAbstractEventDispatcher>

#include <vector>

namespace korvanta::video {

using Clock = std::chrono::steady_clock;

CaptureRun::CaptureRun(std::string url, QmlVideoOutput* output,
                       QAbstractEventDispatcher* dispatcher)
    : url_(std::move(url))
    , frame_(std::make_unique<cv::Mat>())
    , output_(output)
    , dispatcher_(dispatcher)
{
}

CaptureRun::~CaptureRun() = default;

void CaptureRun::capture()
{
    auto lastFrame = Clock::now();
    while (running_.load()) {
        if (!capture_) {
            if (!open()) {
                pause(REOPEN_BACKOFF);
                continue;
            }
            lastFrame = Clock::now();
        }
        if (!capture_->grab()) {
            if (Clock::now() - lastFrame >= std::chrono::milliseconds(READ_TIMEOUT_MS)) {
                capture_.reset();
                pause(REOPEN_BACKOFF);
            } else {
                pause(GRAB_RETRY);
            }
            continue;
        }
        lastFrame = Clock::now();
        reportGrab();
        // The pass grabs one frame and decodes the next.
        if (!capture_->read(*frame_)) {
            continue;
        }
        QImage image = toQImage(*frame_);
        reportImage(image);
    }
    frame_->release();
    capture_.reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    finishedCondition_.notify_all();
}

bool CaptureRun::open()
{
    // FFmpeg alone, with time limits: left to choose, OpenCV tries GStreamer
    // after FFmpeg fails, and neither limits an open by default.
    const std::vector<int> parameters{cv::CAP_PROP_OPEN_TIMEOUT_MSEC, OPEN_TIMEOUT_MS,
                                      cv::CAP_PROP_READ_TIMEOUT_MSEC, READ_TIMEOUT_MS};
    capture_ = std::make_unique<cv::VideoCapture>(url_, cv::CAP_FFMPEG, parameters);
    if (!capture_->isOpened()) {
        capture_.reset();
        return false;
    }
    return true;
}

void CaptureRun::pause(std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, time, [this] { return !running_.load(); });
}

void CaptureRun::reportGrab()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!output_) {
        return;
    }
    const QmlVideoOutput::VideoState state = output_->state();
    if (state != QmlVideoOutput::Playing && state != QmlVideoOutput::Error) {
        output_->changeState(QmlVideoOutput::Buffering);
    }
}

void CaptureRun::reportImage(QImage& image)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!output_) {
        return;
    }
    const QmlVideoOutput::VideoState state = output_->state();
    if (image.isNull()) {
        // The surfaces keep the last good frame.
        if (state != QmlVideoOutput::Error) {
            output_->changeState(QmlVideoOutput::Error);
        }
        return;
    }
    image_.swap(image);
    newFrame_.store(true);
    if (state != QmlVideoOutput::Playing) {
        output_->changeState(QmlVideoOutput::Playing);
    }
    if (dispatcher_) {
        dispatcher_->wakeUp();
    }
}

void CaptureRun::retire()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        output_ = nullptr;
        dispatcher_ = nullptr;
        running_.store(false);
    }
    wake_.notify_all();
}

bool CaptureRun::waitFinished(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return finishedCondition_.wait_for(lock, timeout, [this] { return finished_; });
}

bool CaptureRun::takeFrame(QImage& frame)
{
    if (!newFrame_.load()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (image_.isNull()) {
        return false;
    }
    newFrame_.store(false);
    frame = image_;
    return true;
}

} // namespace korvanta::video
