/*
 * Drives the credential service before a vault has been opened and pins down how it turns work
 * away. An attempt to open a path in a missing folder fails first, then three board commands and
 * five direct calls run against the same singleton, with one log recorder counting warnings
 * throughout.
 */
#include "VaultTestSupport.h"

#include <secure_vault/LidarSecureVaultManager.h>

#include <gtest/gtest.h>

namespace {

using korvanta::vault::lidar::LidarSecureVaultManager;
using namespace vault_test;

const std::string NOT_OPENED = "Security Vault file is not initialized. "
                               "Call LidarSecureVaultManager::openSecureVault(file_path)";

// Runs in a process of its own: the service has never been opened.
TEST(VaultNotOpenedTest, EveryOperationWarnsAndFails)
{
    LogRecorder log;
    TempDir dir;
    auto& service = LidarSecureVaultManager::getInstance();
    // A folder that does not exist does not open the service either.
    service.openSecureVault(widen(dir.file("missing/lidars.vault")));
    EXPECT_EQ(log.count("error", "Failed to find the path to the sensor secure vault"), 1u);

    const Reply listed = sendCommand("GetSensorsSecured", std::string("{}"));
    EXPECT_EQ(listed.reply, R"({"reply": "FAIL"})");
    EXPECT_FALSE(listed.success);
    const Reply stored = sendCommand("SetSensorCredentials", setParameters({{"h", "u", "p"}}));
    EXPECT_EQ(stored.reply, R"({"reply": "FAIL"})");
    EXPECT_FALSE(stored.success);
    const Reply removed = sendCommand("RemoveSensorCredentials", std::string(R"({"host": "h"})"));
    // Removal answers differently from the other two: the command counts as a success and says
    // through host_removed that nothing went.
    EXPECT_EQ(removed.reply, R"({"reply": "OK", "host_removed": "false"})");
    EXPECT_TRUE(removed.success);
    EXPECT_EQ(log.count("warn", NOT_OPENED), 3u);

    EXPECT_FALSE(service.getUserAndPwd("h"));
    EXPECT_FALSE(service.getLidarSecuredStatus("h"));
    std::string hosts;
    EXPECT_FALSE(service.getAllSecuredLidars(hosts));
    EXPECT_TRUE(service.getLidarCredentialsList().empty());
    service.triggerSave();
    // The count runs on from 3 because the log is not cleared in between: the five direct calls
    // add four warnings, not five.
    EXPECT_EQ(log.count("warn", NOT_OPENED), 7u);
    EXPECT_TRUE(dir.entries().empty());

    // Encryption needs no vault.
    EXPECT_EQ(service.getEncryptedString("p").size(), 32u);
}

} // namespace
