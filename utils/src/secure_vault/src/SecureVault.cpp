/*
 * Keeps a property tree in memory and stores it as XML encrypted with AES-128 in CBC mode.
 * setKeyMaterial comes before read or save, because both use the key it derives. save serialises,
 * encrypts and then replaces the file; read goes the other way and swaps in the parsed tree. Both
 * hold the mutex and turn exceptions into a false result with the reason in errors. createVault
 * and updateVaultKeyMaterial do their work through short-lived vaults of their own.
 */
#include "secure_vault/SecureVault.h"

#include "AtomicFile.h"
#include "BuiltInSecrets.h"
#include "NestingLimit.h"
#include "secure_vault/DecryptHelper.h"
#include "secure_vault/EncryptHelper.h"

#include <boost/property_tree/xml_parser.hpp>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace korvanta {
namespace vault {

namespace {

using crypto::AES_128_CBC_Cipher;

// Wipes a text that held a key or plaintext before its memory is released.
class Wiped
{
public:
    // Keeps a reference, so the guard is declared after its string and is destroyed before it.
    explicit Wiped(std::string& text) : text(text) {}
    ~Wiped() { OPENSSL_cleanse(text.data(), text.size()); }
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;

private:
    std::string& text;
};

// Derived the same way for save and read, which must agree on it. An MD5 digest has 16 bytes, the
// size of both an AES-128 key and a CBC block.
SecureVault::Key vaultIV() { return SecureVault::md5hash(secrets::ivWord(), std::string()); }

// A file that cannot be opened reads as empty text, so decryptAndParse handles a missing file and
// an empty one alike.
std::string readWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::string();
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

SecureVault::SecureVault(const std::string& path, Logger& logger) : path(path), logger(logger) {}

SecureVault::~SecureVault() { OPENSSL_cleanse(key.data(), key.size()); }

// Each empty word is replaced by its own default, independently of the other. Local copies are
// used so that they can be wiped once the key is derived.
void SecureVault::setKeyMaterial(const std::string& first, const std::string& second)
{
    std::string a = first.empty() ? secrets::defaultFirstKeyWord() : first;
    std::string b = second.empty() ? secrets::defaultSecondKeyWord() : second;
    Wiped wipeA(a);
    Wiped wipeB(b);
    key = md5hash(a, b);
}

bool SecureVault::read()
{
    std::lock_guard<std::mutex> lock(mutex);
    // str empties the text and clear resets the stream's state flags; both are needed before the
    // stream is used again.
    errors.str(std::string());
    errors.clear();
    try {
        if (decryptAndParse()) {
            return true;
        }
        // Wrong key material looks the same as a damaged file: say both.
        errors << "Unable to read security vault: wrong key data, or the file is missing, "
                  "empty or damaged";
        return false;
    } catch (const std::exception& e) {
        errors << "Unable to read security vault due to " << e.what();
    } catch (...) {
        errors << "Unable to read security vault due to unknown exception";
    }
    logger.warn(errors.str());
    return false;
}

// Returns false when there is no plaintext or the tree is empty, and throws on XML that is too
// deep or malformed. The caller holds the mutex.
bool SecureVault::decryptAndParse()
{
    const std::string cipherText = readWholeFile(path);
    crypto::DecryptHelper<AES_128_CBC_Cipher> decryptor(key, vaultIV());
    std::string plainText = decryptor.decode(cipherText);
    Wiped wipe(plainText);
    if (plainText.empty()) {
        // Drops the earlier tree, so that no content is left which does not come from the file.
        content.clear();
        return false;
    }
    // Has to precede read_xml, whose recursion it limits.
    throwIfTooDeep(plainText);
    // Parsing goes into a separate tree, so content keeps its previous value if read_xml throws.
    boost::property_tree::ptree parsed;
    std::istringstream input(plainText);
    boost::property_tree::read_xml(input, parsed);
    content.swap(parsed);
    return !content.empty();
}

bool SecureVault::save()
{
    std::lock_guard<std::mutex> lock(mutex);
    errors.str(std::string());
    errors.clear();
    try {
        std::ostringstream xml;
        boost::property_tree::write_xml(
            xml, content,
            boost::property_tree::xml_writer_make_settings<std::string>(' ', 2, "utf-8"));
        std::string plainText = xml.str();
        Wiped wipe(plainText);
        // read_xml keeps the whitespace between elements as text, and write_xml adds its own
        // indentation, so blank lines would pile up with each cycle of reading and saving.
        stripBlankLines(plainText);
        crypto::EncryptHelper<AES_128_CBC_Cipher> encryptor(key, vaultIV());
        const std::string cipherText = encryptor.encode(plainText);
        // Padding gives even an empty input one cipher block, so an empty result can only mean
        // failure. Throwing here keeps the existing file from being replaced.
        if (cipherText.empty()) {
            throw std::runtime_error("a failed encryption");
        }
        replaceFile(path, cipherText);
        return true;
    } catch (const std::exception& e) {
        errors << "Unable to write security vault due to " << e.what();
    } catch (...) {
        errors << "Unable to write security vault due to unknown exception";
    }
    logger.warn(errors.str());
    return false;
}

void SecureVault::stripBlankLines(std::string& text)
{
    std::string kept;
    // Reserving the full size up front avoids reallocations, which would leave unwiped pieces of
    // plaintext in freed memory.
    kept.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // The last piece has no newline and is kept as it is, even if it holds only spaces.
            kept.append(text, start, std::string::npos);
            break;
        }
        // For "  \n" the first non-space is the newline itself, position 2, equal to end, so the
        // line is blank. For "  <a>\n" it is 2 with end at 5, so the line stays. A tab counts as
        // content.
        const bool blank = text.find_first_not_of(' ', start) >= end;
        if (!blank) {
            kept.append(text, start, end + 1 - start);
        }
        start = end + 1;
    }
    // The swap hands the old buffer to kept, out of reach of the caller's Wiped guard, so it is
    // wiped here first.
    OPENSSL_cleanse(text.data(), text.size());
    text.swap(kept);
}

