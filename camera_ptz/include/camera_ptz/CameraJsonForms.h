#pragma once

#include <memory>
#include <ostream>

#include <core/Pose.h>

namespace korvanta {
namespace filter {
namespace detection {
class Zone;
} // namespace detection
} // namespace filter

namespace json {

/// Writes a field of view as a JSON object: {"shape":"polygon","Polygon":[[x,y],...]},
/// {"shape":"sector","Sector":[min,max,radius]} (radians) or
/// {"shape":"rectangle","Rectangle":[rotation,x0,y0,x1,y1]} (degrees).
/// An empty pointer or a shape of any other kind writes {}.
void fov2Json(std::ostream& out, const std::shared_ptr<filter::detection::Zone>& zone);

/// Writes a pose as {"position": [x,y,z],"ypr": [yaw,pitch,roll]}, the angles
/// extrinsic and in radians.
void pose2Json(std::ostream& out, const Pose& pose);

} // namespace json
} // namespace korvanta
