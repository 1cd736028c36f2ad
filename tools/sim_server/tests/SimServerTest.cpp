// The simulated server is the peer of every command-channel test: its
// lifecycle, its answers from state, its pushes and its faults must hold.
#include "sim_server/SimServer.h"

#include "tavrix_service.grpc.pb.h"

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimServer;
using namespace std::chrono_literals;

std::unique_ptr<pb::TavrixService::Stub> stubFor(const SimServer& server)
{
    return pb::TavrixService::NewStub(
        grpc::CreateChannel(server.target(), grpc::InsecureChannelCredentials()));
}

void withDeadline(grpc::ClientContext& context)
{
    context.set_deadline(std::chrono::system_clock::now() + 5s);
}

TEST(SimServerTest, RestartKeepsThePortAndTheState)
{
    SimServer server;
    server.start();
    const auto port = server.port();
    ASSERT_NE(port, 0);
    server.update([](auto& state) { state.serverState.set_version("v7"); });
    server.restart();
    EXPECT_EQ(server.port(), port);

    auto stub = stubFor(server);
    grpc::ClientContext context;
    withDeadline(context);
    pb::ServerState state;
    ASSERT_TRUE(stub->GetServerState(&context, pb::Empty(), &state).ok());
    EXPECT_EQ(state.version(), "v7");
    server.stop();
    server.stop();
    EXPECT_FALSE(server.isRunning());
}

TEST(SimServerTest, FaultsAreAppliedPerProcedureAndLogged)
{
    SimServer server;
    server.start();
    SimFault fault;
    fault.code = grpc::StatusCode::UNAVAILABLE;
    fault.message = "down";
    fault.details = "for maintenance";
    server.setFault("GetServerState", fault);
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
        SimFault hang;
        hang.hang = true;
        server.setFault("GetRulesEnabled", hang);
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + 200ms);
        pb::EnableResult result;
        EXPECT_EQ(stub->GetRulesEnabled(&context, pb::Empty(), &result).error_code(),
                  grpc::StatusCode::DEADLINE_EXCEEDED);
    }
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
    EXPECT_EQ(push.zone_state().events(0).zone_uuid(), add.zone().uuid());
    EXPECT_EQ(server.snapshot().zones[pb::INCLUSION].size(), 1u);
    streamContext.TryCancel();
}

// A test that waits for a PubSub request in the log then pushes: the line
// comes once the stream is subscribed, however long the subscription takes,
// and the first push reaches the stream.
TEST(SimServerTest, PubSubIsLoggedOnceSubscribed)
{
    SimServer server;
    server.start();
    server.setSubscriptionDelay(300ms);
    auto stub = stubFor(server);
    grpc::ClientContext streamContext;
    streamContext.set_deadline(std::chrono::system_clock::now() + 60s);
    auto stream = stub->PubSub(&streamContext);
    pb::PubSubRequest subscribe;
    subscribe.set_topic(pb::JSON_PUSH);
    ASSERT_TRUE(stream->Write(subscribe));
    ASSERT_TRUE(server.waitForRequests("PubSub", 1, 60s));
    server.pushJson("first");
    // A second push once the subscription stands, so that a lost first one
    // shows at once.
    ASSERT_TRUE(server.waitForSubscribers(pb::JSON_PUSH, 1, 60s));
    server.pushJson("second");
    pb::PubSubResponse push;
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
    const auto sensors = [](std::initializer_list<std::pair<const char*, const char*>> list) {
        pb::SettingsSectionResponse::SensorLocation location;
        for (const auto& entry : list) {
            auto* sensor = location.add_sensor();
            sensor->set_name(entry.first);
            sensor->set_host(entry.second);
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
    server.update([](auto& state) { state.recordings = {"yard.brec"}; });
    server.start();
    auto stub = stubFor(server);
    grpc::ClientContext streamContext;
    streamContext.set_deadline(std::chrono::system_clock::now() + 60s);
    auto stream = stub->PubSub(&streamContext);
    for (const auto topic : {pb::SERVER_MESSAGE, pb::SERVER_STATE}) {
        pb::PubSubRequest subscribe;
        subscribe.set_topic(topic);
        ASSERT_TRUE(stream->Write(subscribe));
        ASSERT_TRUE(server.waitForSubscribers(topic, 1, 60s));
    }
    pb::PubSubResponse push;
    const auto nextState = [&] {
        push.Clear();
        EXPECT_TRUE(stream->Read(&push));
        EXPECT_EQ(push.topic(), pb::SERVER_STATE);
        return push.server_state();
    };
    nextState();
    const auto play = [&](pb::PlaybackCommand command) {
        grpc::ClientContext context;
        withDeadline(context);
        pb::PlaybackRequest request;
        request.set_cmd(command);
        pb::PlaybackResponse response;
        return stub->Playback(&context, request, &response).ok() && response.result();
    };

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
    EXPECT_FALSE(server.endPlayback());
    ASSERT_TRUE(play(pb::RESUME));
    EXPECT_FALSE(nextState().is_paused());

    ASSERT_TRUE(server.endPlayback());
    const pb::ServerState ended = nextState();
    EXPECT_FALSE(ended.is_capturing());
    EXPECT_FALSE(ended.is_paused());
    EXPECT_EQ(ended.mode(), pb::PLAYBACK);
    EXPECT_EQ(ended.brec_name(), "yard.brec");
    ASSERT_TRUE(stream->Read(&push));
    EXPECT_EQ(push.topic(), pb::SERVER_MESSAGE);
    EXPECT_EQ(push.server_message().play_msg().state(), pb::PlayMessage::REPLAY_COMPLETE);
    EXPECT_FALSE(server.endPlayback());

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
        state.spinUpDelay = std::chrono::hours(1);
    });
    server.start();
    EXPECT_TRUE(server.idle());
    SimFault hang;
    hang.hang = true;
    server.setFault("GetServerState", hang);
    auto stub = stubFor(server);
    grpc::ClientContext hung;
    withDeadline(hung);
    std::thread caller([&] {
        pb::ServerState state;
        EXPECT_FALSE(stub->GetServerState(&hung, pb::Empty(), &state).ok());
    });
    ASSERT_TRUE(server.waitForRequests("GetServerState", 1, 60s));
    EXPECT_FALSE(server.idle());
    hung.TryCancel();
    caller.join();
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
        request.set_command(pb::GET_COMMAND);
        request.set_stream(c.get);
        grpc::ClientContext context;
        withDeadline(context);
        ASSERT_TRUE(stub->Settings(&context, request, &response).ok());
        EXPECT_NE(response.stream().find(c.expected), std::string::npos) << response.stream();
    }
    pb::SettingsRequest broken;
    broken.set_command(pb::GET_COMMAND);
    broken.set_format(pb::JSON_FORMAT);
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
    ASSERT_TRUE(stream->Read(&first)); // the state on subscription

    std::thread caller([&] {
        grpc::ClientContext context;
        withDeadline(context);
        pb::ServerState state;
        EXPECT_FALSE(stub->GetServerState(&context, pb::Empty(), &state).ok());
    });
    ASSERT_TRUE(server.waitForRequests("GetServerState", 1, 5s));
    const auto before = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    caller.join();
    pb::PubSubResponse next;
    EXPECT_FALSE(stream->Read(&next));
}

} // namespace
