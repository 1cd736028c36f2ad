#pragma once

#include "secure_vault/CommandInterfaceServer.h"
#include "secure_vault/CredentialInfo.h"
#include "secure_vault/SecureVault.h"

#include <logging_manager/LoggedComponent.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvanta {
namespace vault {
namespace lidar {

// The process-wide keeper of lidar credentials: one vault file holding
//   Security > Sensors > Lidar { host, user_name, password }
// entries, told apart by host, with passwords stored encrypted under the
// built-in AES-256 key. Obtaining the instance subscribes three commands on
// the message board (group key(), payload std::shared_ptr<InOutParameters>):
// "SetSensorCredentials", "RemoveSensorCredentials" and "GetSensorsSecured".
//
// Until openSecureVault succeeds once, every vault operation warns and
// returns empty or false. Store and remove operations change the tree and the
// file together: when the file cannot be written, both stay as they were.
// No operation throws (except from the mutex); none logs a password.
//
// Threads: every operation but getEncryptedString, group, key and unsubscribe
// holds one recursive mutex for its whole duration (before the vault's own),
// so any thread may call them and command handlers may run in any publisher's
// thread.
class LidarSecureVaultManager : public json::CommandInterfaceServer, public LoggedComponent
{
public:
    static LidarSecureVaultManager& getInstance();

    ~LidarSecureVaultManager() override;
    LidarSecureVaultManager(const LidarSecureVaultManager&) = delete;
    LidarSecureVaultManager& operator=(const LidarSecureVaultManager&) = delete;

    std::string group() const override;
    void subscribeToCommands() override;
    void unsubscribe() override;

    // Opens the vault at the path (UTF-8 on Linux), creating an empty one
    // when the file does not exist; a missing folder only logs an error.
    void openSecureVault(const std::wstring& path);

    // One element per entry, in file order, passwords still encrypted; empty
    // when not opened or when an entry lacks a field.
    std::vector<CredentialInfo> getLidarCredentialsList();
    // The text encrypted under the built-in AES-256 key, as hexadecimal text.
    std::string getEncryptedString(const std::string& text) const;
    // User name and clear password of the host's first entry.
    std::optional<std::pair<std::string, std::string>> getUserAndPwd(const std::string& host);
    bool getLidarSecuredStatus(const std::string& host);
    // Appends the hosts of all entries joined by ","; false when the vault
    // holds no sensor list (not opened, or unreadable).
    bool getAllSecuredLidars(std::string& out);
    // Replaces the host's entry (the new one goes to the end) or adds one.
    bool populateLidarCredentials(const CredentialInfo& info);
    // Removes the host's first entry; false when none or the save failed.
    bool removeCredentialInfo(const std::string& host);
    void triggerSave();

private:
    LidarSecureVaultManager();

    bool checkIfSecurityVaultIsPresent();
    bool isOpenedOrWarn();
    bool saveOrRestore(const boost::property_tree::ptree& before);

    void onSetSensorCredentials(const std::shared_ptr<InOutParameters>& io);
    void onRemoveSensorCredentials(const std::shared_ptr<InOutParameters>& io);
    void onGetSensorsSecured(const std::shared_ptr<InOutParameters>& io);
    void failParameters(const std::string& command, const std::string& error, InOutParameters& io);

    std::unique_ptr<SecureVault> vault;
    std::recursive_mutex mutex;
    bool opened = false;
};

} // namespace lidar
} // namespace vault
} // namespace korvanta
