#pragma once

namespace tavrix_ui::constants {

// Camera model cache, kept in the user data folder.
inline constexpr const char* CAMERA_MODEL_CACHE_FILE = "local_camera_model_data.json";

} // namespace tavrix_ui::constants
