#include <sim_server/SimHttpSecurity.h>
#include <sim_server/SimServer.h>
#include <sim_stream/FrameEncoder.h>
#include <sim_stream/SimStreamBinding.h>

#include "SmallStream.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Connects to port on loopback and waits for the first stream bytes:
// whether they begin with separator (by default a plain cloud's).
bool receivesFrames(quint16 port,
                    const std::string& separator = tavrix_sim::FrameEncoder::cloudSeparator())
{
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    if (!socket.waitForConnected(5000)) {
        return false;
    }
    QByteArray received;
    for (int i = 0; i < 100 && received.size() < 16; ++i) {
        socket.waitForReadyRead(100);
        received += socket.readAll();
    }
    return received.startsWith(QByteArray::fromStdString(separator));
}

bool refused(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    return !socket.waitForConnected(2000);
}

} // namespace

// The stream starts, restarts and stops with the command server, on the same
// ports, and the server state reports them.
TEST(SimStreamBindingTest, StreamFollowsTheCommandServer)
{
    tavrix_sim::SimStreamService stream(smallStream());
    korvanta::tavrix::sim::SimServer server("127.0.0.1", 0);
    tavrix_sim::bindStreamToServer(server, stream);

    server.start();
    const quint16 monitor = stream.monitorPort();
    const quint16 configure = stream.configurePort();
    ASSERT_NE(monitor, 0);
    ASSERT_NE(configure, 0);
    EXPECT_EQ(server.snapshot().serverState.monitor_client_port_number(), monitor);
    EXPECT_EQ(server.snapshot().serverState.configure_client_port_number(), configure);
    EXPECT_TRUE(receivesFrames(monitor));
    EXPECT_TRUE(receivesFrames(configure));

    server.restart();
    EXPECT_EQ(stream.monitorPort(), monitor);
    EXPECT_EQ(server.snapshot().serverState.monitor_client_port_number(), monitor);
    EXPECT_TRUE(receivesFrames(monitor));

    server.stop();
    EXPECT_TRUE(refused(monitor));
    EXPECT_TRUE(refused(configure));
}

// A server that stops capturing (live stopped) sends no clouds until it
// captures again.
TEST(SimStreamBindingTest, StreamSendsOnlyWhileCapturing)
{
    tavrix_sim::SimStreamService stream(smallStream());
    korvanta::tavrix::sim::SimServer server("127.0.0.1", 0);
    const auto capture = [&server](bool on) {
        server.update([on](korvanta::tavrix::sim::SimState& state) {
            state.serverState.set_is_capturing(on);
        });
    };
    capture(true);
    tavrix_sim::bindStreamToServer(server, stream);
    tavrix_sim::sendWhileCapturing(server, stream);
    server.start();
    const quint16 monitor = stream.monitorPort();
    EXPECT_TRUE(receivesFrames(monitor));

    capture(false);
    {
        // Frames built before the change may still go out in the first
        // moments; after them, 50 ticks at 50 Hz send nothing.
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", monitor);
        ASSERT_TRUE(socket.waitForConnected(5000));
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < settle) {
            socket.waitForReadyRead(50);
            socket.readAll();
        }
        QByteArray late;
        const std::int64_t tick = stream.ticks();
        while (stream.ticks() < tick + 50) {
            socket.waitForReadyRead(50);
            late += socket.readAll();
        }
        EXPECT_TRUE(late.isEmpty()) << late.size() << " bytes while not capturing";
    }
    capture(true);
    EXPECT_TRUE(receivesFrames(monitor));
    server.stop();
}

// Encrypted while the security endpoint is secured, plain at once after.
TEST(SimStreamBindingTest, StreamIsEncryptedWhileSecured)
{
    tavrix_sim::SimStreamService stream(smallStream());
    korvanta::tavrix::sim::SimServer server("127.0.0.1", 0);
    tavrix_sim::bindStreamToServer(server, stream);
    korvanta::tavrix::sim::SimHttpSecurity http;
    http.setSecured(true);
    tavrix_sim::encryptWhileSecured(http, stream);
    server.start();
    const quint16 monitor = stream.monitorPort();
    EXPECT_TRUE(receivesFrames(monitor, tavrix_sim::FrameEncoder::encryptedSeparator()));
    http.setSecured(false);
    EXPECT_TRUE(receivesFrames(monitor));
    http.setSecured(true);
    EXPECT_TRUE(receivesFrames(monitor, tavrix_sim::FrameEncoder::encryptedSeparator()));
    server.stop();
    http.setStreamModeListener({});
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
