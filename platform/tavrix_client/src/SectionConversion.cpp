/*
 * Translates between protobuf settings sections and the client's own section records. Output
 * formats are mapped both ways through one table, while sensors are converted only from the
 * message to the record. A sensor's orientation always ends up as a quaternion, computed from
 * angles if the server sent those. Failures are returned as false, leaving the caller to report
 * them.
 */
#include "SectionConversion.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

namespace {

// The index is the OutputFormat value, so the order must follow the enum: 2 is "xml".
const char* const FORMAT_TEXTS[] = {"none", "protobuf", "xml", "json", "ndjson"};

// Takes unsigned char because std::tolower() is undefined for negative values.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

bool outputFormatText(int format, std::string& text)
{
    if (format < 0 || format >= int(std::size(FORMAT_TEXTS))) {
        return false;
    }
    text = FORMAT_TEXTS[format];
    return true;
}

bool outputFormatValue(const std::string& text, protobuf::OutputFormat& format)
{
    for (int i = 0; i < int(std::size(FORMAT_TEXTS)); ++i) {
        if (text == FORMAT_TEXTS[i]) {
            format = static_cast<protobuf::OutputFormat>(i);
            return true;
        }
    }
    return false;
}

// Works on half angles. A yaw of 90 degrees alone gives w = z = 0.7071 and x = y = 0.
state::SectionInfo<0>::Quaternion quaternionFromYawPitchRoll(double yaw, double pitch, double roll)
{
    const double cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
    const double cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
    const double cr = std::cos(roll / 2), sr = std::sin(roll / 2);
    state::SectionInfo<0>::Quaternion q;
    q.w = static_cast<float>(cr * cp * cy + sr * sp * sy);
    q.x = static_cast<float>(sr * cp * cy - cr * sp * sy);
    q.y = static_cast<float>(cr * sp * cy + sr * cp * sy);
    q.z = static_cast<float>(cr * cp * sy - sr * sp * cy);
    return q;
}

// On false, `info` is already partly filled and should be discarded.
bool toSensorInfo(const protobuf::SettingsSectionResponse::Sensor& sensor,
                  state::SectionInfo<0>& info, std::string& error)
{
    info.name = sensor.name();
    info.host = sensor.host();
    info.position = {sensor.position().x(), sensor.position().y(), sensor.position().z()};
    info.transform.fromName = sensor.transform().from_name();
    info.transform.toName = sensor.transform().to_name();
    info.sensorType = sensor.sensor_type();
    // A quaternion wins over angles. With neither, the record's quaternion is left as it was.
    if (sensor.transform().has_quaternion()) {
        const auto& q = sensor.transform().quaternion();
        info.transform.quaternion = {q.w(), q.x(), q.y(), q.z()};
    } else if (sensor.transform().has_euler_ypr()) {
        const auto& ypr = sensor.transform().euler_ypr();
        const std::string units = lowered(ypr.units());
        double scale = 1.0;
        if (units == "deg" || units == "degree" || units == "degrees") {
            scale = M_PI / 180.0;
        } else if (!(units.empty() || units == "rad" || units == "radian" || units == "radians")) {
            error = "sensor \"" + sensor.name() + "\": unknown angle units \"" + ypr.units() + "\"";
            return false;
        }
        info.transform.quaternion =
            quaternionFromYawPitchRoll(ypr.yaw() * scale, ypr.pitch() * scale, ypr.roll() * scale);
    }
    return true;
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
