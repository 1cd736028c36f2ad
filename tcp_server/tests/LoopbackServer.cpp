#include "LoopbackServer.h"
#include "TestClient.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>

#include <core/IpFormat.h>

namespace korvanta {
namespace intercoms {
namespace testing {

namespace {

std::uint16_t probeFreePort(bool v6)
{
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor probe(context);
    const auto protocol = v6 ? boost::asio::ip::tcp::v6() : boost::asio::ip::tcp::v4();
    probe.open(protocol);
    probe.bind(boost::asio::ip::tcp::endpoint(protocol, 0));
    return probe.local_endpoint().port();
}

// What the calling thread has waited to run, from its open schedstat file; zero where the
// kernel keeps no count.
std::chrono::nanoseconds waitedToRun(int counts)
{
    char text[128];
    const ssize_t size = counts < 0 ? -1 : ::pread(counts, text, sizeof text - 1, 0);
    long long ran = 0;
    long long waited = 0;
    if (size <= 0) {
        return std::chrono::nanoseconds(0);
    }
    text[size] = '\0';
    if (std::sscanf(text, "%lld %lld", &ran, &waited) != 2) {
        return std::chrono::nanoseconds(0);
    }
    return std::chrono::nanoseconds(waited);
}

// Whether descriptor fd is a socket of this process from serverPort to peerPort.
bool connects(int fd, std::uint16_t serverPort, std::uint16_t peerPort)
{
    return socketPort(fd, false) == serverPort && socketPort(fd, true) == peerPort;
}

// This process's descriptor of the connection from peerPort to serverPort, or -1.
int descriptorOf(std::uint16_t serverPort, std::uint16_t peerPort)
{
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors) {
        return -1;
    }
    int found = -1;
    while (const dirent* entry = ::readdir(descriptors)) {
        const int fd = std::atoi(entry->d_name);
        if (fd != ::dirfd(descriptors) && entry->d_name[0] != '.' &&
            connects(fd, serverPort, peerPort)) {
            found = fd;
            break;
        }
    }
    ::closedir(descriptors);
    return found;
}

} // namespace

AcknowledgedWatch::AcknowledgedWatch(std::uint16_t serverPort, std::uint16_t peerPort)
    : thread_([this, serverPort, peerPort] { watch(serverPort, peerPort); })
{
}

AcknowledgedWatch::~AcknowledgedWatch() { stop(); }

std::chrono::steady_clock::time_point AcknowledgedWatch::stop()
{
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    return last_;
}

void AcknowledgedWatch::watch(std::uint16_t serverPort, std::uint16_t peerPort)
{
    // Checked again at every look: once the server has closed its side, the number may be
    // another file's.
    int fd = -1;
    int held = -1;
    while (!stopping_) {
        if (fd < 0 || !connects(fd, serverPort, peerPort)) {
            fd = descriptorOf(serverPort, peerPort);
        }
        int now = 0;
        tcp_info info{};
        socklen_t size = sizeof info;
        const auto at = std::chrono::steady_clock::now();
        if (fd >= 0 && ::ioctl(fd, SIOCOUTQ, &now) == 0 &&
            ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0) {
            // The kernel's own stamp of the acknowledgement, which a look that came late
            // still has: one that took some of what was held, or any once nothing is held
            // (a look may come only after everything was acknowledged). Acknowledgements
            // that take nothing while some is held (answers to the kernel's probes of a
            // full window) are no sign of the peer's side taking any.
            const auto acknowledged = at - std::chrono::milliseconds(info.tcpi_last_ack_recv);
            if ((held >= 0 && now < held) || now == 0) {
                last_ = std::max(last_, acknowledged);
            }
            held = now;
            // Before the first send the stamp is far back.
            sent_ = std::max(sent_, at - std::chrono::milliseconds(info.tcpi_last_data_sent));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // a look's pace
    }
}

std::chrono::nanoseconds ranOrWaited(pid_t thread)
{
    std::ifstream counts("/proc/self/task/" + std::to_string(thread) + "/schedstat");
    long long ran = 0;
    long long waited = 0;
    if (!(counts >> ran >> waited)) {
        return std::chrono::nanoseconds(0);
    }
    return std::chrono::nanoseconds(ran + waited);
}

WakeLateness::WakeLateness() : start_(std::chrono::steady_clock::now())
{
    std::vector<int> cpus;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                cpus.push_back(cpu);
            }
        }
    }
    if (cpus.empty()) {
        cpus.push_back(-1); // one sleeper, wherever the scheduler puts it
    }
    reached_.assign(cpus.size(), -1);
    for (std::size_t sleeper = 0; sleeper < cpus.size(); ++sleeper) {
        sleepers_.emplace_back([this, sleeper, cpu = cpus[sleeper]] { sleepOn(sleeper, cpu); });
    }
}

