/*
 * Keeps cameras keyed by their IP and converts the whole list to and from a JSON array. Both
 * readers parse the text first and then share one routine that replaces the list.
 */
#include "camera_ptz/JsonClientCameras.h"

#include <boost/property_tree/ptree.hpp>

#include "CameraJsonReaders.h"
#include "StreamFormatGuard.h"

namespace korvanta {
namespace json {

void JsonClientCameras::save(std::ostream& out) const
{
    const StreamFormatGuard format(out);
    out << '[';
    bool first = true;
    for (const auto& camera : cameras) {
        if (!first) {
            out << ',';
        }
        first = false;
        out << '{';
        camera.second.save(out);
        out << '}';
    }
    out << ']';
}

void JsonClientCameras::load(const std::string& text)
{
    const boost::property_tree::ptree document = parseJsonText(text);
    loadElements(document);
}

void JsonClientCameras::loadResult(const std::string& text)
{
    const boost::property_tree::ptree document = parseJsonText(text);
    // A missing "result" throws here, before the old list is cleared.
    loadElements(document.get_child("result"));
}

void JsonClientCameras::loadElements(const boost::property_tree::ptree& list)
{
    // From here on the old list is gone; if an element throws, the ones read before it stay.
    cameras.clear();
    for (const auto& element : list) {
        JsonClientCameraConfig camera;
        camera.load(element.second.get_child(PTZ_CAMERA_TAG));
        // The key is copied out before the camera is moved. A later element with the same IP
        // replaces the earlier one.
        const std::string ip = camera.config.ip();
        cameras[ip] = std::move(camera);
    }
}

} // namespace json
} // namespace korvanta
