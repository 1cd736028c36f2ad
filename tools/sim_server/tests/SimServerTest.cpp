// The simulated server is the peer of every command-channel test: its
// lifecycle, its answers from state, its pushes and its faults must hold.
#include "sim_server/SimServer.h"

#include "tavrix_service.grpc.pb.h"

#include <grpc_client/CommandInterfaceClientCounterLine.h>

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimRequest;
using korvanta::tavrix::sim::SimServer;
using korvanta::tavrix::sim::SimState;
using namespace std::chrono_literals;

// The channel is made for the target the server reports at this moment, so the tests call this
// once the server is started. The stub shares ownership of its channel, which therefore lives as
// long as the stub does.
std::unique_ptr<pb::TavrixService::Stub> stubFor(const SimServer& server)
{
    return pb::TavrixService::NewStub(
        grpc::CreateChannel(server.target(), grpc::InsecureChannelCredentials()));
}

// The deadline is a point in time counted from this call, so a context must be prepared just
// before its use. On a stream it bounds the whole stream, not a single read. A ClientContext
// serves one call, hence the fresh one made for each request in the tests.
void withDeadline(grpc::ClientContext& context)
{
    context.set_deadline(std::chrono::system_clock::now() + 5s);
}

TEST(SimServerTest, RestartKeepsThePortAndTheState)
{
    SimServer server;
    server.start();
    const auto port = server.port();
    // Port 0 would mean that no port was bound, and the comparison after the restart would then
    // prove nothing.
    ASSERT_NE(port, 0);
    // The version is set before the restart and read back over gRPC after it, so "v7" can only
    // come from state that outlived the restart.
    server.update([](auto& state) { state.serverState.set_version("v7"); });
    server.restart();
    EXPECT_EQ(server.port(), port);

    // Made after the restart, so that its channel connects to the restarted server rather than
    // having to recover a dropped connection.
    auto stub = stubFor(server);
    grpc::ClientContext context;
    withDeadline(context);
    pb::ServerState state;
    ASSERT_TRUE(stub->GetServerState(&context, pb::Empty(), &state).ok());
    EXPECT_EQ(state.version(), "v7");
    server.stop();
    // The second stop finds the server already stopped and must do no harm.
    server.stop();
    EXPECT_FALSE(server.isRunning());
}

TEST(SimServerTest, FaultsAreAppliedPerProcedureAndLogged)
{
    SimServer server;
    server.start();
    // Code, message and details travel in separate fields of the gRPC status, so each gets a text
    // of its own and is checked on its own below.
    SimFault fault;
    fault.code = grpc::StatusCode::UNAVAILABLE;
    fault.message = "down";
    fault.details = "for maintenance";
    server.setFault("GetServerState", fault);
    // This fault lets the call itself succeed: the client gets an OK status, and only the result
    // field of the reply says that the request was declined.
    SimFault declined;
    declined.resultFalse = true;
    server.setFault("ResetTrack", declined);

    auto stub = stubFor(server);
    {
        grpc::ClientContext context;
        withDeadline(context);
        pb::ServerState state;
        const auto status = stub->GetServerState(&context, pb::Empty(), &state);
        EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE);
        EXPECT_EQ(status.error_message(), "down");
        EXPECT_EQ(status.error_details(), "for maintenance");
    }
    {
        grpc::ClientContext context;
        withDeadline(context);
        pb::RequestResult result;
        ASSERT_TRUE(stub->ResetTrack(&context, pb::Empty(), &result).ok());
        EXPECT_FALSE(result.result());
    }
    {
        // Nothing answers this call, so the client's own deadline has to end it. It is 200 ms
        // instead of the usual 5 s because the test waits for all of it.
        SimFault hang;
        hang.hang = true;
        server.setFault("GetRulesEnabled", hang);
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + 200ms);
        pb::EnableResult result;
        EXPECT_EQ(stub->GetRulesEnabled(&context, pb::Empty(), &result).error_code(),
                  grpc::StatusCode::DEADLINE_EXCEEDED);
    }
    // The log is kept by procedure and counts requests that failed or were declined too: one call
    // of each was made, and neither was answered normally.
    EXPECT_EQ(server.requests("GetServerState").size(), 1u);
    EXPECT_EQ(server.requests("ResetTrack").size(), 1u);
}

