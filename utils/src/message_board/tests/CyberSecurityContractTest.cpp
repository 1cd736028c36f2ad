/*
 * Checks the contract through both of its outlets: the slots connected to its signals and the
 * values left on the process-wide board. Most tests use a fresh contract from the fixture and read
 * the board with a default that differs from the expected value, so a missing key cannot pass for
 * a stored one. The remaining tests cover key building, the separator texts and what a contract
 * leaves behind when it ends. Because the board is shared by the whole process, each test depends
 * on the earlier ones having removed their keys.
 */
#include "message_board/CyberSecurityContract.h"
#include "FilledToken.h"
#include "message_board/MessageBoard.h"

#include <logging_manager/Logger.h>
#include <logging_manager/LoggingManager.h>

#include <test_support/RecordingSink.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using korvanta::messaging::CyberSecurityContract;
using korvanta::messaging::MessageBoard;
using korvanta::messaging::UserLogData;
using korvanta::test_support::RecordingSink;

namespace {

using Token = CyberSecurityContract::SecurityToken;
using OptionalToken = CyberSecurityContract::OptionalToken;

// Written out again instead of taken from the contract, so a change of the group text shows up as
// failed reads.
const std::string GROUP = "CyberSecurity";

using korvanta::test::filledToken;

// A contract of its own per test; its end removes its keys from the board.
class CyberSecurityContractTest : public ::testing::Test
{
protected:
    // The same object the contract subscribes to, so reads here see what the contract stored.
    MessageBoard& board = MessageBoard::instance();
    CyberSecurityContract contract;
};

} // namespace

