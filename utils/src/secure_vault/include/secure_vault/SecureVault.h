#pragma once

#include <logging_manager/Logger.h>

#include <boost/property_tree/ptree.hpp>

#include <array>
#include <mutex>
#include <sstream>
#include <string>

namespace korvanta {
namespace vault {

// A string tree kept in an encrypted file: the tree as indented XML,
// encrypted with AES-128-CBC under a key derived from two key-material
// strings, stored as lowercase hexadecimal text.
//
// read() and save() never throw; they report by their result, lastError()
// and warn-level log lines, none of which carries key, key material, IV or
// content. save() replaces the file atomically and leaves it readable and
// writable by its owner only (0600).
//
// Threads: read() and save() of one object are serialised by its mutex.
// tree() takes no lock: whoever edits the tree serialises the edits with
// read() and save() itself. Separate objects on one path are not coordinated.
// The logger is borrowed: it must outlive the vault.
class SecureVault
{
public:
    using Key = std::array<unsigned char, 16>;

    SecureVault(const std::string& path, Logger& logger);
    ~SecureVault();

    SecureVault(const SecureVault&) = delete;
    SecureVault& operator=(const SecureVault&) = delete;

    // Key = MD5(first followed by second); an empty string stands for a
    // built-in word. Call before read() or save().
    void setKeyMaterial(const std::string& first, const std::string& second);

    // Replaces the tree by the file's content. False (with an empty tree and
    // no log line) when the file is missing or empty, or does not decrypt
    // under this key; false with the tree unchanged when the plaintext is not
    // XML or nests deeper than the settings store allows.
    bool read();
    // Writes the tree: a temporary file next to the path, synced, renamed
    // over it. The path holds the old or the new vault at every moment; a
    // symbolic link at the path is replaced, not followed.
    bool save();

    boost::property_tree::ptree& tree() { return content; }
    const std::ostringstream& lastError() const { return errors; }

    // Removes every line that is empty or holds only spaces, with its line end.
    static void stripBlankLines(std::string& text);
    // MD5 over the bytes of a followed by those of b.
    static Key md5hash(const std::string& a, const std::string& b);

    // Writes a new vault holding the tree; reports through the logger only.
    static void createVault(Logger& logger, const boost::property_tree::ptree& tree,
                            const std::string& path, const std::string& first,
                            const std::string& second);
    // Re-keys an existing vault; false (file untouched) when it cannot be read
    // under the old material or the new file cannot be written.
    static bool updateVaultKeyMaterial(Logger& logger, const std::string& path,
                                       const std::string& oldFirst, const std::string& oldSecond,
                                       const std::string& newFirst, const std::string& newSecond);

private:
    bool decryptAndParse();

    boost::property_tree::ptree content;
    const std::string path;
    std::ostringstream errors;
    Key key{};
    Logger& logger;
    std::mutex mutex;
};

} // namespace vault
} // namespace korvanta
