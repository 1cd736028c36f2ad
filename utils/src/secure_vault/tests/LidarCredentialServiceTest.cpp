/*
 * Drives the credential service from command to vault file: a command name and optional JSON
 * parameters go in through sendCommand, and the tests compare the reply text, the success flag,
 * the log and the credentials found in the file afterwards. The service is a singleton, so the
 * vault it has open outlives a test; each test therefore opens a path in its own temporary
 * directory before it relies on the service. The small builder functions pair a command with the
 * reply it must produce, and the table test replays lists of such steps.
 */
#include "BuiltInSecrets.h"
#include "VaultTestSupport.h"

#include <secure_vault/LidarSecureVaultManager.h>
#include <secure_vault/SecureVault.h>

#include <boost/property_tree/json_parser.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

using korvanta::vault::lidar::LidarSecureVaultManager;
using namespace vault_test;

// The tests expect this warning zero times. An absence check also passes when the wording no
// longer matches, so change this text together with the one in the service.
const std::string NOT_OPENED = "Security Vault file is not initialized. "
                               "Call LidarSecureVaultManager::openSecureVault(file_path)";
// Boost's parser errors print "<unspecified file>" in place of a file name when none was given,
// and leave out the line number when it is 0.
const std::string EMPTY_PARAMETERS = "<unspecified file>: parameters node empty";

// A and A2 share a host but differ in user and password, which lets a test tell a replaced entry
// from a duplicated one.
const Credential A{"10.0.0.1", "admin", "pa55"};
const Credential A2{"10.0.0.1", "root", "n3w"};
const Credential B{"10.0.0.2", "operator", "s3cret"};
const Credential C{"lidar-c.local", "viewer", "c-pw"};

struct Step
{
    const char* command;
    // No value sends the command without parameters, which is not the same as sending "{}":
    // RemoveSensorCredentials reports an empty parameters node for the first and a missing host
    // for the second.
    std::optional<std::string> parameters;
    std::string reply;
    bool success;
};

Step set(const std::vector<Credential>& credentials, const std::string& reply)
{
    // Success follows from the expected reply: the plain OK text means true, anything else, such
    // as FAIL, means false. The literal is repeated because the constant OK is defined further
    // down.
    return Step{"SetSensorCredentials", setParameters(credentials), reply,
                reply == R"({"reply": "OK"})"};
}

// A removal that finds nothing still counts as a success; only host_removed tells the two outcomes
// apart, and it is a quoted string, not a JSON boolean. The host is pasted in unescaped, so pass
// none with a quote or backslash.
Step remove(const std::string& host, bool removed)
{
    return Step{"RemoveSensorCredentials", R"({"host": ")" + host + R"("})",
                std::string(R"({"reply": "OK", "host_removed": ")") + (removed ? "true" : "false") +
                    R"("})",
                true};
}

Step list(const std::string& hosts)
{
    // The "{}" is needed although the command reads nothing from it: without parameters the
    // service answers with an error.
    return Step{"GetSensorsSecured", std::string("{}"),
                R"({"reply": "OK", "result": ")" + hosts + R"("})", true};
}

const std::string OK = R"({"reply": "OK"})";
const std::string FAIL = R"({"reply": "FAIL"})";

std::string failWith(const std::string& error)
{
    return R"({"reply": "FAIL", "error": ")" + error + R"("})";
}

class CredentialServiceTest : public ::testing::Test
{
protected:
    // Called by each test instead of a SetUp, because some tests must first place a prepared vault
    // file at path.
    void open() { service.openSecureVault(widen(path)); }

    LidarSecureVaultManager& service = LidarSecureVaultManager::getInstance();
    LogRecorder log;
    TempDir dir;
    // Initialised from dir, so it has to stay declared after it.
    const std::string path = dir.file("lidars.vault");
};

