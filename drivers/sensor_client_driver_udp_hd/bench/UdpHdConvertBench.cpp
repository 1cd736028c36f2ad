// Point conversion of a revolving sensor's packets into clouds, through the
// published converter, next to a straightforward converter (std::vector
// columns allocated for every cloud, growing as points arrive), and the
// ratio. Also the cost per packet of the time-order buffer, and of it next to
// the plain batch step it must forward exactly as (8-byte packets in order),
// with the ratio.
#include <cmath>
#include <cstring>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <logging_manager/LoggingManager.h>
#include <sim_lidar/MsopPacketBuilder.h>

#include "TimeOrderCases.h"
#include "sensor_client_driver_udp_hd/MsopPacketChecks.h"
#include "sensor_client_driver_udp_hd/TimeOrderBuffer.h"
#include "sensor_client_driver_udp_hd/TrigTables.h"
#include "sensor_client_driver_udp_hd/UdpHdPacketParser.h"

using namespace korvanta::client;

namespace {

using Packet = std::shared_ptr<const std::vector<std::uint8_t>>;

constexpr int kFirings = 384;

// 0.2 degree per block: 150 packets, 57,600 points per revolution.
const std::vector<Packet>& packets()
{
    // Built once, on the first call. The benchmarks call this before their timing loops, so
    // building the 3000 packets (20 revolutions of 150) is not measured.
    static const std::vector<Packet> all = [] {
        korvanta::sim_lidar::RevolvingSensor sensor('Z', 20, 600000, 1767323045LL * 1000000000);
        std::vector<Packet> built;
        for (int i = 0; i < 150 * 20; ++i) {
            built.push_back(std::make_shared<const std::vector<std::uint8_t>>(sensor.next()));
        }
        return built;
    }();
    return all;
}

void driverConvert(benchmark::State& state)
{
    IO_Sensor_Client_Params params;
    params.host = "10.0.0.2";
    params.name = "bench";
    UdpHdPacketParser parser(params, nullptr);
    const UdpHdConverter convert = parser.converter();
    const auto& all = packets();
    std::size_t next = 0;
    std::int64_t clouds = 0;
    // One iteration is one packet, and many calls return no cloud, so the time of finishing a
    // cloud is spread over the packets that fed it. The clouds counter shows that clouds did come
    // out.
    for (auto _ : state) {
        UdpHdCloudPtr cloud = convert(all[next]);
        clouds += cloud ? 1 : 0;
        benchmark::DoNotOptimize(cloud);
        next = (next + 1) % all.size();
    }
    state.SetItemsProcessed(state.iterations() * kFirings);
    state.counters["clouds"] = static_cast<double>(clouds);
}

// The straightforward way: decode, convert and keep points in a
// std::vector; a cloud's columns are new std::vectors grown point by point.
class PlainConverter
{
public:
    struct Cloud
    {
        std::vector<float> xyz, polar, intensity;
    };

    PlainConverter()
    {
        // append() reads the cosT and sinT tables, so they are filled before the first conversion.
        TrigTables::fill();
        const float angles[32] = {
            -2.487f,  -25.174f, -47.201f, -68.819f, -5.596f,  -27.811f, -49.999f, -71.525f,
            -8.591f,  -30.429f, -52.798f, -74.274f, -11.494f, -33.191f, -55.596f, -77.074f,
            -14.324f, -36.008f, -58.26f,  -79.938f, -17.096f, -38.808f, -60.87f,  -82.884f,
            -19.824f, -41.603f, -63.498f, -85.933f, -22.513f, -44.404f, -66.144f, -89.105f};
        // order[i] is the cloud row of laser i, and the loop below stores the inverse. For example
        // order[4] is 1, so row 1 takes laser 4 at -5.596 degrees. The rows thus run from the
        // highest beam, -2.487, down to the lowest, -89.105.
        const int order[32] = {0, 8,  16, 24, 1, 9,  17, 25, 2, 10, 18, 26, 3, 11, 19, 27,
                               4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31};
        for (int i = 0; i < 32; ++i) {
            beam_[i] = angles[i] * 0.01745329f;
            laserOfRow_[order[i]] = i;
        }
    }

