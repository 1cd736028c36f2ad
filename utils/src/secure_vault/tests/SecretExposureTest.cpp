/*
 * Collects the text that the vault code gives out, namely command replies, error texts and log
 * lines, while it is driven through successes and failures, and then searches all of it for
 * secrets. The calls come first and the log is copied afterwards, so a new failure path has to be
 * added before that copy to be covered. Keys and IVs are searched in hex, some also as raw bytes,
 * and words and passwords as they are.
 */
#include "BuiltInSecrets.h"
#include "VaultTestSupport.h"

#include <secure_vault/Hex.h>
#include <secure_vault/LidarSecureVaultManager.h>
#include <secure_vault/SecureVault.h>

#include <gtest/gtest.h>

namespace {

using namespace korvanta::vault;
using namespace vault_test;

template <typename Array>
std::string hexOf(const Array& bytes)
{
    return korvanta::util::hexBytes(bytes.data(), bytes.size());
}

// Keeps the bytes unchanged, zero bytes included, to find a key that was written out without hex
// conversion.
template <typename Array>
std::string rawOf(const Array& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Every failure path that logs or sets an error text runs once; no line and
// no text may carry a key, key material, an IV or a clear password.
TEST(SecretExposureTest, NoSecretReachesALogLineOrAnErrorText)
{
    LogRecorder log;
    TempDir dir;
    auto& service = lidar::LidarSecureVaultManager::getInstance();
    const std::string path = dir.file("lidars.vault");
    // Distinctive values, so that a hit in a log line means a leak and not a chance match.
    const std::string userKeyFirst = "c0ffee00c0ffee00";
    const std::string userKeySecond = "deadbeefdeadbeef";
    const std::vector<std::string> clearPasswords{"Cl3ar-Pa55word", "0ther-S3cret"};

    std::vector<std::string> texts;
    const auto keep = [&texts](const std::string& text) { texts.push_back(text); };

    service.openSecureVault(widen(path));
    // The first entry is stored, the second is refused for its empty user name, so one command
    // takes both paths with a clear password in hand.
    keep(
        sendCommand("SetSensorCredentials", setParameters({{"10.1.1.1", "admin", clearPasswords[0]},
                                                           {"10.1.1.2", "", clearPasswords[1]}}))
            .reply);
    keep(sendCommand("GetSensorsSecured", std::string("{}")).reply);
    keep(sendCommand("RemoveSensorCredentials", std::string("{}")).reply);
    // The results of the lookups are not kept, because a successful one returns the clear password
    // to its caller. Only what these calls log is of interest.
    service.getUserAndPwd("10.1.1.1");
    service.getUserAndPwd("unknown");
    {
        // Makes the save fail while the new password is being stored.
        FileSizeLimit limit(16);
        keep(sendCommand("SetSensorCredentials",
                         setParameters({{"10.1.1.1", "admin", clearPasswords[1]}}))
                 .reply);
    }

    Logger logger = LoggingManager::getInstance().getLogger("VaultTest");
    const SecureVault::Key userKey = SecureVault::md5hash(userKeyFirst, userKeySecond);
    // The directory x does not exist, so creating the vault fails.
    SecureVault::createVault(logger, boost::property_tree::ptree(), dir.file("x/y"), userKeyFirst,
                             userKeySecond);
    // The file at path belongs to the service and was written under other key material, so
    // re-keying it fails and leaves it as it was for the loop below.
    SecureVault::updateVaultKeyMaterial(logger, path, userKeyFirst, userKeySecond, "n", "m");
    // One content that is not hex at all, and one that is valid hex but stops after two cipher
    // blocks.
    for (const std::string& content : {std::string("zz"), readFile(path).substr(0, 64)}) {
        writeFile(dir.file("damaged"), content);
        SecureVault damaged(dir.file("damaged"), logger);
        damaged.setKeyMaterial(userKeyFirst, userKeySecond);
        damaged.read();
        keep(damaged.lastError().str());
    }
    SecureVault unwritable(dir.file("missing/vault"), logger);
    unwritable.setKeyMaterial(userKeyFirst, userKeySecond);
    unwritable.save();
    keep(unwritable.lastError().str());
    // The file still holds the 64 characters from the last round, so the service itself meets a
    // vault it cannot read.
    service.openSecureVault(widen(dir.file("damaged")));

    for (const auto& record : log.records()) {
        texts.push_back(record.text);
    }
    // Guards against a search through nothing. Seven texts were kept above (four replies, two read
    // errors, one save error), so this also demands at least four log lines.
    ASSERT_GT(texts.size(), 10u);

    const auto aes128 = secrets::builtInAes128();
    const auto aes256 = secrets::builtInAes256();
    const SecureVault::Key serviceKey =
        SecureVault::md5hash(secrets::lidarVaultFirstKey(), secrets::lidarVaultSecondKey());
    const SecureVault::Key iv = SecureVault::md5hash(secrets::ivWord(), "");
    // An entry must not be empty, since an empty string is found in every text and would fail the
    // test. Add new key words or derived keys here as well.
    std::vector<std::string> secretsToHide{hexOf(aes128.key),
                                           hexOf(aes128.iv),
                                           hexOf(aes256.key),
                                           hexOf(aes256.iv),
                                           rawOf(aes128.key),
                                           rawOf(aes256.key),
                                           hexOf(serviceKey),
                                           rawOf(serviceKey),
                                           hexOf(userKey),
                                           hexOf(iv),
                                           rawOf(iv),
                                           secrets::lidarVaultFirstKey(),
                                           secrets::lidarVaultSecondKey(),
                                           secrets::defaultFirstKeyWord(),
                                           secrets::defaultSecondKeyWord(),
                                           secrets::ivWord(),
                                           userKeyFirst,
                                           userKeySecond};
    secretsToHide.insert(secretsToHide.end(), clearPasswords.begin(), clearPasswords.end());
    for (const std::string& text : texts) {
        for (const std::string& secret : secretsToHide) {
            EXPECT_EQ(text.find(secret), std::string::npos) << "'" << text << "' shows a secret";
        }
    }
}

} // namespace
