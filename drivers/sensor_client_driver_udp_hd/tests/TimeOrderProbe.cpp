// Prints, for every generated case of the time-order buffer, the sensor's
// packets lost and the others' forwarded by the plain batch step and by the
// buffer, a line each:
//   family <tab> case <tab> apart <tab> plain lost <tab> buffer lost
//   <tab> plain others <tab> buffer others <tab> plain backwards <tab> buffer backwards
//   <tab> counted as another clock's by the buffer
// The whole grid by default, the tests' spread with --lean, every one-sender
// family at many spacings with --wide; --summary prints a line a family
// instead: its cases, the sensor's packets lost and the others' forwarded by
// each, the cases in which the buffer loses or forwards more than the plain
// step (and the largest excess), and the cases and packets counted as another
// clock's. --pins prints the rows of TimeOrderPins.h: the sensor's packets
// lost and the other clock's forwarded by the plain step, and the packets the
// buffer counts as another clock's, in each two-clock case of the tests' grid.
// --trace <case> prints one case packet by packet, and which of the sensor's
// each lost. Built at two commits, it compares two versions of the
// buffer case by case.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>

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
    std::size_t index = 0;
    auto outcome = time_order_cases::run(c, [&](std::int64_t key, std::int64_t afterNs,
                                                time_order_cases::Packet&& packet,
                                                const time_order_cases::Forward& forward) {
        probeNow += afterNs;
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
                      << buffer.dropped() - dropped << " waiting " << buffer.size() << " last "
                      << (buffer.lastKey() - time_order_cases::kBase) / 1000 << " other "
                      << buffer.otherClockDropped() << '\n';
        }
        ++index;
    });
    outcome.otherClock = buffer.otherClockDropped();
    return outcome;
}

} // namespace

struct Summary
{
    std::size_t cases = 0;
    std::size_t plainLost = 0;
    std::size_t bufferLost = 0;
    std::size_t plainOthers = 0;
    std::size_t bufferOthers = 0;
    std::size_t lostOver = 0; // cases
    std::size_t maxLostExcess = 0;
    std::size_t othersOver = 0;
    std::size_t backwardsOver = 0;
    std::size_t otherClockCases = 0;
    std::uint64_t otherClock = 0;
};

int main(int argc, char** argv)
{
    std::string grid = "whole";
    std::string only;
    bool summary = false;
    bool pins = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lean" || arg == "--wide") {
            grid = arg.substr(2);
        } else if (arg == "--summary") {
            summary = true;
        } else if (arg == "--pins") {
            pins = true;
            grid = "lean";
        } else if (arg == "--trace" && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::cerr << "usage: " << argv[0]
                      << " [--lean|--wide] [--summary|--pins] [--trace <case>]\n";
            return 2;
        }
    }
    LoggingManager::getInstance().setDefaultLogLevel(LogLevel::error);
    korvanta::client::setSteadyClockSource(&probeClock);
    const auto g = grid == "lean"   ? time_order_cases::leanGrid()
                   : grid == "wide" ? time_order_cases::wideGrid()
                                    : time_order_cases::wholeGrid();
    std::vector<std::string> families;
    std::map<std::string, Summary> summaries;
    for (const bool oneSender : {true, false}) {
        const auto cases =
            oneSender ? time_order_cases::oneSenderCases(g) : time_order_cases::secondClockCases(g);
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
            if (pins) {
                if (!oneSender) {
                    std::cout << "    {\"" << c.name << "\", " << plain.sensorLost << ", "
                              << plain.othersForwarded << ", " << buffer.otherClock << "},\n";
                }
                continue;
            }
            if (summary) {
                if (summaries.count(c.family) == 0) {
                    families.push_back(c.family);
                }
                Summary& f = summaries[c.family];
                ++f.cases;
                f.plainLost += plain.sensorLost;
                f.bufferLost += buffer.sensorLost;
                f.plainOthers += plain.othersForwarded;
                f.bufferOthers += buffer.othersForwarded;
                if (buffer.sensorLost > plain.sensorLost) {
                    ++f.lostOver;
                    f.maxLostExcess =
                        std::max(f.maxLostExcess, buffer.sensorLost - plain.sensorLost);
                }
                f.othersOver += buffer.othersForwarded > plain.othersForwarded ? 1 : 0;
                f.backwardsOver += buffer.backwards > plain.backwards ? 1 : 0;
                f.otherClockCases += buffer.otherClock > 0 ? 1 : 0;
                f.otherClock += buffer.otherClock;
                continue;
            }
            std::cout << c.family << '\t' << c.name << '\t' << c.apart << '\t' << plain.sensorLost
                      << '\t' << buffer.sensorLost << '\t' << plain.othersForwarded << '\t'
                      << buffer.othersForwarded << '\t' << plain.backwards << '\t'
                      << buffer.backwards << '\t' << buffer.otherClock << '\n';
        }
    }
    if (summary) {
        std::cout << std::left << std::setw(28) << "family" << std::right << std::setw(7) << "cases"
                  << std::setw(10) << "lost" << std::setw(10) << "(plain)" << std::setw(9)
                  << "others" << std::setw(9) << "(plain)" << std::setw(7) << "over" << std::setw(7)
                  << "max+" << std::setw(8) << "others+" << std::setw(7) << "order-"
                  << std::setw(13) << "clock cases" << std::setw(9) << "packets" << '\n';
        for (const auto& family : families) {
            const Summary& f = summaries[family];
            std::cout << std::left << std::setw(28) << family << std::right << std::setw(7)
                      << f.cases << std::setw(10) << f.bufferLost << std::setw(10) << f.plainLost
                      << std::setw(9) << f.bufferOthers << std::setw(9) << f.plainOthers
                      << std::setw(7) << f.lostOver << std::setw(7) << f.maxLostExcess
                      << std::setw(8) << f.othersOver << std::setw(7) << f.backwardsOver
                      << std::setw(13) << f.otherClockCases << std::setw(9) << f.otherClock << '\n';
        }
    }
    return 0;
}
