// Four simulated sensors (127.0.0.2 to 127.0.0.5) stream at the nominal
// rate, one datagram every 0.6 ms each, into four lidar clients that share
// one socket; the published converter runs on each consumer thread. Per
// sensor: datagrams sent, delivered to the host and dropped, and the cloud
// latency from the last packet of a revolution to the cloud. Once with the
// driver's 4 MiB receive buffer and once with a 64 KiB one, side by side.
//
// Binds the fixed ports 2368 and 2369: run it in a private network
// namespace, e.g. tools/sim_lidar/netns_exec.sh <this program>.
// UDP_HD_BENCH_SECONDS sets the streaming time of each run (default 30).
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <message_board/MessageBoard.h>
#include <sim_lidar/SimulatedSensor.h>

#include "sensor_client_driver_udp_hd/IO_Context.h"
#include "sensor_client_driver_udp_hd/IO_Context_DIFOP.h"
#include "sensor_client_driver_udp_hd/IO_Context_MSOP.h"
#include "sensor_client_driver_udp_hd/MsopPacketChecks.h"
#include "sensor_client_driver_udp_hd/UdpClientContainer.h"
#include "sensor_client_driver_udp_hd/UdpHDLidarClient.h"

using namespace korvanta::client;
using korvanta::messaging::MessageBoard;
using korvanta::sim_lidar::SimulatedSensor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSensors = 4;

struct SensorResult
{
    std::int64_t sent = 0;
    std::uint64_t delivered = 0;
    std::uint64_t dropped = 0;
    std::uint64_t handOverDropped = 0;
    std::int64_t clouds = 0;
    double latencyMeanMs = 0;
    double latencyMaxMs = 0;
};

// Filled by the benchmark and read by printTable() after the runs. The keys are 64 for the small
// buffer and the driver's own size divided by 1024 for the other.
std::map<int, std::vector<SensorResult>> results; // by receive buffer, in KiB
std::map<int, long> kernelDrops;                  // by receive buffer, in KiB

// Datagrams the kernel dropped for full receive buffers, in this namespace.
long receiveBufferErrors()
{
    // The kernel writes two lines starting with "Udp: ", first the column names and then the
    // values. The first match is therefore kept as names, and the second is searched by position,
    // so the code does not depend on a fixed column number. Without such a column the result is
    // -1.
    std::ifstream snmp("/proc/net/snmp");
    std::string line;
    std::vector<std::string> names;
    while (std::getline(snmp, line)) {
        if (line.rfind("Udp: ", 0) != 0) {
            continue;
        }
        std::istringstream fields(line.substr(5));
        std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
        if (names.empty()) {
            names = values;
            continue;
        }
        for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
            if (names[i] == "RcvbufErrors") {
                return std::stol(values[i]);
            }
        }
    }
    return -1;
}

int seconds()
{
    const char* text = std::getenv("UDP_HD_BENCH_SECONDS");
    // Text that is not a number reads as 0 and is raised to 1 second.
    return text != nullptr ? std::max(1, std::atoi(text)) : 30;
}

