#pragma once

#include <string>

namespace korvanta {
namespace vault {
namespace lidar {

// One lidar's credentials. password is always the hexadecimal AES-256-CBC
// ciphertext (LidarSecureVaultManager::getEncryptedString), never the clear
// password; name is the sensor's display name and is not stored in the vault.
struct CredentialInfo
{
    std::string name;
    std::string host;
    std::string user_name;
    std::string password;
};

} // namespace lidar
} // namespace vault
} // namespace korvanta
