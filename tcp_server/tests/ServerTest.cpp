#include <tcp_server/Connection.h>
#include <tcp_server/Server.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/system/system_error.hpp>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "TestClient.h"

namespace {

using korvanta::intercoms::Connection;
using korvanta::intercoms::Server;
using korvanta::intercoms::testing::LoopbackServer;
using korvanta::intercoms::testing::Shared;
using korvanta::intercoms::testing::TestClient;
using Bytes = std::vector<std::uint8_t>;

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool ipv6Loopback()
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// What the server's thread reports of every connection, in order.
struct Record
{
    int accepted = 0;
    int closed = 0;
    std::vector<std::string> pieces;
    std::shared_ptr<Connection> last;

    std::string received() const
    {
        std::string all;
        for (const auto& piece : pieces) {
            all += piece;
        }
        return all;
    }
};

// Records every connection; `onAccept` may answer a new connection from the server's thread.
using OnAccept = std::function<void(const std::shared_ptr<Connection>&)>;

LoopbackServer::Wiring recordInto(Shared<Record>& record, OnAccept onAccept = {})
{
    return [&record, onAccept](Server& server) {
        server.connect([&record, onAccept](std::shared_ptr<Connection> connection) {
            if (onAccept) {
                onAccept(connection); // its slots run before the recording ones
            }
            connection->connectData([&record](Bytes data) {
                record.update([&](Record& r) { r.pieces.push_back(text(data)); });
            });
            connection->connectClosed([&record] { record.update([](Record& r) { ++r.closed; }); });
            record.update([&](Record& r) {
                ++r.accepted;
                r.last = connection;
            });
        });
    };
}

TEST(ServerTest, ReceivedBytesArriveInOrderInPiecesOfAtMost32)
{
    Shared<Record> record;
    LoopbackServer server(recordInto(record));
    std::string sent;
    for (int i = 0; i < 100; ++i) {
        sent.push_back(static_cast<char>('!' + i % 90));
    }
    TestClient client(server.port());
    ASSERT_TRUE(client.send(sent));

    ASSERT_TRUE(record.waitUntil([&](const Record& r) { return r.received().size() == 100; }));
    const Record r = record.get();
    EXPECT_EQ(r.received(), sent);
    for (const auto& piece : r.pieces) {
        EXPECT_LE(piece.size(), 32u);
        EXPECT_FALSE(piece.empty());
    }
}

TEST(ServerTest, ConnectAndCloseReportsOneConnectionAndOneClose)
{
    Shared<Record> record;
    LoopbackServer server(recordInto(record));
    {
        TestClient client(server.port());
        ASSERT_TRUE(client.connected());
    }
    ASSERT_TRUE(record.waitUntil([](const Record& r) { return r.closed == 1; }));
    EXPECT_EQ(record.get().accepted, 1);
    EXPECT_TRUE(record.get().pieces.empty());
}

TEST(ServerTest, WriteWithCloseAfterDeliversEveryByteThenEndsTheStream)
{
    const std::string answer(100000, 'a');
    Shared<Record> record;
    LoopbackServer server(recordInto(record, [&](const std::shared_ptr<Connection>& connection) {
        connection->write(bytes(answer), true);
        connection->write(bytes("dropped"), false); // after the close: never sent
    }));
    TestClient client(server.port());
    bool closed = false;
    EXPECT_EQ(client.readToEnd(closed), answer);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(record.waitUntil([](const Record& r) { return r.closed == 1; }));
}

TEST(ServerTest, BackToBackWritesArriveWholeAndInOrder)
{
    // Large enough that the kernel takes each in several sends.
    const std::string first(4 * 1024 * 1024, 'a');
    const std::string second(4 * 1024 * 1024, 'b');
    Shared<Record> record;
    LoopbackServer server(recordInto(record, [&](const std::shared_ptr<Connection>& connection) {
        connection->write(bytes(first), false);
        connection->write(bytes(second), false);
        connection->write(bytes("c"), true);
    }));
    TestClient client(server.port());
    bool closed = false;
    const std::string received = client.readToEnd(closed);
    EXPECT_TRUE(closed);
    ASSERT_EQ(received.size(), first.size() + second.size() + 1);
    EXPECT_TRUE(received == first + second + "c");
}

TEST(ServerTest, WriteFromAnotherThreadCopiesTheCallersBytes)
{
    Shared<Record> record;
    LoopbackServer server(recordInto(record));
    TestClient client(server.port());
    ASSERT_TRUE(record.waitUntil([](const Record& r) { return r.last != nullptr; }));
    const std::shared_ptr<Connection> connection = record.get().last;

    auto message = std::make_unique<Bytes>(bytes("from the test thread"));
    connection->write(*message, false);
    message.reset(); // the write is still pending on the server's thread
    connection->write(bytes("; then closed"), true);

    bool closed = false;
    EXPECT_EQ(client.readToEnd(closed), "from the test thread; then closed");
    EXPECT_TRUE(closed);
}

TEST(ServerTest, StopWithoutClientsEndsRun)
{
    LoopbackServer server;
    server.server().stop();
    EXPECT_TRUE(server.waitUntilStopped());
    EXPECT_FALSE(server.failure());
    EXPECT_FALSE(TestClient(server.port()).connected());
}

TEST(ServerTest, StopWithAClientRunsUntilThatClientLeaves)
{
    // The client asks for the stop, so that it has taken effect once its bytes are recorded.
    std::atomic<Server*> serving{nullptr};
    Shared<Record> record;
    LoopbackServer server(recordInto(record, [&](const std::shared_ptr<Connection>& connection) {
        connection->connectData([&](Bytes data) {
            if (text(data) == "stop") {
                serving.load()->stop();
            }
        });
    }));
    serving = &server.server();
    auto client = std::make_unique<TestClient>(server.port());
    ASSERT_TRUE(client->send("stop"));
    ASSERT_TRUE(record.waitUntil([](const Record& r) { return r.received() == "stop"; }));

    // No longer listening, yet still serving the connection it has.
    EXPECT_FALSE(TestClient(server.port()).connected());
    ASSERT_TRUE(client->send(" still served"));
    ASSERT_TRUE(
        record.waitUntil([](const Record& r) { return r.received() == "stop still served"; }));
    EXPECT_FALSE(server.stopped());

    client.reset();
    EXPECT_TRUE(server.waitUntilStopped());
    EXPECT_EQ(record.get().closed, 1);
}

TEST(ServerTest, StoppingTwiceReportsOneClose)
{
    Shared<Record> record;
    LoopbackServer server(recordInto(record, [](const std::shared_ptr<Connection>& connection) {
        std::weak_ptr<Connection> weak = connection;
        connection->connectData([weak](Bytes) {
            weak.lock()->stop();
            weak.lock()->stop();
        });
    }));
    TestClient client(server.port());
    ASSERT_TRUE(client.send("x"));
    bool closed = false;
    client.readToEnd(closed);
    EXPECT_TRUE(closed);
    // Stopping from another thread after the fact changes nothing either.
    ASSERT_TRUE(record.waitUntil([](const Record& r) { return r.last != nullptr; }));
    record.get().last->stop();
    server.server().stop();
    EXPECT_TRUE(server.waitUntilStopped());
    EXPECT_EQ(record.get().closed, 1);
}

TEST(ServerTest, DirectlyStoppedConnectionIsReleasedWhileTheServerRunsOn)
{
    // Each connection is held only by the server: its data slot stops it on the first byte.
    Shared<std::vector<std::weak_ptr<Connection>>> seen;
    Shared<int> closed;
    LoopbackServer server([&](Server& s) {
        s.connect([&](std::shared_ptr<Connection> connection) {
            std::weak_ptr<Connection> weak = connection;
            connection->connectData([weak](Bytes) {
                if (auto self = weak.lock()) {
                    self->stop();
                }
            });
            connection->connectClosed([&] { closed.update([](int& n) { ++n; }); });
            seen.update([&](auto& all) { all.push_back(weak); });
        });
    });
    for (int i = 1; i <= 3; ++i) {
        TestClient client(server.port());
        ASSERT_TRUE(client.send("garbage"));
        bool ended = false;
        client.readToEnd(ended);
        EXPECT_TRUE(ended);
        ASSERT_TRUE(closed.waitUntil([i](int n) { return n == i; }));
    }
    EXPECT_TRUE(seen.waitUntil([](const std::vector<std::weak_ptr<Connection>>& all) {
        for (const auto& weak : all) {
            if (!weak.expired()) {
                return false;
            }
        }
        return all.size() == 3;
    }));
    EXPECT_FALSE(server.stopped());
}

TEST(ServerTest, ListensOnIPv4OrIPv6AsConfigured)
{
    {
        Shared<Record> record;
        LoopbackServer server(recordInto(record), false);
        EXPECT_TRUE(TestClient(server.port(), false).connected());
        if (ipv6Loopback()) {
            EXPECT_FALSE(TestClient(server.port(), true).connected());
        }
    }
    if (!ipv6Loopback()) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    Shared<Record> record;
    LoopbackServer server(recordInto(record), true);
    TestClient client(server.port(), true);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send("v6"));
    EXPECT_TRUE(record.waitUntil([](const Record& r) { return r.received() == "v6"; }));
}

} // namespace

namespace {

TEST(ServerTest, PortInUseFailsConstruction)
{
    LoopbackServer server;
    EXPECT_THROW(Server{server.port()}, boost::system::system_error);
}

TEST(ServerTest, SlotExceptionLeavesRun)
{
    LoopbackServer server([](Server& s) {
        s.connect([](std::shared_ptr<Connection>) { throw std::runtime_error("slot failed"); });
    });
    TestClient client(server.port());
    ASSERT_TRUE(server.waitUntilStopped());
    EXPECT_THROW(std::rethrow_exception(server.failure()), std::runtime_error);
}

} // namespace
