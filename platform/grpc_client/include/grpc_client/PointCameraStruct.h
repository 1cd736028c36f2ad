#pragma once

#include <string>

namespace ptz_camera {

/// Where a camera should look: a point of the lidar frame in metres and the
/// zoom to use there.
struct PointCameraStruct
{
    std::string ip;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double zoom = 0.0;
};

} // namespace ptz_camera
