// The simulated server's HTTP security endpoint, asked over loopback as the
// client's HTTP client asks it.
#include "sim_server/SimHttpSecurity.h"

#include "../src/SimHttpText.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using korvanta::tavrix::sim::SimAccount;
using korvanta::tavrix::sim::SimHttpSecurity;
namespace http_text = korvanta::tavrix::sim::http_text;

// Sends request to 127.0.0.1:port and returns the whole answer ("" when the
// connection fails); waits at most about two seconds.
std::string ask(std::uint16_t port, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        // The answer may be of any length, so the buffer holds only one piece of it at a time and
        // each piece is appended.
        char buffer[512];
        // Forty turns of at most 50 ms each give the two seconds. A turn that reads data is used
        // up as well, so at most 40 pieces of 512 bytes, 20480 bytes, are collected.
        for (int i = 0; i < 40; ++i) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0)
                continue;
            // A result of 0 means that the server closed the connection, which is what normally
            // ends the answer; a negative one is an error, and what came before it is still
            // returned.
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // Also empty when the server accepted the connection but sent nothing in time, so an empty
    // answer alone does not tell a closed port from a silent one.
    return answer;
}

// Builds a GET request without a body. Each line in headers must bring its own CRLF, because the
// CRLF added last is the blank line that ends the head; with empty headers it follows the Host
// line directly.
std::string request(const std::string& path, const std::string& headers)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

TEST(SimHttpSecurityTest, AnswersTheSecuredQuestionAsSetAndChallengesOtherCommands)
{
    SimHttpSecurity endpoint;
    // Port 0 lets the system choose a free port, so the number has to be read back from port()
    // after the start.
    endpoint.start("127.0.0.1", 0);
    ASSERT_NE(endpoint.port(), 0);

    const std::string question = request("/v2/login", "Q-Auth: GetSecured\r\nQ-UUID: x\r\n");
    std::string answer = ask(endpoint.port(), question);
    // Searching backwards from position 0 can match only at position 0, so this is a test for a
    // prefix: the status line must come first in the answer.
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    // The leading CRLF in the searched text makes the name start a header line, and the trailing
    // one makes the value end there.
    EXPECT_NE(answer.find("\r\nQ-Secured: false\r\n"), std::string::npos) << answer;

    endpoint.setSecured(true);
    // The header name is in lower case here and Q-UUID is left out: neither may change the answer.
    // The new setting has to show without a restart.
    answer = ask(endpoint.port(), request("/v2/login", "q-auth: GetSecured\r\n"));
    EXPECT_NE(answer.find("\r\nQ-Secured: true\r\n"), std::string::npos) << answer;
    EXPECT_EQ(endpoint.questions(), 2);

    struct Case
    {
        const char* what;
        std::string text;
    };
    // Each case breaks one condition of the question answered above: the command header, the path
    // or the method. The POST is written out by hand because request() builds only GET.
    const Case refused[] = {
        {"no Q-Auth", request("/v2/login", "")},
        {"another path", request("/v1/other", "Q-Auth: GetSecured\r\n")},
        {"not a GET", "POST /v2/login HTTP/1.1\r\nQ-Auth: GetSecured\r\n\r\n"},
    };
    for (const auto& c : refused) {
        const std::string refusal = ask(endpoint.port(), c.text);
        EXPECT_EQ(refusal.rfind("HTTP/1.1 400", 0), 0u) << c.what;
        // A reply without it reads as a disabled user to the client.
        EXPECT_NE(refusal.find("\r\nQ-UserEnabled: true\r\n"), std::string::npos) << c.what;
    }
    // Still the two from before: a refused request does not count as a question, even when it
    // carries the GetSecured command.
    EXPECT_EQ(endpoint.questions(), 2);
    // Any other command needs a login: a digest challenge.
    const std::string challenged =
        ask(endpoint.port(), request("/v2/login", "Q-Auth: GetToken\r\n"));
    EXPECT_EQ(challenged.rfind("HTTP/1.1 401", 0), 0u) << challenged;
    EXPECT_NE(challenged.find("\r\nWWW-Authenticate: Digest realm="), std::string::npos)
        << challenged;
}

