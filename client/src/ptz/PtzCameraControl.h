#pragma once

#include "tavrix_client/TavrixClientTypes.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <sstream>

namespace tavrix_ui {

// Steers one pan-tilt-zoom camera from a camera window (QML type
// "PtzCameraControl"): relative and absolute moves, a click into the picture,
// the home position and an empty "sync" move go to the perception server as
// JSON commands. The control keeps its own belief of pan, tilt and zoom
// (degrees; pan and tilt folded by foldAngle) and follows the positions the
// camera reports through the camera store's update entry of its address.
//
// Cameras are slow and some lock up when flooded, so at most one request
// leaves per REQUEST_INTERVAL_MS; a request in that window is dropped, not
// queued. A move's reply only schedules a later sync, which asks the camera
// where it went.
//
// GUI thread; only the reply functions run on a command-client thread, and
// they only post to the control.
class PtzCameraControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString username READ username WRITE setUsername)
    // Write-only in effect: the camera window binds it in and never reads it back.
    Q_PROPERTY(QString password READ password WRITE setPassword)
    Q_PROPERTY(QString ip READ ip WRITE setIp NOTIFY ipChanged)
    Q_PROPERTY(double pan READ pan WRITE setPan NOTIFY panChanged)
    Q_PROPERTY(double tilt READ tilt WRITE setTilt NOTIFY tiltChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(QString videoUrl READ videoUrl NOTIFY videoUrlChanged)

public:
    static constexpr int REQUEST_INTERVAL_MS = 500;
    static constexpr int SYNC_DELAY_MS = 800;
    static constexpr int SYNC_DELAY_LONG_MS = 5000;

    // Where the commands go: the command text and its reply function.
    using CommandSender =
        std::function<void(const std::stringstream&, korvanta::tavrix::JsonReplyFunc)>;
    // Replaces the way to the server for every control (empty: the command
    // client of the current connection). For tests.
    static void setCommandSender(CommandSender sender);

    // Keeps an angle near the camera's range: whole turns of the truncated
    // angle are taken off, and a result above 180 is mirrored to 180 - v.
    // Negative angles only lose whole turns.
    static double foldAngle(double angle);

    explicit PtzCameraControl(QObject* parent = nullptr);
    ~PtzCameraControl() override;

    QString username() const { return username_; }
    void setUsername(const QString& username);
    // Always empty: the password only goes into the video URL.
    QString password() const { return QString(); }
    void setPassword(const QString& password);
    QString ip() const { return ip_; }
    void setIp(const QString& ip);
    double pan() const { return pan_; }
    void setPan(double pan);
    double tilt() const { return tilt_; }
    void setTilt(double tilt);
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    QString videoUrl() const { return videoUrl_; }

    bool reversePan() const { return reversePan_; }
    bool reverseTilt() const { return reverseTilt_; }
    const QTimer& requestTimer() const { return requestTimer_; }
    const QTimer& syncTimer() const { return syncTimer_; }

    // Works out the camera's video URL with its credentials and the reverse
    // flags from the camera's configuration; keeps the earlier ones when the
    // camera or its model is unknown.
    Q_INVOKABLE QString evaluateVideoUrl();
    Q_INVOKABLE void sync();
    Q_INVOKABLE void syncDelayed();
    Q_INVOKABLE void gotoCameraHomePos();
    Q_INVOKABLE void panIncrement(double inc);
    Q_INVOKABLE void tiltIncrement(double inc);
    Q_INVOKABLE void zoomIncrement(double inc);
    // A click at (x, y) in a picture of width x height: a relative move that
    // brings the clicked spot toward the centre.
    Q_INVOKABLE void clickOn(double x, double y, double width, double height);
    Q_INVOKABLE void stopRequestTimer();
    Q_INVOKABLE void syncDelayedLong();

Q_SIGNALS:
    void ptzChanged();
    void panChanged(double pan);
    void tiltChanged(double tilt);
    void zoomChanged(double zoom);
    void ipChanged(QString ip);
    void userNameChanged(QString username);
    void passwordChanged(QString password);
    void videoUrlChanged(QString videoUrl);

private Q_SLOTS:
    void onCameraPtzUpdate(double pan, double tilt, double zoom);

private:
    enum class Reply { None, SyncDelayed, SyncDelayedLongUnlessError };

    void moveRelative(double dPan, double dTilt, double dZoom);
    void moveAbsolute(double oPan, double oTilt, double oZoom);
    // False when the throttle drops the request; otherwise starts it.
    bool takeRequestSlot(bool quietly);
    void send(const std::stringstream& command, Reply reply);

    QString ip_;
    double pan_ = 0.0;
    double tilt_ = 0.0;
    double zoom_ = 0.0;
    bool reversePan_ = false;
    bool reverseTilt_ = false;
    QTimer requestTimer_;
    QTimer syncTimer_;
    QString username_;
    QString password_;
    QString videoUrl_;
    // The camera's last report, to tell a new report from a repeated one.
    bool reported_ = false;
    double reportedPan_ = 0.0;
    double reportedTilt_ = 0.0;
    double reportedZoom_ = 0.0;
};

} // namespace tavrix_ui
