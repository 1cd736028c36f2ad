#pragma once

#include "video/CaptureRun.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QAbstractEventDispatcher;

namespace korvanta::video {

class QmlVideoSurface;

// A camera's video stream for QML (type "VideoOutput"): opens the stream URL
// with FFmpeg on a thread of its own and hands the newest decoded frame to
// every VideoSurface that shows it. Frames are not buffered: a slow GUI drops
// frames instead of falling behind. The state tells whether the picture is
// live (CaptureRun says how it follows the stream), errorString why the
// stream failed.
//
// Each start begins a run (CaptureRun) with its own thread, source and
// frame. Stopping ends the output's hold on the run at once, so nothing the
// run still does reaches the output, and interrupts the run's open or read;
// the thread itself gets 100 ms to end and is then left to the process-wide
// ThreadJoiner.
//
// The frames reach the surfaces on the creating thread, each time its event
// dispatcher wakes; the capture thread wakes it for every new frame, which
// would otherwise wait for the next unrelated event. GUI thread only, except
// that stateChanged and errorStringChanged are also emitted from the capture
// thread (QML receives them queued).
class QmlVideoOutput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString videoUrl READ videoUrl WRITE setVideoUrl NOTIFY videoUrlChanged)
    Q_PROPERTY(VideoState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)
    // The camera as the log lines of later starts name it (its address):
    // the URL may not show it, when a placeholder is left in its host.
    // Empty: the URL's host.
    Q_PROPERTY(QString camera READ camera WRITE setCamera NOTIFY cameraChanged)

public:
    // Paused and Ended are never set: the capture cannot tell them.
    enum VideoState {
        NothingSpecial = 0,
        Opening = 1,
        Buffering = 2,
        Playing = 3,
        Paused = 4,
        Stopped = 5,
        Ended = 6,
        Error = 7,
    };
    Q_ENUM(VideoState)

    explicit QmlVideoOutput(QObject* parent = nullptr);
    // Stops like stop, without stateChanged, and leaves every surface
    // without a source.
    ~QmlVideoOutput() override;

    QString videoUrl() const { return videoUrl_; }
    // Writing the URL starts it, even when it is the current one.
    void setVideoUrl(const QString& url) { start(url); }
    VideoState state() const { return state_.load(); }
    // Why the stream failed, for the operator, while the state is Error;
    // otherwise empty.
    QString errorString() const;

    QString camera() const { return camera_; }
    void setCamera(const QString& camera);

    // The limits and the frame source of the runs that later starts begin.
    void setCaptureOptions(CaptureOptions options) { options_ = std::move(options); }

    // The surfaces that show this output, in the order they joined.
    const QList<QmlVideoSurface*>& surfaces() const { return surfaces_; }

    // Stops the current stream and, for a non-empty URL, opens the new one:
    // Stopped, then Opening until a frame decodes.
    Q_INVOKABLE void start(const QString& url);
    // Ends the current run (see above) and reports Stopped.
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void videoUrlChanged(QString url);
    void stateChanged();
    void errorStringChanged();
    void cameraChanged();

private:
    friend class CaptureRun;
    friend class QmlVideoSurface;

    // The run's state changes, made under the run's lock while it is current.
    void changeState(VideoState state);
    // Error, for reason.
    void fail(const QString& reason);
    // Playing; an error's reason goes.
    void play();
    void setErrorString(const QString& text);
    // Ends the run without reporting a state.
    void halt();
    void handOverFrame();

    void join(QmlVideoSurface* surface);
    void leave(QmlVideoSurface* surface);

    QAbstractEventDispatcher* dispatcher_ = nullptr;
    std::shared_ptr<CaptureRun> run_;
    std::thread thread_;
    QList<QmlVideoSurface*> surfaces_;
    QString videoUrl_;
    QString camera_;
    std::atomic<VideoState> state_{NothingSpecial};
    CaptureOptions options_;
    // Written by the capture thread, read by QML.
    mutable std::mutex errorMutex_;
    QString errorString_;
};

} // namespace korvanta::video
