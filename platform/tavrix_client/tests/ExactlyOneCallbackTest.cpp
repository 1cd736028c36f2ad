// Every request ends with exactly one callback, whatever the server does, and
// no callback runs once shutdown has returned.
#include "ClientFixture.h"

#include <logging_manager/LoggingManager.h>
#include <test_support/RecordingSink.h>

#include <boost/property_tree/ptree.hpp>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using korvanta::tavrix::grpc_client::GrpcClientUI;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::testing::ClientFixture;
using korvanta::tavrix::testing::Outcomes;
using namespace std::chrono_literals;

// One row of the request table. `issue` sends the request and routes both of its callbacks into
// the given Outcomes, which has to live until the call has ended.
struct Request
{
    const char* method; // the procedure it calls
    bool hasResult;     // the reply carries the server's result flag
    bool enabledState;  // a false result is an error
    std::function<void(GrpcClientUI&, Outcomes&)> issue;
};

// Builds a new zone at each call, so the add and edit requests do not share one object.
pb::QZone3D* heapZone()
{
    auto* zone = new pb::QZone3D;
    zone->set_uuid("3f1c2a9e-5b7d-4e21-9a0c-1d2e3f4a5b6c");
    zone->mutable_zone()->set_name("gate");
    return zone;
}

// Builds the table of nine requests. Their method names are all different, which lets a test set a
// fault for one of them, or wait for its arrival, without touching the others.
std::vector<Request> requests()
{
    // These two make callbacks: given an Outcomes, they return a lambda that records into it by
    // reference. The table entries capture the makers by copy, because these locals are gone once
    // the vector is returned.
    auto error = [](Outcomes& o) { return [&o](const grpc::Status& s) { o.error(s); }; };
    auto boolReply = [](Outcomes& o) { return [&o](bool) { o.reply(); }; };
    return {
        {"GetServerState", false, false,
         [=](GrpcClientUI& c, Outcomes& o) {
             c.requestServerState([&o](const pb::ServerState&) { o.reply(); }, error(o));
         }},
        {"AddZone", true, false,
         [=](GrpcClientUI& c, Outcomes& o) {
             c.requestAddZone(heapZone(), boolReply(o), error(o));
         }},
        {"EditZone", true, false,
         [=](GrpcClientUI& c, Outcomes& o) {
             c.requestEditZone(heapZone(), boolReply(o), error(o));
         }},
        {"GetRulesEnabled", true, true,
         [=](GrpcClientUI& c, Outcomes& o) { c.requestGetRulesEnabled(boolReply(o), error(o)); }},
        {"Playback", true, false,
         [=](GrpcClientUI& c, Outcomes& o) {
             c.requestStepPlayback(0, 100000000, boolReply(o), error(o));
         }},
        {"StartPlay", true, false,
         [=](GrpcClientUI& c, Outcomes& o) {
             c.requestStartPlay(boolReply(o), error(o), pb::LIVE, "");
         }},
        {"SendJsonText", false, false,
         [=](GrpcClientUI& c, Outcomes& o) {
             c.requestSendJson(R"({"command":{"id":"getRules"}})",
                               [&o](const std::string&) { o.reply(); }, error(o));
         }},
        {"Settings", false, false,
         [=](GrpcClientUI& c, Outcomes& o) {
             c.requestGetSettings(
                 std::string(R"({"Settings":" "})"), pb::JSON_FORMAT,
                 [&o](const boost::property_tree::ptree&) { o.reply(); }, error(o));
         }},
        {"AddSettings", true, false,
         [=](GrpcClientUI& c, Outcomes& o) {
             c.requestAddSettings(true, "lidar", "10.0.0.2", "239.0.0.1", "HD-32", "single_lidar",
                                  {}, "", "", "", false, false, boolReply(o), error(o));
         }},
    };
}

using ExactlyOneCallbackTest = ClientFixture;

