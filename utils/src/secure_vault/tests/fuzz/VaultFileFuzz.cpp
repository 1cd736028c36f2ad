// A vault file as it may be found on disk: damaged, hand-edited or made by a
// hostile user. An even first byte makes the rest of the input the file as it
// is; an odd one makes it the plaintext, encrypted under the default key
// material, so that the text past the decryption is explored as well.
// Reading never throws, and a refused file leaves a reason.

#include "BuiltInSecrets.h"
#include "FuzzQuietLogging.h"
#include "FuzzSupport.h"

#include <logging_manager/Logger.h>
#include <secure_vault/EncryptHelper.h>
#include <secure_vault/SecureVault.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using korvanta::vault::SecureVault;
namespace secrets = korvanta::vault::secrets;

namespace {

// One file per process, removed at exit.
const std::string& vaultPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/korvanta_vault_fuzz_XXXXXX";
        const int fd = mkstemp(name);
        KORVANTA_FUZZ_CHECK(fd >= 0);
        close(fd);
        return std::string(name);
    }();
    return path;
}

struct RemoveAtExit
{
    ~RemoveAtExit() { std::remove(vaultPath().c_str()); }
};

std::string encrypted(const std::string& plain)
{
    const SecureVault::Key key =
        SecureVault::md5hash(secrets::defaultFirstKeyWord(), secrets::defaultSecondKeyWord());
    const SecureVault::Key iv = SecureVault::md5hash(secrets::ivWord(), std::string());
    korvanta::crypto::EncryptHelper<korvanta::crypto::AES_128_CBC_Cipher> encryptor(key, iv);
    return encryptor.encode(plain);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = korvanta::fuzz::quietLogging();
    static RemoveAtExit removeAtExit;
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    const std::string rest = korvanta::fuzz::text(data + 1, size - 1);
    const std::string content = (data[0] & 1) ? encrypted(rest) : rest;
    {
        std::ofstream file(vaultPath(), std::ios::binary | std::ios::trunc);
        file << content;
        KORVANTA_FUZZ_CHECK(static_cast<bool>(file));
    }

    Logger logger;
    SecureVault vault(vaultPath(), logger);
    vault.setKeyMaterial(std::string(), std::string());
    if (vault.read()) {
        KORVANTA_FUZZ_CHECK(!vault.tree().empty());
    } else {
        KORVANTA_FUZZ_CHECK(!vault.lastError().str().empty());
    }
    return 0;
}