TEST(SimServerTest, ZoneChangesArePushedToSubscribers)
{
    SimServer server;
    server.start();
    auto stub = stubFor(server);
    grpc::ClientContext streamContext;
    withDeadline(streamContext);
    auto stream = stub->PubSub(&streamContext);
    pb::PubSubRequest subscribe;
    subscribe.set_topic(pb::ZONE_STATE);
    ASSERT_TRUE(stream->Write(subscribe));
    // A successful Write says only that the message was handed over for sending, not that the
    // server has acted on it. A zone added before the subscription stood would be pushed to
    // nobody, and the Read below would wait in vain.
    ASSERT_TRUE(server.waitForSubscribers(pb::ZONE_STATE, 1, 60s));

    pb::AddZoneRequest add;
    add.mutable_zone()->set_uuid("3f1c2a9e-5b7d-4e21-9a0c-1d2e3f4a5b6c");
    add.mutable_zone()->set_zone_class(pb::INCLUSION);
    grpc::ClientContext context;
    withDeadline(context);
    pb::RequestResult result;
    ASSERT_TRUE(stub->AddZone(&context, add, &result).ok());
    EXPECT_TRUE(result.result());

    pb::PubSubResponse push;
    ASSERT_TRUE(stream->Read(&push));
    ASSERT_EQ(push.zone_state().events_size(), 1);
    EXPECT_EQ(push.zone_state().events(0).zone_action(), pb::ZoneState::CREATED_ZONE);
    // The event names the zone by the uuid the client chose, so a subscriber can match the push to
    // its own request.
    EXPECT_EQ(push.zone_state().events(0).zone_uuid(), add.zone().uuid());
    EXPECT_EQ(server.snapshot().zones[pb::INCLUSION].size(), 1u);
    // The stream is left without WritesDone and Finish, so cancelling is what ends the call. The
    // server is declared first and so destroyed last, after the stream and the stub.
    streamContext.TryCancel();
}

// A test that waits for a PubSub request in the log then pushes: the line
// comes once the stream is subscribed, however long the subscription takes,
// and the first push reaches the stream.
TEST(SimServerTest, PubSubIsLoggedOnceSubscribed)
{
    SimServer server;
    server.start();
    // The delay widens the gap between the request's arrival and its subscription. A line logged
    // too early would let the first push fall into those 300 ms and be lost.
    server.setSubscriptionDelay(300ms);
    auto stub = stubFor(server);
    grpc::ClientContext streamContext;
    streamContext.set_deadline(std::chrono::system_clock::now() + 60s);
    auto stream = stub->PubSub(&streamContext);
    pb::PubSubRequest subscribe;
    subscribe.set_topic(pb::JSON_PUSH);
    ASSERT_TRUE(stream->Write(subscribe));
    ASSERT_TRUE(server.waitForRequests("PubSub", 1, 60s));
    // Pushed on the strength of the logged line alone: waiting for the subscriber first would hide
    // the very order under test.
    server.pushJson("first");
    // A second push once the subscription stands, so that a lost first one
    // shows at once.
    ASSERT_TRUE(server.waitForSubscribers(pb::JSON_PUSH, 1, 60s));
    server.pushJson("second");
    pb::PubSubResponse push;
    // One read decides it. Had the first push been lost, this would return "second" and the
    // comparison would fail at once, instead of the read blocking until the stream's deadline.
    ASSERT_TRUE(stream->Read(&push));
    EXPECT_EQ(push.json_push().text(), "first") << "the push after the logged request was lost";
    streamContext.TryCancel();
}

