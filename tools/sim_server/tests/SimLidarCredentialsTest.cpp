// The simulated server's lidar credential commands, served by the vault
// library's credential service, and the authentication failures of the
// lidars that need credentials.
#include "sim_server/SimServer.h"

#include "tavrix_service.grpc.pb.h"

#include <grpc_client/CommandInterfaceClientLidarCredentials.h>
#include <secure_vault/LidarSecureVaultManager.h>

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using korvanta::json::CommandInterfaceClientLidarCredentials;
using korvanta::tavrix::sim::SimServer;
using korvanta::tavrix::sim::SimState;
using korvanta::vault::lidar::LidarSecureVaultManager;
using namespace std::chrono_literals;

// Encrypts with the vault manager of this process. The simulated server runs in the same process
// and uses the same instance, so it can decrypt what is sent here.
std::string encrypted(const std::string& clear)
{
    return LidarSecureVaultManager::getInstance().getEncryptedString(clear);
}

class SimLidarCredentialsTest : public ::testing::Test
{
protected:
    // The lidar and the login it accepts are put into the state before the start, so its
    // authentication failure is already due when a client subscribes.
    void SetUp() override
    {
        server.update([](SimState& state) {
            state.lidarCredentials = {{"10.0.0.2", "lidaruser", "Lidar#1"}};
        });
        server.start();
        stub = pb::TavrixService::NewStub(
            grpc::CreateChannel(server.target(), grpc::InsecureChannelCredentials()));
    }

    // Returns the reply as raw text, so the tests compare it exactly, spaces included. A failed
    // call is a test failure and gives the text of an empty reply.
    std::string send(const std::stringstream& command)
    {
        pb::JsonMessage request;
        request.set_text(command.str());
        pb::JsonMessage reply;
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + 5s);
        EXPECT_TRUE(stub->SendJsonText(&context, request, &reply).ok());
        return reply.text();
    }

    // Declared before the stub, so it is destroyed after it.
    SimServer server;
    std::unique_ptr<pb::TavrixService::Stub> stub;
    CommandInterfaceClientLidarCredentials builder;
};

// The steps build on each other: each reply depends on what the earlier commands left in the
// vault.
TEST_F(SimLidarCredentialsTest, CommandsReachTheVault)
{
    EXPECT_EQ(send(builder.to_json_GetSensorsSecured()), R"({"reply": "OK", "result": ""})");
    EXPECT_EQ(
        send(builder.to_json_SetSensorCredentials({{"10.0.0.1", "one", encrypted("One#0001")},
                                                   {"10.0.0.2", "two", encrypted("Two#0002")}})),
        R"({"reply": "OK"})");
    EXPECT_EQ(send(builder.to_json_GetSensorsSecured()),
              R"({"reply": "OK", "result": "10.0.0.1,10.0.0.2"})");
    EXPECT_EQ(send(builder.to_json_RemoveSensorCredentials("10.0.0.1")),
              R"({"reply": "OK", "host_removed": "true"})");
    // An empty user name is refused, and the list read next shows that nothing was stored for
    // 10.0.0.3.
    EXPECT_EQ(send(builder.to_json_SetSensorCredentials("10.0.0.3", "", encrypted("x"))),
              R"({"reply": "FAIL"})");
    const auto stored = LidarSecureVaultManager::getInstance().getLidarCredentialsList();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].host, "10.0.0.2");
    // The password comes back in clear, so the encrypted text from the command was decrypted on
    // its way.
    EXPECT_EQ(LidarSecureVaultManager::getInstance().getUserAndPwd("10.0.0.2")->second, "Two#0002");
    EXPECT_TRUE(std::filesystem::exists(server.vaultPath()));

    // A reply set for the id still wins.
    server.setJsonReply("GetSensorsSecured", R"({"reply": "OK", "result": "x"})");
    EXPECT_EQ(send(builder.to_json_GetSensorsSecured()), R"({"reply": "OK", "result": "x"})");
}

TEST_F(SimLidarCredentialsTest, MarkedLidarFailsUntilItsCredentialsAreSet)
{
    grpc::ClientContext streamContext;
    // Applies to the whole stream, so a push that never comes makes a read fail after at most ten
    // seconds instead of hanging.
    streamContext.set_deadline(std::chrono::system_clock::now() + 10s);
    auto stream = stub->PubSub(&streamContext);
    pb::PubSubRequest subscribe;
    subscribe.set_topic(pb::SERVER_MESSAGE);
    ASSERT_TRUE(stream->Write(subscribe));
    // Blocks until the next push; when the stream has ended it records a failure and returns an
    // empty message.
    const auto next = [&stream] {
        pb::PubSubResponse push;
        EXPECT_TRUE(stream->Read(&push));
        return push.server_message();
    };
    // The vault has no credentials for the lidar yet, so the failure arrives without any command
    // having been sent.
    pb::ServerMessage message = next();
    EXPECT_EQ(message.state_msg().state(), pb::StateMessage::SENSOR_AUTHENTICATION_FAILED);
    EXPECT_EQ(message.state_msg().sensor_ip(), "10.0.0.2");
    EXPECT_EQ(message.content(), "10.0.0.2");

    // Setting credentials makes the lidar try again: the wrong password brings a second failure
    // for the same address.
    send(builder.to_json_SetSensorCredentials("10.0.0.2", "lidaruser", encrypted("wrong#1")));
    EXPECT_EQ(next().state_msg().sensor_ip(), "10.0.0.2");

    send(builder.to_json_SetSensorCredentials("10.0.0.2", "lidaruser", encrypted("Lidar#1")));
    // That no failure follows cannot be waited for, so a message of the test's own is pushed after
    // the right password. The stream keeps its order: a failure pushed before the marker would be
    // read in its place.
    pb::ServerMessage marker;
    marker.mutable_general_msg();
    marker.set_content("marker");
    server.pushServerMessage(marker);
    EXPECT_EQ(next().content(), "marker");
    streamContext.TryCancel();
}

TEST(SimLidarVaultPathTest, OpensTheGivenFileAndRemovesOnlyItsOwnFolder)
{
    const std::string folder = ::testing::TempDir() + "sim-vault-path-test";
    std::filesystem::create_directories(folder);
    std::string ownFolder;
    {
        SimServer server;
        server.start();
        // Saved now, because the path is needed after the server is gone.
        ownFolder = std::filesystem::path(server.vaultPath()).parent_path();
        EXPECT_TRUE(std::filesystem::exists(server.vaultPath()));
    }
    // The server's destructor ran at the end of the block and took the folder it had made for
    // itself along.
    EXPECT_FALSE(std::filesystem::exists(ownFolder));
    {
        SimServer server;
        // Set before the start, which is when the vault file is opened.
        server.setVaultPath(folder + "/vault.dat");
        server.start();
        EXPECT_TRUE(std::filesystem::exists(folder + "/vault.dat"));
    }
    // A path given from outside belongs to the caller: the file outlives the server, and the test
    // has to remove the folder itself.
    EXPECT_TRUE(std::filesystem::exists(folder + "/vault.dat"));
    std::filesystem::remove_all(folder);
}

} // namespace
