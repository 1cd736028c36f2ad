// A camera list and a single camera as JSON text from the server. What the
// readers take in, the writers give out as text that, read and written
// again, stays as it is. Texts are written as stored, unescaped, so a text
// holding a double quote or a backslash gives no JSON; such a list is not
// read back. A first reading may still change the text: an empty "control"
// object reads back as three zeros.

#include "FuzzQuietLogging.h"
#include "FuzzSupport.h"

#include <camera_ptz/JsonClientCameraConfig.h>
#include <camera_ptz/JsonClientCameras.h>

#include <boost/property_tree/json_parser/error.hpp>

#include <exception>
#include <optional>
#include <sstream>
#include <string>

namespace {

using korvanta::json::JsonClientCameraConfig;
using korvanta::json::JsonClientCameras;

std::string listText(const JsonClientCameras& list)
{
    std::ostringstream out;
    list.save(out);
    return out.str();
}

// The list read from a written text and written again; none when the text
// is no JSON.
std::optional<std::string> rewritten(const std::string& written)
{
    JsonClientCameras list;
    try {
        list.load(written);
    } catch (const boost::property_tree::json_parser::json_parser_error&) {
        return std::nullopt;
    }
    return listText(list);
}

// A written text read and written twice gives the same text both times.
void checkFixedPoint(const std::string& written)
{
    const std::optional<std::string> once = rewritten(written);
    if (!once) {
        return;
    }
    const std::optional<std::string> twice = rewritten(*once);
    KORVANTA_FUZZ_CHECK(twice && *twice == *once);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = korvanta::fuzz::quietLogging();
    (void)quiet;
    const auto texts = korvanta::fuzz::twoTexts(data, size);

    for (const bool result : {false, true}) {
        JsonClientCameras list;
        try {
            if (result) {
                list.loadResult(texts.first);
            } else {
                list.load(texts.first);
            }
        } catch (const std::exception&) {
            continue; // a parse error, or an element that does not read
        }
        checkFixedPoint(listText(list));
    }

    JsonClientCameraConfig camera;
    try {
        camera.load(texts.second);
    } catch (const std::exception&) {
        return 0;
    }
    // A member, not a document: the receiver wraps it in braces.
    checkFixedPoint("[{" + camera.save() + "}]");
    return 0;
}
