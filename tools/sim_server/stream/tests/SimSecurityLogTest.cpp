#include <sim_server/SimHttpSecurity.h>
#include <sim_stream/SimSecurityLog.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using korvanta::tavrix::sim::SimAccount;
using korvanta::tavrix::sim::SimGlobalSettings;
using korvanta::tavrix::sim::SimHttpSecurity;
using Lines = std::vector<std::string>;

// The first call states everything; later calls add the requests since and
// only the state that changed, and no line ever holds a password.
TEST(SimSecurityLogTest, RequestsAndChangedStateWithoutPasswords)
{
    SimHttpSecurity http;
    http.setAccounts({SimAccount{"boss", "Admin", "Boss#2024", false, false},
                      SimAccount{"eve", "Viewer", "Eve#20245", true, false},
                      SimAccount{"old", "Editor", "Old#20245", false, true}});
    tavrix_sim::SimSecurityLog log(http);
    Lines seen = log.newLines();
    EXPECT_EQ(seen, (Lines{"http accounts boss:Admin eve:Viewer:disabled old:Editor:expired",
                           "http settings secureTcp=true expiryEnabled=false expiry=365",
                           "http secured false", "http stream plain"}));
    EXPECT_TRUE(log.newLines().empty());

    http.answer("GET /v2/login HTTP/1.1\r\nQ-Auth: GetSecured\r\nQ-UUID: u1\r\n\r\n");
    SimGlobalSettings settings;
    settings.expiryEnabled = true;
    settings.expiry = 30;
    http.setGlobalSettings(settings);
    http.setSecured(true);
    const Lines changed = log.newLines();
    EXPECT_EQ(changed, (Lines{"http GetSecured by -",
                              "http settings secureTcp=true expiryEnabled=true expiry=30",
                              "http secured true", "http stream encrypted"}));

    seen.insert(seen.end(), changed.begin(), changed.end());
    for (const std::string& line : seen) {
        for (const char* password : {"Boss#2024", "Eve#20245", "Old#20245"}) {
            EXPECT_EQ(line.find(password), std::string::npos) << line;
        }
    }
}

// A credential field travels encrypted with a key made from the sender's
// password: the log shows "***" in its place, in every command of a request,
// and keeps the empty field of a change without a new password.
TEST(SimSecurityLogTest, EncryptedFieldsAreLeftOut)
{
    const std::string sealed = "9f86d081884c7d659a2feaa0c55ad015";
    const std::string settings = sealed + "a3bf4f1b2b0b822cd15d6c15b0f00a08";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SetCredentials:viewer1:" + sealed + ":Viewer", "SetCredentials:viewer1:***:Viewer"},
        {"SetCredentials:viewer1::Editor", "SetCredentials:viewer1::Editor"},
        {"DeleteCredentials:bob\tSetCredentials:eve:" + sealed + ":Viewer\tListUsers",
         "DeleteCredentials:bob\tSetCredentials:eve:***:Viewer\tListUsers"},
        {"EditGlobalSettings:" + settings, "EditGlobalSettings:***"},
        // Malformed: everything past the name goes.
        {"SetCredentials:eve:" + sealed, "SetCredentials:eve:***"},
        {"SetCredentials:eve:" + sealed + ":x:Viewer", "SetCredentials:eve:***:***:***"},
        {"RenameUser:eve:eva", "RenameUser:eve:eva"},
    };
    SimHttpSecurity http;
    tavrix_sim::SimSecurityLog log(http);
    log.newLines();
    for (const auto& c : cases) {
        http.answer("GET /v2/login HTTP/1.1\r\nQ-Auth: " + c.first + "\r\nQ-UUID: u\r\n\r\n");
        const Lines lines = log.newLines();
        ASSERT_EQ(lines.size(), 1u) << c.first;
        EXPECT_EQ(lines[0], "http " + c.second + " by -");
        EXPECT_EQ(lines[0].find(sealed), std::string::npos) << lines[0];
    }
}

// The endpoint keeps only its newest requests: past that bound each new
// request is still written, once.
TEST(SimSecurityLogTest, RequestsBeyondTheKeptOnesAreStillWritten)
{
    SimHttpSecurity http;
    tavrix_sim::SimSecurityLog log(http);
    log.newLines();
    const auto ask = [&http](std::size_t i) {
        http.answer("GET /v2/login HTTP/1.1\r\nQ-Auth: GetSecured\r\nQ-UUID: " + std::to_string(i) +
                    "\r\n\r\n");
    };
    for (std::size_t i = 0; i < SimHttpSecurity::MAX_LOGGED_REQUESTS; ++i) {
        ask(i);
    }
    EXPECT_EQ(log.newLines().size(), SimHttpSecurity::MAX_LOGGED_REQUESTS);
    ask(0);
    ask(1);
    EXPECT_EQ(log.newLines(), (Lines{"http GetSecured by -", "http GetSecured by -"}));
    EXPECT_TRUE(log.newLines().empty());
}

} // namespace
