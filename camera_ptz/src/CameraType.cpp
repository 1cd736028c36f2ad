/*
 * Converts between protocol names and CameraType values, treating empty text as ONVIF in both
 * directions.
 */
#include "camera_ptz/CameraType.h"

#include <boost/algorithm/string/predicate.hpp>

namespace ptz_camera {

std::string CameraType::ONVIF() { return "ONVIF"; }

CameraType cameraApiTypeFromString(const std::string& text)
{
    // Case is ignored, so "onvif" and "Onvif" are both stored as "ONVIF".
    if (text.empty() || boost::algorithm::iequals(text, CameraType::ONVIF())) {
        return CameraType(CameraType::ONVIF());
    }
    return CameraType(text);
}

std::string cameraApiTypeToString(const CameraType& type)
{
    return type.text().empty() ? CameraType::ONVIF() : type.text();
}

} // namespace ptz_camera
