/*
 * Keeps lidar logins in one encrypted XML vault file and looks them up by host. openSecureVault
 * has to run first; until then lookups come back empty and edits are refused. An edit changes the
 * tree in memory, then writes the whole file, and the tree is rolled back if that write fails.
 * Passwords are stored as given and decoded by getUserAndPwd, so callers pass the form that
 * getEncryptedString produces. One mutex guards the vault and the opened flag; it is recursive
 * because some locking methods call others.
 */
#include "secure_vault/LidarSecureVaultManager.h"

#include "BuiltInSecrets.h"
#include "WidePath.h"
#include "secure_vault/DecryptHelper.h"
#include "secure_vault/EncryptHelper.h"

#include <filesystem>
#include <system_error>

namespace korvanta {
namespace vault {
namespace lidar {

namespace {

using boost::property_tree::ptree;

const char* const SENSORS_PATH = "Security.Sensors";
const char* const NOT_OPENED = "Security Vault file is not initialized. "
                               "Call LidarSecureVaultManager::openSecureVault(file_path)";

// The first entry whose host is exactly the given one.
ptree::iterator findHost(ptree& sensors, const std::string& host)
{
    for (auto it = sensors.begin(); it != sensors.end(); ++it) {
        // An entry without a host yields an empty optional and is passed over, where plain get
        // would throw and end the search.
        const auto entryHost = it->second.get_optional<std::string>("host");
        if (entryHost && *entryHost == host) {
            return it;
        }
    }
    return sensors.end();
}

} // namespace

// The instance is built on the first call, and its constructor subscribes the commands, so nothing
// answers them before that call.
LidarSecureVaultManager& LidarSecureVaultManager::getInstance()
{
    static LidarSecureVaultManager instance;
    return instance;
}

LidarSecureVaultManager::LidarSecureVaultManager() : LoggedComponent("Lidar Security Vault")
{
    subscribeToCommands();
}

LidarSecureVaultManager::~LidarSecureVaultManager() = default;

std::string LidarSecureVaultManager::group() const { return "LidarSecureVaultManager"; }

// Opens the vault at path, or creates it when no regular file is there. Errors are logged and not
// thrown; callers can ask checkIfSecurityVaultIsPresent afterwards.
void LidarSecureVaultManager::openSecureVault(const std::wstring& path)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::string narrowPath;
    try {
        narrowPath = toUtf8(path);
    } catch (const std::exception& e) {
        logger.error(std::string("Open device secure vault failed: ") + e.what());
        return;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path folder = fs::path(narrowPath).parent_path();
    // A bare file name such as "vault" has an empty parent path, which stands for the current
    // directory.
    if (folder.empty()) {
        folder = ".";
    }
    const fs::file_status folderStatus = fs::status(folder, error);
    if (error || folderStatus.type() == fs::file_type::not_found) {
        logger.error("Failed to find the path to the sensor secure vault");
        return;
    }
    try {
        // Decided before the vault is used, because save below creates the file.
        const bool create = !fs::is_regular_file(fs::path(narrowPath), error);
        vault = std::make_unique<SecureVault>(narrowPath, logger);
        // Must come before save and read, which encrypt and decrypt with the key derived here.
        vault->setKeyMaterial(secrets::lidarVaultFirstKey(), secrets::lidarVaultSecondKey());
        if (create) {
            // A new vault gets an empty sensor list at once, because adding an entry is refused
            // when the Security.Sensors node is absent.
            ptree& tree = vault->tree();
            if (!tree.get_child_optional("Security")) {
                tree.put_child("Security", ptree());
            }
            if (!tree.get_child_optional(SENSORS_PATH)) {
                tree.put_child(SENSORS_PATH, ptree());
            }
            vault->save();
        } else {
            vault->read();
        }
        opened = true;
    } catch (const std::exception& e) {
        logger.error(std::string("Open device secure vault failed: ") + e.what());
    }
}

// Returns the entries with their passwords still in stored form. A vault that is not open gives an
// empty list without the warning that the other lookups log.
std::vector<CredentialInfo> LidarSecureVaultManager::getLidarCredentialsList()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::vector<CredentialInfo> list;
    if (!opened || !vault) {
        return list;
    }
    try {
        const auto sensors = vault->tree().get_child_optional(SENSORS_PATH);
        if (!sensors) {
            return list;
        }
        for (const auto& entry : *sensors) {
            list.push_back(CredentialInfo{std::string(), entry.second.get<std::string>("host"),
                                          entry.second.get<std::string>("user_name"),
                                          entry.second.get<std::string>("password")});
        }
    } catch (const std::exception& e) {
        logger.warn(std::string("Could not parse secure storage for username/password [") +
                    e.what() + "]");
        // One entry with a missing field discards those already collected, so the caller gets the
        // full list or an empty one.
        list.clear();
    }
    return list;
}

// Uses the helper's built-in key, the one a default DecryptHelper in getUserAndPwd expects. It
// touches no vault state, so it takes no lock and works before the vault is open.
std::string LidarSecureVaultManager::getEncryptedString(const std::string& text) const
{
    crypto::EncryptHelper<crypto::AES_256_CBC_Cipher> encryptor(true);
    return encryptor.encode(text);
}

// Returns the user name and the decoded password of the first entry for host. No value can mean a
// closed vault, an unknown host or an entry that lacks a field; the log tells them apart.
std::optional<std::pair<std::string, std::string>>
LidarSecureVaultManager::getUserAndPwd(const std::string& host)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!isOpenedOrWarn()) {
        return std::nullopt;
    }
    try {
        const auto sensors = vault->tree().get_child_optional(SENSORS_PATH);
        if (sensors) {
            const auto found = findHost(*sensors, host);
            if (found != sensors->end()) {
                crypto::DecryptHelper<crypto::AES_256_CBC_Cipher> decryptor;
                return std::make_pair(found->second.get<std::string>("user_name"),
                                      decryptor.decode(found->second.get<std::string>("password")));
            }
        }
    } catch (const std::exception& e) {
        logger.warn(std::string("Could not parse secure storage for username/password [") +
                    e.what() + "]");
        return std::nullopt;
    }
    logger.debug("Cannot find user and password in secure storage for " + host);
    return std::nullopt;
}