TEST_F(CredentialServiceTest, CommandSequencesReplyAndStoreAsExpected)
{
    struct Case
    {
        const char* name;
        // Written to the file before the service opens it. When empty, no file is written and the
        // service starts from a path that does not exist.
        std::vector<Credential> initial;
        std::vector<Step> steps;
        // Compared in order, since the position of an entry is part of the expected behaviour.
        std::vector<Credential> final;
    };
    // Set handles its list entry by entry: with A stored, {B, an entry without password, C} stores
    // B, fails on the second and never reaches C, leaving A, B. A missing JSON field is different:
    // it fails before anything is stored, so host "h" is not kept although its own entry is
    // complete. Replacing removes the old entry and appends the new one, hence A, B, then A2 gives
    // B, A2. Two entries for one host can only come from a prepared file, as in the first-match
    // case.
    const std::vector<Case> cases{
        {"two hosts listed in insertion order",
         {},
         {set({A, B}, OK), list("10.0.0.1,10.0.0.2")},
         {A, B}},
        {"replacing an entry moves it to the end",
         {},
         {set({A}, OK), set({B}, OK), set({A2}, OK), list("10.0.0.2,10.0.0.1")},
         {B, A2}},
        {"empty user name refused", {}, {set({{"10.0.0.9", "", "pw"}}, FAIL), list("")}, {}},
        {"entries before a refused one stay stored",
         {A},
         {set({B, {"10.0.0.3", "u", ""}, C}, FAIL), list("10.0.0.1,10.0.0.2")},
         {A, B}},
        {"remove known, then unknown",
         {},
         {set({A, B}, OK), remove("10.0.0.1", true), remove("10.0.0.1", false),
          remove("10.9.9.9", false), list("10.0.0.2")},
         {B}},
        {"host comparison is case-sensitive",
         {},
         {set({{"Lidar-A", "u", "p"}}, OK), remove("lidar-a", false)},
         {{"Lidar-A", "u", "p"}}},
        {"only the first match is removed",
         {A, B, A2},
         {remove("10.0.0.1", true), list("10.0.0.2,10.0.0.1")},
         {B, A2}},
        {"an existing vault is read on open", {C}, {list("lidar-c.local"), set({A}, OK)}, {C, A}},
        {"parameter errors change nothing",
         {A},
         {{"GetSensorsSecured", std::nullopt, failWith(EMPTY_PARAMETERS), false},
          {"RemoveSensorCredentials", std::nullopt, failWith(EMPTY_PARAMETERS), false},
          {"SetSensorCredentials", std::string(R"({"Sensors": []})"), failWith(EMPTY_PARAMETERS),
           false},
          {"RemoveSensorCredentials", std::string("{}"), failWith("No such node (host)"), false},
          {"SetSensorCredentials",
           std::string(R"({"Lidar": [{"host": "h", "user_name": "u", "password": "00"},)"
                       R"( {"host": "i", "user_name": "u"}]})"),
           failWith("No such node (password)"), false}},
         {A}},
        {"Set without parameters is ignored, with an empty list it succeeds",
         {},
         {{"SetSensorCredentials", std::nullopt, UNTOUCHED, false},
          {"SetSensorCredentials", std::string(R"({"Lidar": ""})"), OK, true}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory per case keeps the entries of the previous case out of this one, since
        // opening an existing file loads what it holds.
        TempDir caseDir;
        const std::string casePath = caseDir.file("lidars.vault");
        if (!c.initial.empty()) {
            writeServiceVault(casePath, c.initial);
        }
        service.openSecureVault(widen(casePath));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const Reply reply = sendCommand(step.command, step.parameters);
            EXPECT_EQ(reply.reply, step.reply) << "step " << i << " " << step.command;
            EXPECT_EQ(reply.success, step.success) << "step " << i << " " << step.command;
        }
        // Checks both sides: the file must hold the exact entries in order, and the service's own
        // list must have the same length.
        EXPECT_EQ(storedCredentials(casePath), c.final);
        EXPECT_EQ(service.getLidarCredentialsList().size(), c.final.size());
    }
}

TEST_F(CredentialServiceTest, OpeningCreatesAnEmptyOwnerOnlyVault)
{
    open();
    // Read and write for the owner, nothing for group and others.
    EXPECT_EQ(fileMode(path), 0600u);
    EXPECT_TRUE(storedCredentials(path).empty());
    EXPECT_TRUE(service.getLidarCredentialsList().empty());
    std::string hosts;
    // The return value reports whether the listing worked, not whether it found hosts, so an empty
    // vault gives true and an empty string.
    EXPECT_TRUE(service.getAllSecuredLidars(hosts));
    EXPECT_EQ(hosts, "");

    // The second open finds the file made by the first, which shows that an empty vault can be
    // read back and is not taken for a damaged one.
    open();
    EXPECT_TRUE(service.getLidarCredentialsList().empty());
    EXPECT_EQ(log.count("warn", NOT_OPENED), 0u);
}

TEST_F(CredentialServiceTest, CommandsLogTheirSteps)
{
    open();
    sendCommand("SetSensorCredentials", setParameters({A}));
    sendCommand("GetSensorsSecured", std::nullopt);
    sendCommand("SetSensorCredentials", std::string("{}"));
    sendCommand("SetSensorCredentials", setParameters({{"h", "", "p"}}));
    // Three of the four commands are Set: one valid, one with "{}" and one with an empty user
    // name. The two that fail are answered and logged as well.
    EXPECT_EQ(log.count("debug", "replying SetSensorCredentials"), 3u);
    EXPECT_EQ(log.count("error", "GetSensorsSecured call must have parameters"), 1u);
    EXPECT_EQ(log.count("error", "Parsing JSON parameters for \"GetSensorsSecured\" failed: '" +
                                     EMPTY_PARAMETERS),
              1u);
    EXPECT_EQ(log.count("error", "SetSensorCredentials call must have parameters"), 1u);
    EXPECT_EQ(log.count("error", "SetSensorCredentials call unsuccessful"), 1u);
}

TEST_F(CredentialServiceTest, RefusedUpdateKeepsTheStoredCredential)
{
    open();
    ASSERT_EQ(sendCommand("SetSensorCredentials", setParameters({A})).reply, OK);
    // Comparing the raw bytes later shows that a refused command did not rewrite the file at all,
    // not even with equal content.
    const std::string file = readFile(path);
    const auto stored = std::make_pair(A.user, A.clearPassword);

    // Refused by its content.
    EXPECT_EQ(sendCommand("SetSensorCredentials", setParameters({{A.host, "root", ""}})).reply,
              FAIL);
    EXPECT_EQ(service.getUserAndPwd(A.host), stored);
    EXPECT_EQ(readFile(path), file);

    // Refused because the file cannot be written: tree and file stay alike.
    {
        // Vault files are made of blocks of 32 hex digits, so with a limit of 16 bytes no save can
        // complete.
        FileSizeLimit limit(16);
        EXPECT_EQ(sendCommand("SetSensorCredentials", setParameters({A2})).reply, FAIL);
        EXPECT_EQ(sendCommand("SetSensorCredentials", setParameters({B})).reply, FAIL);
        // A removal that cannot be saved is answered with OK and host_removed "false", although
        // the host is stored. The entry must then still be there, which the lookup after this
        // block confirms.
        const Reply removal =
            sendCommand("RemoveSensorCredentials", std::string(R"({"host": "10.0.0.1"})"));
        EXPECT_EQ(removal.reply, R"({"reply": "OK", "host_removed": "false"})");
        EXPECT_TRUE(removal.success);
    }
    // The change made in memory has to be undone when the save fails; otherwise the service would
    // hand out A2's login while the file still holds A's.
    EXPECT_EQ(service.getUserAndPwd(A.host), stored);
    EXPECT_FALSE(service.getLidarSecuredStatus(B.host));
    EXPECT_EQ(readFile(path), file);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"lidars.vault"});

    // The same update as above now passes, so the earlier refusal came from the size limit and not
    // from the data.
    EXPECT_EQ(sendCommand("SetSensorCredentials", setParameters({A2})).reply, OK);
    EXPECT_EQ(storedCredentials(path), std::vector<Credential>{A2});
}

