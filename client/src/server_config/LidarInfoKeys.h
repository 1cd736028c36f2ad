#pragma once

#include <array>

namespace tavrix_ui::constants {

// Lidars of a configuration settings tree.
namespace lidar_info {
inline constexpr const char* NODE = "LidarInfo";
inline constexpr const char* LIDAR = "Lidar";
inline constexpr const char* FRAME_NAME = "frameName";
inline constexpr const char* IP = "ip";
// Frame names of reference frames, which are not sensors.
inline constexpr std::array<const char*, 2> WORLD_REFERENCE_FRAMES{"world_reference_sensor",
                                                                   "world"};
inline constexpr std::array<const char*, 2> FUSED_REFERENCE_FRAMES{"fused_reference_sensor",
                                                                   "fused"};
} // namespace lidar_info

} // namespace tavrix_ui::constants