// True means that an entry with both a user name and a password field exists; the decoded password
// itself is not examined. The nested call locks the mutex a second time on the same thread.
bool LidarSecureVaultManager::getLidarSecuredStatus(const std::string& host)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return getUserAndPwd(host).has_value();
}

// Appends the host names to out, separated by commas. Callers pass out empty, because the last
// character is cut off at the end as the trailing comma.
bool LidarSecureVaultManager::getAllSecuredLidars(std::string& out)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!isOpenedOrWarn()) {
        return false;
    }
    bool listed = false;
    const auto sensors = vault->tree().get_child_optional(SENSORS_PATH);
    if (sensors) {
        for (const auto& entry : *sensors) {
            const auto host = entry.second.get_optional<std::string>("host");
            if (host) {
                out += *host + ",";
            }
        }
        listed = true;
    }
    // Hosts a and b have built "a,b," by now, which becomes "a,b"; with no hosts there is nothing
    // to cut.
    if (!out.empty()) {
        out.pop_back();
    }
    return listed;
}

// Adds the login or replaces the one stored for the same host. A replaced entry moves to the end
// of the list.
bool LidarSecureVaultManager::populateLidarCredentials(const CredentialInfo& info)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!isOpenedOrWarn()) {
        return false;
    }
    // Everything a store needs is checked before the old entry goes, and the
    // replacement is one save: a refused update keeps the stored credential.
    if (info.user_name.empty() || info.password.empty() || !checkIfSecurityVaultIsPresent()) {
        return false;
    }
    try {
        // A full copy taken before the first change, so that saveOrRestore can undo both the erase
        // and the insertion.
        const ptree before = vault->tree();
        // This refers to the node inside the vault's tree, not to a copy, so the changes below are
        // what save writes.
        auto sensors = vault->tree().get_child_optional(SENSORS_PATH);
        if (!sensors) {
            return false;
        }
        const auto found = findHost(*sensors, info.host);
        if (found != sensors->end()) {
            sensors->erase(found);
        }
        ptree entry;
        entry.put("host", info.host);
        entry.put("user_name", info.user_name);
        entry.put("password", info.password);
        // push_back allows several children named "Lidar"; put_child would overwrite the existing
        // one.
        sensors->push_back(ptree::value_type("Lidar", entry));
        return saveOrRestore(before);
    } catch (const std::exception& e) {
        logger.error(std::string("Open device secure vault failed: ") + e.what());
        return false;
    }
}

// Returns true only when an entry was found and the file was saved without it. After a failed save
// the entry is back in memory.
bool LidarSecureVaultManager::removeCredentialInfo(const std::string& host)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!isOpenedOrWarn()) {
        return false;
    }
    try {
        const ptree before = vault->tree();
        auto sensors = vault->tree().get_child_optional(SENSORS_PATH);
        if (!sensors) {
            return false;
        }
        const auto found = findHost(*sensors, host);
        if (found == sensors->end()) {
            return false;
        }
        sensors->erase(found);
        return saveOrRestore(before);
    } catch (const std::exception& e) {
        logger.warn(std::string("Could not parse secure storage for username/password [") +
                    e.what() + "]");
        return false;
    }
}

// The result of save can be dropped here because save logs its own failure.
void LidarSecureVaultManager::triggerSave()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (isOpenedOrWarn()) {
        vault->save();
    }
}

bool LidarSecureVaultManager::checkIfSecurityVaultIsPresent()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return isOpenedOrWarn();
}

// Takes no lock itself: callers already hold the mutex. Both conditions count, since a first
// opening that throws midway can leave a vault object behind with opened still false.
bool LidarSecureVaultManager::isOpenedOrWarn()
{
    if (opened && vault) {
        return true;
    }
    logger.warn(NOT_OPENED);
    return false;
}

// Expects before to be a copy made ahead of the edit, and the mutex to be held by the caller.
bool LidarSecureVaultManager::saveOrRestore(const ptree& before)
{
    if (vault->save()) {
        return true;
    }
    // The file still holds the old tree: keep the two alike.
    vault->tree() = before;
    return false;
}

} // namespace lidar
} // namespace vault
} // namespace korvanta
