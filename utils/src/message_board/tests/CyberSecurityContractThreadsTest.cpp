/*
 * Runs one contract from several threads at once and checks counts and token contents after they
 * are joined. Worker threads only raise atomic counters, and the expectations are evaluated on the
 * main thread at the end. The first test looks for tokens made of two different writes; the second
 * mixes mode, port list, registry, callback and logger calls.
 */
#include "FilledToken.h"
#include "message_board/CyberSecurityContract.h"

#include <logging_manager/LoggingManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

using korvanta::messaging::CyberSecurityContract;
using korvanta::messaging::UserLogData;

namespace {

using Token = CyberSecurityContract::SecurityToken;
using OptionalToken = CyberSecurityContract::OptionalToken;

// Rounds for each worker thread; the expected totals below are computed from it.
constexpr int ROUNDS = 300;

using korvanta::test::filledToken;

// Each test token repeats one byte, so a mix of two writes, such as some bytes 0x11 and the rest
// 0x22, fails the uniform check. The list then rejects a uniform token that no writer produced.
bool isOneOf(const Token& token, std::initializer_list<unsigned char> values)
{
    const unsigned char first = token[0];
    const bool uniform =
        std::all_of(token.begin(), token.end(), [first](unsigned char b) { return b == first; });
    return uniform && std::find(values.begin(), values.end(), first) != values.end();
}

} // namespace

// The stream reader's threads read the token while a login replaces or clears it.
TEST(CyberSecurityContractThreads, TokenSetClearedAndReadConcurrently)
{
    CyberSecurityContract contract;
    std::atomic<int> delivered{0};
    std::atomic<int> torn{0};
    contract.connectSecurityTokenSignal([&](const OptionalToken& token) {
        // 0x00 is allowed here because a cleared token reaches slots as a present,
        // value-initialised one. An absent token would be counted as an error.
        if (!token || !isOneOf(*token, {0x00, 0x11, 0x22})) {
            torn.fetch_add(1);
        }
        delivered.fetch_add(1);
    });

    std::atomic<bool> writing{true};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (writing.load()) {
                const OptionalToken token = contract.getSecurityToken();
                // Read directly from the contract, a cleared token is absent, so 0x00 is not among
                // the accepted values.
                if (token && !isOneOf(*token, {0x11, 0x22})) {
                    torn.fetch_add(1);
                }
            }
        });
    }
    std::vector<std::thread> writers;
    for (const unsigned char value : {0x11, 0x22}) {
        // value is captured by copy because the loop variable changes while the thread runs.
        writers.emplace_back([&contract, value] {
            for (int i = 0; i < ROUNDS; ++i) {
                contract.updateSecurityToken(filledToken(value));
                contract.updateSecurityToken(boost::none);
            }
        });
    }
    // Writers are joined before the flag is lowered, so the readers keep reading for as long as
    // anything is written.
    for (auto& writer : writers) {
        writer.join();
    }
    writing.store(false);
    for (auto& reader : readers) {
        reader.join();
    }

    EXPECT_EQ(torn.load(), 0);
    // Two writers, two updates per round and 300 rounds make 1200 deliveries, one for each update.
    EXPECT_EQ(delivered.load(), 2 * 2 * ROUNDS);
    // Each writer ends with a clear, so the last update is a clear whichever thread finishes last.
    EXPECT_FALSE(contract.getSecurityToken());
}

TEST(CyberSecurityContractThreads, StateAndRegistryAreSafeToShare)
{
    CyberSecurityContract contract;
    std::atomic<int> modeSlots{0};
    contract.connectSecuredSignal([&modeSlots](int) { modeSlots.fetch_add(1); });
    std::atomic<int> connections{0};

    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            contract.updateSecureMode(i % 4);
            // Replaces the port list while the next thread may be copying it in
            // updateIpAllPortsAllowed().
            contract.setTcpPortsVector({17161 + i % 3, 17168});
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            (void)contract.isSecured();
            (void)contract.isTcpSecured();
            (void)contract.isIpSecured("10.0.0.5");
            contract.updateIpAllPortsAllowed("10.0.0.5", i % 2 == 0);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            const std::string key = "10.0.1." + std::to_string(i % 5);
            contract.registerUser(key, UserLogData{key, "user", "Operator"});
            contract.unregisterUser(key);
            // Installed anew in each round while another thread calls registerConnection(), which
            // works on its own copy of the callback.
            contract.setRegisterConnectonCallback(
                [&connections](const std::string&, int, bool) { connections.fetch_add(1); });
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            (void)contract.userPresentForIp("10.0.1." + std::to_string(i % 5));
            contract.registerConnection("10.0.0.5", 17161, true);
            // True at round 0 already, so this thread has a logger before it first asks for a
            // stream.
            if (i % 50 == 0) {
                contract.setUserActivityLogger([]() -> Logger& {
                    return LoggingManager::getInstance().getLogger("UserActivityThreads");
                });
            }
            if (contract.isLoggerSetup()) {
                contract.traceStream("10.0.1.1") << "below the default level";
            }
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }

    // Only the first thread changes the mode, so the slot runs exactly once per round.
    EXPECT_EQ(modeSlots.load(), ROUNDS);
    // The last mode set is 299 % 4 = 3, so the contract ends up secured.
    EXPECT_EQ(contract.isSecured(), (ROUNDS - 1) % 4 != 0);
    // An upper bound only: connections registered before the first callback is installed are not
    // counted.
    EXPECT_LE(connections.load(), ROUNDS);
}
