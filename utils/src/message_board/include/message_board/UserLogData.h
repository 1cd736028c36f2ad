#pragma once

#include <string>

namespace korvanta {
namespace messaging {

// A logged-in user as user-activity records name it.
struct UserLogData
{
    std::string key; // the client's address text, the registry key
    std::string userName;
    std::string label; // printed before " user " in activity records
};

} // namespace messaging
} // namespace korvanta
