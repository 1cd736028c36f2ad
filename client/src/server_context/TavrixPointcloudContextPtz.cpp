/*
 * Turns PTZ camera requests from the interface into JSON commands and passes the server's answers
 * on as signals, settings updates or log lines. Commands go out through sendJson() with a reaction
 * wrapped by guardedReply(), so each answer comes back later and only touches a live context. The
 * camera list takes the longest path: getPTZCameraList() stores the answer in the settings and
 * emits ptzCameraListReceived, whose queued slot then reloads the scene and publishes the parsed
 * list. Without a command connection sendJson() returns early, and no reply signal follows.
 */
#include "server_context/TavrixPointcloudContext.h"

#include "ptz/DeviceInfo.h"
#include "scene/TavrixRootEntity.h"
#include "server_context/PtzCommandValues.h"
#include "settings/TavrixVisualizerSettings.h"
#include "tavrix_client/TavrixClient.h"

#include <grpc_client/CommandInterfaceClientPtz.h>

#include <QDebug>

#include <utility>

using korvanta::json::CommandInterfaceClientPtz;
using korvanta::tavrix::ServerMessageBroker;
using korvanta::tavrix::TavrixClient;
namespace sc = korvanta::server_context;

// Needs grpc_ set, since it is dereferenced unchecked. The client's gate is the receiver in these
// connections, so Qt drops them when the gate is destroyed, including the one whose sender is this
// context; another client has to be wired again.
void TavrixPointcloudContext::wirePtzReplies()
{
    TavrixClient* c = grpc_;
    QObject* gate = c->gate();
    // The broker signals on a transport thread: the mode is read, and the
    // list asked for, on the GUI thread.
    connect(c->messageBroker(), &ServerMessageBroker::cameraConfigUpdated, gate, [this] {
        // The mode is read when the signal is handled, not when the wiring is done, so a mode
        // change takes effect without reconnecting.
        if (clientMode_ != MODE_MONITOR)
            return;
        zonesShown(true);
        getPTZCameraList();
    });
    connect(c, &TavrixClient::PTZEnabledStateDelivered, gate,
            calling(&TavrixPointcloudContext::ptzEnabledStateDelivered));
    // The list's handling stays behind the gate too.
    connect(this, &TavrixPointcloudContext::ptzCameraListReceived, gate,
            calling(&TavrixPointcloudContext::onPtzCameraListReceived), Qt::QueuedConnection);
}

void TavrixPointcloudContext::addPTZCamera(QString apiType, QString ip, QString name,
                                           QString camera_model, QString user, QString password,
                                           QString video_url, QString activation_url)
{
    // A refused edit ends before a command is built, so no addCameraReplyReceived follows it.
    if (editRefused("PTZ Cameras"))
        return;
    // The values are matched to the fields by position, and as they are all QStrings, two swapped
    // ones would still compile. Keep this order in step with CameraFields and with the same list
    // in editPTZCamera().
    const sc::CameraFields fields{apiType, ip,       name,      camera_model,
                                  user,    password, video_url, activation_url};
    sendJson(CommandInterfaceClientPtz().to_json_addCamera(sc::addCameraConfig(fields)),
             guardedReply([](TavrixPointcloudContext& context, const QString& reply, bool error) {
                 Q_EMIT context.addCameraReplyReceived(reply, error);
             }));
}

// The camera is addressed by ip, the address it has before the edit; new_ip travels beside it as a
// separate value. The scene lookup uses ip too, because the scene still knows the camera by that
// address.
void TavrixPointcloudContext::editPTZCamera(QString apiType, QString ip, QString new_ip,
                                            QString name, QString camera_model, QString user,
                                            QString password, QString video_url,
                                            QString activation_url, bool counterClockWiseRotation,
                                            float posX, float posY, float posZ, float yaw,
                                            float pitch, float roll, QVariantMap sectorFovData,
                                            QString custom_settings)
{
    if (editRefused("PTZ Cameras"))
        return;
    sc::CameraEdit edit;
    edit.camera = {apiType, ip, name, camera_model, user, password, video_url, activation_url};
    edit.newIp = new_ip;
    edit.counterClockwiseRotation = counterClockWiseRotation;
    edit.posX = posX;
    edit.posY = posY;
    edit.posZ = posZ;
    edit.yaw = yaw;
    edit.pitch = pitch;
    edit.roll = roll;
    edit.sectorFov = sectorFovData;
    edit.customSettings = custom_settings;
    // With no root entity the zone pointer is null, and the configuration is built from the edit
    // fields and that null pointer.
    const sc::ZonePtr sceneFov = rootEntity_ ? rootEntity_->getFov2DZone(ip) : sc::ZonePtr();
    sendJson(CommandInterfaceClientPtz().to_json_editCamera(sc::editCameraConfig(edit, sceneFov)),
             guardedReply([](TavrixPointcloudContext& context, const QString& reply, bool) {
                 Q_EMIT context.editCameraReplyReceived(reply);
             }));
}

// The view polygon goes only after the server confirms the removal, so a refused removal leaves
// the scene unchanged.
void TavrixPointcloudContext::removePTZCamera(QString ip)
{
    if (editRefused("PTZ Cameras"))
        return;
    sendJson(CommandInterfaceClientPtz().to_json_removeCamera(ip.toStdString()),
             guardedReply([ip](TavrixPointcloudContext& context, const QString& reply, bool) {
                 Q_EMIT context.removeCameraReplyReceived(reply);
                 // The confirmation is read from the reply text rather than the error flag. The
                 // signal above has already gone out by then, whatever the outcome.
                 if (!sc::isRemovalConfirmed(reply.toUtf8()))
                     return;
                 // Looked up when the answer arrives, as the scene may have changed since the
                 // command was sent.
                 if (context.rootEntity_)
                     context.rootEntity_->deleteCameraFOVPolygon(ip);
             }));
}