// Hashes b directly after a, which equals the MD5 of the two joined. With an empty b, as in
// vaultIV, it is the digest of a alone.
SecureVault::Key SecureVault::md5hash(const std::string& a, const std::string& b)
{
    Key digest{};
    unsigned int length = 0;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // The chain stops at the first failure, so a null context never reaches the digest calls.
    const bool ok = context && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) == 1 &&
                    EVP_DigestUpdate(context.get(), a.data(), a.size()) == 1 &&
                    EVP_DigestUpdate(context.get(), b.data(), b.size()) == 1 &&
                    EVP_DigestFinal_ex(context.get(), digest.data(), &length) == 1 &&
                    length == digest.size();
    if (!ok) {
        // Empties OpenSSL's error queue for this thread, so that a later caller does not find
        // these errors and take them for its own.
        ERR_clear_error();
        throw std::runtime_error("MD5 digest is not available");
    }
    return digest;
}

// Reports the outcome through the log alone; neither a failed save nor an exception reaches the
// caller.
void SecureVault::createVault(Logger& logger, const boost::property_tree::ptree& tree,
                              const std::string& path, const std::string& first,
                              const std::string& second)
{
    try {
        SecureVault vault(path, logger);
        vault.setKeyMaterial(first, second);
        vault.tree() = tree;
        if (vault.save()) {
            logger.debug("Security valt was successfully created");
        } else {
            logger.warn("Unable to set security vault");
        }
    } catch (const std::exception& e) {
        logger.warn(std::string("Unable to set security vault due to ") + e.what());
    } catch (...) {
        logger.warn("Unable to set security vault due to unknown exception");
    }
}

// Re-encrypts the vault under new key words. Both objects use the same path, so the old content
// must be fully in memory before the new vault writes.
bool SecureVault::updateVaultKeyMaterial(Logger& logger, const std::string& path,
                                         const std::string& oldFirst, const std::string& oldSecond,
                                         const std::string& newFirst, const std::string& newSecond)
{
    try {
        SecureVault oldVault(path, logger);
        oldVault.setKeyMaterial(oldFirst, oldSecond);
        oldVault.read();
        // The tree of a fresh vault stays empty when read fails, so this one test covers wrong old
        // words, a missing file and a vault without content.
        if (oldVault.tree().empty()) {
            logger.warn("Security valt was empty: cannot update it!");
            return false;
        }
        SecureVault newVault(path, logger);
        newVault.setKeyMaterial(newFirst, newSecond);
        newVault.tree() = oldVault.tree();
        if (newVault.save()) {
            logger.debug("Security valt was successfully updated");
            return true;
        }
        logger.warn("Unable to update security vault!");
    } catch (const std::exception& e) {
        logger.warn(std::string("Unable to set security vault due to ") + e.what());
    } catch (...) {
        logger.warn("Unable to set security vault due to unknown exception");
    }
    return false;
}

} // namespace vault
} // namespace korvanta