// Stopping has to end open connections as well as the listening, and a later start has to return
// to the port that clients already know.
TEST(SimHttpSecurityTest, RestartsOnTheSamePortAndStopsWithAClientThatSendsNothing)
{
    SimHttpSecurity endpoint;
    endpoint.start("127.0.0.1", 0);
    // Kept in a variable because it is compared with the port after the restart.
    const std::uint16_t port = endpoint.port();
    // A client that connects and stays silent must not keep stop waiting.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    endpoint.stop();
    ::close(silent);
    // Nothing listens on the port now, so the connection fails and ask() returns an empty string.
    EXPECT_EQ(ask(port, request("/v2/login", "Q-Auth: GetSecured\r\n")), "");

    // Port 0 would normally mean any free port; on an endpoint that was started before, it has to
    // give the earlier port again.
    endpoint.start("127.0.0.1", 0);
    EXPECT_EQ(endpoint.port(), port);
    EXPECT_NE(ask(port, request("/v2/login", "Q-Auth: GetSecured\r\n")).find("Q-Secured: false"),
              std::string::npos);
}

TEST(SimHttpSecurityTest, ReadsAccountFiles)
{
    const std::string path = ::testing::TempDir() + "sim-accounts";
    // Opening with "w" empties the file first, so each text written is the whole content and the
    // broken lines below are read on their own.
    const auto write = [&path](const std::string& text) {
        FILE* file = std::fopen(path.c_str(), "w");
        std::fputs(text.c_str(), file);
        std::fclose(file);
    };
    // Covers a comment line, an empty line, leading blanks, a tab as separator and both flags
    // after the password. The # within a password must not start a comment: "Operator#1" has to
    // come back whole.
    write("# name type password\n\noperator1 Admin Operator#1\n"
          "  viewer01\tViewer Viewer#01 disabled expired\n");
    const auto accounts = SimHttpSecurity::readAccounts(path);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].password, "Operator#1");
    EXPECT_FALSE(accounts[0].disabled || accounts[0].expired);
    EXPECT_EQ(accounts[1].name, "viewer01");
    EXPECT_EQ(accounts[1].type, "Viewer");
    EXPECT_TRUE(accounts[1].disabled && accounts[1].expired);
    // The first line lacks the password, and the second has a fourth word that is not a known
    // flag. Either one makes the whole read throw instead of skipping the line.
    for (const char* broken : {"operator1 Admin\n", "operator1 Admin Operator#1 locked\n"}) {
        write(broken);
        EXPECT_THROW(SimHttpSecurity::readAccounts(path), std::runtime_error) << broken;
    }
    EXPECT_THROW(SimHttpSecurity::readAccounts(path + "-missing"), std::runtime_error);
    std::remove(path.c_str());
}

} // namespace

