// Connection lifecycle of GrpcClient against the simulated server.
#include "grpc_client/GrpcClient.h"
#include "sim_server/SimServer.h"

#include <gtest/gtest.h>
#include <test_support/Wait.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using korvanta::tavrix::grpc_client::GrpcClient;
using korvanta::tavrix::sim::SimServer;
using korvanta::test_support::connectWhenUp;
using korvanta::test_support::waitUntil;
using namespace std::chrono_literals;

struct EventLog
{
    std::mutex mutex;
    std::vector<bool> events;
    void add(bool up)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(up);
    }
    std::vector<bool> get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

// Exposes the channel, whose existence shows that an attempt is under way.
struct ProbedClient : GrpcClient
{
    using GrpcClient::currentChannel;
};

TEST(ConnectionTest, RestartGivesEachListenerOneLossThenOneUp)
{
    SimServer server;
    server.start();
    GrpcClient client;
    EventLog first;
    EventLog second;
    client.subscribeToServerConnection([&](bool up) { first.add(up); });
    client.subscribeToServerConnection([&](bool up) { second.add(up); });

    ASSERT_TRUE(connectWhenUp(client, server.target()));
    EXPECT_TRUE(client.isConnectedToServer());
    ASSERT_TRUE(waitUntil([&] { return first.get().size() == 1 && second.get().size() == 1; }));

    server.restart();
    ASSERT_TRUE(waitUntil([&] { return first.get().size() == 2 && second.get().size() == 2; }));
    EXPECT_FALSE(client.isConnectedToServer());
    ASSERT_TRUE(connectWhenUp(client, server.target()));
    ASSERT_TRUE(waitUntil([&] { return first.get().size() >= 3 && second.get().size() >= 3; }));
    std::this_thread::sleep_for(100ms); // nothing further may follow
    const std::vector<bool> expected{true, false, true};
    EXPECT_EQ(first.get(), expected);
    EXPECT_EQ(second.get(), expected);

    // An owner's disconnect and shutdown are not reported.
    client.disconnectFromServer();
    client.disconnectFromServer();
    client.shutdown();
    client.shutdown();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(first.get(), expected);
    EXPECT_FALSE(client.isRunning());
}

TEST(ConnectionTest, ConnectingToAClosedPortGivesUpInAboutASecond)
{
    std::uint16_t closedPort = 0;
    {
        SimServer probe;
        probe.start();
        closedPort = probe.port();
    }
    GrpcClient client;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.tryConnectToServer("127.0.0.1:" + std::to_string(closedPort)));
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_GE(took, 800ms);
    EXPECT_LT(took, 3s);
    EXPECT_FALSE(client.isConnectedToServer());
}

TEST(ConnectionTest, ShutdownDuringAnAttemptEndsItAndNothingConnectsAfter)
{
    SimServer server;
    server.start();
    const std::string target = server.target();
    server.stop();

    ProbedClient client;
    bool connected = true;
    std::thread attempt([&] { connected = client.tryConnectToServer(target); });
    // The attempt is under way once its channel exists; with the server down
    // it cannot succeed before the shutdown. How soon the shutdown ends it
    // is a matter of speed, which a loaded machine stretches by seconds: it
    // is not timed here.
    const bool underWay = waitUntil([&] { return client.currentChannel() != nullptr; });
    client.shutdown(); // returns once the attempt has ended
    attempt.join();
    ASSERT_TRUE(underWay);
    EXPECT_FALSE(connected);
    EXPECT_FALSE(client.isConnectedToServer());

    // The server is up again, yet the client never connects.
    server.start();
    EXPECT_FALSE(client.tryConnectToServer(target));
    EXPECT_FALSE(client.isConnectedToServer());
}

TEST(ConnectionTest, DestroyingTheClientInsideItsListenerIsSafe)
{
    SimServer server;
    server.start();
    auto* client = new GrpcClient;
    std::atomic<bool> destroyed{false};
    client->subscribeToServerConnection([&](bool up) {
        if (!up) {
            delete client;
            destroyed = true;
        }
    });
    client->subscribeToServerMessage([](const pb::ServerMessage&) {});
    ASSERT_TRUE(connectWhenUp(*client, server.target()));
    ASSERT_TRUE(server.waitForSubscribers(pb::SERVER_MESSAGE, 1, 60s));
    server.dropStreams();
    EXPECT_TRUE(waitUntil([&] { return destroyed.load(); }));
}

} // namespace