// Called on request and after a camera configuration update in monitor mode. Success and failure
// end in different signals: an error leaves the settings and the flag alone, while a list is
// stored first and announced afterwards.
void TavrixPointcloudContext::getPTZCameraList()
{
    sendJson(CommandInterfaceClientPtz().to_json_getCameras(),
             guardedReply([](TavrixPointcloudContext& context, const QString& reply, bool error) {
                 // The stored list stays: it is the last the server sent. A
                 // window waiting for the list tells the failure rather than
                 // waiting on.
                 if (error) {
                     Q_EMIT context.ptzCameraListFailed(reply);
                     return;
                 }
                 // Stored ahead of the signal, so a slot that reads the settings finds the new
                 // list there.
                 korvanta::TavrixVisualizerSettings::getInstance()->setCameraData(reply);
                 // Has to be set before the signal: onPtzCameraListReceived() uses it to know that
                 // a server answer stands behind the list it was given.
                 context.cameraListAnswered_ = true;
                 Q_EMIT context.ptzCameraListReceived(reply);
             }));
}

// Runs queued, after the reaction that stored the list has returned. If two answers come in before
// the first queued call, that call clears the flag and marks the list received; the second call
// still reloads and publishes its list but finds the flag false and skips the marking.
void TavrixPointcloudContext::onPtzCameraListReceived(QString jsonReply)
{
    if (rootEntity_)
        rootEntity_->reloadCameras();
    Q_EMIT getCamerasReplyReceived(sc::cameraListFromReply(jsonReply.toUtf8()));
    // Told after the list itself: whoever waits for it finds it taken.
    if (std::exchange(cameraListAnswered_, false))
        setCameraListReceived(true);
}

// Signals changes only, so repeated lists do not notify again. The member is set before the
// signal, letting a slot read the new state.
void TavrixPointcloudContext::setCameraListReceived(bool received)
{
    if (received == cameraListReceived_)
        return;
    cameraListReceived_ = received;
    Q_EMIT cameraListReceivedChanged(received);
}

void TavrixPointcloudContext::getCameraModelsData()
{
    sendJson(CommandInterfaceClientPtz().to_json_getCameraModels(),
             guardedReply([](TavrixPointcloudContext&, const QString& reply, bool error) {
                 // On an error the device information keeps the models it already has.
                 if (error)
                     return;
                 camera_data_model::DeviceInfo::instance()->acceptCameraModels(reply);
             }));
}

// The track id is converted from text for the command, while the completion signal carries the
// original text, so the caller gets back exactly the values it passed in.
void TavrixPointcloudContext::setCameraFollowObject(QString camera_ip, QString track_id,
                                                    bool tracking_on)
{
    const ptz_camera::SetCameraFollowObjectStruct request{
        camera_ip.toStdString(), sc::trackIdFromText(track_id), tracking_on};
    sendJson(CommandInterfaceClientPtz().to_json_SetCameraFollowObject(request),
             guardedReply([camera_ip, track_id, tracking_on](TavrixPointcloudContext& context,
                                                             const QString&, bool error) {
                 // Ip, track id and mode come from the captured request, not from the reply, whose
                 // text is dropped; the error flag alone tells the outcome.
                 Q_EMIT context.setCameraFollowObjectCompleted(camera_ip, track_id, tracking_on,
                                                               error);
             }));
}

// The ip is captured because requests for several cameras can be pending together, and the signal
// must tell which camera its reply belongs to.
void TavrixPointcloudContext::getCameraFollowObject(QString camera_ip)
{
    sendJson(CommandInterfaceClientPtz().to_json_getCameraFollowObject(camera_ip.toStdString()),
             guardedReply(
                 [camera_ip](TavrixPointcloudContext& context, const QString& reply, bool error) {
                     Q_EMIT context.getCameraFollowObjectReplyReceived(camera_ip, reply, error);
                 }));
}

void TavrixPointcloudContext::gotoCameraHomePos(QString ip)
{
    // The outcome is only logged; no signal tells the interface that the move was accepted.
    sendJson(CommandInterfaceClientPtz().to_json_gotoCameraHomePos(ip.toStdString()),
             guardedReply([](TavrixPointcloudContext&, const QString& reply, bool error) {
                 qInfo() << "gotoCameraHomePos()" << reply << "error ==" << error;
             }));
}

void TavrixPointcloudContext::setCameraHomePos(QString ip)
{
    sendJson(CommandInterfaceClientPtz().to_json_setCameraHomePos(ip.toStdString()),
             guardedReply([](TavrixPointcloudContext&, const QString& reply, bool error) {
                 qInfo() << "setCameraHomePos()" << reply << "error ==" << error;
             }));
}

void TavrixPointcloudContext::getPTZControlEnabled()
{
    sendJson(CommandInterfaceClientPtz().to_json_getPTZControlEnabled(),
             guardedReply([](TavrixPointcloudContext& context, const QString& reply, bool error) {
                 Q_EMIT context.ptzControlEnabledReceived(reply, error);
             }));
}

// The new state is not remembered here. The reply and its error flag go out untouched, and the
// listener decides what the switch should show.
void TavrixPointcloudContext::setPTZControlEnabled(bool enabled)
{
    sendJson(CommandInterfaceClientPtz().to_json_setPTZControlEnabled(enabled),
             guardedReply([](TavrixPointcloudContext& context, const QString& reply, bool error) {
                 Q_EMIT context.setPtzControlEnabledCompleted(reply, error);
             }));
}
