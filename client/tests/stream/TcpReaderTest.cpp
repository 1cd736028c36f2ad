#include "QtWait.h"
#include "StreamTestSupport.h"

#include "stream/TcpReader.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

using namespace stream_test;
using tavrix_client_stream::TcpReader;

namespace {

// The debounce interval raised, for wide timing margins.
class TestReader : public TcpReader
{
public:
    explicit TestReader(int intervalMs) { reconnectIntervalMs_ = intervalMs; }
    using TcpReader::pendingRetryMs;
};

// A loopback server that counts the connections it accepts.
class LoopbackServer : public QObject
{
public:
    LoopbackServer()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server.nextPendingConnection()) {
                clients.append(client);
                if (onAccept) {
                    onAccept(client);
                }
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    QList<QTcpSocket*> clients;
    std::function<void(QTcpSocket*)> onAccept;
};

} // namespace

TEST(TcpReaderTest, EveryByteArrivesInOrder)
{
    LoopbackServer server;
    QByteArray sent;
    for (int i = 0; i < 3 * 1024 * 1024; ++i) {
        sent.append(static_cast<char>((i * 7 + i / 251) & 0xff));
    }
    server.onAccept = [&sent](QTcpSocket* client) {
        // Writes of uneven sizes.
        for (int at = 0, step = 1; at < sent.size(); at += step, step = step * 3 % 70001 + 1) {
            client->write(sent.mid(at, step));
        }
    };
    TcpReader reader;
    QByteArray received;
    int blocks = 0;
    QObject::connect(&reader, &TcpReader::bufferReceived, [&](const QByteArray& data) {
        received.append(data);
        ++blocks;
    });
    QSignalSpy connected(&reader, &TcpReader::socketConnected);
    Q_EMIT reader.connectToServer("127.0.0.1", server.port());
    ASSERT_TRUE(waitUntil([&] { return received.size() >= sent.size(); }, 20000));
    EXPECT_EQ(received, sent);
    EXPECT_EQ(connected.count(), 1);
    EXPECT_GT(blocks, 0);
}

TEST(TcpReaderTest, RequestsWithinTheIntervalMakeOneConnection)
{
    LoopbackServer server;
    TestReader reader(1000);
    Q_EMIT reader.connectToServer("127.0.0.1", server.port());
    pump(50);
    Q_EMIT reader.connectToServer("127.0.0.1", server.port());
    pump(400);
    EXPECT_EQ(server.clients.size(), 1);
}

TEST(TcpReaderTest, RemoteCloseReconnectsOnlyOutsideTheInterval)
{
    LoopbackServer server;
    TestReader reader(1200);
    QSignalSpy disconnected(&reader, &TcpReader::socketDisconnected);
    // The first connection is closed by the server at 60 ms.
    server.onAccept = [](QTcpSocket* client) {
        QTimer::singleShot(60, client, [client] { client->disconnectFromHost(); });
    };
    Q_EMIT reader.connectToServer("127.0.0.1", server.port());
    ASSERT_TRUE(waitUntil([&] { return disconnected.count() >= 1; }, 5000));
    pump(1300);
    EXPECT_EQ(server.clients.size(), 1) << "the reconnect within the interval is ignored";

    // A later close, well after the connect: the reader reconnects by itself.
    server.onAccept = [](QTcpSocket* client) {
        QTimer::singleShot(1800, client, [client] { client->disconnectFromHost(); });
    };
    Q_EMIT reader.connectToServer("127.0.0.1", server.port());
    ASSERT_TRUE(waitUntil([&] { return server.clients.size() == 2; }, 5000));
    server.onAccept = nullptr;
    ASSERT_TRUE(waitUntil([&] { return server.clients.size() == 3; }, 5000));
    EXPECT_EQ(server.clients[2]->localPort(), server.port()); // the same endpoint
}

TEST(TcpReaderTest, ErrorsAreWarnedOncePerChangeAndRefusalIsNotRetried)
{
    using E = QAbstractSocket;
    const struct
    {
        const char* name;
        std::vector<QAbstractSocket::SocketError> errors;
        int warnings;
        int signals;
    } cases[] = {
        {"the same error twice", {E::ConnectionRefusedError, E::ConnectionRefusedError}, 1, 2},
        {"a time-out", {E::SocketTimeoutError}, 0, 0},
        {"an operation error", {E::OperationError}, 0, 0},
        {"an error again after a remote close",
         {E::HostNotFoundError, E::RemoteHostClosedError, E::HostNotFoundError},
         3,
         3},
    };
    LoopbackServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestReader reader(1);
        Q_EMIT reader.connectToServer("127.0.0.1", server.port());
        pump(50);
        QSignalSpy errors(&reader, &TcpReader::socketError);
        QtWarnings warnings;
        for (const auto error : c.errors) {
            pump(5); // past the debounce for the reconnect of a remote close
            reader.onSocketError(error);
        }
        EXPECT_EQ(warnings.count("code:"), c.warnings);
        EXPECT_EQ(errors.count(), c.signals);
    }

    // A refused connection is reported and not retried.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    TcpReader reader;
    QSignalSpy errors(&reader, &TcpReader::socketError);
    QtWarnings warnings;
    Q_EMIT reader.connectToServer("127.0.0.1", closedPort);
    ASSERT_TRUE(waitUntil([&] { return errors.count() >= 1; }, 5000));
    pump(500);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).value<QAbstractSocket::SocketError>(),
              QAbstractSocket::ConnectionRefusedError);
    EXPECT_EQ(warnings.count("code:"), 1);
}