// A live start spins the site's lidars up: each is reported in the sensor
// list's order by SENSOR_SPUN_UP (PTZ cameras spin nothing); a start stopped
// before its lidars came up reports none of them.
TEST(SimServerTest, LiveStartReportsEachLidarSpunUp)
{
    SimServer server;
    // Builds a sensor list from pairs of name and host, in the order given, which is the order the
    // reports are expected in.
    const auto sensors = [](std::initializer_list<std::pair<const char*, const char*>> list) {
        pb::SettingsSectionResponse::SensorLocation location;
        for (const auto& entry : list) {
            auto* sensor = location.add_sensor();
            sensor->set_name(entry.first);
            sensor->set_host(entry.second);
            // Searching backwards from position 0 can match only at the start of the name, so this
            // is a prefix test: "ptz_gate" becomes a PTZCamera, "lidar_a" a Lidar.
            sensor->set_sensor_type(std::string(entry.first).rfind("ptz", 0) == 0 ? "PTZCamera"
                                                                                  : "Lidar");
        }
        return location;
    };
    server.update([&](auto& state) {
        state.serverState.set_is_capturing(false);
        state.sensorLocation =
            sensors({{"lidar_a", "10.0.0.1"}, {"ptz_gate", "10.0.0.9"}, {"lidar_b", "10.0.0.2"}});
        state.spinUpDelay = 0ms;
    });
    server.start();
    auto stub = stubFor(server);
    grpc::ClientContext streamContext;
    streamContext.set_deadline(std::chrono::system_clock::now() + 60s);
    auto stream = stub->PubSub(&streamContext);
    pb::PubSubRequest subscribe;
    subscribe.set_topic(pb::SERVER_MESSAGE);
    ASSERT_TRUE(stream->Write(subscribe));
    ASSERT_TRUE(server.waitForSubscribers(pb::SERVER_MESSAGE, 1, 60s));

    // True only if the call went through and the server also accepted the start; a declined
    // request still comes back with an OK status.
    const auto startLive = [&] {
        grpc::ClientContext context;
        withDeadline(context);
        pb::StartPlayRequest live;
        live.set_mode(pb::LIVE);
        pb::RequestResult result;
        return stub->StartPlay(&context, live, &result).ok() && result.result();
    };
    const auto stopLive = [&] {
        grpc::ClientContext context;
        withDeadline(context);
        pb::RequestResult result;
        return stub->StopPlay(&context, pb::Empty(), &result).ok() && result.result();
    };
    // Reads until it has the wanted number of reports, blocking on each. If the stream ends first,
    // the list comes back short and the caller's comparison fails, so the loop cannot run on.
    // SERVER_MESSAGE is the only topic subscribed here, so any push read must be a spin-up report.
    const auto spunUpHosts = [&](int count) {
        std::vector<std::string> hosts;
        pb::PubSubResponse push;
        while (int(hosts.size()) < count && stream->Read(&push)) {
            const auto& message = push.server_message();
            EXPECT_EQ(message.state_msg().state(), pb::StateMessage::SENSOR_SPUN_UP);
            EXPECT_EQ(message.level(), pb::INFO_LEVEL);
            EXPECT_NE(message.content().find(message.state_msg().sensor_ip()), std::string::npos);
            hosts.push_back(message.state_msg().sensor_ip());
        }
        return hosts;
    };
    ASSERT_TRUE(startLive());
    EXPECT_EQ(spunUpHosts(2), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));

    // The next start's lidars are due well after the stopped one's were.
    server.update([](auto& state) { state.spinUpDelay = 1000ms; });
    ASSERT_TRUE(stopLive());
    // This start takes the 1000 ms delay set above and is stopped at once, so its lidars are still
    // pending when the stop comes.
    ASSERT_TRUE(startLive());
    ASSERT_TRUE(stopLive());
    server.update([&](auto& state) {
        state.sensorLocation = sensors({{"lidar_c", "10.0.0.3"}});
        state.spinUpDelay = 2000ms;
    });
    ASSERT_TRUE(startLive());
    EXPECT_EQ(spunUpHosts(1), std::vector<std::string>{"10.0.0.3"});
    streamContext.TryCancel();
}

