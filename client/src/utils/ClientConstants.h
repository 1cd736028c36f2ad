#pragma once

#include <array>
#include <cstddef>

// Texts, colours and buffer layouts shared by the client's screens and
// models. The INI group and key names of the visualizer settings live with
// TavrixVisualizerSettings.
namespace tavrix_ui::constants {

// Commands of the server's HTTP login endpoint, sent as the value of the
// header "Q-Auth" with their placeholders filled in order.
namespace http {
inline constexpr const char* AUTH_HEADER = "Q-Auth";
inline constexpr const char* GET_TOKEN = "GetToken";
inline constexpr const char* GET_SECURED_MODE = "GetSecured";
inline constexpr const char* SET_SECURED_MODE = "SetSecured:%1";
inline constexpr const char* LIST_USERS = "ListUsers";
inline constexpr const char* GET_GLOBAL_SETTINGS = "GetGlobalSettings";
inline constexpr const char* EDIT_GLOBAL_SETTINGS = "EditGlobalSettings:%1";
inline constexpr const char* ENABLE_USER = "EnableUser:%1:%2";
inline constexpr const char* RENAME_USER = "RenameUser:%1:%2";
inline constexpr const char* SET_CREDENTIALS = "SetCredentials:%1:%2:%3";
inline constexpr const char* DELETE_CREDENTIALS = "DeleteCredentials:%1";
// %1 the server address, %2 the port.
inline constexpr const char* LOGIN_URL = "http://%1:%2/v2/login";
inline constexpr const char* LOGIN_URL_HOST_NAME = "http://%1:%2/v2/login";
inline constexpr const char* LOGIN_URL_IPV6 = "http://[%1]:%2/v2/login";
} // namespace http

// Camera model cache, kept in the user data folder.
inline constexpr const char* CAMERA_MODEL_CACHE_FILE = "local_camera_model_data.json";

// The server list's part of the client INI file.
namespace server_list {
inline constexpr const char* GROUP = "SERVERINFO";
inline constexpr const char* SERVER_IP = "ServerIP";
inline constexpr const char* SERVER_PORT = "ServerPort";
inline constexpr const char* SERVER_CONNECTED_ORDER = "ServerConnectedOrder";
inline constexpr const char* SETTINGS_FILE = "tavrix_client_settings.ini";
} // namespace server_list

// Lidars of a configuration settings tree.
namespace lidar_info {
inline constexpr const char* NODE = "LidarInfo";
inline constexpr const char* LIDAR = "Lidar";
inline constexpr const char* FRAME_NAME = "frameName";
inline constexpr const char* IP = "ip";
// Frame names of reference frames, which are not sensors.
inline constexpr std::array<const char*, 2> WORLD_REFERENCE_FRAMES{"world_reference_sensor", "world"};
inline constexpr std::array<const char*, 2> FUSED_REFERENCE_FRAMES{"fused_reference_sensor", "fused"};
} // namespace lidar_info

// Colours given to sensors in this order.
inline constexpr std::array<const char*, 15> DEFAULT_SENSOR_COLORS{
    "#50e3c2", "#ff0000", "#ffff00", "#800080", "#964b00", "#ff7f00", "#0033D6", "#00ffff",
    "#0b4cd3", "#1765d0", "#227ecd", "#2e98cb", "#45cac5", "#35dad5", "#ffffff",
};

// Colours of the 3-D scene's materials, keyed by a shape key (for tracked
// objects the name of their classification) followed by "_outline" or
// "_shape". Colours are RGB or ARGB with alpha first; a null shape colour
// means the key has an outline only.
struct MaterialColors
{
    const char* key;
    const char* outline;
    const char* shape;
};

inline constexpr const char* OUTLINE_SUFFIX = "_outline";
inline constexpr const char* SHAPE_SUFFIX = "_shape";

inline constexpr std::array<MaterialColors, 16> MATERIAL_COLORS{{
    {"TEXT", "#ffffff", nullptr},
    {"unknown", "#22c2ea", "#4022c2ea"},
    {"none", "#22c2ea", "#4022c2ea"},
    {"person", "#80ed2d", "#4080ed2d"},
    {"bicycle", "#ff50f8f8", "#4050f8f8"},
    {"vehicle", "#cff1fa", "#4dcff1fa"},
    {"twowheeler_vehicle", "#effd1a", "#4deffd1a"},
    {"train_vehicle", "#ff5833", "#4dff5833"},
    {"passenger_vehicle", "#7166f7", "#4d7166f7"},
    {"commercial_vehicle", "#ee2864", "#4dee2864"},
    {"ExclZone", "#5d7b87", "#80484f52"},
    {"EventZone", "#0777fa", "#190b94ff"},
    {"InclZone", "#fe8c40", "#1afe8c40"},
    {"FOV", "#ff20f720", "#20109410"},
    {"PtzTrackLine", "#ffffff", nullptr},
    {"CounterLine", "#345568", nullptr},
}};

// Vertex attributes of the scene's render buffers. Names and base types are
// Qt3D's (QAttribute's default attribute names and vertex base types).
struct VertexAttributeLayout
{
    int kind;          // 0 position, 1 colour, 2 index
    const char* name;
    int baseType;      // 1 unsigned byte, 3 unsigned short, 7 float
    unsigned componentsPerElement;
    unsigned byteStride;
    unsigned byteOffset;
    unsigned divisor;
};

namespace vertex {
inline constexpr int KIND_POSITION = 0;
inline constexpr int KIND_COLOR = 1;
inline constexpr int KIND_INDEX = 2;
inline constexpr int TYPE_UNSIGNED_BYTE = 1;
inline constexpr int TYPE_UNSIGNED_SHORT = 3;
inline constexpr int TYPE_FLOAT = 7;

inline constexpr VertexAttributeLayout POSITION{KIND_POSITION, "vertexPosition", TYPE_FLOAT, 3, 12, 0, 0};
inline constexpr VertexAttributeLayout INDEX{KIND_INDEX, "index", TYPE_UNSIGNED_SHORT, 1, 0, 0, 0};
inline constexpr VertexAttributeLayout COLOR{KIND_COLOR, "vertexColor", TYPE_UNSIGNED_BYTE, 1, 4, 0, 0};

inline constexpr std::array<VertexAttributeLayout, 1> BOX_OUTLINES{POSITION};
inline constexpr std::array<VertexAttributeLayout, 2> BOX_SURFACES{POSITION, INDEX};
inline constexpr std::array<VertexAttributeLayout, 2> POINT_CLOUD{POSITION, COLOR};
} // namespace vertex

} // namespace tavrix_ui::constants