TEST_F(CredentialServiceTest, UnreadableVaultRefusesEveryChange)
{
    // A vault under other key material: the service opens, with an empty tree.
    {
        Logger logger = LoggingManager::getInstance().getLogger("VaultTest");
        // SecureVault is used directly because it takes its key material per object, which allows
        // a file that the service cannot decrypt.
        korvanta::vault::SecureVault foreign(path, logger);
        foreign.setKeyMaterial("aaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbb");
        foreign.tree().put("Security.Sensors.Lidar.host", A.host);
        ASSERT_TRUE(foreign.save());
    }
    const std::string file = readFile(path);
    open();

    EXPECT_EQ(sendCommand("GetSensorsSecured", std::string("{}")).reply, FAIL);
    EXPECT_FALSE(sendCommand("GetSensorsSecured", std::string("{}")).success);
    // Two, because the listing was sent twice above, once for the reply and once for the flag.
    EXPECT_EQ(log.count("error", "GetSensorsSecured call unsuccessful"), 2u);
    EXPECT_EQ(sendCommand("SetSensorCredentials", setParameters({B})).reply, FAIL);
    EXPECT_EQ(sendCommand("RemoveSensorCredentials", std::string(R"({"host": "10.0.0.1"})")).reply,
              R"({"reply": "OK", "host_removed": "false"})");
    EXPECT_TRUE(service.getLidarCredentialsList().empty());
    // This is what the refusals protect: saving the empty tree plus B would have overwritten
    // entries that are still readable under their own key.
    EXPECT_EQ(readFile(path), file);
    // An unreadable vault still counts as opened, so the commands fail without the "not
    // initialized" warning.
    EXPECT_EQ(log.count("warn", NOT_OPENED), 0u);
}

