// The simulated server's HTTP security endpoint, asked over loopback as the
// client's HTTP client asks it.
#include "sim_server/SimHttpSecurity.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using korvanta::tavrix::sim::SimHttpSecurity;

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
        char buffer[512];
        for (int i = 0; i < 40; ++i) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

std::string request(const std::string& path, const std::string& headers)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

TEST(SimHttpSecurityTest, AnswersTheSecuredQuestionAsSetAndChallengesOtherCommands)
{
    SimHttpSecurity endpoint;
    endpoint.start("127.0.0.1", 0);
    ASSERT_NE(endpoint.port(), 0);

    const std::string question = request("/v2/login", "Q-Auth: GetSecured\r\nQ-UUID: x\r\n");
    std::string answer = ask(endpoint.port(), question);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("\r\nQ-Secured: false\r\n"), std::string::npos) << answer;

    endpoint.setSecured(true);
    answer = ask(endpoint.port(), request("/v2/login", "q-auth: GetSecured\r\n"));
    EXPECT_NE(answer.find("\r\nQ-Secured: true\r\n"), std::string::npos) << answer;
    EXPECT_EQ(endpoint.questions(), 2);

    struct Case
    {
        const char* what;
        std::string text;
    };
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
    EXPECT_EQ(endpoint.questions(), 2);
    // Any other command needs a login: a digest challenge.
    const std::string challenged =
        ask(endpoint.port(), request("/v2/login", "Q-Auth: GetToken\r\n"));
    EXPECT_EQ(challenged.rfind("HTTP/1.1 401", 0), 0u) << challenged;
    EXPECT_NE(challenged.find("\r\nWWW-Authenticate: Digest realm="), std::string::npos)
        << challenged;
}

TEST(SimHttpSecurityTest, RestartsOnTheSamePortAndStopsWithAClientThatSendsNothing)
{
    SimHttpSecurity endpoint;
    endpoint.start("127.0.0.1", 0);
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
    EXPECT_EQ(ask(port, request("/v2/login", "Q-Auth: GetSecured\r\n")), "");

    endpoint.start("127.0.0.1", 0);
    EXPECT_EQ(endpoint.port(), port);
    EXPECT_NE(ask(port, request("/v2/login", "Q-Auth: GetSecured\r\n")).find("Q-Secured: false"),
              std::string::npos);
}

TEST(SimHttpSecurityTest, ReadsAccountFiles)
{
    const std::string path = ::testing::TempDir() + "sim-accounts";
    const auto write = [&path](const std::string& text) {
        FILE* file = std::fopen(path.c_str(), "w");
        std::fputs(text.c_str(), file);
        std::fclose(file);
    };
    write("# name type password\n\noperator1 Admin Operator#1\n"
          "  viewer01\tViewer Viewer#01 disabled expired\n");
    const auto accounts = SimHttpSecurity::readAccounts(path);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].password, "Operator#1");
    EXPECT_FALSE(accounts[0].disabled || accounts[0].expired);
    EXPECT_EQ(accounts[1].name, "viewer01");
    EXPECT_EQ(accounts[1].type, "Viewer");
    EXPECT_TRUE(accounts[1].disabled && accounts[1].expired);
    for (const char* broken : {"operator1 Admin\n", "operator1 Admin Operator#1 locked\n"}) {
        write(broken);
        EXPECT_THROW(SimHttpSecurity::readAccounts(path), std::runtime_error) << broken;
    }
    EXPECT_THROW(SimHttpSecurity::readAccounts(path + "-missing"), std::runtime_error);
    std::remove(path.c_str());
}

} // namespace
