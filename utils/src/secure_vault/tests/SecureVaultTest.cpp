/*
 * Tests the encrypted vault file itself: a property tree is saved under two key words, read back,
 * damaged, re-keyed and saved under adverse conditions. Most tests write a file through the
 * fixture's saveTree and then use a second SecureVault on the same path, so that nothing is
 * carried over in memory. Key material has to be set on an object before it reads or saves.
 * Failures show in the return value and in lastError, and for a failed save in the log too.
 */
#include "VaultTestSupport.h"

#include <secure_vault/Hex.h>
#include <secure_vault/SecureVault.h>

#include <logging_manager/LoggingManager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

using boost::property_tree::ptree;
using korvanta::vault::SecureVault;
using namespace vault_test;

const std::string FIRST = "0123456789abcdef";
const std::string SECOND = "fedcba9876543210";

class SecureVaultTest : public ::testing::Test
{
protected:
    // The user name holds characters that are special in markup, and one node is empty; both are
    // easily lost or altered when a tree is turned into text and back.
    ptree credentials() const
    {
        ptree tree;
        tree.put("Security.Sensors.Lidar.host", "10.0.0.7");
        tree.put("Security.Sensors.Lidar.user_name", "admin <&> \"x\"");
        tree.put("Security.Sensors.Lidar.password", "00ff");
        tree.put("Security.Empty", "");
        return tree;
    }

    // Saves the tree under FIRST/SECOND and returns the file's bytes.
    std::string saveTree(const ptree& tree, const std::string& path)
    {
        SecureVault vault(path, logger);
        vault.setKeyMaterial(FIRST, SECOND);
        vault.tree() = tree;
        // An EXPECT, because GoogleTest's ASSERT macros can only be used in functions that return
        // void.
        EXPECT_TRUE(vault.save()) << vault.lastError().str();
        return readFile(path);
    }

    LogRecorder log;
    TempDir dir;
    Logger logger = LoggingManager::getInstance().getLogger("VaultTest");
};

TEST_F(SecureVaultTest, RoundTripsTheTreeAsHexText)
{
    const std::string path = dir.file("vault");
    const std::string file = saveTree(credentials(), path);
    // Each cipher block of 16 bytes becomes 32 hex digits, so a complete file is a multiple of 32
    // characters long.
    EXPECT_EQ(file.size() % 32, 0u);
    // Lower-case digits only, with no line break, not even at the end.
    EXPECT_EQ(file.find_first_not_of("0123456789abcdef"), std::string::npos);

    SecureVault vault(path, logger);
    vault.setKeyMaterial(FIRST, SECOND);
    ASSERT_TRUE(vault.read()) << vault.lastError().str();
    EXPECT_EQ(vault.tree().get<std::string>("Security.Sensors.Lidar.user_name"), "admin <&> \"x\"");
    EXPECT_EQ(vault.tree().get<std::string>("Security.Sensors.Lidar.host"), "10.0.0.7");
    EXPECT_EQ(vault.tree().get<std::string>("Security.Empty"), "");
    EXPECT_TRUE(vault.lastError().str().empty());

    // Empty key material stands for built-in words, which differ from ours.
    SecureVault defaults(path, logger);
    defaults.setKeyMaterial("", "");
    EXPECT_FALSE(defaults.read());
}

TEST_F(SecureVaultTest, WrongKeyMaterialGivesEmptyTreeAndMessageWithoutLogLine)
{
    const std::string path = dir.file("vault");
    saveTree(credentials(), path);
    // Drops what the save may have logged, so that the check for an empty log concerns the read
    // alone.
    log.clear();

    SecureVault vault(path, logger);
    vault.setKeyMaterial(FIRST, "0000000000000000");
    // A leftover value that the failed read has to remove; otherwise a caller could take old
    // content for that of the file.
    vault.tree().put("Stale", "x");
    EXPECT_FALSE(vault.read());
    EXPECT_TRUE(vault.tree().empty());
    EXPECT_NE(vault.lastError().str().find("wrong key data"), std::string::npos);
    // A failed read is reported through lastError only, which leaves it to the caller to log it. A
    // failed save, in contrast, logs its own warning.
    EXPECT_TRUE(log.records().empty());
}

