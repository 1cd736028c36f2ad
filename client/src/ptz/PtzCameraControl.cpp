/*
 * Turns pan, tilt and zoom requests into JSON commands and follows the camera's reports. A public
 * move works out a step or an offset, moveRelative or moveAbsolute asks takeRequestSlot for
 * permission, and send passes the command on with a reply function. That reply hops to the GUI
 * thread and starts syncTimer_, whose timeout sends a move of zero. Positions come back through
 * onCameraPtzUpdate, which overwrites the stored ones. Moves, syncs and the home command share the
 * one throttle in requestTimer_.
 */
#include "ptz/PtzCameraControl.h"

#include "ptz/DeviceInfo.h"
#include "ptz/DeviceInfoUpdateEntry.h"
#include "tavrix_client/TavrixClient.h"

#include <grpc_client/CommandInterfaceClientPtz.h>

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

using korvanta::json::CommandInterfaceClientPtz;
using korvanta::tavrix::JsonReplyFunc;
using korvanta::tavrix::TavrixClient;

namespace tavrix_ui {

namespace {

// Radians to degrees, a third of it: a click on the picture's edge turns the
// camera by about 19 degrees.
constexpr double CLICK_DEGREES_PER_HALF_PICTURE = 57.29577951308232 / 3;

// A function-local static is built on first use, so it does not depend on the initialization order
// of other files. The reference lets setCommandSender replace the stored function.
PtzCameraControl::CommandSender& commandSender()
{
    static PtzCameraControl::CommandSender sender;
    return sender;
}

// Exact comparison in which NaN on either side counts as a difference.
bool differs(double a, double b) { return !(a == b); }

} // namespace

void PtzCameraControl::setCommandSender(CommandSender sender)
{
    commandSender() = std::move(sender);
}

// 370 loses one turn and gives 10, 190 is mirrored to -10, and -370 gives -10, while -190 stays
// -190. NaN and infinity have no turns to count and come back as they are.
double PtzCameraControl::foldAngle(double angle)
{
    if (!std::isfinite(angle)) {
        return angle;
    }
    // Whole turns of the truncated angle, as an integer division would count them.
    const double turns = std::trunc(std::trunc(angle) / 360.0);
    const double folded = angle - 360.0 * turns;
    return folded > 180.0 ? 180.0 - folded : folded;
}

// Only isActive() of requestTimer_ is ever asked, so its timeout needs no connection. Starting
// syncTimer_ while it runs restarts it, so several replies in quick succession end in one sync.
PtzCameraControl::PtzCameraControl(QObject* parent) : QObject(parent)
{
    requestTimer_.setSingleShot(true);
    syncTimer_.setSingleShot(true);
    connect(&syncTimer_, &QTimer::timeout, this, &PtzCameraControl::sync);
}

PtzCameraControl::~PtzCameraControl() = default;

void PtzCameraControl::setUsername(const QString& username)
{
    username_ = username;
    Q_EMIT userNameChanged(username_);
}

void PtzCameraControl::setPassword(const QString& password)
{
    password_ = password;
    // The password never leaves the control, not even to a handler.
    Q_EMIT passwordChanged(QString());
    // The URL is built from the address, user name and password held at this moment. Set the
    // address and user name first, or call evaluateVideoUrl again after changing them.
    evaluateVideoUrl();
}

void PtzCameraControl::setIp(const QString& ip)
{
    if (ip.isEmpty()) {
        return;
    }
    ip_ = ip;
    Q_EMIT ipChanged(ip_);
    // The entry has to exist already: when none is found, nothing here connects to one that is
    // registered later.
    if (camera_data_model::DeviceInfoUpdateEntry* entry =
            camera_data_model::DeviceInfo::instance()->updateEntry(ip_)) {
        connect(entry, &camera_data_model::DeviceInfoUpdateEntry::ptzUpdate, this,
                &PtzCameraControl::onCameraPtzUpdate);
    }
    sync();
}

// The offset goes out before pan_ is overwritten, because moveAbsolute adds it to pan_. From 30,
// setPan(50) passes 20 and the command's target is 50; storing first would make it 70.
void PtzCameraControl::setPan(double pan)
{
    const double before = pan_;
    moveAbsolute(foldAngle(pan - before), 0.0, 0.0);
    pan_ = foldAngle(pan);
    Q_EMIT panChanged(pan_);
}

void PtzCameraControl::setTilt(double tilt)
{
    const double before = tilt_;
    moveAbsolute(0.0, foldAngle(tilt - before), 0.0);
    tilt_ = foldAngle(tilt);
    Q_EMIT tiltChanged(tilt_);
}

// Here zoom_ may be stored first, since the step is already worked out and moveRelative does not
// read zoom_. Going from 0.2 to 0.5 sends a step of 0.3.
void PtzCameraControl::setZoom(double zoom)
{
    const double delta = zoom - zoom_;
    zoom_ = zoom;
    moveRelative(0.0, 0.0, delta);
    Q_EMIT zoomChanged(zoom_);
}

QString PtzCameraControl::evaluateVideoUrl()
{
    if (ip_.isEmpty()) {
        return QString();
    }
    const std::optional<QVariantMap> camera =
        camera_data_model::DeviceInfo::instance()->cameraConfig(ip_);
    if (!camera) {
        qWarning() << "No data cached for camera IP:" << ip_;
        return QString();
    }
    const QVariant model = camera->value(QStringLiteral("camera_model"));
    if (!model.isValid()) {
        qWarning() << "No data cached for camera IP:" << ip_ << " - no camera model";
        return QString();
    }
    const camera_data_model::DeviceInfo::StreamUrl url =
        camera_data_model::DeviceInfo::instance()->videoStreamUrl(ip_, model.toString(), username_,
                                                                  password_);
    videoUrl_ = url.url;
    // Only the forLog text is written, as the URL itself can carry the password.
    qDebug() << "VIDEO URL:" << url.forLog;
    Q_EMIT videoUrlChanged(videoUrl_);

    // "custom" is JSON text inside the configuration map. Missing or unreadable text parses to an
    // empty object, and a missing or non-boolean flag reads as false, so both directions are then
    // normal.
    const QJsonObject custom =
        QJsonDocument::fromJson(camera->value(QStringLiteral("custom")).toString().toUtf8())
            .object();
    reversePan_ = custom.value(QStringLiteral("reverse_rel_pan")).toBool(false);
    reverseTilt_ = custom.value(QStringLiteral("reverse_rel_tilt")).toBool(false);
    return videoUrl_;
}

// Uses Reply::None because a reply that scheduled another sync would keep the control polling
// without end.
void PtzCameraControl::sync()
{
    if (ip_.isEmpty() || !takeRequestSlot(false)) {
        return;
    }
    send(CommandInterfaceClientPtz().to_json_relativeMoveCamera(ip_.toUtf8().toStdString(),
                                                                {0.0, 0.0, 0.0}),
         Reply::None);
}

void PtzCameraControl::syncDelayed() { syncTimer_.start(SYNC_DELAY_MS); }

void PtzCameraControl::syncDelayedLong() { syncTimer_.start(SYNC_DELAY_LONG_MS); }

// The stored position stays as it is, since the home position is not known here; the sync after
// the reply lets the camera's report bring it.
void PtzCameraControl::gotoCameraHomePos()
{
    if (!takeRequestSlot(true)) {
        return;
    }
    send(CommandInterfaceClientPtz().to_json_gotoCameraHomePos(ip_.toUtf8().toStdString()),
         Reply::SyncDelayed);
}

// From -170 a step of -20 would reach -190, so it goes out as an absolute target of -190; from 10
// it is sent as a relative step.
void PtzCameraControl::panIncrement(double inc)
{
    // Below -180 a relative move could take the long way round.
    if (pan_ + inc < -180.0) {
        moveAbsolute(inc, 0.0, 0.0);
    } else {
        moveRelative(inc, 0.0, 0.0);
    }
    // Updated after the move, because moveAbsolute adds inc to the old pan_.
    pan_ = foldAngle(pan_ + inc);
}

void PtzCameraControl::tiltIncrement(double inc)
{
    moveRelative(0.0, inc, 0.0);
    tilt_ = foldAngle(tilt_ + inc);
}

// Only the stored value is limited to 0..1, not the step: at 0.9 an inc of 0.2 sends 0.2 and
// stores 1.0.
void PtzCameraControl::zoomIncrement(double inc)
{
    moveRelative(0.0, 0.0, inc);
    zoom_ = std::clamp(zoom_ + inc, 0.0, 1.0);
}

// Scales the distance from the centre to -1..1 inside the picture. In a picture 800 wide, x = 800
// gives +19.1 degrees of pan and x = 400 gives none. The tilt factor is negative because y grows
// downward, so a click on the top edge tilts by +19.1. Width and height must not be zero.
void PtzCameraControl::clickOn(double x, double y, double width, double height)
{
    const double dPan = (x - width / 2) / (width / 2) * CLICK_DEGREES_PER_HALF_PICTURE;
    const double dTilt = (y - height / 2) / (height / 2) * -CLICK_DEGREES_PER_HALF_PICTURE;
    moveRelative(dPan, dTilt, 0.0);
}

// Opens the throttle at once, so the next request goes out however recent the last one was.
void PtzCameraControl::stopRequestTimer() { requestTimer_.stop(); }

// Each value is compared in folded form with the stored one, and stored before its signal. If
// panIncrement already moved pan_ from 10 to 20, a first report of 20 emits no panChanged but
// still emits ptzChanged; an identical second report emits nothing.
void PtzCameraControl::onCameraPtzUpdate(double pan, double tilt, double zoom)
{
    const double newPan = foldAngle(pan);
    const double newTilt = foldAngle(tilt);
    bool changed = false;
    if (differs(newPan, pan_)) {
        pan_ = newPan;
        Q_EMIT panChanged(pan_);
        changed = true;
    }
    if (differs(newTilt, tilt_)) {
        tilt_ = newTilt;
        Q_EMIT tiltChanged(tilt_);
        changed = true;
    }
    if (differs(zoom, zoom_)) {
        zoom_ = zoom;
        Q_EMIT zoomChanged(zoom_);
        changed = true;
    }
    // The increments store the requested position before the camera gets
    // there, so a report of exactly that position changes no stored value;
    // the window and the calibration still have to hear that the camera is
    // there now.
    const bool newReport = !reported_ || differs(pan, reportedPan_) ||
                           differs(tilt, reportedTilt_) || differs(zoom, reportedZoom_);
    reported_ = true;
    reportedPan_ = pan;
    reportedTilt_ = tilt;
    reportedZoom_ = zoom;
    if (changed || newReport) {
        qDebug() << "New pan ==" << newPan << "tilt ==" << newTilt << "zoom ==" << zoom;
        Q_EMIT ptzChanged();
    }
}

// The reverse flags are applied only here, so callers pass steps in the normal direction and must
// not flip them themselves. Zoom has no reverse flag.
void PtzCameraControl::moveRelative(double dPan, double dTilt, double dZoom)
{
    if (!takeRequestSlot(false)) {
        return;
    }
    const std::array<double, 3> steps{reversePan_ ? -dPan : dPan, reverseTilt_ ? -dTilt : dTilt,
                                      dZoom};
    send(CommandInterfaceClientPtz().to_json_relativeMoveCamera(ip_.toUtf8().toStdString(), steps),
         Reply::SyncDelayedLongUnlessError);
}

// Takes offsets from the stored position, not targets, so an axis given 0.0 keeps its stored value
// in the command. The sums are sent unfolded.
void PtzCameraControl::moveAbsolute(double oPan, double oTilt, double oZoom)
{
    if (!takeRequestSlot(false)) {
        return;
    }
    const std::array<double, 3> target{pan_ + oPan, tilt_ + oTilt, zoom_ + oZoom};
    send(CommandInterfaceClientPtz().to_json_absoluteMoveCamera(ip_.toUtf8().toStdString(), target),
         Reply::SyncDelayed);
}

// The slot counts as used from here on, even if send then finds no connection. A sync scheduled by
// a reply starts at least SYNC_DELAY_MS (800) later, past the 500 ms window of the request that
// caused it, but a newer request can still hold the slot.
bool PtzCameraControl::takeRequestSlot(bool quietly)
{
    if (requestTimer_.isActive()) {
        if (!quietly) {
            qDebug() << "Ignoring requesting the camera too frequently or it might lock-up";
        }
        return false;
    }
    requestTimer_.start(REQUEST_INTERVAL_MS);
    return true;
}

void PtzCameraControl::send(const std::stringstream& command, Reply reply)
{
    // The reply runs on a command-client thread, possibly while or after the
    // window closes: it touches only a shared guard and posts to the
    // application object, and the guard is read on the GUI thread.
    auto guard = std::make_shared<QPointer<PtzCameraControl>>(this);
    JsonReplyFunc onReply = [guard, reply](const QString&, bool error) {
        // Points to a string literal, which lives as long as the program, so the pointer may cross
        // threads.
        const char* slot = nullptr;
        if (reply == Reply::SyncDelayed) {
            slot = "syncDelayed";
        } else if (reply == Reply::SyncDelayedLongUnlessError && !error) {
            slot = "syncDelayedLong";
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!slot || !app) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [guard, slot] {
                if (PtzCameraControl* control = guard->data()) {
                    // The method is looked up by name at run time. Renaming syncDelayed or
                    // syncDelayedLong, or dropping their Q_INVOKABLE, would still compile but no
                    // sync would follow.
                    QMetaObject::invokeMethod(control, slot);
                }
            },
            Qt::QueuedConnection);
    };
    if (const CommandSender& sender = commandSender()) {
        sender(command, std::move(onReply));
        return;
    }
    // The server context makes a new client at every connection and is the
    // client's only maker, so the one constructed last is the current one.
    TavrixClient* client = TavrixClient::getInstance();
    // The reply function is dropped along with the command, so no sync is scheduled either.
    if (!client) {
        qDebug() << "PTZ request for" << ip_ << "not sent: no server connection";
        return;
    }
    client->sendJsonMessage(command, std::move(onReply));
}

} // namespace tavrix_ui
