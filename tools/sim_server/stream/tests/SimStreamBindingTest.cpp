#include <sim_server/SimServer.h>
#include <sim_stream/FrameEncoder.h>
#include <sim_stream/SimStreamBinding.h>

#include <QCoreApplication>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// Connects to port on loopback and waits for the first stream bytes.
bool receivesFrames(quint16 port)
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
    return received.startsWith(
        QByteArray::fromStdString(tavrix_sim::FrameEncoder::cloudSeparator()));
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
    tavrix_sim::SimStreamServer::Options options;
    options.rateHz = 50;
    options.scene.rows = 2;
    options.scene.columns = 10;
    tavrix_sim::SimStreamService stream(options);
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

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
