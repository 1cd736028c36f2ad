/*
 * Turns the PTZ camera screens' plain fields and maps into camera configurations for the command
 * builder, and reads results out of the JSON replies. Adding and editing share setCommonKeys; an
 * edit then adds rotation, pose, field of view and the optional keys. Replies go through Qt's JSON
 * parser, which gives an empty object for malformed text, so a broken reply reads as not confirmed
 * or as no cameras, without a separate error.
 */
#include "server_context/PtzCommandValues.h"

#include <zone_detector/Sector.h>

#include <core/Pose.h>
#include <settings_manager/JsonText.h>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvanta::server_context {

namespace {

// Sets all eight keys even when their text is empty. For an edit, the address here is the current
// one; a changed one goes separately as new_ip.
void setCommonKeys(json::JsonCameraConfig& config, const CameraFields& fields)
{
    config.ip(fields.ip.toStdString());
    config.name(fields.name.toStdString());
    config.type(ptz_camera::CameraType(fields.apiType.toStdString()));
    config.camera_model(fields.cameraModel.toStdString());
    config.user_name(fields.user.toStdString());
    config.password(fields.password.toStdString());
    config.video_url(fields.videoUrl.toStdString());
    config.activation_url(fields.activationUrl.toStdString());
}

} // namespace

std::string escapeCustomSettings(const QString& text)
{
    return json_text::escape(text.toStdString());
}

std::uint64_t trackIdFromText(const QString& text)
{
    bool ok = false;
    const qulonglong id = text.toULongLong(&ok, 10);
    // Text such as "4x" or a number beyond 64 bits clears ok and gives 0, so a typed "0" looks the
    // same as a failure.
    return ok ? id : 0;
}

ZonePtr sectorFromMap(const QVariantMap& sector, const QString& cameraName)
{
    const QString radius = QStringLiteral("radius");
    const QString start = QStringLiteral("start");
    const QString stop = QStringLiteral("stop");
    if (!sector.contains(radius) || !sector.contains(start) || !sector.contains(stop)) {
        return nullptr;
    }
    bool numeric = false;
    const double r = sector.value(radius).toDouble(&numeric);
    if (numeric && r == 0.0) {
        return nullptr;
    }
    return std::make_shared<filter::detection::Sector>(
        cameraName.toStdString(), sector.value(start).toDouble(), sector.value(stop).toDouble(), r);
}

json::JsonClientCameraConfig addCameraConfig(const CameraFields& fields)
{
    json::JsonClientCameraConfig camera{json::JsonCameraConfig(false),
                                        json::JsonControlInterfaceData(false)};
    setCommonKeys(camera.config, fields);
    return camera;
}

json::JsonClientCameraConfig editCameraConfig(const CameraEdit& edit, const ZonePtr& sceneFov)
{
    json::JsonClientCameraConfig camera{json::JsonCameraConfig(false),
                                        json::JsonControlInterfaceData(false)};
    json::JsonCameraConfig& config = camera.config;
    setCommonKeys(config, edit.camera);
    if (!edit.newIp.isEmpty() && edit.newIp != edit.camera.ip) {
        config.new_ip(edit.newIp.toStdString());
    }
    config.counter_clockwise_rotation(edit.counterClockwiseRotation);
    if (!edit.customSettings.isEmpty()) {
        config.custom(escapeCustomSettings(edit.customSettings));
    }
    Pose pose;
    pose.setPosition(edit.posX, edit.posY, edit.posZ);
    pose.setOrientationFromExtrinsicYPR(edit.yaw, edit.pitch, edit.roll);
    config.pose(pose);
    ZonePtr sector = sectorFromMap(edit.sectorFov, edit.camera.name);
    config.fov(sector ? sector : sceneFov);
    return camera;
}

bool isRemovalConfirmed(const QByteArray& reply)
{
    const QJsonObject object = QJsonDocument::fromJson(reply).object();
    return object.value(QStringLiteral("reply")).toVariant().toString() == QLatin1String("OK");
}

QVariantList cameraListFromReply(const QByteArray& reply)
{
    const QJsonObject object = QJsonDocument::fromJson(reply).object();
    return object.value(QStringLiteral("result")).toArray().toVariantList();
}

QString replyLogLine(const char* operation, const QString& reply, bool error)
{
    QString line;
    // The temporary QDebug ends with this statement, so the text is complete before the trailing
    // space is checked. Operation "get" with reply "a" and no error gives: get "a" error == false
    QDebug(&line) << operation << reply << "error ==" << error;
    // The message handler's stream drops the separator after the last item.
    if (line.endsWith(QLatin1Char(' '))) {
        line.chop(1);
    }
    return line;
}

} // namespace korvanta::server_context
