/*
 * Builds the JSON text of the camera commands and returns it in a string stream. A command's
 * params are written in a fixed order between beginCommand, which opens the enclosing objects, and
 * finishCommand, which closes them; commands with no params or a single text go through
 * plainCommand and textCommand. Adding and editing a camera take a longer path: the configuration
 * is copied, its texts are escaped, and its own saved JSON is placed inside params. Each call
 * works on a JsonWriter of its own, so calls share no output state.
 */
#include "grpc_client/CommandInterfaceClientPtz.h"

#include "CommandText.h"

#include <camera_ptz/JsonClientCameraConfig.h>

namespace korvanta {
namespace json {

namespace {

using C = JsonCommandCatalogue;

// The content of a JSON string holding `text` (without the quotes).
std::string escaped(const std::string& text)
{
    // Lets the writer do the escaping and cuts off the first and last character, which are the
    // quotes. The text a"b is quoted as "a\"b", six characters, and substr(1, 4) leaves a\"b.
    const std::string quoted = JsonWriter::quoted(text);
    return quoted.substr(1, quoted.size() - 2);
}

// The camera's JSON form writes its texts between quotes as stored, so the
// texts are escaped here. The custom settings text may arrive escaped by its
// caller already (quotes as \"); it is kept when it is valid string content
// and escaped like the rest otherwise.
JsonClientCameraConfig escapedCamera(const JsonClientCameraConfig& camera)
{
    // Works on a copy, so the caller's camera keeps its unescaped texts and using it for a second
    // command does not double the backslashes.
    JsonClientCameraConfig out = camera;
    JsonCameraConfig& c = out.config;
    using Getter = std::string (JsonCameraConfig::*)() const;
    using Setter = void (JsonCameraConfig::*)(const std::string&);
    using Present = bool (JsonCameraConfig::*)() const;
    // Ties together the presence test, getter and setter of one text field. A field that needs
    // escaping must have a row in the table below, or a quote in its value would end the JSON
    // string early.
    struct TextKey
    {
        Present present;
        Getter get;
        Setter set;
    };
    // Getter and setter share one overloaded name; the type of the struct member being initialised
    // picks the right overload.
    static const TextKey texts[] = {
        {&JsonCameraConfig::is_name, &JsonCameraConfig::name, &JsonCameraConfig::name},
        {&JsonCameraConfig::is_camera_model, &JsonCameraConfig::camera_model,
         &JsonCameraConfig::camera_model},
        {&JsonCameraConfig::is_video_url, &JsonCameraConfig::video_url,
         &JsonCameraConfig::video_url},
        {&JsonCameraConfig::is_activation_url, &JsonCameraConfig::activation_url,
         &JsonCameraConfig::activation_url},
        {&JsonCameraConfig::is_user_name, &JsonCameraConfig::user_name,
         &JsonCameraConfig::user_name},
        {&JsonCameraConfig::is_password, &JsonCameraConfig::password, &JsonCameraConfig::password},
        {&JsonCameraConfig::is_ip, &JsonCameraConfig::ip, &JsonCameraConfig::ip},
        {&JsonCameraConfig::is_new_ip, &JsonCameraConfig::new_ip, &JsonCameraConfig::new_ip},
    };
    for (const auto& key : texts) {
        // Fields that are not present are passed over, so their setters are not called here.
        if ((c.*key.present)()) {
            (c.*key.set)(escaped((c.*key.get)()));
        }
    }
    // The type is a CameraType object and not a plain string, so it does not fit the table: its
    // text is escaped and a new object is built from it. An empty text has nothing to escape.
    if (c.is_type() && !c.type().text().empty()) {
        c.type(ptz_camera::CameraType(escaped(c.type().text())));
    }
    // Escaping twice would change the content. {\"a\":1} is valid string content already and stays
    // as it is, while {"a":1} becomes {\"a\":1}.
    if (c.is_custom() && !JsonWriter::isEscapedContent(c.custom())) {
        c.custom(escaped(c.custom()));
    }
    return out;
}

std::stringstream cameraCommand(const JsonCommandSpec& spec, const JsonClientCameraConfig& camera)
{
    JsonWriter writer;
    beginCommand(writer, spec);
    // save() yields finished JSON text that goes into params as members, without passing through
    // writer.text(). The escaping therefore has to come before save().
    writer.members(escapedCamera(camera).save());
    return finishCommand(writer);
}

// The array order is pan, tilt, zoom: {10, -5, 2} is sent as pan 10, tilt -5 and zoom 2. No range
// is checked here.
std::stringstream moveCommand(const JsonCommandSpec& spec, const std::string& ip,
                              const std::array<double, 3>& ptz)
{
    JsonWriter writer;
    beginCommand(writer, spec);
    writer.key("ip");
    writer.text(ip);
    writer.key("pan");
    writer.number(ptz[0]);
    writer.key("tilt");
    writer.number(ptz[1]);
    writer.key("zoom");
    writer.number(ptz[2]);
    return finishCommand(writer);
}

// Writes the three values as one array in the given order, so {1, 2, 3} under "position" becomes
// "position": [1, 2, 3]. The params object must be open at this point.
void writeTriple(JsonWriter& writer, const char* key, const std::array<double, 3>& values)
{
    writer.key(key);
    writer.beginArray();
    for (double value : values) {
        writer.number(value);
    }
    writer.endArray();
}

} // namespace

std::stringstream
CommandInterfaceClientPtz::to_json_addCamera(const JsonClientCameraConfig& camera) const
{
    return cameraCommand(C::addCamera, camera);
}

std::stringstream
CommandInterfaceClientPtz::to_json_editCamera(const JsonClientCameraConfig& camera) const
{
    return cameraCommand(C::editCamera, camera);
}

std::stringstream CommandInterfaceClientPtz::to_json_removeCamera(const std::string& ip) const
{
    return textCommand(C::removeCamera, "ip", ip);
}

std::stringstream CommandInterfaceClientPtz::to_json_getCameras() const
{
    return plainCommand(C::getCameras);
}

std::stringstream CommandInterfaceClientPtz::to_json_getCameraModels() const
{
    return plainCommand(C::getCameraModels);
}

std::stringstream
CommandInterfaceClientPtz::to_json_PointCamera(const ptz_camera::PointCameraStruct& point) const
{
    JsonWriter writer;
    beginCommand(writer, C::pointCamera);
    writer.key("ip");
    writer.text(point.ip);
    writer.key("x");
    writer.number(point.x);
    writer.key("y");
    writer.number(point.y);
    writer.key("z");
    writer.number(point.z);
    writer.key("zoom");
    writer.number(point.zoom);
    return finishCommand(writer);
}

std::stringstream
CommandInterfaceClientPtz::to_json_absoluteMoveCamera(const std::string& ip,
                                                      const std::array<double, 3>& ptz) const
{
    return moveCommand(C::absoluteMoveCamera, ip, ptz);
}

std::stringstream
CommandInterfaceClientPtz::to_json_relativeMoveCamera(const std::string& ip,
                                                      const std::array<double, 3>& ptz) const
{
    // The params are built exactly as for the absolute move; the spec alone tells the two commands
    // apart.
    return moveCommand(C::relativeMoveCamera, ip, ptz);
}

std::stringstream CommandInterfaceClientPtz::to_json_gotoCameraHomePos(const std::string& ip) const
{
    return textCommand(C::gotoCameraHomePos, "ip", ip);
}

std::stringstream CommandInterfaceClientPtz::to_json_setCameraHomePos(const std::string& ip) const
{
    return textCommand(C::setCameraHomePos, "ip", ip);
}

std::stringstream CommandInterfaceClientPtz::to_json_SetCameraFollowObject(
    const ptz_camera::SetCameraFollowObjectStruct& request) const
{
    JsonWriter writer;
    beginCommand(writer, C::setCameraFollowObject);
    writer.key("ip");
    writer.text(request.ip);
    writer.key("trackId");
    writer.unsignedInteger(request.trackId);
    writer.key("follow");
    writer.boolean(request.follow);
    return finishCommand(writer);
}

std::stringstream
CommandInterfaceClientPtz::to_json_getCameraFollowObject(const std::string& ip) const
{
    return textCommand(C::getCameraFollowObject, "ip", ip);
}

std::stringstream CommandInterfaceClientPtz::to_json_getPTZControlEnabled() const
{
    return plainCommand(C::getPTZControlEnabled);
}

std::stringstream CommandInterfaceClientPtz::to_json_setPTZControlEnabled(bool enabled) const
{
    JsonWriter writer;
    beginCommand(writer, C::setPTZControlEnabled);
    writer.key("enabled");
    writer.boolean(enabled);
    return finishCommand(writer);
}

// Both arrays have the same type, so swapping position and orientation in a call compiles and
// sends each under the other's key.
std::stringstream CommandInterfaceClientPtz::to_json_addCameraCalibration(
    const std::string& ip, const std::array<double, 3>& position,
    const std::array<double, 3>& orientation) const
{
    JsonWriter writer;
    beginCommand(writer, C::addCameraCalibration);
    writer.key("ip");
    writer.text(ip);
    writeTriple(writer, "position", position);
    writeTriple(writer, "orientation", orientation);
    return finishCommand(writer);
}

} // namespace json
} // namespace korvanta