// A recording played to its end leaves the server in its playback of it, not
// capturing: its state is pushed, then REPLAY_COMPLETE, and a replay plays it
// again. Nothing ends while no recording plays or while it is paused.
TEST(SimServerTest, PlaybackReachesItsEndAndPlaysAgainOnReplay)
{
    SimServer server;
    // The recording has to be known to the server under the same name that StartPlay gives below.
    server.update([](auto& state) { state.recordings = {"yard.brec"}; });
    server.start();
    auto stub = stubFor(server);
    grpc::ClientContext streamContext;
    streamContext.set_deadline(std::chrono::system_clock::now() + 60s);
    auto stream = stub->PubSub(&streamContext);
    // Both topics share one stream, so the order of a state push and a server message can be
    // checked: pushes on two separate streams could not be compared that way.
    for (const auto topic : {pb::SERVER_MESSAGE, pb::SERVER_STATE}) {
        pb::PubSubRequest subscribe;
        subscribe.set_topic(topic);
        ASSERT_TRUE(stream->Write(subscribe));
        ASSERT_TRUE(server.waitForSubscribers(topic, 1, 60s));
    }
    pb::PubSubResponse push;
    // Takes the next push, whatever it is, and requires it to be a state, so an unexpected message
    // between two states fails the test here. The lambda returns a copy, which stays valid when
    // push is reused for the next read.
    const auto nextState = [&] {
        push.Clear();
        EXPECT_TRUE(stream->Read(&push));
        EXPECT_EQ(push.topic(), pb::SERVER_STATE);
        return push.server_state();
    };
    // Subscribing to SERVER_STATE brings the current state at once. It is read off here, so that
    // later reads match the commands that caused them.
    nextState();
    // Sends one playback command; true only if the call succeeded and the server accepted the
    // command.
    const auto play = [&](pb::PlaybackCommand command) {
        grpc::ClientContext context;
        withDeadline(context);
        pb::PlaybackRequest request;
        request.set_cmd(command);
        pb::PlaybackResponse response;
        return stub->Playback(&context, request, &response).ok() && response.result();
    };

    // No recording has been started yet, so there is nothing to end.
    EXPECT_FALSE(server.endPlayback());
    {
        grpc::ClientContext context;
        withDeadline(context);
        pb::StartPlayRequest start;
        start.set_mode(pb::PLAYBACK);
        start.set_brec_name("yard.brec");
        pb::RequestResult result;
        ASSERT_TRUE(stub->StartPlay(&context, start, &result).ok() && result.result());
    }
    EXPECT_TRUE(nextState().is_capturing());
    ASSERT_TRUE(play(pb::PAUSE));
    EXPECT_TRUE(nextState().is_paused());
    // A refused end must push nothing either: a state pushed here would still be paused, and the
    // read after RESUME would pick it up and fail.
    EXPECT_FALSE(server.endPlayback());
    ASSERT_TRUE(play(pb::RESUME));
    EXPECT_FALSE(nextState().is_paused());

    ASSERT_TRUE(server.endPlayback());
    // Kept in a variable because several fields of this one push are checked, and a second
    // nextState would read the message that follows.
    const pb::ServerState ended = nextState();
    EXPECT_FALSE(ended.is_capturing());
    EXPECT_FALSE(ended.is_paused());
    EXPECT_EQ(ended.mode(), pb::PLAYBACK);
    EXPECT_EQ(ended.brec_name(), "yard.brec");
    // Read directly and not through nextState, since the push after the final state must be of the
    // other topic.
    ASSERT_TRUE(stream->Read(&push));
    EXPECT_EQ(push.topic(), pb::SERVER_MESSAGE);
    EXPECT_EQ(push.server_message().play_msg().state(), pb::PlayMessage::REPLAY_COMPLETE);
    // The playback is over though its mode and recording remain in the state, so it cannot be
    // ended a second time.
    EXPECT_FALSE(server.endPlayback());

    // No new StartPlay and no recording name: the replay relies on what the ended playback left in
    // the state.
    ASSERT_TRUE(play(pb::REPLAY));
    const pb::ServerState replayed = nextState();
    EXPECT_TRUE(replayed.is_capturing());
    EXPECT_EQ(replayed.mode(), pb::PLAYBACK);
    streamContext.TryCancel();
}

// A test that starts from the server's state waits until the server is idle:
// a request it has logged is still being answered while its handler runs, and
// a live start still owes its lidars' pushes until they are due.
TEST(SimServerTest, IdleOnceEveryRequestIsAnsweredAndEveryPushSent)
{
    SimServer server;
    server.update([](auto& state) {
        auto* lidar = state.sensorLocation.add_sensor();
        lidar->set_name("lidar_a");
        lidar->set_host("10.0.0.1");
        lidar->set_sensor_type("Lidar");
        // An hour cannot pass during the test, so the spin-up is still pending when idle is
        // checked after the live start.
        state.spinUpDelay = std::chrono::hours(1);
    });
    server.start();
    EXPECT_TRUE(server.idle());
    SimFault hang;
    hang.hang = true;
    server.setFault("GetServerState", hang);
    auto stub = stubFor(server);
    // Declared outside the thread because the test cancels the call from here; it stays alive
    // until the thread is joined.
    grpc::ClientContext hung;
    withDeadline(hung);
    // The synchronous call blocks until it is answered or cancelled, so it needs a thread of its
    // own while the test looks at the server.
    std::thread caller([&] {
        pb::ServerState state;
        EXPECT_FALSE(stub->GetServerState(&hung, pb::Empty(), &state).ok());
    });
    // Once the line is there, the request has reached the server and is held by the fault, so the
    // check for not idle cannot run too early.
    ASSERT_TRUE(server.waitForRequests("GetServerState", 1, 60s));
    EXPECT_FALSE(server.idle());
    hung.TryCancel();
    caller.join();
    // Cancelling frees the client before the server's handler has necessarily returned, so idle is
    // polled every 10 ms. The last call decides the result, even when the limit ran out during a
    // sleep.
    const auto idleWithin = [&](std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!server.idle() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
        }
        return server.idle();
    };
    EXPECT_TRUE(idleWithin(60s));

    grpc::ClientContext context;
    withDeadline(context);
    pb::StartPlayRequest live;
    live.set_mode(pb::LIVE);
    pb::RequestResult result;
    // The start is answered without waiting for the lidars, so what keeps the server busy
    // afterwards is the pending push.
    ASSERT_TRUE(stub->StartPlay(&context, live, &result).ok());
    EXPECT_FALSE(server.idle()); // the lidar's spin-up is an hour away
    server.stop();               // drops it
    EXPECT_TRUE(server.idle());
}

