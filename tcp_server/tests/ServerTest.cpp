#include <tcp_server/Connection.h>
#include <tcp_server/Server.h>

#include <gtest/gtest.h>

#include <test_support/Wait.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/system/system_error.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LoopbackServer.h"
#include "TestClient.h"

namespace {

using korvanta::intercoms::Connection;
using korvanta::intercoms::Server;
using korvanta::intercoms::testing::AcknowledgedWatch;
using korvanta::intercoms::testing::LoopbackServer;
using korvanta::intercoms::testing::ranOrWaited;
using korvanta::intercoms::testing::Shared;
using korvanta::intercoms::testing::TestClient;
using korvanta::intercoms::testing::WakeLateness;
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
            // The connection recorded before is let go outside the lock: that may end it, and
            // with it its signals, whose slots take the lock.
            std::shared_ptr<Connection> before;
            record.update([&](Record& r) {
                ++r.accepted;
                before = std::exchange(r.last, connection);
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
    // The last handler lets go of a connection after its closed signal, and nothing signals
    // that: poll.
    EXPECT_TRUE(korvanta::test_support::waitUntil(
        [&] {
            const std::vector<std::weak_ptr<Connection>> all = seen.get();
            return all.size() == 3 && std::all_of(all.begin(), all.end(),
                                                  [](const auto& weak) { return weak.expired(); });
        },
        korvanta::intercoms::testing::WAIT_LIMIT));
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

// A peer that sends requests and does not read the answers: while they pile up unsent the
// server reads no more of its requests, and once the peer reads it is served in full.
TEST(ServerTest, PeerThatDoesNotReadIsNotReadFromWhileItsAnswersPileUp)
{
    constexpr std::size_t REQUEST_BYTES = 32; // so one received block completes one at most
    constexpr int REQUESTS = 128;
    constexpr std::size_t ANSWER_BYTES = 128 * 1024; // 16 MiB in all
    constexpr std::size_t BOUND = Connection::MAX_QUEUED_WRITE_BYTES;
    std::vector<Bytes> answers;
    for (char fill = 'a'; fill <= 'z'; ++fill) {
        answers.emplace_back(ANSWER_BYTES, static_cast<std::uint8_t>(fill));
    }
    struct Served
    {
        int answered = 0;
        std::size_t mostQueuedWhenRead = 0; // unsent bytes when a block arrived
        std::size_t mostQueued = 0;
    };
    Shared<Served> served;
    LoopbackServer server([&](Server& s) {
        s.connect([&](std::shared_ptr<Connection> connection) {
            std::weak_ptr<Connection> weak = connection;
            auto pending = std::make_shared<std::size_t>(0);
            connection->connectData([&, weak, pending](Bytes data) {
                const auto self = weak.lock();
                const std::size_t queuedWhenRead = self->queuedBytes();
                *pending += data.size();
                int answered = served.get().answered;
                for (; *pending >= REQUEST_BYTES; *pending -= REQUEST_BYTES, ++answered) {
                    self->write(answers[static_cast<std::size_t>(answered) % answers.size()],
                                false);
                }
                served.update([&](Served& now) {
                    now.answered = answered;
                    now.mostQueuedWhenRead = std::max(now.mostQueuedWhenRead, queuedWhenRead);
                    now.mostQueued = std::max(now.mostQueued, self->queuedBytes());
                });
            });
        });
    });
    TestClient client(server.port());
    ASSERT_TRUE(client.send(std::string(REQUESTS * REQUEST_BYTES, 'r')));

    // The server answers until it holds back; nothing tells when it has, so wait until it
    // answered everything (it did not hold back) or stopped answering for a while.
    for (int last = -1;;) {
        const int now = served.get().answered;
        if (now == REQUESTS || now == last) {
            break;
        }
        last = now;
        served.waitUntil([now](const Served& s) { return s.answered != now; },
                         std::chrono::milliseconds(300));
    }
    EXPECT_LT(served.get().answered, REQUESTS);

    const std::string received = client.read(REQUESTS * ANSWER_BYTES);
    ASSERT_EQ(received.size(), REQUESTS * ANSWER_BYTES);
    for (int i = 0; i < REQUESTS; ++i) {
        const std::string expected(ANSWER_BYTES, static_cast<char>('a' + i % 26));
        ASSERT_TRUE(received.compare(i * ANSWER_BYTES, ANSWER_BYTES, expected) == 0)
            << "answer " << i;
    }
    const Served end = served.get();
    EXPECT_EQ(end.answered, REQUESTS);
    EXPECT_LE(end.mostQueuedWhenRead, BOUND);
    EXPECT_LE(end.mostQueued, BOUND + ANSWER_BYTES);
}

// A client that ends its sending side after its requests, as HTTP/1.0 tools do, still
// reads: every answer queued by then reaches it whole, then the connection ends.
TEST(ServerTest, HalfClosedPeerGetsEveryQueuedAnswerWhole)
{
    const std::string first(3 * 1024 * 1024, 'a');
    const std::string second(1024 * 1024, 'b');
    for (const bool closeAfter : {false, true}) {
        SCOPED_TRACE(closeAfter ? "last answer closes" : "no close asked");
        Shared<Record> record;
        LoopbackServer server(recordInto(record, [&](const std::shared_ptr<Connection>& c) {
            std::weak_ptr<Connection> weak = c;
            c->connectData([&, weak](Bytes data) {
                for (const std::uint8_t request : data) {
                    if (request == '1') {
                        weak.lock()->write(bytes(first), false);
                    } else if (request == '2') {
                        weak.lock()->write(bytes(second), closeAfter);
                    }
                }
            });
        }));
        TestClient client(server.port());
        ASSERT_TRUE(client.send("12"));
        client.shutdownSending();
        bool closed = false;
        const std::string received = client.readToEnd(closed);
        EXPECT_TRUE(closed);
        ASSERT_EQ(received.size(), first.size() + second.size());
        EXPECT_TRUE(received == first + second);
        EXPECT_TRUE(record.waitUntil([](const Record& r) { return r.closed == 1; }));
    }
}

// The process's descriptor limit, lowered so that no descriptor can be made, and put back
// however the test ends.
class NoDescriptorsLeft
{
public:
    NoDescriptorsLeft()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        // The kernel hands out the lowest free number: with the limit there, none is left.
        const int lowestFree = ::open("/dev/null", O_RDONLY);
        ::close(lowestFree);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        lowered_ = lowestFree >= 0 && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    NoDescriptorsLeft(const NoDescriptorsLeft&) = delete;
    NoDescriptorsLeft& operator=(const NoDescriptorsLeft&) = delete;
    ~NoDescriptorsLeft() { restore(); }

    bool lowered() const { return lowered_; }
    void restore()
    {
        if (lowered_) {
            ::setrlimit(RLIMIT_NOFILE, &saved_);
            lowered_ = false;
        }
    }

private:
    rlimit saved_{};
    bool lowered_ = false;
};

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Out of descriptors, the pending connections cannot be taken: the server tries again
// after a delay instead of at once (which burnt a core), warns once, and takes them as
// soon as descriptors are free.
TEST(ServerTest, OutOfDescriptorsTheServerRetriesCalmlyAndAcceptsOnceSomeAreFree)
{
    Shared<Record> record;
    Shared<std::vector<std::string>> notices;
    LoopbackServer server([&](Server& s) {
        recordInto(record)(s);
        s.connectNotice([&notices](const std::string& text) {
            notices.update([&text](std::vector<std::string>& all) { all.push_back(text); });
        });
    });
    constexpr int CLIENTS = 3;
    std::vector<int> clients; // made while descriptors are left: connecting takes none
    for (int i = 0; i < CLIENTS; ++i) {
        clients.push_back(::socket(AF_INET, SOCK_STREAM, 0));
        ASSERT_GE(clients.back(), 0);
    }
    // One connection served while descriptors are left: the server's thread has started, and
    // the undefined-behaviour sanitizer, which needs a descriptor the first time it checks a
    // call on a type, has met the types that serving one uses.
    {
        TestClient first(server.port());
        ASSERT_TRUE(first.send("x"));
        ASSERT_TRUE(record.waitUntil([](const Record& r) { return r.received() == "x"; }));
    }
    ASSERT_TRUE(record.waitUntil([](const Record& r) { return r.closed == 1; }));
    const auto start = std::chrono::steady_clock::now();
    NoDescriptorsLeft limit;
    ASSERT_TRUE(limit.lowered());
    for (const int fd : clients) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    const std::string warning = "Cannot accept connections";
    const auto count = [](const std::vector<std::string>& all, const std::string& part) {
        return std::count_if(all.begin(), all.end(), [&part](const std::string& text) {
            return text.find(part) != std::string::npos;
        });
    };
    EXPECT_TRUE(notices.waitUntil(
        [&](const std::vector<std::string>& all) { return count(all, warning) > 0; }));
    // A while without descriptors, in which a spinning accept loop would use a whole core.
    const double cpuBefore = cpuSeconds();
    const auto window = std::chrono::milliseconds(500);
    std::this_thread::sleep_for(window);
    const double cpuUsed = cpuSeconds() - cpuBefore;
    limit.restore();

    EXPECT_TRUE(record.waitUntil([](const Record& r) { return r.accepted == 1 + CLIENTS; }));
    const auto episode = std::chrono::steady_clock::now() - start;
    for (const int fd : clients) {
        ::close(fd);
    }
    EXPECT_LT(cpuUsed, 0.25 * std::chrono::duration<double>(window).count());
    EXPECT_EQ(count(notices.get(), warning), 1);
    // The end of the episode tells how often the server tried: once per retry delay at most.
    const std::string again = "Accepting connections again after ";
    std::size_t refused = 0;
    for (const auto& text : notices.get()) {
        const std::size_t at = text.find(again);
        if (at != std::string::npos) {
            refused = std::stoul(text.substr(at + again.size()));
        }
    }
    EXPECT_GE(refused, 1u);
    EXPECT_LE(refused, static_cast<std::size_t>(episode / Server::ACCEPT_RETRY_DELAY) + 1);
}

// The read timeout counts the peer's silence, the time between two reads, from the start
// and again from each answer: a peer that keeps sending stays whether it is answered or not
// (a stream of documents), while an idle peer, one that trickles less than a byte per
// timeout and one that falls silent after its answers go once their timeout has run. The
// cases run side by side, each with a server of its own.
TEST(ServerTest, ReadTimeoutClosesSilentPeersAndKeepsThoseThatSend)
{
    const auto timeout = std::chrono::milliseconds(1000);
    // Closing is due once the timeout has run; this much more is allowed for a loaded machine.
    const auto margin = std::chrono::milliseconds(5000);
    struct Case
    {
        const char* what;
        std::string piece; // sent `count` times, `every` apart, then nothing
        int count;
        std::chrono::milliseconds every;
    };
    const Case cases[] = {
        {"idle", "", 0, timeout},
        {"a byte, then less than one a timeout", "x", 1, timeout},
        {"a byte every quarter of the timeout for three timeouts", "x", 12, timeout / 4},
        {"a request answered every quarter of the timeout", "ping\n", 4, timeout / 4},
    };
    using Clock = std::chrono::steady_clock;
    struct Seen
    {
        bool accepted = false;
        bool closed = false;
        Clock::time_point closedAt;
    };
    struct Peer
    {
        const Case& c;
        Shared<Seen> seen;
        std::unique_ptr<LoopbackServer> server;
    };
    // The servers are made here: making one sets a flag of the process while it binds.
    std::vector<std::unique_ptr<Peer>> peers;
    for (const Case& c : cases) {
        peers.push_back(std::unique_ptr<Peer>(new Peer{c, {}, {}}));
        Shared<Seen>& seen = peers.back()->seen;
        // Answers every line.
        peers.back()->server = std::make_unique<LoopbackServer>([&seen, timeout](Server& s) {
            s.setReadTimeout(timeout);
            s.connect([&seen](std::shared_ptr<Connection> connection) {
                std::weak_ptr<Connection> weak = connection;
                connection->connectData([weak](Bytes data) {
                    if (std::find(data.begin(), data.end(), '\n') != data.end()) {
                        if (auto self = weak.lock()) {
                            self->write(bytes("ok\n"), false);
                        }
                    }
                });
                connection->connectClosed([&seen] {
                    seen.update([](Seen& now) {
                        now.closed = true;
                        now.closedAt = Clock::now();
                    });
                });
                seen.update([](Seen& now) { now.accepted = true; });
            });
        });
    }
    const auto run = [timeout, margin](Peer& peer) {
        const Case& c = peer.c;
        Shared<Seen>& seen = peer.seen;
        SCOPED_TRACE(c.what);
        // The server's silence counts from a moment after each of these.
        auto quietFrom = Clock::now();
        TestClient client(peer.server->port());
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(seen.waitUntil([](const Seen& now) { return now.accepted; }));
        for (int sent = 0; sent < c.count; ++sent) {
            if (sent > 0) {
                std::this_thread::sleep_for(c.every); // the peer's pace, not a wait for state
            }
            ASSERT_FALSE(seen.get().closed) << "closed while sending, after " << sent;
            quietFrom = Clock::now();
            ASSERT_TRUE(client.send(c.piece)) << sent;
            if (c.piece == "ping\n") {
                ASSERT_EQ(client.read(3), "ok\n");
            }
        }
        EXPECT_FALSE(seen.get().closed) << "closed while sending";
        // Once silent, every peer goes: not before its timeout, and within it and the margin.
        const auto due = quietFrom + timeout + margin;
        ASSERT_TRUE(seen.waitUntil([](const Seen& now) { return now.closed; },
                                   std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::max(due - Clock::now(), Clock::duration::zero()))));
        EXPECT_GE(seen.get().closedAt - quietFrom, timeout);
        bool closed = false;
        client.readToEnd(closed);
        EXPECT_TRUE(closed);
    };
    std::vector<std::thread> sideBySide;
    for (auto& peer : peers) {
        sideBySide.emplace_back(run, std::ref(*peer));
    }
    for (auto& thread : sideBySide) {
        thread.join();
    }
}

// An expiry of the read timeout that the server's thread collects together with a request
// must not stop the connection once that request is answered: the answer goes out whole.
// The two are made to meet by holding the server's thread in a slot, with the request sent
// meanwhile, until the timeout has run.
TEST(ServerTest, ATimeoutThatExpiresAsAnAnswerIsQueuedDoesNotCutIt)
{
    using Clock = std::chrono::steady_clock;
    // Long enough that the peer, reading as fast as it can, takes some within every timeout on
    // a busy machine too, and short enough that the hold below stays well within the peer's
    // own limit for an answer to start.
    const auto timeout = std::chrono::milliseconds(1000);
    // More than the loopback's socket buffers hold, so that the answer is still going out
    // when whatever the server's thread collected with the request runs.
    const Bytes answer(16 * 1024 * 1024, 'a');
    struct Hold
    {
        bool holding = false;
        bool requestSent = false;
        bool answered = false;
        Clock::time_point answeredAt;
        Clock::time_point closedAt;
    };
    Shared<Hold> hold;
    WakeLateness machine;
    LoopbackServer server([&](Server& s) {
        s.setReadTimeout(timeout);
        s.connect([&](std::shared_ptr<Connection> connection) {
            std::weak_ptr<Connection> weak = connection;
            connection->connectClosed(
                [&] { hold.update([](Hold& now) { now.closedAt = Clock::now(); }); });
            connection->connectData([&, weak](Bytes data) {
                if (text(data) == "hold") {
                    hold.update([](Hold& now) { now.holding = true; });
                    hold.waitUntil([](const Hold& now) { return now.requestSent; });
                    // The connection's timeout, running since its start, has run by then.
                    std::this_thread::sleep_for(2 * timeout);
                } else if (text(data) == "request") {
                    if (auto self = weak.lock()) {
                        self->write(answer, false);
                    }
                    hold.update([](Hold& now) {
                        now.answered = true;
                        now.answeredAt = Clock::now();
                    });
                }
            });
        });
    });
    TestClient client(server.port());
    ASSERT_TRUE(client.send("hold"));
    ASSERT_TRUE(hold.waitUntil([](const Hold& now) { return now.holding; }));
    ASSERT_TRUE(client.send("request"));
    hold.update([](Hold& now) { now.requestSent = true; });
    // The answer starts after the hold, which a busy machine may stretch past the client's
    // own limit for a read.
    ASSERT_TRUE(hold.waitUntil([](const Hold& now) { return now.answered; }));

    bool closed = false;
    std::vector<Clock::time_point> readAt;
    const std::string received = client.readToEnd(closed, &readAt);
    // Should the server close early, whether the peer or the whole machine stood still before:
    // the longest the peer went without a piece, and how late sleepers woke meanwhile.
    hold.waitUntil([](const Hold& now) { return now.closedAt != Clock::time_point{}; });
    const Hold at = hold.get();
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::microseconds>(d).count() / 1000.0;
    };
    Clock::time_point previous = at.answeredAt;
    Clock::duration longestGap{};
    std::size_t gapBefore = 0;
    for (std::size_t piece = 0; piece < readAt.size() && readAt[piece] <= at.closedAt; ++piece) {
        if (readAt[piece] - previous > longestGap) {
            longestGap = readAt[piece] - previous;
            gapBefore = piece;
        }
        previous = readAt[piece];
    }
    EXPECT_EQ(received.size(), answer.size())
        << "closed " << ms(at.closedAt - at.answeredAt) << " ms after the answer was queued, "
        << ms(at.closedAt - previous) << " ms after the peer's last piece before; the peer "
        << "went up to " << ms(longestGap) << " ms without a piece (before piece " << gapBefore
        << " of " << readAt.size() << "); the machine woke sleepers up to "
        << ms(machine.latestBetween(at.answeredAt, previous)) << " ms late";
    EXPECT_EQ(received.find_first_not_of('a'), std::string::npos);
    EXPECT_TRUE(closed); // silent after its answer, the peer goes in the end
}

// Peers that ask for an answer and then read it, or part of it, at a pace of their own, side by
// side, each with a server of its own whose read timeout counts how long the peer takes none of
// its answer. The server's own clock tells when it queued the answer and when it closed, the
// peer's kernel when the peer last took some, and the server's thread's time on a busy machine
// how late it may have been.
namespace taking {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
constexpr std::size_t KIB = 1024;
constexpr std::size_t MIB = 1024 * KIB;

// What the peer does once it has read `paced` bytes of its answer, `piece` bytes at a time and
// `every` so often.
enum class Then {
    ReadsTheRest,
    TakesNoMore,
    SendsAByteEachTime, // and takes no more
    ReadsAByteEachTime,
};

struct Case
{
    std::string what;
    milliseconds timeout;
    std::size_t answer; // bytes
    // Written from the test's thread instead of the data slot, to a connection that started
    // without a timeout: nothing but the answer starts its clock.
    bool fromOutside;
    std::size_t piece;
    milliseconds every; // also the pace of what the peer does then
    std::size_t paced;
    Then then;
};

// A peer that reads the rest of its answer gets it whole, without the server closing while it
// reads. One that takes no more is closed not before one timeout after its answer was queued,
// if it took none of it, nor after the server's side last sent it some, and not a tenth of a
// timeout later than one after the answer was queued or its side last took some, whichever was
// later, and what the server's thread ran or waited meanwhile, and how late the machine woke
// sleepers whose wake was due meanwhile.
void serveSideBySide(const std::vector<Case>& cases)
{
    struct Seen
    {
        int accepted = 0;
        std::shared_ptr<Connection> connection; // the first, the one watched
        pid_t thread = 0;                       // the server's
        bool closed = false;
        Clock::time_point closedAt;
        std::chrono::nanoseconds ranWhenClosed{0};
    };
    // Just before and after the answer's write, and the server's thread's time then. Kept
    // without a lock: waiting there for the test's thread, which holds it now and then, the
    // server's thread could sleep before the answer goes on for as long as a busy machine
    // keeps the test's thread from running, which its own time does not count.
    struct Queued
    {
        std::atomic<Clock::rep> from{0};
        std::atomic<Clock::rep> by{0};
        std::atomic<std::chrono::nanoseconds::rep> ran{0};

        void keep(Clock::time_point queuedFrom, Clock::time_point queuedBy,
                  std::chrono::nanoseconds ranThen)
        {
            from = queuedFrom.time_since_epoch().count();
            by = queuedBy.time_since_epoch().count();
            ran = ranThen.count();
        }
    };
    struct Peer
    {
        const Case& c;
        const Bytes& answer;
        Shared<Seen> seen;
        Queued queued;
        std::unique_ptr<LoopbackServer> server;
    };
    std::map<std::size_t, Bytes> answers;
    for (const Case& c : cases) {
        answers.emplace(c.answer, Bytes(c.answer, 'a'));
    }
    // The servers are made here: making one sets a flag of the process while it binds.
    std::vector<std::unique_ptr<Peer>> peers;
    for (const Case& c : cases) {
        peers.push_back(std::unique_ptr<Peer>(new Peer{c, answers.at(c.answer), {}, {}, {}}));
        Peer& peer = *peers.back();
        peer.server = std::make_unique<LoopbackServer>([&peer](Server& s) {
            s.setReadTimeout(peer.c.fromOutside ? milliseconds(0) : peer.c.timeout);
            s.connect([&peer](std::shared_ptr<Connection> connection) {
                const pid_t thread = ::gettid();
                std::weak_ptr<Connection> weak = connection;
                connection->connectData([weak, &peer, thread](Bytes data) {
                    const auto self = weak.lock();
                    if (!self || std::find(data.begin(), data.end(), '\n') == data.end()) {
                        return;
                    }
                    const auto from = Clock::now();
                    self->write(peer.answer, false);
                    const auto by = Clock::now();
                    peer.queued.keep(from, by, ranOrWaited(thread));
                });
                if (peer.seen.get().accepted == 0) {
                    connection->connectClosed([&peer, thread] {
                        const auto at = Clock::now();
                        const auto ran = ranOrWaited(thread);
                        peer.seen.update([&](Seen& now) {
                            now.closed = true;
                            now.closedAt = at;
                            now.ranWhenClosed = ran;
                        });
                    });
                }
                peer.seen.update([&](Seen& now) {
                    if (++now.accepted == 1) {
                        now.connection = connection;
                        now.thread = thread;
                    }
                });
            });
        });
    }
    // From before the peers are served until every one has been.
    WakeLateness machine;
    const auto run = [&machine](Peer& peer) {
        const Case& c = peer.c;
        Shared<Seen>& seen = peer.seen;
        SCOPED_TRACE(c.what);
        TestClient client(peer.server->port());
        ASSERT_TRUE(client.connected());
        AcknowledgedWatch acknowledged(peer.server->port(), client.localPort());
        if (c.fromOutside) {
            // The server's thread accepts another connection only once it has started this
            // one, without a timeout.
            TestClient next(peer.server->port());
            ASSERT_TRUE(seen.waitUntil([](const Seen& now) { return now.accepted == 2; }));
            peer.server->server().setReadTimeout(c.timeout);
            // Taken first: the server's thread has nothing to do until the write is posted.
            const auto ran = ranOrWaited(seen.get().thread);
            const auto from = Clock::now();
            seen.get().connection->write(peer.answer, false);
            const auto by = Clock::now();
            peer.queued.keep(from, by, ran);
        } else {
            ASSERT_TRUE(client.send("answer, please\n"));
        }
        // The server's thread's time when the peer last read.
        std::chrono::nanoseconds ranWhenTook{0};
        std::size_t received = 0;
        while (received < c.paced) {
            std::this_thread::sleep_for(c.every); // the peer's pace, not a wait for state
            const std::size_t want = std::min(c.piece, c.paced - received);
            const std::string piece = client.read(want);
            ASSERT_EQ(piece.size(), want) << "after " << received;
            ASSERT_EQ(piece.find_first_not_of('a'), std::string::npos) << "after " << received;
            received += want;
            ASSERT_FALSE(seen.get().closed) << "closed while the peer was reading, at " << received;
            ranWhenTook = ranOrWaited(seen.get().thread);
        }
        if (c.then == Then::ReadsTheRest) {
            const std::string rest = client.read(c.answer - received);
            EXPECT_EQ(rest.size(), c.answer - received);
            EXPECT_EQ(rest.find_first_not_of('a'), std::string::npos);
            EXPECT_FALSE(seen.get().closed) << "closed while the peer was reading";
            return;
        }
        // When the peer's side last took some of the answer, by its own kernel's count: on a
        // busy machine the kernels may hand some of it over well after it was queued. Looked
        // at often until the server closes, as the server's kernel may still send what it
        // holds once the server has let go of it.
        Clock::time_point tookLast;
        const auto limit = Clock::now() + c.timeout + korvanta::intercoms::testing::WAIT_LIMIT;
        for (;;) {
            const Clock::time_point took = client.lastReceived();
            if (seen.get().closed || Clock::now() >= limit) {
                break;
            }
            tookLast = std::max(tookLast, took);
            if (c.then == Then::TakesNoMore) {
                seen.waitUntil([](const Seen& now) { return now.closed; }, c.timeout / 20);
                continue;
            }
            std::this_thread::sleep_for(c.every); // the peer's pace, not a wait for state
            if (c.then == Then::SendsAByteEachTime) {
                client.send("x"); // fails once the server has closed
            } else {
                client.read(1);
            }
        }
        const Clock::time_point acknowledgedLast = acknowledged.stop();
        const Clock::time_point sentLast = acknowledged.lastSent();
        const Seen s = seen.get();
        ASSERT_TRUE(s.closed);
        const Clock::time_point queuedFrom{Clock::duration(peer.queued.from)};
        const Clock::time_point queuedBy{Clock::duration(peer.queued.by)};
        const std::chrono::nanoseconds ranWhenQueued(peer.queued.ran);
        const auto ms = [](Clock::duration d) {
            return std::chrono::duration<double, std::milli>(d).count();
        };
        // Not before one timeout after the answer was queued, for a peer that took none of it.
        // (When a peer that took some last did so, only its side's kernel tells, and on a busy
        // machine that may be well after the server's kernel sent it.)
        if (received == 0) {
            EXPECT_GE(ms(s.closedAt - queuedFrom), ms(c.timeout));
        }
        // Nor before one timeout after the server's side last sent the peer some of it, which
        // its kernel does as the peer's side makes room, and which its kernel's stamps tell to
        // a tick of its clock (10 ms at most) each.
        EXPECT_GE(ms(s.closedAt - sentLast), ms(c.timeout - milliseconds(20)))
            << "closed " << ms(s.closedAt - queuedFrom) << " ms after the answer was queued, "
            << ms(sentLast - queuedFrom) << " ms after that the server's side last sent some";
        // Not a tenth of a timeout later than one after the answer was queued or the peer's
        // side last took some, whichever was later, and what the server's thread ran or waited
        // meanwhile. The peer's side took some when its kernel did, and the server's side
        // knows only once that kernel's acknowledgement has come: a part of an answer that did
        // not fit the server's side goes only then. Nor later than the machine woke sleepers
        // whose wake was due from the earliest the server's deadline can be to the close: a
        // virtual CPU that its host does not run for a while wakes the server's thread late
        // for its timer, and neither that thread's time nor the CPU's stolen time shows it.
        const Clock::time_point tookNoneBy = std::max({queuedBy, tookLast, acknowledgedLast});
        const auto late = s.ranWhenClosed - (received == 0 ? ranWhenQueued : ranWhenTook);
        const auto machineLate = machine.latestBetween(queuedFrom + c.timeout, s.closedAt);
        EXPECT_LE(ms(s.closedAt - tookNoneBy), ms(c.timeout * 11 / 10 + late + machineLate))
            << "the server's thread ran or waited " << ms(late) << " ms of them, the machine "
            << "woke sleepers up to " << ms(machineLate) << " ms late; from the answer's "
            << "queueing: queued by " << ms(queuedBy - queuedFrom) << ", the peer's side took "
            << ms(tookLast - queuedFrom) << ", acknowledged " << ms(acknowledgedLast - queuedFrom)
            << ", closed " << ms(s.closedAt - queuedFrom) << " ms";
    };
    std::vector<std::thread> sideBySide;
    for (auto& peer : peers) {
        sideBySide.emplace_back(run, std::ref(*peer));
    }
    for (auto& thread : sideBySide) {
        thread.join();
    }
}

} // namespace taking

// While an answer goes out the timeout counts how long the peer takes none of it, however
// seldom the kernel asks for more. A peer that takes none goes one timeout after it last took
// some, and not a tenth of one later than the machine lets its timer fire, whatever the
// answer's size, wherever it was written and whatever the peer sends meanwhile: one that
// never reads one timeout after its answer was queued, one that stops reading one timeout
// after its side last took some, and one that reads a byte now and then, which makes its side
// no room for more, like one that reads nothing.
TEST(ServerTest, APeerThatTakesNoneOfItsAnswerGoesAtOneTimeout)
{
    using namespace taking;
    const milliseconds second(1000);
    std::vector<Case> cases;
    for (const milliseconds timeout : {second, 2 * second}) {
        for (const std::size_t answer : {64 * KIB, 256 * KIB, MIB, 16 * MIB}) {
            cases.push_back({"never reads " + std::to_string(answer / KIB) + " KiB with " +
                                 std::to_string(timeout.count()) + " ms",
                             timeout, answer, false, 0, timeout, 0, Then::TakesNoMore});
        }
    }
    const milliseconds timeout = 2 * second;
    const Case more[] = {
        {"never reads an answer written from outside the data slot", timeout, 8 * MIB, true, 0,
         timeout, 0, Then::TakesNoMore},
        {"never reads, sends a byte every eighth of the timeout", timeout, 4 * MIB, false, 0,
         timeout / 8, 0, Then::SendsAByteEachTime},
        {"reads a byte every half timeout", second, MIB, false, 0, second / 2, 0,
         Then::ReadsAByteEachTime},
        {"reads 1 MiB at 640 KiB/s, then stops", timeout, 8 * MIB, false, 64 * KIB,
         milliseconds(100), MIB, Then::TakesNoMore},
        // Handed over whole at once, and all sent to the peer's side well before the timeout
        // has run: the peer goes one timeout after its side took the end, not after the answer.
        {"reads 448 KiB of 512 KiB at 640 KiB/s, then stops", timeout, 512 * KIB, false, 64 * KIB,
         milliseconds(100), 448 * KIB, Then::TakesNoMore},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    serveSideBySide(cases);
}

// One that reads its answer steadily, however slowly, gets it whole, the end that the kernel
// still holds once the answer is handed over too. The kernel tells of room for more only once
// its buffers have drained by about a megabyte and a half: for the slower readers here, less
// often than the timeout.
TEST(ServerTest, APeerThatTakesSomeOfItsAnswerWithinEveryTimeoutGetsItWhole)
{
    using namespace taking;
    const milliseconds timeout(2000);
    const milliseconds tenth(100);
    serveSideBySide({
        {"reads 256 KiB every fortieth of the timeout (5 MiB/s)", timeout, 8 * MIB, false,
         256 * KIB, timeout / 40, 8 * MIB, Then::ReadsTheRest},
        {"reads 64 KiB every tenth of a second (640 KiB/s)", timeout, 8 * MIB, false, 64 * KIB,
         tenth, 8 * MIB, Then::ReadsTheRest},
        {"reads 16 KiB every tenth of a second (160 KiB/s) for three timeouts", timeout, 8 * MIB,
         false, 16 * KIB, tenth, MIB, Then::ReadsTheRest},
        {"reads 8 KiB every tenth of a second (80 KiB/s) for three timeouts", timeout, 8 * MIB,
         false, 8 * KIB, tenth, MIB / 2, Then::ReadsTheRest},
        // Handed over whole at once: all of it is the end that the kernel holds.
        {"reads 1 MiB 16 KiB every tenth of a second (160 KiB/s)", timeout, MIB, false, 16 * KIB,
         tenth, MIB, Then::ReadsTheRest},
    });
}

// A program may keep a connection after its server is gone, here one left open when a slot's
// exception ended the server's thread: letting it go later closes it, on the I/O context that
// the server shared with it and that outlives the server. Without that, letting it go touches
// freed memory, which the sanitizers report. A connection that nobody keeps closes with the
// server, the operations it had pending notwithstanding.
TEST(ServerTest, AConnectionKeptAfterItsServerIsGoneClosesWhenLetGo)
{
    Shared<Record> record;
    auto server = std::make_unique<LoopbackServer>(
        recordInto(record, [](const std::shared_ptr<Connection>& c) {
            c->connectData([](Bytes) { throw std::runtime_error("slot failed"); });
        }));
    TestClient notKept(server->port());
    ASSERT_TRUE(record.waitUntil([](const Record& r) { return r.accepted == 1; }));
    TestClient client(server->port());
    ASSERT_TRUE(record.waitUntil([](const Record& r) { return r.accepted == 2; }));
    ASSERT_TRUE(client.send("x"));
    ASSERT_TRUE(server->waitUntilStopped());
    std::shared_ptr<Connection> kept = record.get().last;
    record.update([](Record& r) { r.last.reset(); });
    ASSERT_NE(kept, nullptr);
    server.reset();
    bool closed = false;
    notKept.readToEnd(closed);
    EXPECT_TRUE(closed);

    kept.reset();
    closed = false;
    client.readToEnd(closed);
    EXPECT_TRUE(closed);
}

// Connections beyond the cap are closed at once, without a new-connection signal, and
// reported once per episode; once one ends, the next is taken again.
TEST(ServerTest, ConnectionsBeyondTheCapAreClosedAtOnce)
{
    Shared<Record> record;
    Shared<std::vector<std::string>> notices;
    LoopbackServer server([&](Server& s) {
        s.setMaxConnections(3);
        recordInto(record)(s);
        s.connectNotice([&notices](const std::string& text) {
            notices.update([&text](std::vector<std::string>& all) { all.push_back(text); });
        });
    });
    std::vector<std::unique_ptr<TestClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<TestClient>(server.port()));
    }
    ASSERT_TRUE(record.waitUntil([](const Record& r) { return r.accepted == 3; }));
    for (int i = 0; i < 2; ++i) {
        TestClient refused(server.port());
        bool closed = false;
        refused.readToEnd(closed);
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(record.get().accepted, 3);
    held.front().reset();
    ASSERT_TRUE(record.waitUntil([](const Record& r) { return r.closed == 1; }));
    TestClient taken(server.port());
    ASSERT_TRUE(record.waitUntil([](const Record& r) { return r.accepted == 4; }));
    const std::vector<std::string> expected{
        "Connection limit of 3 reached on port " + std::to_string(server.port()) +
            ": new connections are closed until one ends",
        "Below the connection limit again after 2 closed connections"};
    EXPECT_EQ(notices.get(), expected);
}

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