// Runs one complete session with the given buffer size in bytes: set up the clients, let the
// devices be accepted, stream, drain, read the counters, shut down. The order matters, as the
// steps rely on threads started by earlier ones.
std::vector<SensorResult> stream(int receiveBuffer)
{
    // Set before a client runs, because the first one opens the socket they share.
    IO_Context::setSocketReceiveBuffer(receiveBuffer);
    std::vector<std::shared_ptr<UdpHDLidarClient>> clients;
    std::vector<std::thread> runs;
    std::vector<std::unique_ptr<SimulatedSensor>> sensors;
    std::vector<SensorResult> out(kSensors);
    // Guards the latencies and the converters of all four sensors. The callbacks below hold
    // references to this mutex and to latencies, so the clients must be stopped and the
    // subscriptions removed before this function returns.
    std::mutex mutex;
    std::vector<std::vector<double>> latencies(kSensors);

    for (int i = 0; i < kSensors; ++i) {
        const std::string host = "127.0.0." + std::to_string(2 + i);
        SimulatedSensor::Options options;
        options.address = host;
        // Moves each sensor's keys one hour on from the previous sensor's, so the fourth is three
        // hours ahead of the first.
        options.keyOffsetNs = static_cast<std::int64_t>(i) * 3600LL * 1000000000;
        sensors.push_back(std::make_unique<SimulatedSensor>(options));

        IO_Sensor_Client_Params params;
        params.host = host;
        params.name = "bench" + std::to_string(i);
        params.queueBound = 100000;
        params.timeout = 10000;
        auto client = std::make_shared<UdpHDLidarClient>(params);
        client->deviceInfoDriver()->setDeviceProperty("target", "127.0.0.1");
        {
            auto& container = UdpClientContainer::instance();
            std::lock_guard<std::recursive_mutex> lock(container.mutex());
            container.registerClient(boost::asio::ip::make_address_v4(host).to_uint(), client);
        }
        // Empty until the client publishes its converter. The subscription fills it and the packet
        // callback reads it, both under the mutex.
        auto converter = std::make_shared<UdpHdConverter>();
        MessageBoard::instance().subscribeToUpdate<UdpHdConverter>(
            "PointcloudConverter", params.name,
            [converter, &mutex](const UdpHdConverter& published) {
                std::lock_guard<std::mutex> lock(mutex);
                *converter = published;
            });
        SimulatedSensor* sensor = sensors.back().get();
        client->connect([converter, sensor, i, &mutex, &latencies](PacketPtr packet) {
            UdpHdConverter convert;
            {
                // Copies the converter under the lock and runs it outside, so a long conversion
                // does not hold up the other sensors. The lock must also be gone before the second
                // one below, since std::mutex cannot be locked twice by one thread.
                std::lock_guard<std::mutex> lock(mutex);
                convert = *converter;
            }
            // An empty converter is false, so packets that arrive before the converter is
            // published are passed over. A cloud comes out when the first packet of the next
            // revolution arrives, so the measured latency includes the 0.6 ms wait for that
            // packet.
            if (convert && convert(packet)) {
                // The revolution's last packet is the one before this one.
                const std::int64_t last = MsopPacketChecks::timeKey(packet->data()) - 600000;
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - sensor->sendTime(last))
                        .count();
                std::lock_guard<std::mutex> lock(mutex);
                latencies[static_cast<std::size_t>(i)].push_back(ms);
            }
        });
        clients.push_back(client);
        runs.emplace_back([client] {
            // An exception leaving a thread function would end the whole program, so it is printed
            // here instead.
            try {
                client->run();
            } catch (const std::exception& error) {
                std::cerr << "run: " << error.what() << "\n";
            }
        });
        // Open in order: the first client owns the socket.
        const auto until = Clock::now() + std::chrono::seconds(5);
        // Waits until this client's context is active or passive before the next client is
        // created. After 5 seconds the setup goes on regardless.
        while (Clock::now() < until) {
            const auto difop = client->difopContext();
            if (difop && (difop->isActive() || difop->isPassive())) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    for (int i = 0; i < kSensors; ++i) {
        // The sensors start without point data, so that each client can accept its device first,
        // for up to 5 seconds. Streaming then begins for all four at nearly the same time.
        sensors[i]->setSendingMsop(false);
        sensors[i]->start();
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (!clients[i]->deviceAccepted() && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    for (auto& sensor : sensors) {
        sensor->setSendingMsop(true);
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds()));
    for (auto& sensor : sensors) {
        sensor->setSendingMsop(false);
    }
    // Gives datagrams still on their way time to be counted before the counters are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    for (int i = 0; i < kSensors; ++i) {
        const Statistics statistics = clients[i]->packetStatistics();
        out[i].sent = sensors[i]->msopSent();
        out[i].delivered = statistics.received;
        out[i].dropped = statistics.dropped;
        // Without a context the hand-over count stays at 0.
        if (const auto msop = clients[i]->msopContext()) {
            out[i].handOverDropped = msop->handOverDropped();
        }
        // The consumer threads have not been stopped yet and may still add latencies.
        std::lock_guard<std::mutex> lock(mutex);
        const auto& l = latencies[static_cast<std::size_t>(i)];
        out[i].clouds = static_cast<std::int64_t>(l.size());
        if (!l.empty()) {
            double sum = 0;
            for (const double value : l) {
                sum += value;
                out[i].latencyMaxMs = std::max(out[i].latencyMaxMs, value);
            }
            out[i].latencyMeanMs = sum / static_cast<double>(l.size());
        }
    }
    // Stops in reverse order, so the first client, which owns the socket, goes last.
    for (int i = kSensors - 1; i >= 0; --i) {
        clients[i]->stop(true);
    }
    for (auto& run : runs) {
        run.join();
    }
    for (auto& sensor : sensors) {
        sensor->stop();
    }
    // The subscribers refer to the local mutex, so they have to go before it does.
    MessageBoard::instance().unsubscribeAll("PointcloudConverter");
    return out;
}

void fourSensorsSharingOneSocket(benchmark::State& state)
{
    const int buffer = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The kernel's counter covers the whole network namespace and keeps growing, so the drops
        // of this run are the difference between two readings.
        const long before = receiveBufferErrors();
        results[buffer / 1024] = stream(buffer);
        kernelDrops[buffer / 1024] = receiveBufferErrors() - before;
    }
    std::int64_t sent = 0;
    std::uint64_t delivered = 0;
    for (const auto& r : results[buffer / 1024]) {
        sent += r.sent;
        delivered += r.delivered;
    }
    state.counters["sent"] = static_cast<double>(sent);
    state.counters["delivered"] = static_cast<double>(delivered);
    state.counters["lost"] = static_cast<double>(sent) - static_cast<double>(delivered);
}