TEST(SimServerTest, SettingsRoundTripInBothFormats)
{
    SimServer server;
    server.start();
    auto stub = stubFor(server);
    // One format's round trip: what is stored, what is asked for, and a piece the answer must
    // hold. In the JSON case the question names "a" and the answer must bring its child "b" along.
    struct Case
    {
        pb::SettingsFormat format;
        std::string set;
        std::string get;
        std::string expected; // a fragment of the answer
    };
    const Case cases[] = {
        {pb::JSON_FORMAT, R"({"Settings":{"a":{"b":"1"}}})", R"({"Settings":{"a":""}})",
         R"("b":"1")"},
        {pb::XML_FORMAT, "<Settings><c>2</c></Settings>", "<Settings><c/></Settings>", "<c>2</c>"},
    };
    for (const Case& c : cases) {
        pb::SettingsRequest request;
        request.set_command(pb::SET_COMMAND);
        request.set_format(c.format);
        request.set_stream(c.set);
        pb::SettingsResponse response;
        {
            grpc::ClientContext context;
            withDeadline(context);
            ASSERT_TRUE(stub->Settings(&context, request, &response).ok());
            EXPECT_TRUE(response.result());
        }
        // The same request is turned into a GET; its format stays as set above, so both halves of
        // the round trip use one format.
        request.set_command(pb::GET_COMMAND);
        request.set_stream(c.get);
        grpc::ClientContext context;
        withDeadline(context);
        ASSERT_TRUE(stub->Settings(&context, request, &response).ok());
        // Only a fragment is looked for, so the wrapping around it may differ. The whole answer is
        // printed on failure.
        EXPECT_NE(response.stream().find(c.expected), std::string::npos) << response.stream();
    }
    pb::SettingsRequest broken;
    broken.set_command(pb::GET_COMMAND);
    broken.set_format(pb::JSON_FORMAT);
    // The object breaks off after its key, so it is not valid JSON. Such a text must fail the call
    // with a status, not merely give a false result.
    broken.set_stream("{\"Settings\":");
    grpc::ClientContext context;
    withDeadline(context);
    pb::SettingsResponse response;
    EXPECT_EQ(stub->Settings(&context, broken, &response).error_code(),
              grpc::StatusCode::INVALID_ARGUMENT);
}

TEST(SimServerTest, StopEndsHangingCallsAndOpenStreams)
{
    SimServer server;
    server.start();
    SimFault hang;
    hang.hang = true;
    server.setFault("GetServerState", hang);
    auto stub = stubFor(server);
    grpc::ClientContext streamContext;
    withDeadline(streamContext);
    auto stream = stub->PubSub(&streamContext);
    pb::PubSubRequest subscribe;
    subscribe.set_topic(pb::SERVER_STATE);
    ASSERT_TRUE(stream->Write(subscribe));
    pb::PubSubResponse first;
    // Waiting for this push makes sure the stream is open and subscribed before stop is called;
    // otherwise the test might stop a server that has no stream to end.
    ASSERT_TRUE(stream->Read(&first)); // the state on subscription

    std::thread caller([&] {
        grpc::ClientContext context;
        withDeadline(context);
        pb::ServerState state;
        EXPECT_FALSE(stub->GetServerState(&context, pb::Empty(), &state).ok());
    });
    // Stopping earlier could catch the call before it reached the server, and no hanging handler
    // would be tested.
    ASSERT_TRUE(server.waitForRequests("GetServerState", 1, 5s));
    const auto before = std::chrono::steady_clock::now();
    server.stop();
    // The limit lies below the 5 s deadline of the hanging call, so a stop that merely waited for
    // that call to run out of time would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    caller.join();
    pb::PubSubResponse next;
    // False means that the stream has ended; its own deadline keeps this read from blocking
    // forever.
    EXPECT_FALSE(stream->Read(&next));
}

// One PubSub stream of a topic, read on a thread of its own, so that a
// listener on the server's thread can wait for a push to arrive.
class PushReader
{
public:
    // Returns without waiting for the subscription to stand, so a caller that needs the first push
    // must wait for the server's subscriber count before causing it.
    PushReader(pb::TavrixService::Stub& stub, pb::PubSubTopic topic)
    {
        // Longer than the 3 minutes of callWithin, so the stream outlasts the request whose push
        // it waits for.
        context_.set_deadline(std::chrono::system_clock::now() + std::chrono::minutes(5));
        stream_ = stub.PubSub(&context_);
        pb::PubSubRequest subscribe;
        subscribe.set_topic(topic);
        stream_->Write(subscribe);
        // Started last, when the stream and the other members it uses are ready.
        reader_ = std::thread([this] {
            pb::PubSubResponse push;
            while (stream_->Read(&push)) {
                // The lock is taken after Read has returned, so a waiter is not shut out while the
                // thread blocks on the stream.
                std::lock_guard<std::mutex> lock(mutex_);
                ++count_;
                arrived_.notify_all();
            }
        });
    }
    ~PushReader()
    {
        // Cancelling makes the blocked Read return false, which ends the loop. Without it the join
        // would wait until the server ended the stream or the deadline passed.
        context_.TryCancel();
        reader_.join();
    }
    // The thread holds a pointer to this object, so a copy would not be the one it counts for.
    PushReader(const PushReader&) = delete;
    PushReader& operator=(const PushReader&) = delete;