TEST_F(SecureVaultTest, DamagedFilesFailToReadAndStayUnchanged)
{
    const std::string path = dir.file("vault");
    const std::string good = saveTree(credentials(), path);
    // At least three blocks, so that cutting the file to 64 characters really takes something
    // away.
    ASSERT_GE(good.size(), 96u);

    // A tree nested deeper than the settings store allows, written through
    // the library itself under the right key.
    ptree deep;
    std::string deepPath = "Security";
    // 300 levels below "Security" exceed the limit of 256 that applies when reading. Saving has no
    // such limit, or saveTree would report a failure here.
    for (int level = 0; level < 300; ++level) {
        deepPath += ".n";
    }
    deep.put(deepPath, "leaf");
    const std::string deepFile = saveTree(deep, dir.file("deep"));

    struct Case
    {
        const char* name;
        std::string content;
        // Null when the test only requires some error text, without fixing which.
        const char* message;
        // False means that the tree is not checked after the read, not that it must be empty.
        bool treeKept;
    };
    // The good file has a multiple of 32 characters: one less leaves half a byte, 32 less drops
    // exactly one block, and 32 times 'x' keeps the length but breaks the hex. The deep file
    // decrypts correctly and is refused only for its nesting, which is why the tree from before
    // the read survives.
    const std::vector<Case> cases{
        {"empty", "", "wrong key data", false},
        {"odd length", good.substr(0, good.size() - 1), "wrong key data", false},
        {"cut at a block boundary", good.substr(0, 64), nullptr, false},
        {"last block missing", good.substr(0, good.size() - 32), nullptr, false},
        {"non-hex characters", good.substr(0, good.size() - 32) + std::string(32, 'x'), nullptr,
         false},
        {"nested too deep", deepFile,
         "Unable to read security vault due to nesting deeper than 256", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.content);
        SecureVault vault(path, logger);
        vault.setKeyMaterial(FIRST, SECOND);
        vault.tree().put("Kept", "yes");
        EXPECT_FALSE(vault.read());
        EXPECT_FALSE(vault.lastError().str().empty());
        if (c.message != nullptr) {
            EXPECT_NE(vault.lastError().str().find(c.message), std::string::npos)
                << vault.lastError().str();
        }
        if (c.treeKept) {
            EXPECT_EQ(vault.tree().get<std::string>("Kept"), "yes");
        }
        // Reading must not repair or truncate the file, so that it can still be recovered.
        EXPECT_EQ(readFile(path), c.content);
    }
}

TEST_F(SecureVaultTest, SaveLeavesOwnerOnlyModeWhateverTheModeBefore)
{
    // 0444 is the case that fails if the save opens the old file for writing: replacing a file
    // needs write permission on its directory, not on the file. The wider modes must not carry
    // over to the new file.
    for (const unsigned before : {0444u, 0777u, 0644u, 0600u}) {
        const std::string path = dir.file("vault");
        writeFile(path, "old");
        // Set explicitly, because the mode of a newly written file also depends on the process's
        // umask.
        ASSERT_EQ(::chmod(path.c_str(), before), 0);
        saveTree(credentials(), path);
        EXPECT_EQ(fileMode(path), 0600u) << std::oct << before;
    }
    // A new file, too.
    saveTree(credentials(), dir.file("new"));
    EXPECT_EQ(fileMode(dir.file("new")), 0600u);
}

TEST_F(SecureVaultTest, SaveReplacesASymbolicLinkInsteadOfWritingThroughIt)
{
    const std::string target = dir.file("target");
    writeFile(target, "someone else's file");
    const std::string path = dir.file("vault");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);

    saveTree(credentials(), path);
    EXPECT_EQ(readFile(target), "someone else's file");
    // symlink_status looks at the path itself. A plain status check would follow a link to its
    // target and report a regular file in both cases.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_EQ(fileMode(path), 0600u);
}

TEST_F(SecureVaultTest, FailedSaveKeepsThePreviousFileAndLeavesNoTemporaryFile)
{
    const std::string path = dir.file("vault");
    const std::string previous = saveTree(credentials(), path);
    ptree bigger = credentials();
    // 4096 characters become at least 8192 hex digits, far above the limit of 1024 bytes, so the
    // save fails partway through writing.
    bigger.put("Security.Padding", std::string(4096, 'p'));

    SecureVault vault(path, logger);
    vault.setKeyMaterial(FIRST, SECOND);
    vault.tree() = bigger;
    {
        FileSizeLimit limit(1024);
        EXPECT_FALSE(vault.save());
    }
    EXPECT_NE(vault.lastError().str().find("Unable to write security vault due to "),
              std::string::npos);
    // The log line carries the same text as lastError, and appears once per failed save.
    EXPECT_EQ(log.count("warn", vault.lastError().str()), 1u);
    EXPECT_EQ(readFile(path), previous);
    // Only the vault is left, so the partly written file was cleaned up.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"vault"});

    SecureVault nowhere(dir.file("missing/vault"), logger);
    nowhere.setKeyMaterial(FIRST, SECOND);
    nowhere.tree() = bigger;
    EXPECT_FALSE(nowhere.save());
    // The system's own reason is passed on in the error text.
    EXPECT_NE(nowhere.lastError().str().find("No such file or directory"), std::string::npos);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"vault"});
}

