/*
 * Reads one video stream in a loop that opens the source, grabs and converts frames, and hands the
 * newest image to the GUI thread through a single slot guarded by a mutex. The report methods take
 * that mutex and change the output's state only while the output is still attached. Retiring
 * detaches the output under the same mutex, then interrupts the source and ends a pause, so that
 * the loop leaves, closes the source and signals that it has finished.
 */
#include "video/CaptureRun.h"

#include "video/FfmpegSource.h"
#include "video/QmlVideoOutput.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QUrl>

namespace korvanta::video {

namespace {

std::unique_ptr<FrameSource> makeRunSource(const CaptureOptions& options)
{
    if (options.makeSource) {
        return options.makeSource();
    }
    return std::make_unique<FfmpegSource>();
}

std::string streamHostOf(const std::string& url)
{
    return QUrl(QString::fromStdString(url)).host().toStdString();
}

// 5000 ms reads "5" and 2500 ms reads "2.5".
QString secondsText(std::chrono::milliseconds time)
{
    return QString::number(static_cast<double>(time.count()) / 1000.0);
}

} // namespace

// The fallback name reads url_, not the moved-from parameter; this relies on url_ being declared
// before camera_.
CaptureRun::CaptureRun(std::string url, const std::string& camera, QmlVideoOutput* output,
                       QAbstractEventDispatcher* dispatcher, const CaptureOptions& options)
    : url_(std::move(url))
    , camera_(camera.empty() ? streamHostOf(url_) : camera)
    , limits_(options.limits)
    , source_(makeRunSource(options))
    , output_(output)
    , dispatcher_(dispatcher)
{
}

CaptureRun::~CaptureRun() = default;

void CaptureRun::capture()
{
    bool open = false;
    while (running_.load()) {
        if (!open) {
            const SourceResult opened = source_->open(url_, limits_.open);
            if (opened == SourceResult::Interrupted) {
                break;
            }
            if (opened != SourceResult::Ok) {
                reportOpenFailure(opened == SourceResult::TimedOut
                                      ? QStringLiteral("No answer from the camera within %1 s")
                                            .arg(secondsText(limits_.open))
                                            .toStdString()
                                      : source_->failure());
                pause(limits_.reopen);
                continue;
            }
            open = true;
        }
        const SourceResult grabbed = source_->grab(limits_.read);
        if (grabbed == SourceResult::Interrupted) {
            break;
        }
        if (grabbed != SourceResult::Ok) {
            source_->close();
            open = false;
            reportLoss(grabbed == SourceResult::TimedOut ? QStringLiteral("no frame within %1 s")
                                                               .arg(secondsText(limits_.read))
                                                               .toStdString()
                                                         : source_->failure());
            // The output shows Buffering during this pause and turns to Opening just before the
            // next attempt. If the run is retired meanwhile, reportReopen finds no output and the
            // loop ends.
            pause(limits_.reopen);
            reportReopen();
            continue;
        }
        reportGrab();
        QImage image = source_->retrieve();
        reportImage(image);
    }
    source_->close();
    {
        // Set under the lock so that waitFinished cannot miss the change between its check and its
        // wait.
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    finishedCondition_.notify_all();
}

void CaptureRun::pause(std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is checked before waiting, so a retire that came before the pause ends it at
    // once.
    wake_.wait_for(lock, time, [this] { return !running_.load(); });
}

void CaptureRun::reportOpenFailure(const std::string& reason)
{
    // A camera that stays away fails every few seconds: its reason is logged
    // once.
    if (reason != loggedFailure_) {
        loggedFailure_ = reason;
        qInfo().noquote() << "Video stream of" << QString::fromStdString(camera_)
                          << "does not open:" << QString::fromStdString(reason);
    }
    // Held through the call, so retire cannot return while the output is in use. The output must
    // not call back into a method of this run that locks, as the mutex is not recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    if (output_) {
        output_->fail(QString::fromStdString(reason));
    }
}

void CaptureRun::reportLoss(const std::string& reason)
{
    qInfo().noquote() << "Video stream of" << QString::fromStdString(camera_)
                      << "stopped:" << QString::fromStdString(reason);
    std::lock_guard<std::mutex> lock(mutex_);
    if (output_ && output_->state() == QmlVideoOutput::Playing) {
        // The surfaces keep the last frame, which is no longer live.
        output_->changeState(QmlVideoOutput::Buffering);
    }
}

void CaptureRun::reportReopen()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An error stays until a frame shows: failed opens one after the other
    // are one failure to the operator.
    if (!output_) {
        return;
    }
    const QmlVideoOutput::VideoState state = output_->state();
    if (state != QmlVideoOutput::Error && state != QmlVideoOutput::Opening) {
        output_->changeState(QmlVideoOutput::Opening);
    }
}

void CaptureRun::reportGrab()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!output_) {
        return;
    }
    const QmlVideoOutput::VideoState state = output_->state();
    // An error survives a successful grab, since only a converted image proves that the stream can
    // be shown.
    if (state != QmlVideoOutput::Playing && state != QmlVideoOutput::Error &&
        state != QmlVideoOutput::Buffering) {
        output_->changeState(QmlVideoOutput::Buffering);
    }
}

void CaptureRun::reportImage(QImage& image)
{
    // A good frame ends the failure, so the same reason is logged again if it returns later.
    if (!image.isNull()) {
        loggedFailure_.clear();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!output_) {
        return;
    }
    const QmlVideoOutput::VideoState state = output_->state();
    if (image.isNull()) {
        // The surfaces keep the last good frame.
        if (state != QmlVideoOutput::Error) {
            output_->fail(QStringLiteral("A frame of the stream could not be shown"));
        }
        return;
    }
    // A frame not yet taken is replaced, not queued. The old image goes out with the caller's
    // variable, after the lock is released.
    image_.swap(image);
    newFrame_.store(true);
    if (state != QmlVideoOutput::Playing) {
        output_->play();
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
        // Changed under the lock, or a pause that has just checked the flag could miss the wake-up
        // and last its full time.
        running_.store(false);
    }
    // The thread may be waiting in the source or in a pause, and each needs its own wake-up.
    source_->interrupt();
    wake_.notify_all();
}

bool CaptureRun::waitFinished(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Gives false on timeout. Without an earlier retire the loop has no reason to end.
    return finishedCondition_.wait_for(lock, timeout, [this] { return finished_; });
}

bool CaptureRun::takeFrame(QImage& frame)
{
    // Lets a wake without a new frame return without taking the lock.
    if (!newFrame_.load()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (image_.isNull()) {
        return false;
    }
    // Cleared under the lock that guards the swap, so a frame arriving afterwards sets it again
    // and is not lost. The copy shares its pixels, which keeps the lock short.
    newFrame_.store(false);
    frame = image_;
    return true;
}

} // namespace korvanta::video