    // Counts from the reader's construction, not from this call: a push that came earlier
    // satisfies it at once. False means that the limit passed first.
    bool waitFor(std::size_t count, std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return count_ >= count; });
    }

private:
    grpc::ClientContext context_;
    std::unique_ptr<grpc::ClientReaderWriter<pb::PubSubRequest, pb::PubSubResponse>> stream_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::size_t count_ = 0;
};

// A procedure as a test meets it: what it finds on the server, what it
// asks, what it pushes, and what a listener on its log line checks there.
struct LoggedProcedure
{
    // Also becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    std::string name;
    std::string method; ///< the method of its line
    int topic;          ///< the topic its push goes to, -1 when none
    // Runs on the started server before the listener is set and before any PushReader subscribes.
    std::function<void(SimServer&)> arrange;
    /// Runs as its line is logged, the request held meanwhile: whether what
    /// it asked for is done and pushed; it may change the server so that an
    /// answer made after the line would show it.
    std::function<bool(SimServer&, PushReader*)> atLine;
    /// Makes the request; its answer in short.
    std::function<std::string(pb::TavrixService::Stub&)> call;
    std::string answer; ///< the answer made before the line
};

// GoogleTest finds this by argument lookup and prints the name where it would otherwise dump the
// bytes of the struct.
void PrintTo(const LoggedProcedure& procedure, std::ostream* out) { *out << procedure.name; }

// A listener may hold the request for up to PUSH_LIMIT, 60 s, so the 5 s of withDeadline could end
// the call before the listener had its verdict.
void callWithin(grpc::ClientContext& context)
{
    // Beyond any wait of a listener's, so that a late push shows as such.
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::minutes(3));
}

// The class is fixed to INCLUSION, which is where hasZone looks; height goes into z_max.
pb::QZone3D zone(const std::string& uuid, double height)
{
    pb::QZone3D zone;
    zone.set_uuid(uuid);
    zone.set_z_max(height);
    zone.set_zone_class(pb::INCLUSION);
    return zone;
}

// The state is const, so the class is looked up with find, and a class with no entry counts as not
// having the zone. Heights are compared exactly, which works for a value such as 2.5 that binary
// floating point holds without rounding.
bool hasZone(const SimState& state, const std::string& uuid, double height)
{
    const auto found = state.zones.find(pb::INCLUSION);
    return found != state.zones.end() &&
           std::any_of(found->second.begin(), found->second.end(), [&](const pb::QZone3D& z) {
               return z.uuid() == uuid && z.z_max() == height;
           });
}

// Turns a status into text that fits a one-string comparison: UNAVAILABLE has the code 14 and
// gives "status 14".
std::string statusText(const grpc::Status& status)
{
    return status.ok() ? "OK" : "status " + std::to_string(status.error_code());
}

// Gives the reply's text on success and the status text otherwise, so one expected string covers
// both outcomes.
std::string sendJson(pb::TavrixService::Stub& stub, const std::string& text)
{
    grpc::ClientContext context;
    callWithin(context);
    pb::JsonMessage request;
    request.set_text(text);
    pb::JsonMessage reply;
    const auto status = stub.SendJsonText(&context, request, &reply);
    return status.ok() ? reply.text() : statusText(status);
}

// The text comes from the client's own builder, so the server is tested with the form that the
// client produces. The line runs from (0, 0) to (2, 0) and thus has one segment, index 0; the
// direction runs at x = 1, midway along it, from y = -2 to y = -0.25.
std::string addCounterLine()
{
    korvanta::json::CommandInterfaceClientCounterLine::UserDirection direction;
    direction.Point0 = {1.0, -2.0};
    direction.Point1 = {1.0, -0.25};
    direction.segmentIndex = 0;
    direction.direction = korvanta::filter::detection::FORWARD;
    return korvanta::json::CommandInterfaceClientCounterLine()
        .to_json_addCounterLine("L", {{0, 0}, {2, 0}}, direction)
        .str();
}

// Must stay below the 3 minutes of callWithin: the request is held while its listener waits this
// long for a push.
constexpr auto PUSH_LIMIT = std::chrono::seconds(60);