// Crosses six server behaviours with nine requests, 54 calls in all, each with a fresh Outcomes.
TEST_F(ExactlyOneCallbackTest, EveryOutcomeGivesOneCallbackWithTheRightStatus)
{
    struct Outcome
    {
        const char* what;
        SimFault fault;
        grpc::StatusCode code; // OK: a reply is expected
    };
    auto withCode = [](grpc::StatusCode code) {
        SimFault fault;
        fault.code = code;
        fault.message = "injected";
        return fault;
    };
    SimFault resultFalse;
    resultFalse.resultFalse = true;
    SimFault delay;
    // A late reply is still a reply: 300 ms is well within the 5 seconds that waitFor allows.
    delay.delay = 300ms;
    const Outcome outcomes[] = {
        {"reply", SimFault(), grpc::StatusCode::OK},
        {"result false", resultFalse, grpc::StatusCode::OK},
        {"code 2", withCode(grpc::StatusCode::UNKNOWN), grpc::StatusCode::UNKNOWN},
        {"code 4", withCode(grpc::StatusCode::DEADLINE_EXCEEDED),
         grpc::StatusCode::DEADLINE_EXCEEDED},
        {"code 14", withCode(grpc::StatusCode::UNAVAILABLE), grpc::StatusCode::UNAVAILABLE},
        {"delay", delay, grpc::StatusCode::OK},
    };
    for (const Outcome& outcome : outcomes) {
        for (const Request& request : requests()) {
            SCOPED_TRACE(std::string(outcome.what) + " / " + request.method);
            // Leaves the method under test as the only one with a fault.
            server.clearFaults();
            server.setFault(request.method, outcome.fault);
            Outcomes seen;
            request.issue(*client, seen);
            ASSERT_TRUE(seen.waitFor(1));
            // waitFor returns at the first callback. The pause gives a surplus second one time to
            // arrive before the total is compared with exactly 1.
            std::this_thread::sleep_for(10ms);
            EXPECT_EQ(seen.replies() + seen.errors(), 1);
            grpc::StatusCode expected = outcome.code;
            // With "result false", GetRulesEnabled is expected to end in an error with
            // FAILED_PRECONDITION, while AddZone under the same fault is still expected to end in
            // a reply.
            if (outcome.fault.resultFalse && request.enabledState) {
                expected = grpc::StatusCode::FAILED_PRECONDITION;
            }
            if (expected == grpc::StatusCode::OK) {
                EXPECT_EQ(seen.replies(), 1);
            } else {
                // Fatal, since without an error the last status is only the default one, which is
                // OK.
                ASSERT_EQ(seen.errors(), 1);
                EXPECT_EQ(seen.lastStatus().error_code(), expected);
            }
        }
    }
}

// Brings every request in the table into flight against a server that does not answer, then shuts
// the client down.
TEST_F(ExactlyOneCallbackTest, ShutdownCancelsHangingCallsAndNothingRunsAfterIt)
{
    SimFault hang;
    hang.hang = true;
    const auto all = requests();
    for (const Request& request : all) {
        server.setFault(request.method, hang);
    }
    // Created at full size up front: Outcomes holds a mutex and cannot be moved, and the callbacks
    // keep references to the elements.
    std::vector<Outcomes> seen(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i].issue(*client, seen[i]);
    }
    // Shutdown must meet calls that have really reached the server, not ones still on their way.
    for (const Request& request : all) {
        ASSERT_TRUE(server.waitForRequests(request.method, 1, 5s)) << request.method;
    }
    client->shutdown();
    // There is deliberately no wait here: the cancelled callbacks must have run by the time
    // shutdown returns.
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].method);
        EXPECT_EQ(seen[i].errors(), 1);
        EXPECT_EQ(seen[i].replies(), 0);
        EXPECT_EQ(seen[i].lastStatus().error_code(), grpc::StatusCode::CANCELLED);
    }
    // Requests after shutdown end at once, with CANCELLED.
    Outcomes late;
    client->requestServerState([&](const pb::ServerState&) { late.reply(); },
                               [&](const grpc::Status& s) { late.error(s); });
    // Read without waiting as well, so the error callback has to run before requestServerState
    // returns.
    EXPECT_EQ(late.errors(), 1);
    EXPECT_EQ(late.lastStatus().error_code(), grpc::StatusCode::CANCELLED);
    // Gives stray callbacks 100 ms to appear before the totals are checked again.
    std::this_thread::sleep_for(100ms);
    for (const Outcomes& o : seen) {
        EXPECT_EQ(o.replies() + o.errors(), 1);
    }
}

