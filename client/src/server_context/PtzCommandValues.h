#pragma once

#include <camera_ptz/JsonClientCameraConfig.h>

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <string>

namespace korvanta::filter::detection {
class Zone;
}

// The values the PTZ camera screens hand to the server context, converted
// into what the PTZ command builder takes, and the camera replies read back.
// Pure functions: callable from any thread.
namespace korvanta::server_context {

using ZonePtr = std::shared_ptr<filter::detection::Zone>;

// The custom settings text as the content of a JSON string: backslash,
// double quote and control characters escaped. A text without them is
// returned unchanged.
std::string escapeCustomSettings(const QString& text);

// The track text as a decimal number; 0 when it is not one.
std::uint64_t trackIdFromText(const QString& text);

// A sector named after the camera from the screens' "radius", "start" and
// "stop" (radians), or null unless all three keys are present and "radius"
// is not 0 (a value that is no number counts as not 0).
ZonePtr sectorFromMap(const QVariantMap& sector, const QString& cameraName);

struct CameraFields
{
    QString apiType;
    QString ip;
    QString name;
    QString cameraModel;
    QString user;
    QString password;
    QString videoUrl;
    QString activationUrl;
};

struct CameraEdit
{
    CameraFields camera;
    QString newIp;
    bool counterClockwiseRotation = false;
    float posX = 0, posY = 0, posZ = 0;
    float yaw = 0, pitch = 0, roll = 0;
    QVariantMap sectorFov;
    QString customSettings;
};

// The configuration of a new camera: the eight keys of `fields` and nothing else.
json::JsonClientCameraConfig addCameraConfig(const CameraFields& fields);

// The configuration of an edited camera. "new_ip" only when it is set and
// differs from the address; "custom" only when set; the field of view is the
// sector of the edit when it makes one, else sceneFov (which may be null).
json::JsonClientCameraConfig editCameraConfig(const CameraEdit& edit, const ZonePtr& sceneFov);

// Whether a removal reply confirms the removal: its "reply" is exactly "OK".
bool isRemovalConfirmed(const QByteArray& reply);

// The cameras of a camera list reply ("result"), empty when there is none.
QVariantList cameraListFromReply(const QByteArray& reply);

// The log line of a reply that only gets logged: the operation, the reply
// text in double quotes, "error ==" and the flag, separated by spaces.
QString replyLogLine(const char* operation, const QString& reply, bool error);

} // namespace korvanta::server_context