// Peers that trickle their requests in, a byte every 40 ms, as many as the
// endpoint has threads: each is dropped once its time is up, so a login
// still gets its answer.
TEST(SimHttpSecurityTest, PeersThatTrickleTheirRequestsInDoNotHoldTheEndpoint)
{
    SimHttpSecurity endpoint;
    endpoint.start("127.0.0.1", 0);
    // Set by the test to end the peers. The threads use this, the counter and the endpoint by
    // reference, so all of them must be joined before the test returns.
    std::atomic<bool> done{false};
    std::atomic<int> trickling{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < SimHttpSecurity::MAX_CONNECTIONS; ++i) {
        slow.emplace_back([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(endpoint.port());
            ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
                const std::string head = "GET /v2/login HTTP/1.1\r\nX-Slow: ";
                // After the head is used up the peer goes on with 'a', so the X-Slow line never
                // ends and the request never becomes complete. Only a limit on the total time can
                // end it, since bytes keep arriving.
                for (std::size_t sent = 0; !done.load(); ++sent) {
                    const char byte = sent < head.size() ? head[sent] : 'a';
                    // Fails once the endpoint has dropped the connection; MSG_NOSIGNAL turns that
                    // into an error here instead of a SIGPIPE that would end the test program.
                    if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) {
                        break;
                    }
                    // True once per peer, at its third byte, so a peer is counted only after it
                    // has connected and kept sending across two pauses, about 80 ms.
                    if (sent == 2) {
                        ++trickling;
                    }
                    // The peer's pace, not a wait for state.
                    std::this_thread::sleep_for(std::chrono::milliseconds(40));
                }
            }
            ::close(fd);
        });
    }
    const auto start = std::chrono::steady_clock::now();
    // One limit for both loops below, measured from the same start: time spent waiting for the
    // peers is taken from the time left for the login.
    const auto limit = std::chrono::seconds(20);
    while (trickling.load() < SimHttpSecurity::MAX_CONNECTIONS &&
           std::chrono::steady_clock::now() - start < limit) {
        std::this_thread::yield();
    }
    std::string answer;
    // While the peers hold the threads, ask() gives up after about two seconds with an empty
    // answer, so the question is repeated until one gets through.
    while (answer.empty() && std::chrono::steady_clock::now() - start < limit) {
        answer = ask(endpoint.port(), request("/v2/login", "Q-Auth: GetSecured\r\n"));
    }
    // Has to come before the joins: a peer that was not dropped would otherwise send forever and
    // its join would never return.
    done = true;
    for (auto& thread : slow) {
        thread.join();
    }
    // Without this the test could pass with fewer peers than threads, when a free thread would
    // have answered at once.
    EXPECT_EQ(trickling.load(), SimHttpSecurity::MAX_CONNECTIONS);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
}

// Many large requests: the log keeps the newest within its bounds.
TEST(SimHttpSecurityTest, RequestLogKeepsTheNewestWithinItsBounds)
{
    SimHttpSecurity endpoint;
    // 15360 bytes, sent 400 times, make more than 6 million bytes of Q-Auth values. answer() is
    // called directly, so the endpoint needs no start and no socket.
    const std::string large(15 * 1024, 'q');
    const int requests = 400;
    for (int i = 0; i < requests; ++i) {
        endpoint.answer(request("/v2/login", "Q-Auth: GetToken:" + std::to_string(i) + large +
                                                 "\r\nQ-UUID: u\r\n"));
    }
    const auto log = endpoint.requestLog();
    std::size_t bytes = 0;
    for (const auto& entry : log) {
        bytes += entry.qAuth.size() + entry.uuid.size();
    }
    EXPECT_LE(bytes, SimHttpSecurity::MAX_LOGGED_BYTES);
    EXPECT_LE(log.size(), SimHttpSecurity::MAX_LOGGED_REQUESTS);
    // Asserted, because back() on an empty log would be undefined.
    ASSERT_FALSE(log.empty());
    // The number in front tells the entries apart: the last one must be 399, and with its full
    // length, not cut to fit the bounds.
    EXPECT_EQ(log.back().qAuth, "GetToken:" + std::to_string(requests - 1) + large);
}