// The callback both shuts down and deletes the client that is calling it. If either waited for the
// running callback to finish, the promise would stay unset and the wait would time out.
TEST_F(ExactlyOneCallbackTest, ShutdownFromInsideACallbackAndDestructionOnItsOwnThread)
{
    std::promise<void> destroyed;
    // Ownership leaves the fixture because the callback deletes the client; TearDown then finds an
    // empty pointer.
    auto* raw = client.release();
    raw->requestServerState(
        [&, raw](const pb::ServerState&) {
            raw->shutdown();
            delete raw;
            destroyed.set_value();
        },
        [&](const grpc::Status&) { destroyed.set_value(); });
    EXPECT_EQ(destroyed.get_future().wait_for(5s), std::future_status::ready);
}

// Signals once the client it is a base of has been destroyed completely: base
// classes are destroyed in reverse order, so this one goes after GrpcClientUI.
struct DestroyedSignal
{
    std::promise<void> destroyed;
    ~DestroyedSignal() { destroyed.set_value(); }
};

// The order of the bases matters: with GrpcClientUI first, the signal would fire before its
// destructor had run.
struct WatchedClient : DestroyedSignal, GrpcClientUI
{
};

// The callbacks own the client that owns their call, so the client can be destroyed at the moment
// the call lets its callbacks go.
TEST_F(ExactlyOneCallbackTest, ACallbackMayHoldTheLastReferenceToTheClient)
{
    auto shared = std::make_shared<WatchedClient>();
    // Fetched while the client surely exists. The promise is a member of the client and dies with
    // it, but its result stays readable through this future.
    auto destroyed = shared->destroyed.get_future();
    ASSERT_TRUE(korvanta::test_support::connectWhenUp(*shared, server.target()));
    std::promise<void> replied;
    shared->requestSendJson(
        R"({"command":{"id":"getRules"}})",
        [keep = shared, &replied](const std::string&) { replied.set_value(); },
        [keep = shared, &replied](const grpc::Status&) { replied.set_value(); });
    // If the call is still holding its callbacks, their copies of the pointer are now the last
    // ones. If it has already dropped them, this line destroys the client. Either way the signal
    // must follow.
    shared.reset();
    ASSERT_EQ(replied.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(destroyed.wait_for(5s), std::future_status::ready);
}

// An exception from user code must neither end the process nor stop the client from serving
// further requests.
TEST_F(ExactlyOneCallbackTest, AThrowingCallbackIsLoggedAndTheNextCallWorks)
{
    auto log = korvanta::test_support::RecordingSink::attach(LogLevel::error);

    // Atomic because the callback increments it on another thread while this one polls it.
    std::atomic<int> thrown{0};
    client->requestServerState(
        [&](const pb::ServerState&) {
            ++thrown;
            throw std::runtime_error("reply handler failure");
        },
        [](const grpc::Status&) {});
    Outcomes next;
    // Makes sure the first callback has reached its throw before the second request is sent.
    ASSERT_TRUE(korvanta::test_support::waitUntil([&] { return thrown == 1; }));
    client->requestServerState([&](const pb::ServerState&) { next.reply(); },
                               [&](const grpc::Status& s) { next.error(s); });
    ASSERT_TRUE(next.waitFor(1));
    EXPECT_EQ(next.replies(), 1);
    // The line follows the throw on the call's own thread, which the next
    // call does not wait for.
    EXPECT_TRUE(korvanta::test_support::waitUntil(
        [&] { return log->countContaining("reply handler failure") == 1; }));
    // The logging manager is shared by the whole process, so the recording sink must not stay
    // attached for later tests.
    LoggingManager::getInstance().clearSinks();
}

} // namespace