TEST_F(CredentialServiceTest, HostWithQuoteGivesValidJson)
{
    open();
    // The quote, backslash and newline must be escaped in the reply. The comma is also the
    // separator of the host list and is not escaped, so the result can only be compared as a
    // whole, not split into hosts.
    const std::string host = "a\"b\\c\n,d";
    ASSERT_EQ(sendCommand("SetSensorCredentials", setParameters({{host, "u", "p"}, B})).reply, OK);
    const Reply reply = sendCommand("GetSensorsSecured", std::string("{}"));
    ASSERT_TRUE(reply.success);
    boost::property_tree::ptree parsed;
    std::istringstream text(reply.reply);
    ASSERT_NO_THROW(boost::property_tree::read_json(text, parsed)) << reply.reply;
    // Exactly reply and result: the quote inside the host must not end the string early and add
    // members of its own.
    EXPECT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed.get<std::string>("reply"), "OK");
    EXPECT_EQ(parsed.get<std::string>("result"), host + ",10.0.0.2");
}

TEST_F(CredentialServiceTest, PasswordsAreStoredEncryptedAndReadBackClear)
{
    open();
    // Encrypting the same text twice gives the same result, which is what allows the stored
    // password to be compared with this value below.
    const std::string encrypted = service.getEncryptedString("pa55");
    EXPECT_EQ(service.getEncryptedString("pa55"), encrypted);
    // Four characters are padded to one block of 16 bytes, written as 32 hex digits.
    EXPECT_EQ(encrypted.size(), 32u);
    ASSERT_EQ(sendCommand("SetSensorCredentials", setParameters({A})).reply, OK);
    EXPECT_EQ(service.getLidarCredentialsList().at(0).password, encrypted);
    EXPECT_EQ(service.getLidarCredentialsList().at(0).name, "");
    EXPECT_EQ(readFile(path).find("pa55"), std::string::npos);

    EXPECT_EQ(service.getUserAndPwd("10.0.0.1"),
              std::make_pair(std::string("admin"), std::string("pa55")));
    EXPECT_TRUE(service.getLidarSecuredStatus("10.0.0.1"));
    EXPECT_FALSE(service.getUserAndPwd("10.0.0.10"));
    EXPECT_EQ(log.count("debug", "Cannot find user and password in secure storage for 10.0.0.10"),
              1u);
}

TEST_F(CredentialServiceTest, EntryWithoutAFieldEmptiesTheList)
{
    {
        Logger logger = LoggingManager::getInstance().getLogger("VaultTest");
        korvanta::vault::SecureVault vault(path, logger);
        // The service's own key material, so the file decrypts and the failure comes from the
        // missing user_name alone.
        vault.setKeyMaterial(korvanta::vault::secrets::lidarVaultFirstKey(),
                             korvanta::vault::secrets::lidarVaultSecondKey());
        vault.tree().put("Security.Sensors.Lidar.host", "10.0.0.5");
        vault.tree().put("Security.Sensors.Lidar.password", "00");
        ASSERT_TRUE(vault.save());
    }
    open();
    // One incomplete entry makes the whole list empty; the service does not return the entry with
    // a gap in it.
    EXPECT_TRUE(service.getLidarCredentialsList().empty());
    EXPECT_EQ(log.count("warn", "Could not parse secure storage for username/password "
                                "[No such node (user_name)]"),
              1u);
    EXPECT_FALSE(service.getUserAndPwd("10.0.0.5"));
}

TEST_F(CredentialServiceTest, FailedOpenKeepsTheVaultInUse)
{
    open();
    ASSERT_EQ(sendCommand("SetSensorCredentials", setParameters({A})).reply, OK);

    // Opening creates a missing file but not a missing directory, so this path fails. The last
    // check of the test confirms that no directory appeared.
    service.openSecureVault(widen(dir.file("missing/lidars.vault")));
    EXPECT_EQ(log.count("error", "Failed to find the path to the sensor secure vault"), 1u);
    // 0xD800 is a lone surrogate, which is no valid character and has no UTF-8 form, so the path
    // is refused before it is used.
    service.openSecureVault(std::wstring(L"/tmp/bad-\xd800"));
    EXPECT_EQ(log.count("error", "Open device secure vault failed: the path holds a character "
                                 "that is not valid Unicode"),
              1u);

    // Neither failed open replaced the path or the entries in use: B is added beside A in the
    // first file.
    EXPECT_EQ(sendCommand("SetSensorCredentials", setParameters({B})).reply, OK);
    EXPECT_EQ(storedCredentials(path), (std::vector<Credential>{A, B}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

TEST_F(CredentialServiceTest, WidePathIsUsedAsUtf8)
{
    // The three characters need two, three and four bytes in UTF-8: c3 bc, e2 82 ac and f0 9f 98
    // 80. The narrow path below spells out these bytes.
    service.openSecureVault(widen(dir.path()) + L"/vault-\u00fc\u20ac\U0001F600");
    EXPECT_TRUE(
        std::filesystem::is_regular_file(dir.file("vault-\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80")));
}

} // namespace