// A digest nonce serves one request: the same answer again is challenged
// (stale), a nonce count that is no count is refused, and a flood of
// unauthenticated requests between challenge and answer takes nothing away.
TEST(SimHttpSecurityTest, ADigestAnswerServesOneRequest)
{
    SimHttpSecurity endpoint;
    endpoint.setAccounts({SimAccount{"operator1", "Admin", "Operator#1"}});
    const std::string uri = "/v2/login";
    // authorization is either empty, which brings a challenge, or a whole header line with its
    // CRLF, as answerWith builds it.
    const auto head = [&](const std::string& authorization) {
        return request(uri, "Q-Auth: GetToken\r\n" + authorization);
    };
    // Asks without credentials and takes the nonce from the challenge; empty when the reply has no
    // such header.
    const auto challengedNonce = [&] {
        const auto reply = endpoint.answer(head(""));
        for (const auto& [name, value] : reply.headers) {
            if (name == "WWW-Authenticate") {
                return http_text::authParameters(value)["nonce"];
            }
        }
        return std::string();
    };
    // Computes the digest response from the account, the nonce and the count. The hash is right
    // for whatever count is passed, even "zz", so a refusal of such an answer is due to the count
    // and not to a wrong password.
    const auto answerWith = [&](const std::string& nonce, const std::string& count) {
        const std::string ha1 =
            http_text::md5Hex("operator1:" + std::string(SimHttpSecurity::REALM) + ":Operator#1");
        const std::string response = http_text::md5Hex(
            ha1 + ":" + nonce + ":" + count + ":c0ffee:auth:" + http_text::md5Hex("GET:" + uri));
        return "Authorization: Digest username=\"operator1\", realm=\"" +
               std::string(SimHttpSecurity::REALM) + "\", nonce=\"" + nonce + "\", uri=\"" + uri +
               "\", qop=auth, nc=" + count + ", cnonce=\"c0ffee\", response=\"" + response +
               "\"\r\n";
    };
    const auto stale = [](const SimHttpSecurity::Reply& reply) {
        for (const auto& [name, value] : reply.headers) {
            if (name == "WWW-Authenticate") {
                return value.find("stale=true") != std::string::npos;
            }
        }
        return false;
    };
    // The order matters: a replay case uses the nonce left by the case before it. The fourth case
    // thus sends the nonce of the third with count 00000002, which is refused although the count
    // went up.
    const struct
    {
        const char* what;
        int floodBefore; // unauthenticated requests between challenge and answer
        std::string count;
        bool replay; // the answer of the case before, sent again
        int status;
        bool stale;
    } cases[] = {
        {"answered once", 0, "00000001", false, 200, false},
        {"the same answer again", 0, "", true, 401, true},
        {"after a flood of challenges", 1100, "00000001", false, 200, false},
        {"the same answer with a higher count", 0, "00000002", true, 401, true},
        {"a count that is no count", 0, "zz", false, 401, false},
        {"a count of zero", 0, "00000000", false, 401, false},
    };
    std::string lastNonce;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string nonce = lastNonce;
        if (!c.replay) {
            // Taken before the flood, so that 1100 newer challenges lie between this nonce and its
            // answer.
            nonce = challengedNonce();
            ASSERT_FALSE(nonce.empty());
        }
        for (int i = 0; i < c.floodBefore; ++i) {
            endpoint.answer(head(""));
        }
        // An empty count stands for 00000001, which makes the second case repeat the first answer
        // exactly.
        const std::string count = c.count.empty() ? "00000001" : c.count;
        const auto reply = endpoint.answer(head(answerWith(nonce, count)));
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(stale(reply), c.stale);
        lastNonce = nonce;
    }

    // Two clients challenged in the same millisecond each answer with their
    // own nonce.
    std::string first;
    std::string second;
    // The first 16 characters of a nonce are compared as its time part. Pairs are drawn until both
    // fall into the same millisecond; the empty check only forces the first turn.
    for (int i = 0; i < 100000 && (first.empty() || first.substr(0, 16) != second.substr(0, 16));
         ++i) {
        first = challengedNonce();
        second = challengedNonce();
    }
    ASSERT_EQ(first.substr(0, 16), second.substr(0, 16)) << "no two challenges in one millisecond";
    // With equal time parts, the rest of the nonce has to tell the two apart.
    EXPECT_NE(first, second);
    // The older nonce is used after the newer was given out, and then the newer after the older
    // was used up: neither step may spoil the other.
    EXPECT_EQ(endpoint.answer(head(answerWith(first, "00000001"))).status, 200);
    EXPECT_EQ(endpoint.answer(head(answerWith(second, "00000001"))).status, 200);
}