// The entries are filled by position, in the order of the struct's fields. Where the topic is -1
// no reader is made, so those listeners leave their second argument unused.
std::vector<LoggedProcedure> loggedProcedures()
{
    const auto nothing = [](SimServer&) {};
    std::vector<LoggedProcedure> procedures;
    // A read answers from the state as it was by its line: a change made
    // after the line is not in the answer.
    procedures.push_back(
        {"Read", "GetZones", -1,
         [](SimServer& s) {
             // Exactly one zone to begin with, so the count in the answer tells when the state was
             // read.
             s.update([](SimState& state) { state.zones[pb::INCLUSION] = {zone("a", 1.0)}; });
         },
         [](SimServer& s, PushReader*) {
             s.update(
                 [](SimState& state) { state.zones[pb::INCLUSION].push_back(zone("b", 1.0)); });
             return true;
         },
         [](pb::TavrixService::Stub& stub) {
             grpc::ClientContext context;
             callWithin(context);
             pb::ZonesRequest request;
             request.set_zone_class(pb::INCLUSION);
             pb::QZone3DArray zones;
             const auto status = stub.GetZones(&context, request, &zones);
             return statusText(status) + " zones " + std::to_string(zones.zone_3d_size());
         },
         "OK zones 1"});
    // An edit is made and pushed by its line.
    procedures.push_back(
        {"EditWithAPush", "AddZone", pb::ZONE_STATE, nothing,
         [](SimServer& s, PushReader* pushes) {
             // The state is checked first: if the zone is missing, the listener reports failure
             // without waiting for a push.
             return hasZone(s.snapshot(), "z", 2.5) && pushes->waitFor(1, PUSH_LIMIT);
         },
         [](pb::TavrixService::Stub& stub) {
             grpc::ClientContext context;
             callWithin(context);
             pb::AddZoneRequest request;
             *request.mutable_zone() = zone("z", 2.5);
             pb::RequestResult result;
             const auto status = stub.AddZone(&context, request, &result);
             // A bool becomes 1 or 0 here, hence "result 1" for an accepted edit and "result 0"
             // for a refused one.
             return statusText(status) + " result " + std::to_string(result.result());
         },
         "OK result 1"});
    // A JSON command's change is made and pushed by its line.
    procedures.push_back(
        {"JsonCommandWithAPush", "SendJsonText", pb::JSON_PUSH, nothing,
         [](SimServer& s, PushReader* pushes) {
             return s.snapshot().counterLines.size() == 1 && pushes->waitFor(1, PUSH_LIMIT);
         },
         [](pb::TavrixService::Stub& stub) { return sendJson(stub, addCounterLine()); },
         "{\"reply\":\"OK\"}"});
    // An edit of a zone the server lacks is refused by its line: the zone
    // appearing after it is left as it is.
    procedures.push_back(
        {"RefusedEdit", "EditZone", -1, nothing,
         [](SimServer& s, PushReader*) {
             // The zone appears while the refused request is still held. Had the edit not been
             // decided by its line, it would now find "g" and could answer with result 1.
             s.update([](SimState& state) { state.zones[pb::INCLUSION] = {zone("g", 1.0)}; });
             return true;
         },
         [](pb::TavrixService::Stub& stub) {
             grpc::ClientContext context;
             callWithin(context);
             pb::RequestResult result;
             const auto status = stub.EditZone(&context, zone("g", 4.0), &result);
             return statusText(status) + " result " + std::to_string(result.result());
         },
         "OK result 0"});
    // A fault that declines, fails or holds a request has taken hold by its
    // line: clearing it then changes nothing.
    procedures.push_back({"DeclinedByAFault", "SetZonesEnabled", -1,
                          [](SimServer& s) {
                              SimFault declined;
                              declined.resultFalse = true;
                              s.setFault("SetZonesEnabled", declined);
                          },
                          [](SimServer& s, PushReader*) {
                              // If the fault were looked up only after the line, it would be gone
                              // by then and the request would no longer be declined.
                              s.clearFaults();
                              return true;
                          },
                          [](pb::TavrixService::Stub& stub) {
                              grpc::ClientContext context;
                              callWithin(context);
                              pb::EnableZonesRequest request;
                              request.set_zone_class(pb::INCLUSION);
                              request.set_enable(false);
                              pb::RequestResult result;
                              const auto status = stub.SetZonesEnabled(&context, request, &result);
                              return statusText(status) + " result " +
                                     std::to_string(result.result());
                          },
                          "OK result 0"});
    procedures.push_back({"FailedByAFault", "GetServerState", -1,
                          [](SimServer& s) {
                              SimFault failed;
                              failed.code = grpc::StatusCode::UNAVAILABLE;
                              s.setFault("GetServerState", failed);
                          },
                          [](SimServer& s, PushReader*) {
                              s.clearFaults();
                              return true;
                          },
                          [](pb::TavrixService::Stub& stub) {
                              grpc::ClientContext context;
                              callWithin(context);
                              pb::ServerState state;
                              return statusText(stub.GetServerState(&context, pb::Empty(), &state));
                          },
                          "status 14"});
    procedures.push_back(
        {"JsonCommandFailedByAFault", "SendJsonText", -1,
         [](SimServer& s) {
             SimFault failed;
             failed.code = grpc::StatusCode::UNAVAILABLE;
             // This fault is set for a command inside the JSON text, not for the SendJsonText
             // procedure that carries it.
             s.setJsonFault("addCounterLine", failed);
         },
         [](SimServer& s, PushReader*) {
             s.clearFaults();
             // The failed command must also have left no counter line behind.
             return s.snapshot().counterLines.empty();
         },
         [](pb::TavrixService::Stub& stub) { return sendJson(stub, addCounterLine()); },
         "status 14"});
    // The configuration lease is granted by its line.
    procedures.push_back({"ConfigurationLease", "SwitchToConfigMode", -1, nothing,
                          [](SimServer& s, PushReader*) { return s.configLeaseHeld(); },
                          [](pb::TavrixService::Stub& stub) {
                              grpc::ClientContext context;
                              callWithin(context);
                              auto stream = stub.SwitchToConfigMode(&context);
                              pb::Empty message;
                              // The message read back is the sign of the grant; a stream that ends
                              // without one makes Read return false and counts as declined.
                              const bool granted = stream->Write(message) && stream->Read(&message);
                              // Tells the server that the client will send nothing more. Finish
                              // then waits for the server to end the call, and the half-close is
                              // its cue to do so.
                              stream->WritesDone();
                              const auto status = stream->Finish();
                              return statusText(status) + (granted ? " granted" : " declined");
                          },
                          "OK granted"});
    return procedures;
}

