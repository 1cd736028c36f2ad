#pragma once

#include <map>
#include <ostream>
#include <string>

#include <boost/property_tree/ptree_fwd.hpp>

#include "camera_ptz/JsonClientCameraConfig.h"

namespace korvanta {
namespace json {

/// A list of cameras keyed by their IP text; a camera without "ip" is kept
/// under the empty text. No locking: share an instance between threads only
/// for reading.
struct JsonClientCameras
{
    std::map<std::string, JsonClientCameraConfig> cameras;

    /// Writes the cameras in IP order as a JSON array of {"PTZCamera":{...}}
    /// objects; an empty list is [].
    void save(std::ostream& out) const;

    /// Parses a camera list (a JSON array, or an object whose members are
    /// read in order), then replaces the cameras by the ones it holds; a
    /// later camera with the same IP replaces an earlier one. Text that is
    /// not JSON, or nests too deeply, throws the JSON reader's parse error and
    /// leaves the list unchanged. An element that fails to read (no
    /// "PTZCamera", a bad value) throws and leaves the cameras of the earlier
    /// elements loaded.
    void load(const std::string& text);
    /// As load, for the list held by the document's required "result"
    /// member; without it the list stays unchanged.
    void loadResult(const std::string& text);

private:
    void loadElements(const boost::property_tree::ptree& list);
};

} // namespace json
} // namespace korvanta