// One iteration is a full streaming session, so it is not repeated. Real time is used because the
// measuring thread mostly sleeps and its CPU time would say little.
BENCHMARK(fourSensorsSharingOneSocket)
    ->Arg(IO_Context::kSocketReceiveBuffer)
    ->Arg(65536)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void printTable(std::ostream& out)
{
    out << "\nreceive buffer  sensor      sent  delivered  dropped  lost%   clouds  latency "
           "mean/max [ms]  hand-over drops\n";
    for (const auto& [kib, sensors] : results) {
        for (std::size_t i = 0; i < sensors.size(); ++i) {
            const auto& r = sensors[i];
            // The share of sent datagrams that were not delivered, or 0 when none were sent. With
            // 50000 sent, which is 30 seconds at 0.6 ms, and 49971 delivered, the 29 missing give
            // 0.058 %.
            const double lost =
                r.sent == 0
                    ? 0.0
                    : 100.0 * static_cast<double>(r.sent - static_cast<std::int64_t>(r.delivered)) /
                          static_cast<double>(r.sent);
            out << std::setw(10) << kib << " KiB"
                << "  127.0.0." << (2 + i) << std::setw(10) << r.sent << std::setw(11)
                << r.delivered << std::setw(9) << r.dropped << std::fixed << std::setprecision(3)
                << std::setw(7) << lost << std::setw(9) << r.clouds << std::setprecision(1)
                << std::setw(10) << r.latencyMeanMs << " / " << r.latencyMaxMs << std::setw(12)
                << r.handOverDropped << "\n";
        }
    }
    // These keys must match the two Arg() values of the benchmark divided by 1024. If a filter
    // left out one size, the closing comparison is not printed.
    const auto big = results.find(IO_Context::kSocketReceiveBuffer / 1024);
    const auto small = results.find(64);
    if (big != results.end() && small != results.end()) {
        auto lostOf = [](const std::vector<SensorResult>& sensors) {
            double lost = 0;
            for (const auto& r : sensors) {
                lost += static_cast<double>(r.sent) - static_cast<double>(r.delivered);
            }
            return lost;
        };
        out << "not delivered: 4 MiB " << lostOf(big->second) << ", 64 KiB "
            << lostOf(small->second) << "; of these dropped by the kernel: 4 MiB "
            << kernelDrops[big->first] << ", 64 KiB " << kernelDrops[small->first]
            << " (goal: none with 4 MiB; up to 29 a sensor wait in the time-order buffer)\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    // The table reads what the runs stored, so it comes after them.
    printTable(std::cout);
    benchmark::Shutdown();
    return 0;
}
