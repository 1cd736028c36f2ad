// The configuration-mode lease: every answer of the server ends the request
// with exactly one callback, and the release waits for the server.
#include "grpc_client/GrpcClient.h"
#include "sim_server/SimServer.h"

#include <gtest/gtest.h>
#include <test_support/Wait.h>

#include <future>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using korvanta::tavrix::grpc_client::GrpcClient;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimServer;
using korvanta::test_support::connectWhenUp;
using korvanta::test_support::waitUntil;
using namespace std::chrono_literals;

// What the callbacks reported, guarded by the mutex of the fixture. Replies and errors are counted
// rather than flagged, so that a second callback shows.
struct Outcome
{
    int replies = 0;
    int errors = 0;
    bool reply = false;
    grpc::StatusCode code = grpc::StatusCode::OK;
};

// A running server with a connected client. The client is declared after the server and so is
// destroyed before it.
struct LeaseFixture
{
    SimServer server;
    GrpcClient client;
    std::mutex mutex;
    Outcome outcome;

    LeaseFixture()
    {
        server.start();
        EXPECT_TRUE(connectWhenUp(client, server.target()));
    }
    void request()
    {
        // Takes no lock itself: once the client is shut down the error callback runs inside this
        // call and locks the mutex, which is not recursive.
        client.requestSwitchConfigMode(
            [this](bool granted) {
                std::lock_guard<std::mutex> lock(mutex);
                ++outcome.replies;
                outcome.reply = granted;
            },
            [this](const grpc::Status& status) {
                std::lock_guard<std::mutex> lock(mutex);
                ++outcome.errors;
                outcome.code = status.error_code();
            });
    }
    // Returns after the first callback, or at the timeout with both counts still zero, which then
    // fails the caller's checks.
    Outcome waitForOutcome(std::chrono::milliseconds timeout = 5000ms)
    {
        waitUntil(
            [this] {
                std::lock_guard<std::mutex> lock(mutex);
                return outcome.replies + outcome.errors > 0;
            },
            timeout);
        std::this_thread::sleep_for(30ms); // a second callback would show now
        std::lock_guard<std::mutex> lock(mutex);
        return outcome;
    }
};

TEST(ConfigLeaseTest, AnswersEndTheRequestWithOneCallback)
{
    struct Case
    {
        const char* what;
        SimFault fault;
        int replies;
        bool reply;
        grpc::StatusCode code;
        bool held;
    };
    // A refusal fails the call itself and arrives as an error status. A decline is a successful
    // call whose result is false, so it arrives as a reply.
    SimFault refuse;
    refuse.code = grpc::StatusCode::PERMISSION_DENIED;
    refuse.message = "another client configures";
    SimFault decline;
    decline.resultFalse = true;
    const Case cases[] = {
        {"grant", SimFault(), 1, true, grpc::StatusCode::OK, true},
        {"decline", decline, 1, false, grpc::StatusCode::OK, false},
        {"refusal", refuse, 0, false, grpc::StatusCode::PERMISSION_DENIED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server and client for each case, so neither the counts nor a granted lease carry
        // over.
        LeaseFixture f;
        f.server.setFault("SwitchToConfigMode", c.fault);
        f.request();
        const Outcome outcome = f.waitForOutcome();
        EXPECT_EQ(outcome.replies, c.replies);
        // Exactly one of the two callbacks may run: one reply means no error, and no reply means
        // one error.
        EXPECT_EQ(outcome.errors, c.replies ? 0 : 1);
        EXPECT_EQ(outcome.reply, c.reply);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(f.server.configLeaseHeld(), c.held);
    }
}

TEST(ConfigLeaseTest, MonitorModeReleasesTheLease)
{
    LeaseFixture f;
    // Without a lease the switch reports whether the connection stands.
    EXPECT_TRUE(f.client.requestSwitchToMonitorMode());

    f.request();
    ASSERT_EQ(f.waitForOutcome().replies, 1);
    ASSERT_TRUE(f.server.configLeaseHeld());
    EXPECT_TRUE(f.client.requestSwitchToMonitorMode());
    // Polled, so that the check does not depend on the server having dropped the lease at the very
    // moment the call returns.
    EXPECT_TRUE(waitUntil([&] { return !f.server.configLeaseHeld(); }));

    // The lease is free again for the next request.
    f.outcome = Outcome();
    // The outcome has to be reset before this request. With the first reply still counted,
    // waitForOutcome() would not wait for the second.
    f.request();
    EXPECT_TRUE(f.waitForOutcome().reply);
    f.client.disconnectFromServer();
    EXPECT_FALSE(f.client.requestSwitchToMonitorMode());
}

TEST(ConfigLeaseTest, AnUnansweredRequestEndsAtItsDeadline)
{
    LeaseFixture f;
    SimFault hang;
    hang.hang = true;
    f.server.setFault("SwitchToConfigMode", hang);
    const auto before = std::chrono::steady_clock::now();
    f.request();
    // Waits longer than the 6 s allowed below, so a late deadline is measured rather than cut off
    // by the default wait of 5 s.
    const Outcome outcome = f.waitForOutcome(10s);
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(outcome.replies, 0);
    EXPECT_EQ(outcome.code, grpc::StatusCode::DEADLINE_EXCEEDED);
    // The lower bound shows that the client really waited for an answer instead of failing at
    // once.
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, 6s);
}

TEST(ConfigLeaseTest, ShutdownEndsAWaitingRequestWithCancelled)
{
    LeaseFixture f;
    SimFault hang;
    hang.hang = true;
    f.server.setFault("SwitchToConfigMode", hang);
    f.request();
    // The request must have reached the server first; otherwise shutdown() might not meet a
    // waiting request at all.
    ASSERT_TRUE(f.server.waitForRequests("SwitchToConfigMode", 1, 5s));
    f.client.shutdown();
    {
        // There is no waiting here: the callback must have run by the time shutdown() returns.
        std::lock_guard<std::mutex> lock(f.mutex);
        EXPECT_EQ(f.outcome.errors, 1);
        EXPECT_EQ(f.outcome.code, grpc::StatusCode::CANCELLED);
    }
    // After shutdown a request ends at once, on the calling thread.
    f.request();
    std::lock_guard<std::mutex> lock(f.mutex);
    // One error from the request that shutdown ended and one from the request made after it.
    EXPECT_EQ(f.outcome.errors, 2);
    EXPECT_EQ(f.outcome.code, grpc::StatusCode::CANCELLED);
}

} // namespace
