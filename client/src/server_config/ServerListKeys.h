#pragma once

namespace tavrix_ui::constants {

// The server list's part of the client INI file.
namespace server_list {
inline constexpr const char* GROUP = "SERVERINFO";
inline constexpr const char* SERVER_IP = "ServerIP";
inline constexpr const char* SERVER_PORT = "ServerPort";
inline constexpr const char* SERVER_CONNECTED_ORDER = "ServerConnectedOrder";
inline constexpr const char* SETTINGS_FILE = "tavrix_client_settings.ini";
} // namespace server_list

} // namespace tavrix_ui::constants
