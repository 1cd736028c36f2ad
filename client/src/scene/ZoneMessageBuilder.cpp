/*
 * Copies a zone's fields and vertices into a protobuf message. The fields go over as they are, the
 * type is mapped to the wire's zone class, and the vertices are narrowed from double to float.
 * Vertices aren't checked, so an empty list gives a polygon without any.
 */
#include "scene/ZoneMessageBuilder.h"

#include <zone_detector/Point.h>

#include <cmath>
#include <limits>

using korvanta::filter::detection::Point;
namespace pb = korvanta::tavrix::protobuf;

pb::QZone3D ZoneMessageBuilder::build(const Fields& fields, const std::vector<Point>& vertices)
{
    pb::QZone3D message;
    message.set_uuid(fields.uuid.toStdString());
    message.mutable_zone()->set_name(fields.name);
    message.set_z_min(fields.zMin);
    message.set_z_max(fields.zMax);
    message.set_enabled(fields.enabled);
    // Any type other than 1 or 2 is sent as EVENT.
    message.set_zone_class(fields.type == 1   ? pb::EXCLUSION
                           : fields.type == 2 ? pb::INCLUSION
                                              : pb::EVENT);
    std::size_t count = vertices.size();
    const double eps = std::numeric_limits<double>::epsilon();
    // Points A, B, C, C are sent as A, B, C. The limit of four keeps at least three vertices, and
    // only one tail point is dropped: A, B, C, C, C still sends four.
    if (count >= 4 && std::abs(vertices[count - 1].x() - vertices[count - 2].x()) <= eps &&
        std::abs(vertices[count - 1].y() - vertices[count - 2].y()) <= eps) {
        --count;
    }
    auto* polygon = message.mutable_polygon_3d()->mutable_vertices();
    for (std::size_t i = 0; i < count; ++i) {
        auto* vertex = polygon->add_vertices();
        vertex->set_x(float(vertices[i].x()));
        vertex->set_y(float(vertices[i].y()));
    }
    if (fields.type == 1) {
        for (const QString& sensor : fields.sensors) {
            message.add_specific_sensors(sensor.toStdString());
        }
    }
    return message;
}