// Retrying on, a connection that does not stand is tried again until it
// does: one the server refuses until it listens, and one the server closes
// so soon after the connect that the reader's own reconnect is ignored.
TEST(TcpReaderTest, RetryingBringsTheConnectionBack)
{
    const struct
    {
        const char* name;
        bool listening;
        int closeAfterMs;
    } cases[] = {
        {"refused until the server listens", false, 0},
        {"closed within the interval", true, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quint16 port = 0;
        {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        TestReader reader(1200);
        reader.setRetrying(true);
        QSignalSpy errors(&reader, &TcpReader::socketError);
        QSignalSpy connected(&reader, &TcpReader::socketConnected);
        QTcpServer server;
        QList<QTcpSocket*> accepted;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* client = server.nextPendingConnection()) {
                accepted.append(client);
                if (accepted.size() == 1 && c.closeAfterMs > 0) {
                    QTimer::singleShot(c.closeAfterMs, client,
                                       [client] { client->disconnectFromHost(); });
                }
            }
        });
        if (c.listening) {
            ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
        }
        Q_EMIT reader.connectToServer("127.0.0.1", port);
        ASSERT_TRUE(waitUntil([&] { return errors.count() >= 1; }, 5000));
        if (!c.listening) {
            // Refused more than once before the server listens.
            ASSERT_TRUE(waitUntil([&] { return errors.count() >= 3; }, 5000));
            ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
        }
        const int before = connected.count();
        ASSERT_TRUE(waitUntil([&] { return connected.count() > before; }, 5000))
            << "no connection stood again";
        EXPECT_EQ(accepted.size(), c.listening ? 2 : 1);
    }
}

// Each outage is retried from the shortest delay, however long the one before
// it lasted: a short cut after a long outage comes back as soon as the first
// attempts of that outage did. The delays are read as each error sets its
// retry, not timed.
TEST(TcpReaderTest, EachOutageRetriesFromTheShortestDelay)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    TestReader reader(100);
    reader.setRetrying(true);
    // The delay of the retry waiting after each error, one list per outage;
    // a connection that stands begins the next list.
    std::vector<std::vector<int>> outages(1);
    QObject::connect(&reader, &TcpReader::socketError, [&] {
        std::vector<int>& delays = outages.back();
        const int delay = reader.pendingRetryMs();
        // Errors while a retry waits (the reconnect after a close, refused)
        // keep that retry.
        if (delays.empty() || delays.back() != delay || delay == TcpReader::RETRY_MAX_MS) {
            delays.push_back(delay);
        }
    });
    QObject::connect(&reader, &TcpReader::socketConnected, [&] { outages.emplace_back(); });
    QTcpServer server;
    QList<QTcpSocket*> accepted;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* client = server.nextPendingConnection()) {
            accepted.append(client);
        }
    });

    // A long outage: refused until the delay has grown to its longest.
    Q_EMIT reader.connectToServer("127.0.0.1", port);
    ASSERT_TRUE(waitUntil([&] { return outages[0].size() >= 6; }, 20000));
    const std::vector<int> longest(outages[0].begin(), outages[0].begin() + 6);
    EXPECT_EQ(longest, (std::vector<int>{100, 200, 400, 800, 1000, 1000}));
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(waitUntil([&] { return outages.size() == 2 && !accepted.isEmpty(); }, 20000));

    // A second outage: the server goes and drops the connection.
    server.close();
    accepted.first()->abort();
    ASSERT_TRUE(waitUntil([&] { return outages[1].size() >= 3; }, 20000));
    const std::vector<int> second(outages[1].begin(), outages[1].begin() + 3);
    EXPECT_EQ(second, (std::vector<int>{100, 200, 400}))
        << "the second outage's retries went on from the first one's delay";
}

// The reader's thread held up past the interval (a busy machine), with the
// interval's end not yet handled: the next request is outside the interval
// and connects.
TEST(TcpReaderTest, ARequestAfterTheIntervalConnectsThoughTheThreadWasHeldUp)
{
    LoopbackServer server;
    TestReader reader(200);
    Q_EMIT reader.connectToServer("127.0.0.1", server.port());
    ASSERT_TRUE(waitUntil([&] { return server.clients.size() == 1; }, 5000));
    QThread::msleep(400);
    Q_EMIT reader.connectToServer("127.0.0.1", server.port());
    EXPECT_TRUE(waitUntil([&] { return server.clients.size() == 2; }, 5000));
}
