// Makes libcrypto's final encryption step fail on demand: this program's
// definition takes the place of libcrypto's for the vault library, and
// forwards to the real one unless a failure was asked for.
#include "VaultTestSupport.h"

#include <secure_vault/EncryptHelper.h>
#include <secure_vault/SecureVault.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <atomic>
#include <dlfcn.h>

namespace {

std::atomic<bool> failEncryption{false};

} // namespace

extern "C" int EVP_EncryptFinal_ex(EVP_CIPHER_CTX* context, unsigned char* out, int* length)
{
    using Final = int (*)(EVP_CIPHER_CTX*, unsigned char*, int*);
    static const auto real = reinterpret_cast<Final>(dlsym(RTLD_NEXT, "EVP_EncryptFinal_ex"));
    if (failEncryption.load()) {
        return 0;
    }
    return real(context, out, length);
}

namespace {

using namespace vault_test;

TEST(CipherFailureTest, SaveFailsWithoutTouchingTheFileWhenEncryptionFails)
{
    LogRecorder log;
    TempDir dir;
    const std::string path = dir.file("vault");
    Logger logger = LoggingManager::getInstance().getLogger("VaultTest");
    korvanta::vault::SecureVault vault(path, logger);
    vault.setKeyMaterial("0123456789abcdef", "fedcba9876543210");
    vault.tree().put("Security.Sensors", "");
    ASSERT_TRUE(vault.save());
    const std::string previous = readFile(path);

    vault.tree().put("Security.Other", "x");
    failEncryption = true;
    EXPECT_FALSE(vault.save());
    korvanta::crypto::EncryptHelper<korvanta::crypto::AES_256_CBC_Cipher> encryptor(true);
    EXPECT_EQ(encryptor.encode("text"), "");
    failEncryption = false;

    EXPECT_NE(vault.lastError().str().find("Unable to write security vault due to "),
              std::string::npos);
    EXPECT_EQ(log.count("warn", vault.lastError().str()), 1u);
    EXPECT_EQ(readFile(path), previous);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"vault"});
}

} // namespace