TEST_F(SecureVaultTest, SavesWithAReadBetweenGiveIdenticalFiles)
{
    const std::string path = dir.file("vault");
    const std::string first = saveTree(credentials(), path);
    // Two rounds, to show that nothing builds up: white space picked up on reading and saved again
    // would lengthen the file each time. Equal bytes also require that the encryption gives the
    // same output for the same tree and keys.
    for (int round = 0; round < 2; ++round) {
        SecureVault vault(path, logger);
        vault.setKeyMaterial(FIRST, SECOND);
        ASSERT_TRUE(vault.read());
        ASSERT_TRUE(vault.save());
        EXPECT_EQ(readFile(path), first) << round;
    }
}

// A line goes only if it holds nothing but spaces, or nothing at all, and ends in a newline. Tabs
// and carriage returns count as content, and a last line without a newline stays.
TEST(StripBlankLinesTest, RemovesOnlyLinesOfSpaces)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    // In the first case the lines are "a", "", two spaces and "b"; the middle two go together with
    // their newlines, leaving "a\nb\n". Leading spaces of a line with content, as in "  a", are
    // kept.
    const std::vector<Case> cases{
        {"a\n\n  \nb\n", "a\nb\n"},
        {"  a\n   \n", "  a\n"},
        {"a\n\t\n \r\n", "a\n\t\n \r\n"},
        {"a\n   ", "a\n   "},
        {"\n\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        SecureVault::stripBlankLines(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

// The two words are joined without a separator, so the result depends only on the combined text
// and not on where it is split.
TEST(Md5Test, HashesTheConcatenation)
{
    // RFC 1321 test suite: MD5("abc") and MD5("message digest").
    const auto abc = SecureVault::md5hash("a", "bc");
    EXPECT_EQ(korvanta::util::hexBytes(abc.data(), abc.size()), "900150983cd24fb0d6963f7d28e17f72");
    const auto digest = SecureVault::md5hash("message ", "digest");
    EXPECT_EQ(korvanta::util::hexBytes(digest.data(), digest.size()),
              "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST_F(SecureVaultTest, CreatesAndReKeysVaults)
{
    const std::string path = dir.file("vault");
    SecureVault::createVault(logger, credentials(), path, FIRST, SECOND);
    EXPECT_EQ(log.count("debug", "Security valt was successfully created"), 1u);

    const std::string before = readFile(path);
    // With a wrong old word the vault reads as an empty tree, which is reported as "was empty".
    // The update has to stop there, since saving that tree under the new words would destroy the
    // content.
    EXPECT_FALSE(SecureVault::updateVaultKeyMaterial(logger, path, FIRST, "wrong", "n1", "n2"));
    EXPECT_EQ(log.count("warn", "Security valt was empty: cannot update it!"), 1u);
    EXPECT_EQ(readFile(path), before);

    EXPECT_TRUE(SecureVault::updateVaultKeyMaterial(logger, path, FIRST, SECOND, "n1", "n2"));
    EXPECT_EQ(log.count("debug", "Security valt was successfully updated"), 1u);
    // A new object that knows only the new words, so a successful read proves that the file was
    // really encrypted again.
    SecureVault rekeyed(path, logger);
    rekeyed.setKeyMaterial("n1", "n2");
    ASSERT_TRUE(rekeyed.read());
    EXPECT_EQ(rekeyed.tree().get<std::string>("Security.Sensors.Lidar.host"), "10.0.0.7");

    // The directory is missing, so the vault cannot be written, and the warning reports it.
    SecureVault::createVault(logger, credentials(), dir.file("missing/vault"), FIRST, SECOND);
    EXPECT_EQ(log.count("warn", "Unable to set security vault"), 1u);
}

} // namespace
