#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class QAbstractEventDispatcher;

namespace korvanta::video {

class CaptureRun;
class QmlVideoSurface;

// A camera's video stream for QML (type "VideoOutput"): opens the stream URL
// with OpenCV's FFmpeg capture on a thread of its own and hands the newest
// decoded frame to every VideoSurface that shows it. Frames are not buffered:
// a slow GUI drops frames instead of falling behind.
//
// Each start begins a run (CaptureRun) with its own thread, capture and
// frame. Stopping ends the output's hold on the run at once, so nothing the
// run still does reaches the output; the thread itself gets 100 ms to end and
// is then left to the process-wide ThreadJoiner, since it may be inside an
// open or a read for up to their time limits.
//
// The frames reach the surfaces on the creating thread, each time its event
// dispatcher wakes; the capture thread wakes it for every new frame, which
// would otherwise wait for the next unrelated event. GUI thread only, except that stateChanged is
// also emitted from the capture thread (QML receives it queued).
class QmlVideoOutput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString videoUrl READ videoUrl WRITE setVideoUrl NOTIFY videoUrlChanged)
    Q_PROPERTY(VideoState state READ state NOTIFY stateChanged)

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

private:
    friend class CaptureRun;
    friend class QmlVideoSurface;

    // The run's state changes, made under the run's lock while it is current.
    void changeState(VideoState state);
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
    std::atomic<VideoState> state_{NothingSpecial};
};

} // namespace korvanta::video
