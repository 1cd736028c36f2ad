// Push topics: each push reaches its one handler once, across
// re-subscriptions, restarts and dropped streams.
#include "grpc_client/GrpcClient.h"
#include "sim_server/SimServer.h"

#include <gtest/gtest.h>
#include <test_support/Wait.h>

#include <atomic>
#include <thread>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using korvanta::tavrix::grpc_client::GrpcClient;
using korvanta::tavrix::sim::SimServer;
using korvanta::test_support::connectWhenUp;
using korvanta::test_support::waitUntil;
using namespace std::chrono_literals;

// Exposes the topic subscription that the typed client library builds on.
class TopicClient : public GrpcClient
{
public:
    using GrpcClient::subscribeTopic;
};

// The state is the same for each message; the content is what lets a test tell pushes apart.
pb::ServerMessage message(const std::string& content)
{
    pb::ServerMessage m;
    m.mutable_state_msg()->set_state(pb::StateMessage::SENSOR_SPUN_UP);
    m.set_content(content);
    return m;
}

TEST(PubSubTest, ResubscribingReplacesTheHandlerSoEachPushArrivesOnce)
{
    SimServer server;
    server.start();
    GrpcClient client;
    ASSERT_TRUE(connectWhenUp(client, server.target()));

    // Atomic because the handlers count while the test thread polls.
    std::atomic<int> stale{0};
    std::atomic<int> current{0};
    // Each subscription replaces the one before, so any push that reaches these handlers shows up
    // in stale.
    for (int i = 0; i < 3; ++i) {
        client.subscribeToServerMessage([&](const pb::ServerMessage&) { ++stale; });
    }
    std::string content;
    std::mutex mutex;
    client.subscribeToServerMessage([&](const pb::ServerMessage& m) {
        std::lock_guard<std::mutex> lock(mutex);
        content += m.content();
        // Counted after the append and under the lock, so once current is 3 the content holds all
        // three texts.
        ++current;
    });
    // Logged once subscribed.
    ASSERT_TRUE(server.waitForRequests("PubSub", 1, 60s));
    EXPECT_EQ(server.requests("PubSub").size(), 1u); // asked once per stream

    for (const char* text : {"a", "b", "c"}) {
        server.pushServerMessage(message(text));
    }
    ASSERT_TRUE(waitUntil([&] { return current == 3; }));
    // waitUntil returns as soon as the third push is seen; the pause gives a duplicate time to
    // arrive before the count is checked again.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(current, 3);
    EXPECT_EQ(stale, 0);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(content, "abc");
}

TEST(PubSubTest, PushesFlowAgainAfterARestartAndResubscription)
{
    SimServer server;
    server.start();
    TopicClient client;
    std::atomic<int> losses{0};
    // Registered before connecting so that no change of the connection is missed.
    client.subscribeToServerConnection([&](bool up) { losses += up ? 0 : 1; });
    std::atomic<int> states{0};
    // Run again after the restart, since a topic subscription made this way is renewed by hand for
    // the new connection.
    auto subscribe = [&] {
        client.subscribeTopic(pb::SERVER_STATE, [&](const pb::PubSubResponse& r) {
            if (r.has_server_state()) {
                ++states;
            }
        });
    };
    ASSERT_TRUE(connectWhenUp(client, server.target()));
    subscribe();
    ASSERT_TRUE(waitUntil([&] { return states == 1; })); // the state on subscription

    server.restart();
    // Waits for the client to notice the loss first; reconnecting earlier could still meet the old
    // connection.
    ASSERT_TRUE(waitUntil([&] { return losses == 1; }));
    ASSERT_TRUE(connectWhenUp(client, server.target()));
    subscribe();
    ASSERT_TRUE(waitUntil([&] { return states == 2; }));
    // The second state came with the new subscription; this explicit push must bring the third.
    server.pushServerState();
    ASSERT_TRUE(waitUntil([&] { return states == 3; }));
    EXPECT_EQ(losses, 1);
}

// Counts both directions of the connection callback, so a repeated loss and an unexpected
// reconnect would each be noticed.
TEST(PubSubTest, ADroppedStreamIsReportedLostOnce)
{
    SimServer server;
    server.start();
    GrpcClient client;
    std::atomic<int> ups{0};
    std::atomic<int> losses{0};
    client.subscribeToServerConnection([&](bool up) { up ? ++ups : ++losses; });
    client.subscribeToServerMessage([](const pb::ServerMessage&) {});
    ASSERT_TRUE(connectWhenUp(client, server.target()));
    ASSERT_TRUE(waitUntil([&] { return ups == 1; }));
    // Makes sure the server has the subscribed stream before it is told to drop it.
    ASSERT_TRUE(server.waitForSubscribers(pb::SERVER_MESSAGE, 1, 60s));

    server.dropStreams();
    ASSERT_TRUE(waitUntil([&] { return losses == 1; }));
    EXPECT_FALSE(client.isConnectedToServer());
    // Leaves time for a second loss report to show up.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(losses, 1);
    EXPECT_EQ(ups, 1);

    // The channel still stands: the next attempt opens a new stream at once.
    EXPECT_TRUE(connectWhenUp(client, server.target()));
    EXPECT_TRUE(waitUntil([&] { return ups == 2; }));
}

// Counting comes before the throw, so a count of 2 means the second push was delivered after the
// first had thrown. The connection must also still be up afterwards.
TEST(PubSubTest, AThrowingHandlerDoesNotStopTheStream)
{
    SimServer server;
    server.start();
    GrpcClient client;
    std::atomic<int> calls{0};
    client.subscribeToServerMessage([&](const pb::ServerMessage&) {
        ++calls;
        throw std::runtime_error("handler failure");
    });
    ASSERT_TRUE(connectWhenUp(client, server.target()));
    ASSERT_TRUE(server.waitForSubscribers(pb::SERVER_MESSAGE, 1, 60s));
    server.pushServerMessage(message("x"));
    server.pushServerMessage(message("y"));
    EXPECT_TRUE(waitUntil([&] { return calls == 2; }));
    EXPECT_TRUE(client.isConnectedToServer());
}

} // namespace
