/*
 * Turns a field-of-view zone or a pose into the JSON object text that readFieldOfView and readPose
 * parse back. Both functions write piece by piece into the caller's stream, so the caller supplies
 * the key and separators around the object. A zone is first chosen by its type text and then cast
 * to the matching class; a null pointer or a failure of either test gives an empty object.
 */
#include "camera_ptz/CameraJsonForms.h"

#include <vector>

#include <zone_detector/Polygon.h>
#include <zone_detector/Rectangle.h>
#include <zone_detector/Sector.h>

#include "StreamFormatGuard.h"
#include "camera_ptz/JsonCameraConfigKeys.h"

namespace korvanta {
namespace json {

using filter::detection::Point;
using filter::detection::Polygon;
using filter::detection::Rectangle;
using filter::detection::Sector;

void fov2Json(std::ostream& out, const std::shared_ptr<filter::detection::Zone>& zone)
{
    const StreamFormatGuard format(out);
    if (!zone) {
        out << "{}";
        return;
    }
    // The type text decides, as the reader does; the cast only guards
    // against a foreign shape that borrows a known type text.
    const std::string& type = zone->type();
    // Each branch writes only after its cast has succeeded, so a failed cast falls through to the
    // final {} with nothing half written.
    if (type == Polygon::TYPE_NAME) {
        if (const auto* polygon = dynamic_cast<const Polygon*>(zone.get())) {
            std::vector<Point> vertices;
            polygon->getPolygon(vertices);
            out << "{\"shape\":\"" << Polygon::TYPE_NAME << "\",\"Polygon\":[";
            // A polygon without vertices gives "Polygon":[], which the reader accepts as an empty
            // vertex list.
            for (std::size_t i = 0; i < vertices.size(); ++i) {
                out << (i == 0 ? "" : ",") << '[' << vertices[i].x() << ',' << vertices[i].y()
                    << ']';
            }
            out << "]}";
            return;
        }
    } else if (type == Sector::TYPE_NAME) {
        if (const auto* sector = dynamic_cast<const Sector*>(zone.get())) {
            double minAngle = 0.0;
            double maxAngle = 0.0;
            double radius = 0.0;
            sector->getSector(minAngle, maxAngle, radius);
            out << "{\"shape\":\"" << Sector::TYPE_NAME << "\",\"Sector\":[" << minAngle << ','
                << maxAngle << ',' << radius << "]}";
            return;
        }
    } else if (type == Rectangle::TYPE_NAME) {
        if (const auto* rectangle = dynamic_cast<const Rectangle*>(zone.get())) {
            std::vector<Point> corners;
            double rotation = 0.0;
            rectangle->getRectangle(corners, rotation);
            // The rotation goes first, so every corner can start with a comma: rotation 30 with
            // corners (1,2) and (3,4) gives [30,1,2,3,4]. The reader takes exactly five numbers,
            // so only two corners can be read back.
            out << "{\"shape\":\"" << Rectangle::TYPE_NAME << "\",\"Rectangle\":[" << rotation;
            for (const Point& corner : corners) {
                out << ',' << corner.x() << ',' << corner.y();
            }
            out << "]}";
            return;
        }
    }
    out << "{}";
}

void pose2Json(std::ostream& out, const Pose& pose)
{
    const StreamFormatGuard format(out);
    const Eigen::Vector3f& position = pose.position();
    // The vector's x, y and z hold yaw, pitch and roll, the order readPose passes to
    // setOrientationFromExtrinsicYPR.
    const Eigen::Vector3f ypr = pose.toRotationExtrinsicYPR();
    out << "{\"" << position_name << "\": [" << position.x() << ',' << position.y() << ','
        << position.z() << "],\"" << ypr_name << "\": [" << ypr.x() << ',' << ypr.y() << ','
        << ypr.z() << "]}";
}

} // namespace json
} // namespace korvanta
