/*
 * Turns the server's zone messages into zone model objects keyed by uuid. The uuid is checked
 * before anything is built; then the vertices form a 2D polygon, which the 3D zone extends with a
 * height range. One bad entry costs only itself, since the loop goes on with the next.
 */
#include "ZoneConversion.h"

#include <logging_manager/Logger.h>
#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dTavrix.h>

#include <boost/uuid/string_generator.hpp>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

namespace {

bool parseUuid(const std::string& text, boost::uuids::uuid& id)
{
    // Only the canonical 36-character form names a zone.
    if (text.size() != 36) {
        // string_generator alone would also take 32 hex digits without dashes, or the form in
        // braces.
        return false;
    }
    // The generator reports malformed text by throwing; here that becomes a plain false.
    try {
        id = boost::uuids::string_generator()(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

ZonesMap toZonesMap(const protobuf::QZone3DArray& zones, const Logger& logger)
{
    ZonesMap map;
    for (const auto& zone : zones.zone_3d()) {
        boost::uuids::uuid id{};
        if (!parseUuid(zone.uuid(), id)) {
            logger.warn("zone \"" + zone.zone().name() + "\" skipped: its uuid \"" + zone.uuid() +
                        "\" does not parse");
            continue;
        }
        std::vector<filter::detection::Point> vertices;
        for (const auto& vertex : zone.polygon_3d().vertices().vertices()) {
            vertices.emplace_back(vertex.x(), vertex.y());
        }
        auto footprint = std::make_shared<filter::detection::Polygon>(zone.zone().name(), vertices);
        auto converted = std::make_shared<filter::detection::Zone3dTavrix>(footprint, zone.z_min(),
                                                                           zone.z_max(), id);
        converted->setEnabled(zone.enabled());
        converted->setSpecificSensors(std::vector<std::string>(zone.specific_sensors().begin(),
                                                               zone.specific_sensors().end()));
        // Of two entries with the same uuid the later one stays.
        map[id] = converted;
    }
    return map;
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
