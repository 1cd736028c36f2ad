/*
 * Drives one capture at a time: start ends the previous run and launches a CaptureRun on a new
 * thread, while stop and the destructor end it through halt. State and error text may be written
 * from that thread, hence the atomic and the mutex. Frames are pulled instead: handOverFrame asks
 * the current run for one when the event dispatcher wakes and passes it to the joined surfaces.
 */
#include "video/QmlVideoOutput.h"

#include "video/CaptureRun.h"
#include "video/QmlVideoSurface.h"
#include "video/ThreadJoiner.h"

#include <QAbstractEventDispatcher>

#include <chrono>

namespace korvanta::video {

namespace {

// How long stop waits for a run's thread before leaving it to the joiner: a
// thread between passes ends well within it, one inside an open or a read
// does not.
constexpr std::chrono::milliseconds STOP_WAIT{100};

} // namespace

QmlVideoOutput::QmlVideoOutput(QObject* parent)
    : QObject(parent), dispatcher_(QAbstractEventDispatcher::instance())
{
    if (dispatcher_) {
        // Direct, so the frame is taken during the wake itself: a queued call would post an event,
        // which wakes the dispatcher again.
        connect(dispatcher_, &QAbstractEventDispatcher::awake, this, &QmlVideoOutput::handOverFrame,
                Qt::DirectConnection);
    }
}

QmlVideoOutput::~QmlVideoOutput()
{
    halt();
    // Moved out first, so a sourceChanged handler that joins or leaves cannot change the list this
    // loop walks.
    const QList<QmlVideoSurface*> surfaces = std::move(surfaces_);
    surfaces_.clear();
    for (QmlVideoSurface* surface : surfaces) {
        surface->loseSource();
    }
}

void QmlVideoOutput::start(const QString& url)
{
    videoUrl_ = url;
    Q_EMIT videoUrlChanged(url);
    stop();
    if (url.isEmpty()) {
        return;
    }
    changeState(Opening);
    run_ = std::make_shared<CaptureRun>(url.toStdString(), camera_.toStdString(), this, dispatcher_,
                                        options_);
    // The lambda's own shared_ptr keeps the run alive after halt has dropped run_ and left the
    // thread to the joiner.
    thread_ = std::thread([run = run_] { run->capture(); });
}

void QmlVideoOutput::stop()
{
    halt();
    changeState(Stopped);
    setErrorString(QString());
}

void QmlVideoOutput::setCamera(const QString& camera)
{
    if (camera == camera_) {
        return;
    }
    camera_ = camera;
    Q_EMIT cameraChanged();
}

void QmlVideoOutput::changeState(VideoState state)
{
    state_.store(state);
    Q_EMIT stateChanged();
}

QString QmlVideoOutput::errorString() const
{
    std::lock_guard<std::mutex> lock(errorMutex_);
    return errorString_;
}

void QmlVideoOutput::fail(const QString& reason)
{
    setErrorString(reason);
    if (state() != Error) {
        changeState(Error);
    }
}

void QmlVideoOutput::play()
{
    changeState(Playing);
    setErrorString(QString());
}

void QmlVideoOutput::setErrorString(const QString& text)
{
    {
        std::lock_guard<std::mutex> lock(errorMutex_);
        if (errorString_ == text) {
            return;
        }
        errorString_ = text;
    }
    // Emitted with the mutex released: a directly connected slot that reads errorString would
    // otherwise lock it a second time.
    Q_EMIT errorStringChanged();
}

void QmlVideoOutput::halt()
{
    if (!run_) {
        return;
    }
    run_->retire();
    // A join has no time limit, so the bounded wait comes first.
    if (run_->waitFinished(STOP_WAIT)) {
        thread_.join();
    } else {
        ThreadJoiner::instance().adopt(std::move(thread_));
    }
    run_.reset();
}

void QmlVideoOutput::handOverFrame()
{
    QImage frame;
    if (!run_ || !run_->takeFrame(frame)) {
        return;
    }
    for (QmlVideoSurface* surface : qAsConst(surfaces_)) {
        surface->present(frame);
    }
}

void QmlVideoOutput::join(QmlVideoSurface* surface)
{
    if (!surfaces_.contains(surface)) {
        surfaces_.append(surface);
    }
}

void QmlVideoOutput::leave(QmlVideoSurface* surface) { surfaces_.removeAll(surface); }

} // namespace korvanta::video
