#pragma once

#include <string>
#include <utility>

namespace ptz_camera {

/// The control protocol a PTZ camera speaks, held as its name. Any name is
/// kept as given: the server, not this library, knows which protocols exist.
class CameraType
{
public:
    /// The name of the one protocol every camera is assumed to speak.
    static std::string ONVIF();

    CameraType() = default;
    explicit CameraType(std::string text) : text_(std::move(text)) {}

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

/// Empty text and any spelling of "onvif" give the ONVIF type; every other
/// text is kept unchanged.
CameraType cameraApiTypeFromString(const std::string& text);

/// The type's name, or "ONVIF" for a type holding empty text.
std::string cameraApiTypeToString(const CameraType& type);

} // namespace ptz_camera