    // Returns a cloud when the azimuth falls back within this packet, otherwise null while points_
    // goes on collecting. The packet must hold at least 1200 bytes: the last read, for block 11
    // and firing 31, is at index 1199.
    std::unique_ptr<Cloud> convert(const std::vector<std::uint8_t>& p)
    {
        int azimuth[kFirings];
        float distance[kFirings], intensity[kFirings];
        int block[12];
        for (int b = 0; b < 12; ++b) {
            // The azimuth is a little-endian 16-bit value in hundredths of a degree, turned here
            // by 90 degrees and brought back below 36000: 35000 becomes 44000, then 8000.
            block[b] = (p[100 * b + 2] | (p[100 * b + 3] << 8)) + 9000;
            block[b] %= 36000;
        }
        for (int b = 0; b < 12; ++b) {
            // The last block has no successor, so it reuses the step before it. A negative step
            // means the azimuth passed zero between two blocks: 10 - 35990 is -35980, and adding
            // 36000 gives the true step of 20.
            int step = (b < 11 ? block[b + 1] - block[b] : block[11] - block[10]);
            step += step < 0 ? 36000 : 0;
            for (int f = 0; f < 32; ++f) {
                const int n = 32 * b + f;
                const std::uint8_t* q = &p[100 * b + 4 + 3 * f];
                // Spreads the block's step over its 32 firings in integer arithmetic. With a step
                // of 20, firing 16 is moved by 10 and firing 31 by 19.
                azimuth[n] = (block[b] + f * step / 32) % 36000;
                // The raw count is scaled by 0.01 and then by 0.4, so 1000 becomes 4.0.
                distance[n] = static_cast<float>((q[0] | (q[1] << 8)) * 0.01f * 0.4);
                intensity[n] = q[2];
            }
        }
        // wrap stays at kFirings when no new revolution starts here. Just the first firing of a
        // block is compared, so the cut falls on a block boundary and columns stay whole.
        // previous_ carries the azimuth over from the last packet: 35980 followed by 0 cuts at
        // that block. If it is block 0, the cloud is made entirely of earlier packets' points.
        int wrap = kFirings;
        for (int n = 0; n < kFirings; n += 32) {
            if (previous_ != -1 && azimuth[n] < previous_) {
                previous_ = azimuth[n];
                wrap = n;
                break;
            }
            previous_ = azimuth[n];
        }
        append(azimuth, distance, intensity, 0, wrap);
        if (wrap == kFirings) {
            return nullptr;
        }
        auto cloud = std::make_unique<Cloud>();
        // Each point takes 7 floats and each column 32 points, and append() adds whole blocks, so
        // the division leaves no remainder. A full revolution of 150 packets with 12 blocks each
        // gives 1800 columns.
        const std::size_t columns = points_.size() / 7 / 32;
        // points_ is ordered by firing, column after column, while the cloud is ordered by row.
        // The index picks the laser of this row in column i. The output vectors reserve nothing,
        // as their growth is part of the cost being compared.
        for (int row = 0; row < 32; ++row) {
            for (std::size_t i = 0; i < columns; ++i) {
                const float* point = &points_[(i * 32 + laserOfRow_[row]) * 7];
                cloud->xyz.insert(cloud->xyz.end(), point, point + 3);
                cloud->polar.insert(cloud->polar.end(), point + 3, point + 6);
                cloud->intensity.push_back(point[6]);
            }
        }
        // The old revolution must be cleared before the firings from the cut onwards are added,
        // because they open the next cloud. clear() keeps the capacity, so points_ soon stops
        // reallocating.
        points_.clear();
        append(azimuth, distance, intensity, wrap, kFirings);
        return cloud;
    }

private:
    // Adds firings first to last - 1 as 7 floats each: x, y, z, range, azimuth, beam angle and
    // intensity. An empty range adds nothing.
    void append(const int* azimuth, const float* distance, const float* intensity, int first,
                int last)
    {
        const auto& cosT = TrigTables::cosT();
        const auto& sinT = TrigTables::sinT();
        for (int n = first; n < last; ++n) {
            const float r = distance[n];
            const int j = n % 32;
            if (r >= 0.3 && r < 150.0) {
                // d is the azimuth turned by half a circle. k is turned back by 27.76 degrees,
                // with 36000 added first so that the table index cannot be negative: azimuth 0
                // gives 33224.
                const int d = (azimuth[n] + 18000) % 36000;
                const int k = (azimuth[n] + 36000 - 2776) % 36000;
                const float c = std::cos(beam_[j]);
                const float point[7] = {0.0209f * cosT[k] + r * c * cosT[d],
                                        0.0209f * sinT[k] + r * c * sinT[d],
                                        r * std::sin(beam_[j]),
                                        r,
                                        static_cast<float>(d * 0.01 * 0.01745329),
                                        beam_[j],
                                        intensity[n]};
                points_.insert(points_.end(), point, point + 7);
            } else {
                // A range outside 0.3 to 150 still takes its 7 places, as NaN. Leaving it out
                // would shift later points and break the column index in convert().
                points_.insert(points_.end(), 7, std::nanf(""));
            }
        }
    }