TEST_F(CyberSecurityContractTest, SecureModeReachesEverySlotAndTheBoard)
{
    std::vector<int> first;
    std::vector<int> second;
    contract.connectSecuredSignal([&first](int mode) { first.push_back(mode); });
    contract.connectSecuredSignal([&second](int mode) { second.push_back(mode); });
    EXPECT_FALSE(contract.isSecured());
    // The constructor subscribes but stores nothing, so the default comes back until the first
    // update.
    EXPECT_EQ(board.read<int>(GROUP, "SecuredMode", -1), -1);

    // Mode 2 has the TCP bit set and mode 1 does not, although both count as secured.
    contract.updateSecureMode(2);
    EXPECT_TRUE(contract.isSecured());
    EXPECT_TRUE(contract.isTcpSecured());
    EXPECT_EQ(board.read<int>(GROUP, "SecuredMode", -1), 2);

    contract.updateSecureMode(1);
    EXPECT_TRUE(contract.isSecured());
    EXPECT_FALSE(contract.isTcpSecured());
    EXPECT_EQ(board.read<int>(GROUP, "SecuredMode", -1), 1);

    contract.updateSecureMode(0);
    EXPECT_FALSE(contract.isSecured());
    // One delivery per update, in call order. Both slots get them although the board holds a
    // single subscriber for the key, because the signal does the fan-out.
    EXPECT_EQ(first, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(second, first);
}

TEST_F(CyberSecurityContractTest, TokenIsStoredPublishedAndCleared)
{
    std::vector<OptionalToken> received;
    contract.connectSecurityTokenSignal(
        [&received](const OptionalToken& token) { received.push_back(token); });
    EXPECT_FALSE(contract.getSecurityToken());

    const Token token = filledToken(0xa5);
    contract.updateSecurityToken(token);
    ASSERT_TRUE(contract.getSecurityToken());
    EXPECT_EQ(*contract.getSecurityToken(), token);
    EXPECT_EQ(board.read<Token>(GROUP, "SecurityToken", Token{}), token);

    // Cleared: slots receive a present value of 32 zero bytes.
    contract.updateSecurityToken(boost::none);
    EXPECT_FALSE(contract.getSecurityToken());
    // The default is a different token on purpose: getting Token{} back shows that clearing stored
    // a value and did not remove the key.
    EXPECT_EQ(board.read<Token>(GROUP, "SecurityToken", filledToken(1)), Token{});

    ASSERT_EQ(received.size(), 2u);
    ASSERT_TRUE(received[0]);
    EXPECT_EQ(*received[0], token);
    // The signal's type allows an absent token, but the value comes by way of the board, which
    // carries plain tokens, so the slot sees a present one.
    ASSERT_TRUE(received[1]);
    EXPECT_EQ(*received[1], Token{});
}

TEST_F(CyberSecurityContractTest, NewCredentialsNoticeIsNotStored)
{
    std::vector<bool> received;
    contract.connectNewCredentialsSignal([&received](bool fresh) { received.push_back(fresh); });
    contract.updateAboutNewCreds();
    EXPECT_EQ(received, std::vector<bool>{true});
    // The notice was true, so a stored one would be read as true here; false is the default for a
    // key without a value.
    EXPECT_FALSE(board.read<bool>(GROUP, "NewCredentials", false));
}

TEST_F(CyberSecurityContractTest, AddressFlagsCountOnlyWhileSecured)
{
    // No flag exists yet. Mode 0 lets the address pass, and the same address is refused once the
    // mode is 1.
    EXPECT_TRUE(contract.isIpSecured("10.0.0.5"));
    contract.updateSecureMode(1);
    EXPECT_FALSE(contract.isIpSecured("10.0.0.5"));

    contract.updateIpAllPortsAllowed("10.0.0.5", true);
    EXPECT_TRUE(contract.isIpSecured("10.0.0.5"));
    for (const int port : {17161, 17168, 17171, 17172, 17175, 17176, 17178}) {
        EXPECT_TRUE(
            board.read<bool>(GROUP, CyberSecurityContract::ipPortKey("10.0.0.5", port), false))
            << port;
    }
    // 17162 is not in the default port list, so allowing all ports gives it no flag.
    EXPECT_FALSE(
        board.read<bool>(GROUP, CyberSecurityContract::ipPortKey("10.0.0.5", 17162), false));

    contract.updateIpAllPortsAllowed("10.0.0.5", false);
    EXPECT_FALSE(contract.isIpSecured("10.0.0.5"));
    // Read with true as the default, so false can only come from a stored flag: refusing an
    // address writes false and does not erase the key.
    EXPECT_FALSE(
        board.read<bool>(GROUP, CyberSecurityContract::ipPortKey("10.0.0.5", 17178), true));
}

TEST_F(CyberSecurityContractTest, PortListCanBeReplaced)
{
    // The new list replaces the default one, which is why 17161 gets no flag below.
    contract.setTcpPortsVector({8000, 8001});
    contract.updateIpAllPortsAllowed("10.0.0.6", true);
    EXPECT_TRUE(board.read<bool>(GROUP, CyberSecurityContract::ipPortKey("10.0.0.6", 8001), false));
    EXPECT_FALSE(
        board.read<bool>(GROUP, CyberSecurityContract::ipPortKey("10.0.0.6", 17161), false));
}

TEST_F(CyberSecurityContractTest, PortFlagSubscription)
{
    std::vector<bool> received;
    // Stored before anyone subscribes, so the subscription itself delivers the first true.
    contract.updateIpPortAllowed("10.0.0.5", 17161, true);
    contract.subscribeToIpPortAllowed("10.0.0.5", 17161,
                                      [&received](bool allowed) { received.push_back(allowed); });
    EXPECT_EQ(received, std::vector<bool>{true});

    // 17161 is in the default port list, so the address-wide change reaches this port's subscriber
    // as well.
    contract.updateIpAllPortsAllowed("10.0.0.5", false);
    EXPECT_EQ(received, (std::vector<bool>{true, false}));

    contract.unsubscribeFromIpPortAllowed("10.0.0.5", 17161);
    EXPECT_TRUE(board.read<bool>(GROUP, CyberSecurityContract::ipPortKey("10.0.0.5", 17161), true))
        << "the last unsubscribe removes the stored flag";
    contract.updateIpPortAllowed("10.0.0.5", 17161, true);
    // The update stores a new flag, but the subscriber went with the key, so the count stays at
    // the two earlier deliveries.
    EXPECT_EQ(received.size(), 2u);
}

TEST(CyberSecurityContractKeys, AddressKeysAreUnambiguous)
{
    struct Case
    {
        const char* address;
        int port;
        const char* addressKey;
        const char* portKey;
    };
    // The rows cover plain text, bare addresses with colons, one that is already bracketed, and
    // empty text, which gets no brackets because it has no colon.
    const Case cases[] = {
        {"10.0.0.5", 17161, "IP:10.0.0.5", "IP:10.0.0.5:17161"},
        {"host.example", 80, "IP:host.example", "IP:host.example:80"},
        {"::1", 8080, "IP:[::1]", "IP:[::1]:8080"},
        {"::1:8080", 22, "IP:[::1:8080]", "IP:[::1:8080]:22"},
        {"[fe80::1]", 17168, "IP:[fe80::1]", "IP:[fe80::1]:17168"},
        {"", 1, "IP:", "IP::1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CyberSecurityContract::ipKey(c.address), c.addressKey) << c.address;
        EXPECT_EQ(CyberSecurityContract::ipPortKey(c.address, c.port), c.portKey) << c.address;
    }
}

TEST_F(CyberSecurityContractTest, OnePeersPortFlagDoesNotGrantAnotherAddress)
{
    contract.updateSecureMode(1);
    // Port 8080 of ::1 must not read as the address 0:0:0:0:0:0:1:8080.
    contract.updateIpPortAllowed("::1", 8080, true);
    // Unbracketed, both keys would read "IP:::1:8080". With brackets the port flag is under
    // "IP:[::1]:8080" and this lookup uses "IP:[::1:8080]".
    EXPECT_FALSE(contract.isIpSecured("::1:8080"));
    // A flag for one port does not allow the address as a whole; that has a key of its own.
    EXPECT_FALSE(contract.isIpSecured("::1"));

    contract.updateIpAllPortsAllowed("::1:8080", true);
    EXPECT_TRUE(contract.isIpSecured("::1:8080"));
    EXPECT_FALSE(contract.isIpSecured("::1"));
}

TEST_F(CyberSecurityContractTest, ConnectionCallbackIsOptional)
{
    // No callback is installed yet, so this call must do nothing and leave no entry in calls.
    contract.registerConnection("10.0.0.5", 17161, true);

    std::vector<std::string> calls;
    contract.setRegisterConnectonCallback(
        [&calls](const std::string& address, int port, bool flag) {
            calls.push_back(address + ":" + std::to_string(port) + (flag ? "+" : "-"));
        });
    contract.registerConnection("10.0.0.5", 17161, true);
    contract.registerConnection("::1", 17168, false);
    // The callback gets the address as it was passed in; brackets are added for board keys only.
    EXPECT_EQ(calls, (std::vector<std::string>{"10.0.0.5:17161+", "::1:17168-"}));
}

TEST_F(CyberSecurityContractTest, UserActivityRecordsNameTheRegisteredUser)
{
    // Keeps the text of every record that reaches the default streamer.
    RecordingSink& sink = RecordingSink::processWide(LogLevel::trace);
    // The sink is shared by the process, so records from earlier tests are dropped first.
    sink.clear();
    EXPECT_FALSE(contract.isLoggerSetup());
    // Asking for a stream calls the logger function, and an empty std::function throws.
    // isLoggerSetup() lets a caller find out beforehand.
    EXPECT_THROW(contract.infoStream("10.0.0.7"), std::bad_function_call);
    EXPECT_THROW(contract.userActivityLogger(), std::bad_function_call);

    contract.setUserActivityLogger(
        []() -> Logger& { return LoggingManager::getInstance().getLogger("UserActivity"); });
    EXPECT_TRUE(contract.isLoggerSetup());
    EXPECT_EQ(contract.userActivityLogger().getName(), "UserActivity");

    contract.registerUser("10.0.0.7", UserLogData{"10.0.0.7", "alice", "Operator"});
    // Same key again: bob replaces alice, and the record expected below names bob.
    contract.registerUser("10.0.0.7", UserLogData{"10.0.0.7", "bob", "Admin"});
    EXPECT_TRUE(contract.userPresentForIp("10.0.0.7"));
    EXPECT_FALSE(contract.userPresentForIp("10.0.0.8"));

    contract.infoStream("10.0.0.7") << "logged in";
    contract.warnStream("10.0.0.8") << "refused";
    contract.debugStream("10.0.0.7") << "filtered out at the default level";
    contract.unregisterUser("10.0.0.7");
    // Removing a key that is no longer registered has no effect.
    contract.unregisterUser("10.0.0.7");
    EXPECT_FALSE(contract.userPresentForIp("10.0.0.7"));
    // The user is gone from the registry by now, so the record carries the key without label and
    // name.
    contract.errorStream("10.0.0.7") << "gone";

    EXPECT_EQ(sink.takeTexts(),
              (std::vector<std::string>{"info|UserActivity: Admin user bob 10.0.0.7 logged in",
                                        "warn|UserActivity: 10.0.0.8 refused",
                                        "error|UserActivity: 10.0.0.7 gone"}));

    // The pointer form fills the record from the registry.
    contract.registerUser("10.0.0.9", UserLogData{"10.0.0.9", "carol", "Viewer"});
    UserLogData lookedUp{"10.0.0.9", "", ""};
    // This form looks the user up but writes no prefix, so the text is just "x"; the form that
    // takes a key adds label, name and key.
    contract.userActivityLogStream(LogLevel::info, &lookedUp) << "x";
    EXPECT_EQ(lookedUp.userName, "carol");
    EXPECT_EQ(lookedUp.label, "Viewer");
    // nullptr selects the pointer form, since a pointer conversion ranks above building a
    // std::string. The lookup is skipped.
    contract.userActivityLogStream(LogLevel::info, nullptr) << "y";
    EXPECT_EQ(sink.takeTexts(),
              (std::vector<std::string>{"info|UserActivity: x", "info|UserActivity: y"}));
}

TEST(CyberSecurityContractSeparators, AreFixedUuidTexts)
{
    EXPECT_EQ(CyberSecurityContract::uuidStrCloudBufSeparator(),
              "dafe67b1-e438-02a6-d887-495174ba3717");
    EXPECT_EQ(CyberSecurityContract::uuidStrEncryptedBufSeparator(),
              "8ccfa7d5-57ab-1e77-6fd3-0b313e08c8c3");
}

TEST(CyberSecurityContractLifetime, EndOfAContractRemovesItsGroupOnly)
{
    MessageBoard& board = MessageBoard::instance();
    // A key of another group, to show that the contract's end removes no more than its own prefix.
    board.updateWithLamda<int>("Elsewhere", "kept", [] { return 3; });
    {
        CyberSecurityContract contract;
        contract.updateSecureMode(2);
        contract.updateIpAllPortsAllowed("10.0.0.5", true);
        EXPECT_EQ(board.read<int>(GROUP, "SecuredMode", -1), 2);
    }
    // The scope has ended, and the base destructor has removed the group's keys, so the default is
    // returned.
    EXPECT_EQ(board.read<int>(GROUP, "SecuredMode", -1), -1);
    EXPECT_TRUE(board.read<bool>(GROUP, "IP:10.0.0.5", true));
    EXPECT_EQ(board.read<int>("Elsewhere", "kept", -1), 3);
    board.unsubscribeAll("Elsewhere");

    // The process-wide contract outlives this test, so no scope end clears its keys; that has to
    // be done by hand below.
    CyberSecurityContract& process = CyberSecurityContract::instance();
    EXPECT_EQ(&process, &CyberSecurityContract::instance());
    // Mode 3 has both low bits set, so it includes the TCP bit.
    process.updateSecureMode(3);
    EXPECT_TRUE(process.isTcpSecured());
    EXPECT_EQ(board.read<int>(GROUP, "SecuredMode", -1), 3);
    // Leave the board as the other tests of this process expect it.
    board.unsubscribeAll(GROUP);
}
