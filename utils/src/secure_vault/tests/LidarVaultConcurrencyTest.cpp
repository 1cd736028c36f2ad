/*
 * Runs several writer threads and one reader against the singleton service at the same time, then
 * compares the vault file with the entries that must remain. The vault is opened before the
 * threads start, and the file is examined only after all of them have been joined.
 */
#include "VaultTestSupport.h"

#include <secure_vault/LidarSecureVaultManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using korvanta::vault::lidar::LidarSecureVaultManager;
using namespace vault_test;

std::string hostOf(int writer, int index)
{
    return "10." + std::to_string(writer) + ".0." + std::to_string(index);
}

// Writers store and remove distinct hosts through the board while a reader
// lists; the file ends with exactly the hosts that were stored and not removed.
TEST(LidarVaultConcurrencyTest, ParallelCommandsLeaveExactlyTheExpectedEntries)
{
    TempDir dir;
    const std::string path = dir.file("lidars.vault");
    auto& service = LidarSecureVaultManager::getInstance();
    service.openSecureVault(widen(path));

    constexpr int WRITERS = 4;
    constexpr int HOSTS = 12;
    std::atomic<int> failures{0};
    std::atomic<bool> writing{true};

    std::thread reader([&] {
        while (writing.load()) {
            const Reply reply = sendCommand("GetSensorsSecured", std::string("{}"));
            // Only the start of the reply is fixed, because the hosts in it change while the
            // writers run. Searching backwards from position 0 makes rfind a prefix test.
            if (!reply.success || reply.reply.rfind(R"({"reply": "OK", "result": ")", 0) != 0) {
                ++failures;
            }
            // The result is not used; the call is here to read the list while it is being changed.
            service.getLidarCredentialsList();
        }
    });
    std::vector<std::thread> writers;
    for (int writer = 0; writer < WRITERS; ++writer) {
        // The writer number is captured by value because the loop changes it while the thread
        // runs. The other variables are shared by reference and outlive the threads, which are
        // joined below.
        writers.emplace_back([&, writer] {
            for (int index = 0; index < HOSTS; ++index) {
                const std::string host = hostOf(writer, index);
                if (!sendCommand("SetSensorCredentials",
                                 setParameters({{host, "user" + host, "pw" + host}}))
                         .success) {
                    ++failures;
                }
                // Indices 0, 3, 6 and 9 are removed again, which leaves 8 of 12 hosts per writer
                // and 32 in total. The host was stored just before by this same thread, so the
                // reply must be "true".
                if (index % 3 == 0) {
                    const Reply reply =
                        sendCommand("RemoveSensorCredentials", R"({"host": ")" + host + R"("})");
                    if (reply.reply != R"({"reply": "OK", "host_removed": "true"})") {
                        ++failures;
                    }
                }
            }
        });
    }
    for (auto& thread : writers) {
        thread.join();
    }
    // Cleared only after the writers are done, so that the reader keeps listing for as long as
    // entries change; without it the join below would never return.
    writing = false;
    reader.join();
    EXPECT_EQ(failures.load(), 0);

    std::vector<Credential> expected;
    for (int writer = 0; writer < WRITERS; ++writer) {
        for (int index = 0; index < HOSTS; ++index) {
            if (index % 3 != 0) {
                const std::string host = hostOf(writer, index);
                expected.push_back({host, "user" + host, "pw" + host});
            }
        }
    }
    // The order in the file depends on how the threads interleaved, so both lists are sorted.
    // Hosts are unique, which makes the host alone a sufficient sort key.
    auto stored = storedCredentials(path);
    const auto byHost = [](const Credential& a, const Credential& b) { return a.host < b.host; };
    std::sort(stored.begin(), stored.end(), byHost);
    std::sort(expected.begin(), expected.end(), byHost);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"lidars.vault"});
}

} // namespace
