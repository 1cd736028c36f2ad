#pragma once

#include <cstdint>
#include <string>

namespace ptz_camera {

/// Starts (follow true) or ends a camera's following of one tracked object.
struct SetCameraFollowObjectStruct
{
    std::string ip;
    std::uint64_t trackId = 0;
    bool follow = false;
};

} // namespace ptz_camera
