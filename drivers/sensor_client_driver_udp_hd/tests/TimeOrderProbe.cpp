// Prints, for every generated case of the time-order buffer, the sensor's
// packets lost and the others' forwarded by the plain batch step and by the
// buffer, a line each:
//   family <tab> case <tab> apart <tab> plain lost <tab> buffer lost
//   <tab> plain others <tab> buffer others <tab> plain backwards <tab> buffer backwards
//   <tab> counted as another clock's by the buffer
// The whole grid by default, the tests' spread with --lean; --trace <case>
// prints one case packet by packet, and which of the sensor's each lost.
// Built at two commits, it compares two versions of the buffer case by case.

#include <cstdint>
#include <cstring>
#include <iostream>

#include <logging_manager/LoggingManager.h>

#include "TimeOrderCases.h"
#include "sensor_client_driver_udp_hd/SteadyClock.h"
#include "sensor_client_driver_udp_hd/TimeOrderBuffer.h"

namespace {

std::int64_t probeNow = 0;
std::int64_t probeClock() { return probeNow; }

bool tracing = false;

time_order_cases::Outcome runBuffer(const time_order_cases::Case& c)
{
    using korvanta::client::TimeOrderBuffer;
    const Logger logger = LoggingManager::getInstance().getLogger("probe");
    TimeOrderBuffer buffer;
    probeNow = 1000 * time_order_cases::kMs;
    auto outcome = time_order_cases::run(c, [&](std::int64_t key, std::int64_t afterNs,
                                                time_order_cases::Packet&& packet,
                                                const time_order_cases::Forward& forward) {
        probeNow += afterNs;
        std::uint32_t index = 0;
        std::memcpy(&index, packet.data(), sizeof index);
        const auto dropped = buffer.dropped();
        buffer.insert(key, std::move(packet));
        std::size_t out = 0;
        buffer.step(
            [&](time_order_cases::Packet&& p) {
                ++out;
                forward(std::move(p));
            },
            logger);
        if (tracing) {
            const auto& a = c.arrivals[index];
            std::cout << index << ' ' << static_cast<int>(a.sender) << " sent " << a.sent << " key "
                      << (key - time_order_cases::kBase) / 1000 << "us out " << out << " dropped "
                      << buffer.dropped() - dropped << " held " << buffer.size() << " last "
                      << (buffer.lastKey() - time_order_cases::kBase) / 1000 << " other "
                      << buffer.otherClockDropped() << '\n';
        }
    });
    outcome.otherClock = buffer.otherClockDropped();
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    const bool lean = argc > 1 && std::string(argv[1]) == "--lean";
    const std::string only = argc > 2 && std::string(argv[1]) == "--trace" ? argv[2] : "";
    LoggingManager::getInstance().setDefaultLogLevel(LogLevel::error);
    korvanta::client::setSteadyClockSource(&probeClock);
    for (const bool oneSender : {true, false}) {
        const auto grid = lean ? time_order_cases::leanGrid() : time_order_cases::wholeGrid();
        const auto cases = oneSender ? time_order_cases::oneSenderCases(grid)
                                     : time_order_cases::secondClockCases(grid);
        for (const auto& c : cases) {
            if (!only.empty() && c.name != only) {
                continue;
            }
            tracing = !only.empty();
            const auto plain = time_order_cases::runPlain(c);
            const auto buffer = runBuffer(c);
            if (tracing) {
                for (const auto* o : {&plain, &buffer}) {
                    std::cout << (o == &plain ? "plain lost:" : "buffer lost:");
                    for (const std::size_t sent : o->lost) {
                        std::cout << ' ' << sent;
                    }
                    std::cout << '\n';
                }
            }
            std::cout << c.family << '\t' << c.name << '\t' << c.apart << '\t' << plain.sensorLost
                      << '\t' << buffer.sensorLost << '\t' << plain.othersForwarded << '\t'
                      << buffer.othersForwarded << '\t' << plain.backwards << '\t'
                      << buffer.backwards << '\t' << buffer.otherClock << '\n';
        }
    }
    return 0;
}
