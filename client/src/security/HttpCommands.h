#pragma once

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

} // namespace tavrix_ui::constants