WakeLateness::~WakeLateness() { stop(); }

void WakeLateness::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    woke_.notify_all();
    for (auto& sleeper : sleepers_) {
        if (sleeper.joinable()) {
            sleeper.join();
        }
    }
}

void WakeLateness::sleepOn(std::size_t sleeper, int cpu)
{
    if (cpu >= 0) {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(cpu, &only);
        // Unpinned, it still sees the lateness of the CPUs it runs on.
        ::pthread_setaffinity_np(::pthread_self(), sizeof only, &only);
    }
    // What the sleeper waited for its CPU once woken is the scheduler's lateness, not the
    // machine's: a thread's own count shows it (ranOrWaited), and counted again here it would
    // widen a check by however busy the test's own threads keep the CPUs.
    const int counts = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    // A target passed while the sleeper was held back is not skipped: a timer due then fired
    // as late as the sleeper's look at it.
    for (std::int64_t next = (std::chrono::steady_clock::now() - start_) / PERIOD + 1;; ++next) {
        const auto target = start_ + next * PERIOD;
        const auto waitedBefore = waitedToRun(counts);
        std::this_thread::sleep_until(target);
        const auto late =
            std::chrono::steady_clock::now() - target - (waitedToRun(counts) - waitedBefore);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                break;
            }
            if (latest_.size() <= static_cast<std::size_t>(next)) {
                latest_.resize(next + 1);
            }
            latest_[next] = std::max(latest_[next], late);
            reached_[sleeper] = next;
        }
        woke_.notify_all();
    }
    if (counts >= 0) {
        ::close(counts);
    }
}

std::chrono::nanoseconds WakeLateness::latestBetween(std::chrono::steady_clock::time_point from,
                                                     std::chrono::steady_clock::time_point to)
{
    if (to < start_ || to < from) {
        return std::chrono::nanoseconds(0);
    }
    const std::int64_t first =
        from <= start_ ? 0 : (from - start_ + PERIOD - std::chrono::nanoseconds(1)) / PERIOD;
    const std::int64_t last = (to - start_) / PERIOD;
    std::unique_lock<std::mutex> lock(mutex_);
    woke_.wait_for(lock, WAIT_LIMIT, [&] {
        return stopping_ || std::all_of(reached_.begin(), reached_.end(),
                                        [&](std::int64_t reached) { return reached >= last; });
    });
    std::chrono::nanoseconds latest(0);
    for (std::int64_t target = first;
         target <= last && static_cast<std::size_t>(target) < latest_.size(); ++target) {
        latest = std::max(latest, latest_[target]);
    }
    return latest;
}

LoopbackServer::LoopbackServer(const Wiring& wire, bool v6)
{
    const bool wasV6 = ip_format::ConvertIP::v6_protocol_;
    ip_format::ConvertIP::v6_protocol_ = v6;
    // Another program may take the probed port first: try a few.
    for (int attempt = 0; attempt < 20 && !server_; ++attempt) {
        port_ = probeFreePort(v6);
        try {
            server_ = std::make_unique<Server>(port_);
        } catch (const boost::system::system_error&) {
        }
    }
    ip_format::ConvertIP::v6_protocol_ = wasV6;
    if (!server_) {
        throw std::runtime_error("no free port for the test server");
    }
    server_->connect([this](std::shared_ptr<Connection> connection) {
        accepted_.update([&](auto& all) { all.push_back(connection); });
    });
    if (wire) {
        wire(*server_);
    }
    thread_ = std::thread([this] {
        try {
            server_->run();
        } catch (...) {
            failure_ = std::current_exception();
        }
        stopped_.update([](bool& stopped) { stopped = true; });
    });
}

LoopbackServer::~LoopbackServer() { shutDown(); }

void LoopbackServer::shutDown()
{
    server_->stop();
    // A connection accepted just before the stop took effect is caught by a later round.
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    do {
        for (const auto& weak : accepted_.get()) {
            if (const auto connection = weak.lock()) {
                connection->stop();
            }
        }
    } while (!waitUntilStopped(std::chrono::milliseconds(100)) &&
             std::chrono::steady_clock::now() < deadline);
    if (!stopped()) {
        std::fprintf(stderr, "test server did not stop: aborting\n");
        std::abort();
    }
    thread_.join();
}

bool LoopbackServer::waitUntilStopped(std::chrono::milliseconds limit)
{
    return stopped_.waitUntil([](bool stopped) { return stopped; }, limit);
}

bool LoopbackServer::stopped() const { return stopped_.get(); }

std::exception_ptr LoopbackServer::failure() const
{
    stopped_.get(); // orders the read after the thread's write
    return failure_;
}

} // namespace testing
} // namespace intercoms
} // namespace korvanta
