/*
 * Runs a Server on the loopback interface with an HttpHandler on each connection, and checks that
 * a steady client gets every answer while other threads send oversized headers, garbage and
 * fragments. Each answer repeats the requested URL, so an answer to the wrong request shows as a
 * mismatch. The other threads count their failures in atomics, and the main thread checks the
 * counts after joining them.
 */
#include <tcp_server/Connection.h>
#include <tcp_server/HttpHandler.h>
#include <tcp_server/Server.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "TestClient.h"

namespace {

using korvanta::intercoms::Connection;
using korvanta::intercoms::Server;
using korvanta::intercoms::http::HttpHandler;
using korvanta::intercoms::http::HttpMessage;
using korvanta::intercoms::testing::LoopbackServer;
using korvanta::intercoms::testing::TestClient;
using Bytes = std::vector<std::uint8_t>;

std::string answerTo(const std::string& url)
{
    // For "/p1" the body is those 3 characters and Content-Length is 3, which tells the client
    // where a response ends on a connection that stays open.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(url.size()) + "\r\n\r\n" + url;
}

// The way a program is meant to wire the library: one handler per connection, an answer
// per request, and the end of a connection that sends something else.
void serveHttp(Server& server)
{
    server.connect([](std::shared_ptr<Connection> connection) {
        auto handler = std::make_shared<HttpHandler>();
        // The connection owns the handler through its data slot below. A shared pointer captured
        // by the handler's slots would close the circle, and neither object would be freed.
        std::weak_ptr<Connection> weak = connection;
        handler->connectMessage([weak](std::shared_ptr<HttpMessage> message) {
            if (auto self = weak.lock()) {
                const std::string answer = answerTo(message->url);
                self->write(Bytes(answer.begin(), answer.end()), false);
            }
        });
        handler->connectUnrecognized([weak](Bytes) {
            if (auto self = weak.lock()) {
                self->stop();
            }
        });
        // The copy of `handler` in this slot keeps it alive after the outer slot returns.
        connection->connectData([handler](Bytes data) { handler->parse(data); });
    });
}

std::string requestFor(const std::string& url)
{
    return "GET " + url + " HTTP/1.1\r\nHost: test\r\n\r\n";
}

// Sends the bytes in pieces of 1 to 3 bytes.
bool sendInPieces(TestClient& client, const std::string& bytes, std::mt19937& random)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = 1 + random() % 3;
        if (!client.send(bytes.substr(at, size))) {
            return false;
        }
        // May step past the end: with 1 byte left and a size of 3, substr() gives the one byte and
        // the loop stops.
        at += size;
    }
    return true;
}

TEST(EndToEndTest, WellBehavedClientIsServedWhileOthersMisbehave)
{
    LoopbackServer server(serveHttp);
    std::atomic<int> misbehaviourUnended{0};
    std::atomic<int> splitFailures{0};
    std::vector<std::thread> others;

    // Header sections above the parser's limit: the server ends these connections.
    others.emplace_back([&] {
        for (int i = 0; i < 5; ++i) {
            TestClient client(server.port());
            // The result is not checked, because the server may end the connection while these
            // bytes are still on their way.
            client.send("GET / HTTP/1.1\r\nX-Big: " + std::string(100 * 1024, 'v') + "\r\n\r\n");
            bool ended = false;
            client.readToEnd(ended);
            misbehaviourUnended += ended ? 0 : 1;
        }
    });
    // Garbage, some of it after a good request.
    others.emplace_back([&] {
        // A fixed seed makes this thread send the same garbage on each run.
        std::mt19937 random(7);
        for (int i = 0; i < 20; ++i) {
            TestClient client(server.port());
            std::string garbage(64 + random() % 512, '\0');
            for (char& c : garbage) {
                c = static_cast<char>(random());
            }
            // Odd rounds put a good request first. The '{' cannot begin an HTTP request, so the
            // rest is refused whatever the random bytes are.
            client.send((i % 2 ? requestFor("/ok") : "") + "{" + garbage);
            bool ended = false;
            client.readToEnd(ended);
            misbehaviourUnended += ended ? 0 : 1;
        }
    });
    // Requests in tiny pieces, and clients that vanish in the middle of one.
    others.emplace_back([&] {
        std::mt19937 random(11);
        for (int i = 0; i < 10; ++i) {
            TestClient client(server.port());
            const std::string url = "/split/" + std::to_string(i);
            if (!sendInPieces(client, requestFor(url), random) ||
                client.readResponse() != answerTo(url)) {
                ++splitFailures;
            }
            TestClient vanishing(server.port());
            // The first 10 bytes are "GET /never", without the version or a line end, and the
            // client is destroyed right after sending them.
            vanishing.send(requestFor("/never").substr(0, 10));
        }
    });

    TestClient good(server.port());
    ASSERT_TRUE(good.connected());
    for (int i = 0; i < 200; ++i) {
        const std::string url = "/good/" + std::to_string(i);
        ASSERT_TRUE(good.send(requestFor(url)));
        ASSERT_EQ(good.readResponse(), answerTo(url)) << "request " << i;
    }
    for (auto& thread : others) {
        // The counters are final only once the threads have ended.
        thread.join();
    }
    EXPECT_EQ(misbehaviourUnended, 0);
    EXPECT_EQ(splitFailures, 0);
    // Pipelined requests on the same long-lived connection still work.
    ASSERT_TRUE(good.send(requestFor("/p1") + requestFor("/p2")));
    // Both requests went out in one send, and the answers have to come back separately and in the
    // same order.
    EXPECT_EQ(good.readResponse(), answerTo("/p1"));
    EXPECT_EQ(good.readResponse(), answerTo("/p2"));
    EXPECT_FALSE(server.stopped());
}

} // namespace