// A test that waits for a request's line counts on what the request did:
// its state changed, its answer decided, its pushes made, or its fault taken
// hold. A listener on the line sees the request as it stands then, the
// request held until it returns.
class SimRequestLogTest : public ::testing::TestWithParam<LoggedProcedure>
{
protected:
    void SetUp() override { server.start(); }
    // What the listener uses outlives it: the server waits for its handlers
    // as it stops.
    void TearDown() override
    {
        // The listener goes first so that later lines no longer call it. Then stop waits for the
        // handlers still running, and only then is the reader they may be using destroyed.
        server.setRequestListener({});
        server.stop();
        pushes.reset();
    }

    SimServer server;
    std::unique_ptr<PushReader> pushes;
    // A promise takes one value, and a second set_value would throw, so only the first line of the
    // method runs the check.
    std::once_flag firstLine;
    // Carries the verdict from the server's thread, where the listener runs, to the test's thread.
    std::promise<bool> doneAtLine;
};

TEST_P(SimRequestLogTest, ARequestIsLoggedOnceItHasActed)
{
    const LoggedProcedure& procedure = GetParam();
    procedure.arrange(server);
    auto stub = stubFor(server);
    if (procedure.topic >= 0) {
        pushes = std::make_unique<PushReader>(*stub, pb::PubSubTopic(procedure.topic));
        // A push made before the subscription stood would be lost, and the listener would wait out
        // PUSH_LIMIT for it.
        ASSERT_TRUE(server.waitForSubscribers(procedure.topic, 1, 60s));
    }
    // Called for the lines of other procedures too, hence the comparison of the method. The
    // parameter outlives the test, so holding it by reference is enough.
    server.setRequestListener([this, &procedure](const SimRequest& request) {
        if (request.method == procedure.method) {
            std::call_once(firstLine,
                           [&] { doneAtLine.set_value(procedure.atLine(server, pushes.get())); });
        }
    });
    auto atLine = doneAtLine.get_future();
    // The request is held while the listener checks, so the answer arrives after the listener has
    // made its changes: an answer formed too late shows them here.
    EXPECT_EQ(procedure.call(*stub), procedure.answer);
    // Asserted before get, which would block forever if no line had come and the promise had never
    // been set.
    ASSERT_EQ(atLine.wait_for(60s), std::future_status::ready) << "the request was not logged";
    EXPECT_TRUE(atLine.get()) << "what it asked for was not done or pushed by its line";
}

// Names each instance after its procedure, so a failure reads as ".../EditWithAPush" instead of a
// bare index.
INSTANTIATE_TEST_SUITE_P(Procedures, SimRequestLogTest, ::testing::ValuesIn(loggedProcedures()),
                         [](const ::testing::TestParamInfo<LoggedProcedure>& info) {
                             return info.param.name;
                         });

} // namespace
