// The tavrix_sim_camera program as a test starts it: on a free loopback port
// that it prints, serving its stream to the one user only, refusing any
// address but a loopback one, and ending cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <test_support/ChildProgram.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using korvanta::test_support::ChildProgram;
using korvanta::test_support::readLine;
using namespace std::chrono_literals;

// The camera's leak check passes over what GLib and GStreamer keep of their
// own until the process ends; a leak of ours fails its clean end.
const char* const CAMERA_ENVIRONMENT = "LSAN_OPTIONS=" TAVRIX_LSAN_OPTIONS;

// The program with arguments, its standard output on a pipe.
struct Camera : ChildProgram
{
    explicit Camera(const std::vector<std::string>& arguments)
        : ChildProgram(SIM_CAMERA_PROGRAM, arguments, CAMERA_ENVIRONMENT)
    {
    }
};

// One RTSP request on a new connection to 127.0.0.1:port; the answer's head.
std::string rtspRequest(int port, const std::string& request)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        std::string line;
        // Generous: the first DESCRIBE builds the encoder's pipeline.
        while (!(line = readLine(fd, 30s)).empty() && line != "\r") {
            answer += line + "\n";
        }
    }
    close(fd);
    return answer;
}

TEST(SimCameraProgramTest, ServesTheOneUserOnAFreePortAndEndsOnSigterm)
{
    Camera camera({"--port", "0", "--path", "ptz", "--user", "operator", "--password", "s3cret"});
    ASSERT_GT(camera.pid(), 0);
    // Generous: a sanitizer build among parallel builds starts slowly.
    const std::string line = camera.readLine(60s);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match,
                                  std::regex(R"(^listening on rtsp://127\.0\.0\.1:(\d+)/ptz$)")))
        << line;
    const int port = std::stoi(match[1].str());
    EXPECT_NE(port, 0);

    const std::string url = "rtsp://127.0.0.1:" + match[1].str() + "/ptz";
    const std::string describe = "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\n";
    EXPECT_NE(rtspRequest(port, describe + "\r\n").find("RTSP/1.0 401"), std::string::npos);
    // "operator:wrong" and "operator:s3cret" in Base64.
    EXPECT_NE(rtspRequest(port, describe + "Authorization: Basic b3BlcmF0b3I6d3Jvbmc=\r\n\r\n")
                  .find("RTSP/1.0 401"),
              std::string::npos);
    const std::string answer =
        rtspRequest(port, describe + "Authorization: Basic b3BlcmF0b3I6czNjcmV0\r\n\r\n");
    EXPECT_NE(answer.find("RTSP/1.0 200"), std::string::npos) << answer;
    EXPECT_NE(answer.find("application/sdp"), std::string::npos) << answer;
    EXPECT_EQ(camera.readLine(5s), "client connected");

    ASSERT_EQ(kill(camera.pid(), SIGTERM), 0);
    EXPECT_EQ(camera.waitForEnd(60s), 0);
}

TEST(SimCameraProgramTest, EndsByItselfAfterItsLife)
{
    Camera camera({"--port", "0", "--life", "1"});
    ASSERT_GT(camera.pid(), 0);
    EXPECT_EQ(camera.waitForEnd(60s), 0);
}

// Addresses that would serve beyond the machine, or no address at all, and
// malformed values end the program before it listens.
TEST(SimCameraProgramTest, RefusesAnythingButLoopbackAndMalformedOptions)
{
    const std::vector<std::vector<std::string>> refused{
        {"--address", "0.0.0.0"}, {"--address", "192.168.1.20"},
        {"--address", "::"},      {"--address", "localhost"},
        {"--size", "640"},        {"--pattern", "blue"},
        {"--port", "70000"},      {"--password", "alone"},
        {"--fps", "0"},           {"unexpected"},
    };
    for (const std::vector<std::string>& arguments : refused) {
        Camera camera(arguments);
        ASSERT_GT(camera.pid(), 0);
        EXPECT_EQ(camera.waitForEnd(60s), 2) << arguments.front() << " " << arguments.back();
        EXPECT_EQ(camera.readLine(1s), "");
    }
}

} // namespace