    float beam_[32];
    int laserOfRow_[32];
    int previous_ = -1;
    // The unfinished revolution, kept between calls to convert().
    std::vector<float> points_;
};

void plainConvert(benchmark::State& state)
{
    // Lives across iterations because a cloud needs the points of many packets.
    PlainConverter converter;
    const auto& all = packets();
    std::size_t next = 0;
    for (auto _ : state) {
        auto cloud = converter.convert(*all[next]);
        benchmark::DoNotOptimize(cloud);
        next = (next + 1) % all.size();
    }
    state.SetItemsProcessed(state.iterations() * kFirings);
}

// Insertion and the buffer step, per packet, with the copy the point-data
// context makes of each datagram.
void timeOrderBufferStep(benchmark::State& state)
{
    const auto& all = packets();
    const Logger logger = LoggingManager::getInstance().getLogger("bench");
    TimeOrderBuffer buffer;
    std::size_t next = 0;
    std::int64_t forwarded = 0;
    const auto forward = [&forwarded](TimeOrderBuffer::Packet&& packet) {
        forwarded += static_cast<std::int64_t>(packet.size());
    };
    std::int64_t round = 0;
    for (auto _ : state) {
        const auto& packet = *all[next];
        // Keys keep rising across rounds of the prebuilt packets.
        const std::int64_t key = MsopPacketChecks::timeKey(packet.data()) + round;
        buffer.insert(key, std::vector<std::uint8_t>(packet.begin(), packet.end()));
        buffer.step(forward, logger);
        if (++next == all.size()) {
            next = 0;
            // A replay starts again with the first packet's key, so one more hour in nanoseconds
            // is added on each pass.
            round += 3600LL * 1000000000;
        }
    }
    benchmark::DoNotOptimize(forwarded);
    state.SetItemsProcessed(state.iterations());
}

// Small packets in key order, a millisecond apart: what the ordering itself
// costs, next to the plain step.
template <typename Buffer, typename Step>
void inOrder(benchmark::State& state, Buffer& buffer, const Step& step)
{
    std::int64_t key = 1767323045LL * 1000000000;
    std::int64_t forwarded = 0;
    const std::function<void(std::vector<std::uint8_t> &&)> forward =
        [&forwarded](std::vector<std::uint8_t>&& packet) {
            forwarded += static_cast<std::int64_t>(packet.size());
        };
    for (auto _ : state) {
        // The key rises before it is used, and the 8-byte payload repeats it. Allocating the
        // packet is timed for both buffers alike, so the printed ratio compares whole iterations
        // and not the step alone.
        key += 1000000;
        std::vector<std::uint8_t> packet(sizeof key);
        std::memcpy(packet.data(), &key, sizeof key);
        buffer.insert(key, std::move(packet));
        step(buffer, forward);
    }
    benchmark::DoNotOptimize(forwarded);
    state.SetItemsProcessed(state.iterations());
}

void timeOrderInOrder(benchmark::State& state)
{
    const Logger logger = LoggingManager::getInstance().getLogger("bench");
    TimeOrderBuffer buffer;
    // The lambda hides the difference between the two step() signatures: this buffer also needs a
    // logger, the plain step does not.
    inOrder(state, buffer, [&logger](TimeOrderBuffer& b, const TimeOrderBuffer::Forward& f) {
        b.step(f, logger);
    });
}

void plainStepInOrder(benchmark::State& state)
{
    time_order_cases::PlainStep plain;
    inOrder(state, plain,
            [](time_order_cases::PlainStep& p, const time_order_cases::Forward& f) { p.step(f); });
}

// The function names become the benchmark names that printRatios() looks up. Renaming one without
// the other makes its result disappear from the summary.
BENCHMARK(driverConvert);
BENCHMARK(plainConvert);
BENCHMARK(timeOrderBufferStep);
BENCHMARK(timeOrderInOrder);
BENCHMARK(plainStepInOrder);

// Prints the usual console table and also keeps the times, so that ratios between benchmarks can
// be printed once they have run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            // Aggregates such as mean or median and failed runs are skipped. When a benchmark is
            // repeated, its last repetition replaces the earlier ones.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios(std::ostream& out) const
    {
        const auto driver = times_.find("driverConvert");
        const auto plain = times_.find("plainConvert");
        out << std::fixed;
        // A command-line filter can leave out one side, in which case the comparison is not
        // printed.
        if (driver != times_.end() && plain != times_.end()) {
            // Times are per packet in ns; points per second follow from 384 a packet.
            const double driverRate = kFirings / driver->second * 1e3;
            // Points per nanosecond times 1000 is millions of points per second: 384 points in
            // 12800 ns are 0.03 per ns, or 30 M/s.
            const double plainRate = kFirings / plain->second * 1e3;
            out << std::setprecision(1) << "\nconverter           ns/packet   M points/s\n"
                << "driver          " << std::setw(12) << driver->second << std::setw(13)
                << driverRate << "\nstraightforward " << std::setw(12) << plain->second
                << std::setw(13) << plainRate << "\n"
                << std::setprecision(2)
                << "straightforward/driver time: " << plain->second / driver->second
                << "  (goal: driver >= 30 M points/s)\n";
        }
        const auto step = times_.find("timeOrderBufferStep");
        if (step != times_.end()) {
            out << std::setprecision(1) << "time-order buffer: " << step->second
                << " ns per packet\n";
        }
        const auto ordered = times_.find("timeOrderInOrder");
        const auto plainStep = times_.find("plainStepInOrder");
        if (ordered != times_.end() && plainStep != times_.end()) {
            out << std::setprecision(1) << "8-byte packets in order: time-order buffer "
                << ordered->second << " ns, plain step " << plainStep->second
                << " ns per packet, ratio " << std::setprecision(2)
                << ordered->second / plainStep->second << "\n";
        }
    }

private:
    // Real time per iteration by benchmark name, in nanoseconds, as no benchmark here sets another
    // unit.
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the runs, since they fill the reporter's times.
    reporter.printRatios(std::cout);
    benchmark::Shutdown();
    return 0;
}
