#include <tcp_server/Connection.h>
#include <tcp_server/Server.h>

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "TestClient.h"

namespace {

using korvanta::intercoms::Connection;
using korvanta::intercoms::Server;
using korvanta::intercoms::testing::LoopbackServer;
using korvanta::intercoms::testing::ranOrWaited;
using korvanta::intercoms::testing::Shared;
using korvanta::intercoms::testing::TestClient;
using korvanta::intercoms::testing::WakeLateness;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Brings the loopback of the process's network namespace up or down; an empty text, or what
// failed.
std::string setLoopback(bool up)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return std::string("socket: ") + std::strerror(errno);
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string failed;
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        failed = std::string("SIOCGIFFLAGS: ") + std::strerror(errno);
    } else {
        request.ifr_flags =
            static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) {
            failed = std::string("SIOCSIFFLAGS: ") + std::strerror(errno);
        }
    }
    ::close(fd);
    return failed;
}

// Moves the process into a network namespace of its own, with its loopback up: taking that
// down touches nothing else on the machine. Without the right to make one, it makes a user
// namespace in which it has it, which only a process of one thread may do: call this before
// any thread starts. An empty text, or what failed.
std::string intoANetworkOfItsOwn()
{
    if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return std::string("unshare: ") + std::strerror(errno);
    }
    return setLoopback(true);
}

// A peer that vanishes while its answer goes out, its loopback taken down while it reads as
// fast as it can, acknowledges nothing from then on, while the server's kernel still sends
// into the void what the peer's last word left room for and resends what it had sent: the
// peer goes one timeout after it went, not a timeout after the last of those. The case runs in
// a network namespace of the test's own; the server's own clock tells when it closed, and its
// thread's time on a busy machine and how late the machine woke sleepers how late it may have
// been.
TEST(VanishedPeerTest, APeerThatVanishesMidwayGoesOneTimeoutAfterItWent)
{
    // Before the first thread.
    ASSERT_EQ(intoANetworkOfItsOwn(), "");
    WakeLateness machine;
    const Bytes answer(16 * 1024 * 1024, 'a');
    for (const std::chrono::milliseconds timeout :
         {std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)}) {
        SCOPED_TRACE(std::to_string(timeout.count()) + " ms");
        ASSERT_EQ(setLoopback(true), "");
        struct Seen
        {
            pid_t thread = 0; // the server's
            bool closed = false;
            Clock::time_point closedAt;
            std::chrono::nanoseconds ranWhenClosed{0};
        };
        Shared<Seen> seen;
        LoopbackServer server([&](Server& s) {
            s.setReadTimeout(timeout);
            s.connect([&](std::shared_ptr<Connection> connection) {
                const pid_t thread = ::gettid();
                connection->write(answer, false);
                connection->connectClosed([&seen, thread] {
                    const auto at = Clock::now();
                    const auto ran = ranOrWaited(thread);
                    seen.update([&](Seen& now) {
                        now.closed = true;
                        now.closedAt = at;
                        now.ranWhenClosed = ran;
                    });
                });
                seen.update([thread](Seen& now) { now.thread = thread; });
            });
        });
        TestClient client(server.port());
        ASSERT_TRUE(client.connected());
        // As fast as it can, so that some of what the server sent is on its way when it goes.
        const auto connected = Clock::now();
        errno = 0; // left at 0 when the server closed
        const std::size_t got = client.read(4 * 1024 * 1024).size();
        const int readError = errno;
        if (got != 4u * 1024 * 1024) {
            const Seen now = seen.get();
            FAIL() << "read " << got << " bytes in "
                   << std::chrono::duration<double, std::milli>(Clock::now() - connected).count()
                   << " ms (" << std::strerror(readError) << "); the server "
                   << (now.thread != 0 ? "had" : "had not") << " taken the connection"
                   << (now.closed ? " and closed it" : "");
        }
        ASSERT_EQ(setLoopback(false), "");
        const auto went = Clock::now();
        const auto ranWhenWent = ranOrWaited(seen.get().thread);
        ASSERT_FALSE(seen.get().closed);

        ASSERT_TRUE(seen.waitUntil([](const Seen& now) { return now.closed; },
                                   timeout + korvanta::intercoms::testing::WAIT_LIMIT));
        const Seen s = seen.get();
        const auto ms = [](Clock::duration d) {
            return std::chrono::duration<double, std::milli>(d).count();
        };
        const auto late = s.ranWhenClosed - ranWhenWent;
        const auto machineLate = machine.latestBetween(went, s.closedAt);
        EXPECT_LE(ms(s.closedAt - went), ms(timeout * 11 / 10 + late + machineLate))
            << "the server's thread ran or waited " << ms(late) << " ms of them, the machine "
            << "woke sleepers up to " << ms(machineLate) << " ms late";
    }
}

} // namespace
