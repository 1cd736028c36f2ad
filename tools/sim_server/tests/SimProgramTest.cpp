// The tavrix_sim_server program as a user starts it: on a free port that it
// prints, answering a client, and ending cleanly on SIGTERM.
#include "tavrix_client/GrpcClientUI.h"

#include <gtest/gtest.h>
#include <test_support/Wait.h>

#include <csignal>
#include <future>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using namespace std::chrono_literals;

/// Reads one line from `fd`, waiting at most `timeout`.
std::string readLine(int fd, std::chrono::milliseconds timeout)
{
    std::string line;
    const auto end = std::chrono::steady_clock::now() + timeout;
    char c = 0;
    while (std::chrono::steady_clock::now() < end) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval wait{0, 50000};
        if (select(fd + 1, &set, nullptr, nullptr, &wait) > 0) {
            if (read(fd, &c, 1) != 1 || c == '\n') {
                break;
            }
            line += c;
        }
    }
    return line;
}

TEST(SimProgramTest, StartsOnAFreePortAnswersAndEndsOnSigterm)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(SIM_SERVER_PROGRAM, SIM_SERVER_PROGRAM, "--port", "0", "--http-port", "0",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    // Generous: a sanitizer build among parallel builds starts slowly.
    const std::string line = readLine(out[0], 60s);
    std::smatch match;
    if (!std::regex_search(line, match, std::regex("listening on (127\\.0\\.0\\.1:(\\d+))"))) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "no listening line: " << line;
    }
    EXPECT_NE(match[2].str(), "0");

    {
        korvanta::tavrix::grpc_client::GrpcClientUI client;
        ASSERT_TRUE(korvanta::test_support::connectWhenUp(client, match[1].str()));
        std::promise<pb::ServerState> state;
        auto future = state.get_future();
        client.requestServerState([&](const pb::ServerState& s) { state.set_value(s); },
                                  [&](const grpc::Status&) { state.set_value({}); });
        ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
        const pb::ServerState answered = future.get();
        EXPECT_FALSE(answered.version().empty()); // the demo state
        EXPECT_TRUE(answered.is_capturing());
    }

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + 60s;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the program did not end on SIGTERM";
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(out[0]);
}

// An unknown site name is refused before anything listens.
TEST(SimProgramTest, UnknownScenarioIsRefused)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(SIM_SERVER_PROGRAM, SIM_SERVER_PROGRAM, "--port", "0", "--http-port", "0",
              "--scenario", "views", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

} // namespace
