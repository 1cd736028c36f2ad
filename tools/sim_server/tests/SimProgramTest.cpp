// The tavrix_sim_server program as a user starts it: on a free port that it
// prints, answering a client, and ending cleanly on SIGTERM.
#include "tavrix_client/GrpcClientUI.h"

#include <gtest/gtest.h>
#include <test_support/ChildProgram.h>
#include <test_support/Wait.h>

#include <csignal>
#include <future>
#include <regex>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using korvanta::test_support::ChildProgram;
using namespace std::chrono_literals;

TEST(SimProgramTest, StartsOnAFreePortAnswersAndEndsOnSigterm)
{
    ChildProgram program(SIM_SERVER_PROGRAM, {"--port", "0", "--http-port", "0"});
    ASSERT_GT(program.pid(), 0);
    // Generous: a sanitizer build among parallel builds starts slowly.
    const std::string line = program.readLine(60s);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match, std::regex("listening on (127\\.0\\.0\\.1:(\\d+))")))
        << "no listening line: " << line;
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

    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.waitForEnd(60s), 0) << "the program did not end cleanly on SIGTERM";
}

// An unknown site name is refused before anything listens.
TEST(SimProgramTest, UnknownScenarioIsRefused)
{
    ChildProgram program(SIM_SERVER_PROGRAM,
                         {"--port", "0", "--http-port", "0", "--scenario", "views"});
    ASSERT_GT(program.pid(), 0);
    EXPECT_EQ(program.waitForEnd(60s), 2);
}

} // namespace
