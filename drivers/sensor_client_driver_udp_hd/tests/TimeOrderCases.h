#pragma once

// Generated inputs for the time-order buffer: a sensor sending a packet every
// so often (a millisecond, 0.6 ms, ...) whose keys jump, leave and come back,
// glitch, hiccup and restart, with reorders, jitter, duplicates, stray and
// wild packets and a second clock on its address; the plain batch step, which
// the buffer must forward exactly as; and a runner that records what a buffer
// forwards and counts what it loses of the sensor's packets. Shared by the
// tests, the probe that prints the counts over the whole grid and the
// benchmark.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace time_order_cases {

constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kSecond = 1000 * kMs;
constexpr std::int64_t kYear = 365LL * 24 * 3600 * kSecond;
constexpr std::int64_t kBase = 1767323045LL * kSecond;
constexpr std::size_t kDepth = 30;

using Packet = std::vector<std::uint8_t>;
using Forward = std::function<void(Packet&&)>;

// A copy is the sensor's packet received a second time.
enum class Sender { Sensor, Copy, Stray, Other };

struct Arrival
{
    std::int64_t key;
    std::int64_t afterNs; // steady time since the arrival before
    Sender sender;
    std::size_t sent; // the sensor's packets and copies: their place in the order sent
};

struct Case
{
    std::string family;
    std::string name;
    std::vector<Arrival> arrivals;
    // The sensor's packets, in the order sent, whose loss counts: the last
    // ones may still wait for a batch at the end.
    std::size_t counted;
    // A second clock lies this far from the sensor's keys (0: none).
    std::int64_t apart = 0;
};

struct Outcome
{
    std::size_t sensorLost = 0;      // neither the packet nor a copy forwarded
    std::size_t othersForwarded = 0; // stray and second-clock packets, and second copies
    std::size_t backwards = 0;       // forwarded keys below the one before
    std::vector<std::size_t> lost;   // the sensor's packets lost, by their place sent
    std::uint64_t otherClock = 0;    // packets counted as another clock's
    // Every packet forwarded, in order: the sensor's by their place sent,
    // another sender's by their arrival's index after those.
    std::vector<std::uint32_t> forwarded;
};

// The plain batch step: at 30 packets, forward from the last key
// in key order, stop at a gap ten times the previous one (at least 0.6 ms),
// restart from the first when all are older, the last key forgotten, and
// empty the buffer. Its distances and products are taken in 128 bits, where
// none of them overflows, however far apart two 64-bit keys lie.
class PlainStep
{
public:
    void insert(std::int64_t key, Packet&& packet) { packets_.emplace(key, std::move(packet)); }

    void step(const Forward& forward)
    {
        if (packets_.size() < kDepth) {
            return;
        }
        auto it = packets_.begin();
        if (haveLast_) {
            it = packets_.upper_bound(lastKey_);
            if (it == packets_.end()) {
                haveLast_ = false;
                it = packets_.begin();
            }
        }
        bool haveGap = false;
        __int128 gap = 0;
        for (; it != packets_.end(); ++it) {
            const __int128 step = static_cast<__int128>(it->first) - lastKey_;
            if (haveGap && std::max<__int128>(gap, 600000) * 10 < step) {
                break;
            }
            if (haveLast_) {
                gap = step;
                haveGap = true;
            }
            lastKey_ = it->first;
            haveLast_ = true;
            forward(std::move(it->second));
        }
        packets_.clear();
    }

private:
    std::map<std::int64_t, Packet> packets_;
    std::int64_t lastKey_ = 0;
    bool haveLast_ = false;
};

// Feeds one case's arrivals: `feed` gets the key, the steady time since the
// arrival before, the packet and where forwarded ones go. A packet holds the
// place sent of the sensor's packet it carries, so that a copy is the same
// datagram as the first; another sender's holds its arrival's index after
// those.
using Feed = std::function<void(std::int64_t key, std::int64_t afterNs, Packet&&, const Forward&)>;

inline Outcome run(const Case& c, const Feed& feed)
{
    std::size_t sensorCount = 0;
    for (const Arrival& a : c.arrivals) {
        sensorCount = a.sender == Sender::Sensor ? std::max(sensorCount, a.sent + 1) : sensorCount;
    }
    std::vector<std::int64_t> sensorKeys(sensorCount, 0);
    for (const Arrival& a : c.arrivals) {
        sensorKeys[a.sent] = a.sender == Sender::Sensor ? a.key : sensorKeys[a.sent];
    }
    // How often each of the sensor's packets went out, itself or a copy.
    std::vector<std::size_t> out(sensorCount, 0);
    Outcome outcome;
    bool any = false;
    std::int64_t last = 0;
    const Forward forward = [&](Packet&& packet) {
        std::uint32_t id = 0;
        std::memcpy(&id, packet.data(), sizeof id);
        const bool own = id < sensorCount;
        const std::int64_t key = own ? sensorKeys[id] : c.arrivals[id - sensorCount].key;
        outcome.forwarded.push_back(id);
        outcome.othersForwarded += !own || out[id]++ > 0 ? 1 : 0;
        outcome.backwards += any && key < last ? 1 : 0;
        any = true;
        last = key;
    };
    for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
        const Arrival& a = c.arrivals[i];
        const bool own = a.sender == Sender::Sensor || a.sender == Sender::Copy;
        const auto id = static_cast<std::uint32_t>(own ? a.sent : sensorCount + i);
        Packet packet(sizeof id);
        std::memcpy(packet.data(), &id, sizeof id);
        feed(a.key, a.afterNs, std::move(packet), forward);
    }
    for (std::size_t sent = 0; sent < c.counted && sent < sensorCount; ++sent) {
        if (out[sent] == 0) {
            ++outcome.sensorLost;
            outcome.lost.push_back(sent);
        }
    }
    return outcome;
}

inline Outcome runPlain(const Case& c)
{
    PlainStep plain;
    return run(c, [&plain](std::int64_t key, std::int64_t, Packet&& packet, const Forward& f) {
        plain.insert(key, std::move(packet));
        plain.step(f);
    });
}

inline std::string ms(std::int64_t ns)
{
    if (ns % kYear == 0) {
        return std::to_string(ns / kYear) + "y";
    }
    if (ns % kMs == 0) {
        return std::to_string(ns / kMs) + "ms";
    }
    if (ns % 1000 == 0) {
        // Microseconds as a decimal fraction of a millisecond: 0.6ms, 0.12ms.
        std::string digits = std::to_string(std::abs(ns) % kMs / 1000 + 1000).substr(1);
        while (digits.back() == '0') {
            digits.pop_back();
        }
        return (ns < 0 ? "-" : "") + std::to_string(std::abs(ns) / kMs) + "." + digits + "ms";
    }
    return std::to_string(ns) + "ns";
}

// The sensor's keys, `spacing` apart (a millisecond unless told), and the
// order they arrive in, a packet every `spacing`.
class Sensor
{
public:
    explicit Sensor(std::size_t count, std::int64_t spacing = kMs)
        : spacing_(spacing), afterNs_(count, spacing)
    {
        for (std::size_t i = 0; i < count; ++i) {
            keys_.push_back(kBase + static_cast<std::int64_t>(i) * spacing);
            order_.push_back(i);
        }
    }

    // The keys from packet `from` on (up to `to`) move by `by`.
    void shift(std::size_t from, std::int64_t by, std::size_t to = ~std::size_t{0})
    {
        for (std::size_t i = from; i < keys_.size() && i < to; ++i) {
            keys_[i] += by;
        }
    }
    // Packet `at` arrives before the `count` packets sent before it.
    void overtake(std::size_t at, std::size_t count)
    {
        std::rotate(order_.begin() + static_cast<std::ptrdiff_t>(at - count),
                    order_.begin() + static_cast<std::ptrdiff_t>(at),
                    order_.begin() + static_cast<std::ptrdiff_t>(at + 1));
    }
    // The `count` packets from `at` arrive before the `count` before them.
    void swapBlocks(std::size_t at, std::size_t count)
    {
        std::rotate(order_.begin() + static_cast<std::ptrdiff_t>(at - count),
                    order_.begin() + static_cast<std::ptrdiff_t>(at),
                    order_.begin() + static_cast<std::ptrdiff_t>(at + count));
    }
    // From arrival `from` up to `to`, each run of `window` arrivals comes in
    // another order: reversed (seed 0) or shuffled by the seed.
    void jitter(std::size_t from, std::size_t to, std::size_t window, std::uint32_t seed)
    {
        std::mt19937 random(seed);
        for (std::size_t begin = from; begin + window <= to; begin += window) {
            const auto first = order_.begin() + static_cast<std::ptrdiff_t>(begin);
            if (seed == 0) {
                std::reverse(first, first + static_cast<std::ptrdiff_t>(window));
                continue;
            }
            // Fisher-Yates on the generator's own numbers: the same order on
            // every standard library.
            for (std::size_t i = window - 1; i > 0; --i) {
                std::iter_swap(first + static_cast<std::ptrdiff_t>(i),
                               first + static_cast<std::ptrdiff_t>(random() % (i + 1)));
            }
        }
    }
    // The packets sent from `from` on (`count` of them) arrive a second time,
    // `delay` arrivals of the sensor's after the first.
    void copy(std::size_t from, std::size_t count, std::size_t delay)
    {
        for (std::size_t p = 0; p < order_.size(); ++p) {
            if (order_[p] >= from && order_[p] < from + count) {
                extras_.emplace(std::min(p + delay, order_.size() - 1),
                                Arrival{keys_[order_[p]], 0, Sender::Copy, order_[p]});
            }
        }
    }
    // The receiver stalls: the sensor's arrivals from `from` up to `to` come
    // all at once, when the last of them would have come.
    void stall(std::size_t from, std::size_t to)
    {
        afterNs_[from] = static_cast<std::int64_t>(to - from) * spacing_;
        std::fill(afterNs_.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                  afterNs_.begin() + static_cast<std::ptrdiff_t>(to), 0);
    }
    // A packet of another sender after the sensor's `position`-th arrival.
    void add(std::size_t position, std::int64_t key, Sender sender, std::int64_t afterNs)
    {
        extras_.emplace(position, Arrival{key, afterNs, sender, 0});
    }

    std::int64_t key(std::size_t i) const { return keys_[i]; }
    std::size_t size() const { return keys_.size(); }
    std::int64_t spacing() const { return spacing_; }

    Case make(std::string family, std::string name, std::size_t counted,
              std::int64_t apart = 0) const
    {
        Case c{std::move(family), std::move(name), {}, counted, apart};
        for (std::size_t p = 0; p < order_.size(); ++p) {
            c.arrivals.push_back({keys_[order_[p]], afterNs_[p], Sender::Sensor, order_[p]});
            const auto extras = extras_.equal_range(p);
            for (auto it = extras.first; it != extras.second; ++it) {
                c.arrivals.push_back(it->second);
            }
        }
        return c;
    }

private:
    std::int64_t spacing_;
    std::vector<std::int64_t> afterNs_; // by arrival
    std::vector<std::int64_t> keys_;
    std::vector<std::size_t> order_;
    std::multimap<std::size_t, Arrival> extras_;
};

// Reorders around a jump at `at`: the first new packet overtaking 1 to 4
// old ones, or the first 2 to 4 new ones overtaking as many old ones.
struct Reorder
{
    const char* name;
    std::size_t overtaken;
    bool block;
};

inline void reorder(Sensor& s, std::size_t at, const Reorder& r)
{
    if (r.overtaken == 0) {
        return;
    }
    if (r.block) {
        s.swapBlocks(at, r.overtaken);
    } else {
        s.overtake(at, r.overtaken);
    }
}

// A second clock on the sensor's address, this far from the sensor's keys.
struct SecondClock
{
    std::int64_t apart;
    const char* pattern;
    std::size_t every; // a burst after every this many sensor packets
    std::size_t burst; // packets per burst, received at once
};

// What the cases are made of: the whole grid for the probe, a spread of it
// for the tests.
struct Grid
{
    // Between the sensor's packets: for the jumps, strays, glitches and
    // hiccups, and for the families after them.
    std::vector<std::int64_t> firstSpacings;
    std::vector<std::int64_t> nominal;
    std::vector<std::size_t> places; // of a jump in its batch
    std::vector<Reorder> reorders;
    std::vector<std::int64_t> jumps;
    std::vector<std::pair<std::int64_t, std::int64_t>> jumpPairs;
    std::vector<std::size_t> pairDistances;
    std::vector<std::int64_t> strays;    // from the old or the new keys
    std::vector<std::ptrdiff_t> strayAt; // arrivals from the jump's first new packet
    std::vector<std::size_t> strayPlaces;
    std::vector<std::size_t> glitchLengths;
    std::vector<std::int64_t> glitchOffsets;
    std::vector<std::int64_t> hiccups;
    std::vector<std::size_t> hiccupAfter; // packets after the jump
    std::vector<std::int64_t> clockJumps; // of the sensor's keys beside a second clock
    std::vector<std::int64_t> aparts;     // of a second clock
    std::vector<SecondClock> beside;      // patterns of a second clock beside the sensor
    std::vector<SecondClock> starting;    // patterns of one that starts at its jump
    // The sensor's keys leave for a while and come back to the old ones.
    std::vector<std::size_t> excursionLengths; // in packets
    std::vector<std::int64_t> excursionOffsets;
    std::vector<std::size_t> excursionPlaces;
    std::vector<std::int64_t> smallJumps;
    std::vector<std::size_t> smallJumpPlaces;
    // A jump at each of these spacings.
    std::vector<std::int64_t> spacings;
    std::vector<std::int64_t> spacingJumps;
    std::vector<std::size_t> spacingPlaces;
    std::vector<std::size_t> jitterWindows;   // in packets
    std::vector<std::uint32_t> jitterSeeds;   // 0: each window reversed
    std::vector<std::int64_t> jitterJumps;    // 0: none
    std::vector<std::size_t> jitterPlaces;    // where the jittered stretch begins
    std::vector<std::size_t> duplicateDelays; // in packets
    std::vector<std::int64_t> duplicateJumps; // 0: none
    std::vector<std::size_t> duplicatePlaces; // where the copied stretch begins
    // One packet in every so many carries a wild key, this far from the
    // sensor's, while the sensor's own keys jump once.
    std::vector<std::size_t> wildEvery;
    std::vector<std::int64_t> wildOffsets;
    std::vector<std::int64_t> wildJumps;
    std::vector<std::size_t> wildPlaces;
    // The keys go back to near their start every so many packets, five times.
    std::vector<std::size_t> restartEvery;
    std::vector<std::int64_t> restartBacks; // where they come back, from the start
    std::vector<std::size_t> restartPlaces;
    // A second clock close to the sensor's keys, so that the two cannot be
    // told apart by key: this far from the sensor's new keys as it jumps,
    // from its returning keys as they come back, or continuing its old keys
    // in bursts after it jumped.
    std::vector<std::int64_t> nearLines;
    std::vector<std::int64_t> nearJumps;
    std::vector<std::size_t> nearPlaces;
    std::vector<std::int64_t> returnLines;
    std::vector<std::size_t> returnLengths;
    std::vector<std::int64_t> returnOffsets;
    std::vector<std::size_t> returnPlaces;
    std::vector<std::int64_t> burstLines;
    std::vector<SecondClock> burstPatterns;
    std::vector<std::int64_t> burstJumps;
    std::vector<std::size_t> burstPlaces;
    // A second clock sending one packet in every so many of the sensor's.
    std::vector<std::size_t> sparseEvery;
    std::vector<std::int64_t> sparseAparts;
    std::vector<std::int64_t> sparseJumps;
    std::vector<std::size_t> sparsePlaces;
    // Between the sensor's packets in these two-clock families.
    std::vector<std::int64_t> clockSpacings;
};

inline Grid wholeGrid()
{
    Grid g;
    g.firstSpacings = {kMs};
    g.nominal = {600 * kMs / 1000, kMs};
    for (std::size_t p = 0; p < kDepth; ++p) {
        g.places.push_back(p);
    }
    g.reorders = {{"in order", 0, false},     {"overtaking 1", 1, false},
                  {"overtaking 2", 2, false}, {"overtaking 3", 3, false},
                  {"overtaking 4", 4, false}, {"2 swapped", 2, true},
                  {"3 swapped", 3, true},     {"4 swapped", 4, true}};
    g.jumps = {-kYear, -1500 * kMs, -200 * kMs, 200 * kMs, 1500 * kMs, kYear};
    g.jumpPairs = {{-1500 * kMs, -1500 * kMs}, {-kYear, -kYear},       {1500 * kMs, -3000 * kMs},
                   {-200 * kMs, -200 * kMs},   {200 * kMs, 200 * kMs}, {-1500 * kMs, 1500 * kMs}};
    g.pairDistances = {2, 5, 20, 51};
    g.strays = {3 * kMs,     -3 * kMs,     -20 * kMs,     50 * kMs, -50 * kMs, 1500 * kMs,
                -1500 * kMs, 10 * kSecond, -10 * kSecond, kYear,    -kYear};
    g.strayAt = {-40, -15, -1, 0, 1, 15};
    g.strayPlaces = {0, 14, 29};
    g.glitchLengths = {2, 5, 10, 29, 30};
    g.glitchOffsets = {-kYear, -1500 * kMs, -200 * kMs, 200 * kMs, kYear};
    g.hiccups = {15 * kMs, 30 * kMs, 60 * kMs};
    g.hiccupAfter = {15, 25, 35};
    g.clockJumps = g.jumps;
    g.aparts = {kYear, -kYear, 2 * kSecond, -2 * kSecond, 50 * kMs, -50 * kMs};
    g.beside = {{0, "one per sensor packet", 1, 1},
                {0, "30 every 97", 97, 30},
                {0, "60 every 97", 97, 60},
                {0, "300 every 150", 150, 300}};
    g.starting = {{0, "one per sensor packet", 1, 1},
                  {0, "30 every 97", 97, 30},
                  {0, "5 just before, then one per sensor packet", 1, 1}};
    for (std::size_t length = kDepth + 1; length <= 10 * kDepth; ++length) {
        g.excursionLengths.push_back(length);
    }
    g.excursionOffsets = {200 * kMs, 1500 * kMs, kYear, -200 * kMs, -1500 * kMs, -kYear};
    g.excursionPlaces = {0, 14, 29};
    for (std::int64_t jump = -100; jump <= 100; ++jump) {
        if (jump != 0) {
            g.smallJumps.push_back(jump * kMs);
        }
    }
    g.smallJumpPlaces = g.places;
    g.spacings = {100 * kMs / 1000, 200 * kMs / 1000, 600 * kMs / 1000, kMs, 10 * kMs};
    g.spacingJumps = g.jumps;
    g.spacingPlaces = g.places;
    g.jitterWindows = {2, 3, 4, 5, 6, 7, 8};
    g.jitterSeeds = {0, 1};
    g.jitterJumps = {0, -kYear, -200 * kMs, 200 * kMs, kYear};
    g.jitterPlaces = g.places;
    for (std::size_t delay = 0; delay <= 60; ++delay) {
        g.duplicateDelays.push_back(delay);
    }
    g.duplicateJumps = {0, -kYear, 200 * kMs};
    g.duplicatePlaces = g.places;
    for (std::size_t every = 15; every <= 60; ++every) {
        g.wildEvery.push_back(every);
    }
    g.wildOffsets = {2 * kSecond, -2 * kSecond, 10 * kYear};
    g.wildJumps = {-200 * kMs, 200 * kMs, -1500 * kMs, kYear};
    g.wildPlaces = g.places;
    g.restartEvery = {15, 31, 45, 60};
    g.restartBacks = {-3 * kMs, -kMs, kMs, 2 * kMs, 3 * kMs, 5 * kMs, 10 * kMs};
    g.restartPlaces = g.places;
    for (std::int64_t line = -10; line <= 10; ++line) {
        if (line != 0) {
            g.nearLines.push_back(line * kMs);
        }
    }
    g.nearJumps = g.jumps;
    g.nearPlaces = g.places;
    for (std::int64_t line = 4; line <= 19; ++line) {
        g.returnLines.push_back(line * kMs);
        g.returnLines.push_back(-line * kMs);
    }
    g.returnLengths = {31, 40, 45, 59, 60, 61, 85, 100, 150, 200, 300};
    g.returnOffsets = {200 * kMs, -200 * kMs, kYear, -kYear};
    g.returnPlaces = {0, 14, 29};
    g.burstLines = {kMs, 5 * kMs, 10 * kMs, 20 * kMs};
    g.burstPatterns = {{0, "5 every 31", 31, 5},
                       {0, "10 every 45", 45, 10},
                       {0, "30 every 97", 97, 30},
                       {0, "60 every 97", 97, 60}};
    g.burstJumps = g.jumps;
    g.burstPlaces = g.places;
    g.sparseEvery = {31, 40, 45, 50, 60};
    g.sparseAparts = {50 * kMs, -50 * kMs, 2 * kSecond, -2 * kSecond, kYear, -kYear};
    g.sparseJumps = g.jumps;
    g.sparsePlaces = g.places;
    g.clockSpacings = {600 * kMs / 1000, kMs};
    return g;
}

inline Grid leanGrid()
{
    Grid g = wholeGrid();
    g.places = {0, 14, 29};
    g.reorders = {g.reorders[0], g.reorders[1], g.reorders[4], g.reorders[5], g.reorders[7]};
    g.jumps = {-kYear, -1500 * kMs, -200 * kMs, 200 * kMs, kYear};
    g.jumpPairs = {g.jumpPairs[0], g.jumpPairs[2], g.jumpPairs[3], g.jumpPairs[4], g.jumpPairs[5]};
    g.pairDistances = {2, 20, 31, 51};
    g.strays = {-3 * kMs, -20 * kMs, 1500 * kMs, -kYear};
    g.strayAt = {-40, 0};
    g.strayPlaces = {0, 29};
    g.glitchLengths = {2, 10, 30};
    g.glitchOffsets = {-200 * kMs, kYear};
    g.hiccups = {15 * kMs, 60 * kMs};
    g.hiccupAfter = {15, 35};
    g.clockJumps = {-kYear, -1500 * kMs, 200 * kMs};
    g.aparts = {kYear, -2 * kSecond, 50 * kMs};
    // The shortest and longest excursions, those that just fill a batch
    // alone or do not, and those that end around the time the buffer waits
    // for the sequence.
    g.excursionLengths = {31, 45, 59, 60, 61, 85, 150, 300};
    g.excursionOffsets = {200 * kMs, kYear, -kYear};
    g.excursionPlaces = {0, 29};
    g.smallJumps = {-100 * kMs, -60 * kMs, -50 * kMs, -40 * kMs,
                    -5 * kMs,   5 * kMs,   50 * kMs,  100 * kMs};
    g.smallJumpPlaces = {0, 14, 29};
    g.spacingJumps = {-kYear, -200 * kMs, kYear};
    g.spacingPlaces = {0, 15, 29};
    g.jitterWindows = {2, 8};
    g.jitterJumps = {0, -kYear, 200 * kMs};
    g.jitterPlaces = {0, 14, 29};
    g.duplicateDelays = {0, 1, 24, 30, 60};
    g.duplicatePlaces = {0, 1, 14, 29};
    g.wildEvery = {15, 31, 45, 60};
    g.wildOffsets = {2 * kSecond, 10 * kYear};
    g.wildJumps = {-200 * kMs, 200 * kMs};
    g.wildPlaces = {0, 14, 29};
    g.restartEvery = {15, 31, 60};
    g.restartBacks = {-kMs, 2 * kMs, 5 * kMs};
    g.restartPlaces = {0, 29};
    g.nearLines = {-5 * kMs, kMs, 4 * kMs, 10 * kMs};
    g.nearJumps = {-kYear, -200 * kMs, 200 * kMs};
    g.nearPlaces = {0, 14, 29};
    g.returnLines = {-7 * kMs, 4 * kMs, 19 * kMs};
    g.returnLengths = {31, 60, 150};
    g.returnOffsets = {200 * kMs, -kYear};
    g.returnPlaces = {0, 29};
    g.burstLines = {kMs, 20 * kMs};
    g.burstPatterns = {g.burstPatterns[0], g.burstPatterns[3]};
    g.burstJumps = {-200 * kMs, kYear};
    g.burstPlaces = {0, 29};
    g.sparseEvery = {31, 45, 60};
    g.sparseAparts = {50 * kMs, -2 * kSecond, kYear};
    g.sparseJumps = {-200 * kMs, kYear};
    g.sparsePlaces = {0, 29};
    // And at 5 ms, where copies of the packets a jump set apart can make up the
    // sequence while the sensor's own run on ahead of it.
    g.nominal.push_back(5 * kMs);
    return g;
}

// Beyond the table: every one-sender family at many spacings, to check that
// nothing rests on the spacings the table holds.
inline Grid wideGrid()
{
    Grid g = wholeGrid();
    g.firstSpacings.clear();
    for (const std::int64_t us :
         {100, 120, 150, 180, 200, 250, 350, 500, 600, 800, 1000, 1500, 2500, 5000, 10000}) {
        g.firstSpacings.push_back(us * kMs / 1000);
    }
    g.nominal = g.firstSpacings;
    g.spacings.clear();
    g.spacingJumps.clear();
    g.aparts.clear();
    g.clockSpacings.clear();
    return g;
}

// How many of the sensor's packets a case sends after its events: three
// batches and a tenth of a second, so that what a buffer holds for a while
// has gone out or been dropped before the end.
inline std::size_t tail(std::int64_t spacing)
{
    return 3 * kDepth + static_cast<std::size_t>(100 * kMs / spacing);
}

// ", 0.6ms apart" for a spacing other than a millisecond.
inline std::string apartText(std::int64_t spacing)
{
    return spacing == kMs ? std::string() : ", " + ms(spacing) + " apart";
}

// The sensor's packets alone: jumps, two jumps close together, stray packets
// next to a jump, glitches and hiccups; keys that leave and come back, small
// jumps, jumps at many spacings, jitter and duplicates.
inline std::vector<Case> oneSenderCases(const Grid& g)
{
    constexpr std::size_t kFirstBatch = 3 * kDepth; // where the places count from
    std::vector<Case> cases;
    for (const std::int64_t spacing : g.firstSpacings) {
        const std::size_t count = std::max<std::size_t>(300, kFirstBatch + tail(spacing));
        const std::size_t counted = count - 2 * kDepth;
        const std::string apart = apartText(spacing);
        for (const std::int64_t jump : g.jumps) {
            for (const std::size_t place : g.places) {
                for (const Reorder& r : g.reorders) {
                    const std::size_t at = kFirstBatch + place;
                    Sensor s(count, spacing);
                    s.shift(at, jump);
                    reorder(s, at, r);
                    cases.push_back(s.make("jump",
                                           "jump " + ms(jump) + " at place " +
                                               std::to_string(place) + ", " + r.name + apart,
                                           counted));
                }
            }
        }
        for (const auto& pair : g.jumpPairs) {
            for (const std::size_t distance : g.pairDistances) {
                for (const std::size_t place : g.places) {
                    for (const bool overtaking : {false, true}) {
                        const std::size_t at = kFirstBatch + place;
                        Sensor s(count, spacing);
                        s.shift(at, pair.first);
                        s.shift(at + distance, pair.second);
                        if (overtaking) {
                            s.overtake(at, 1);
                            s.overtake(at + distance, 1);
                        }
                        cases.push_back(s.make(
                            "two jumps",
                            "jumps " + ms(pair.first) + " then " + ms(pair.second) + " " +
                                std::to_string(distance) + " apart at place " +
                                std::to_string(place) + (overtaking ? ", overtaking" : "") + apart,
                            counted));
                    }
                }
            }
        }
        // A lone packet this far from the keys of the old time base or the new
        // one, arriving before or after the jump.
        for (const std::int64_t jump : g.jumps) {
            for (const std::int64_t stray : g.strays) {
                for (const std::ptrdiff_t offset : g.strayAt) {
                    for (const std::size_t place : g.strayPlaces) {
                        for (const bool fromNew : {false, true}) {
                            const std::size_t at = kFirstBatch + place;
                            Sensor s(count, spacing);
                            s.shift(at, jump);
                            s.overtake(at, 1);
                            // Half a spacing off the sensor's keys, so that it
                            // is never one of them.
                            const auto position = static_cast<std::size_t>(
                                static_cast<std::ptrdiff_t>(at) + offset - 1);
                            s.add(position, s.key(fromNew ? at : at - 1) + stray + spacing / 2,
                                  Sender::Stray, spacing);
                            cases.push_back(s.make(
                                "stray",
                                "stray " + ms(stray) + " from the " + (fromNew ? "new" : "old") +
                                    " keys, arriving " + std::to_string(offset) + " from a jump " +
                                    ms(jump) + " at place " + std::to_string(place) +
                                    ", overtaking" + apart,
                                counted));
                        }
                    }
                }
            }
        }
        for (const std::size_t length : g.glitchLengths) {
            for (const std::int64_t offset : g.glitchOffsets) {
                for (const std::size_t place : g.places) {
                    const std::size_t at = kFirstBatch + place;
                    Sensor s(count, spacing);
                    s.shift(at, offset, at + length);
                    cases.push_back(s.make("glitch",
                                           "glitch of " + std::to_string(length) + " packets " +
                                               ms(offset) + " at place " + std::to_string(place) +
                                               apart,
                                           counted));
                }
            }
        }
        // Keys skipping ahead (packets lost on the way), alone or inside the
        // new time base of a jump.
        for (const std::int64_t hiccup : g.hiccups) {
            for (const std::int64_t jump :
                 {std::int64_t{0}, -1500 * kMs, -200 * kMs, -kYear, 1500 * kMs}) {
                for (const std::size_t after : g.hiccupAfter) {
                    for (const std::size_t place : g.places) {
                        const std::size_t at = kFirstBatch + place;
                        Sensor s(count, spacing);
                        s.shift(at, jump);
                        s.shift(at + after, hiccup);
                        cases.push_back(s.make("hiccup",
                                               "hiccup " + ms(hiccup) + " " +
                                                   std::to_string(after) + " after a jump " +
                                                   ms(jump) + " at place " + std::to_string(place) +
                                                   apart,
                                               counted));
                    }
                }
            }
        }
    }
    // A case whose event begins at `place` of a batch and lasts `span`
    // packets, with the tail after it.
    const auto sized = [](std::size_t place, std::size_t span, std::int64_t spacing) {
        return kFirstBatch + place + span + tail(spacing);
    };
    for (const std::int64_t spacing : g.nominal) {
        const std::string apart = apartText(spacing);
        // The keys leave for `length` packets and come back: right after the
        // last old key, as if the old time base had stopped meanwhile, or where
        // it has got to. A time base that ends when the old keys come back.
        // Where they come back where the old ones have got to, also received
        // all at once from a batch before to a batch after (the receiver
        // stalled). Left out: keys that stood still, received all at once,
        // which look the same as another clock's burst between two of the
        // sensor's packets.
        for (const std::size_t length : g.excursionLengths) {
            for (const std::int64_t offset : g.excursionOffsets) {
                for (const std::size_t place : g.excursionPlaces) {
                    for (const int back : {0, 1, 2}) {
                        const bool stopped = back == 0;
                        const bool stalled = back == 2;
                        const std::size_t at = kFirstBatch + place;
                        Sensor s(sized(place, length, spacing), spacing);
                        s.shift(at, offset, at + length);
                        if (stopped) {
                            s.shift(at + length, -static_cast<std::int64_t>(length) * spacing);
                        }
                        if (stalled) {
                            s.stall(at - kDepth, at + length + kDepth);
                        }
                        cases.push_back(s.make(
                            "excursion",
                            "keys " + ms(offset) + " for " + std::to_string(length) +
                                " packets at place " + std::to_string(place) + ", back " +
                                (stopped ? "after the last old key" : "where the old keys got") +
                                (stalled ? ", received at once" : "") + apart,
                            s.size() - 2 * kDepth));
                    }
                }
            }
        }
        // Jumps within ten times the spacing and a little beyond, back into
        // the keys already forwarded and past them, also received all at once
        // from a batch before to a batch after they pass the old keys.
        for (const std::int64_t jump : g.smallJumps) {
            for (const std::size_t place : g.smallJumpPlaces) {
                for (const bool stalled : {false, true}) {
                    const std::size_t at = kFirstBatch + place;
                    const auto crossing = static_cast<std::size_t>(std::abs(jump) / spacing);
                    Sensor s(sized(place, crossing, spacing), spacing);
                    s.shift(at, jump);
                    if (stalled) {
                        s.stall(at - kDepth, at + crossing + kDepth);
                    }
                    cases.push_back(s.make("small jump",
                                           "jump " + ms(jump) + " at place " +
                                               std::to_string(place) +
                                               (stalled ? ", received at once" : "") + apart,
                                           s.size() - 2 * kDepth));
                }
            }
        }
        // Each window of the sensor's packets arrives in another order, over
        // six batches, with or without a jump in the middle.
        for (const std::size_t window : g.jitterWindows) {
            for (const std::uint32_t seed : g.jitterSeeds) {
                for (const std::int64_t jump : g.jitterJumps) {
                    for (const std::size_t place : g.jitterPlaces) {
                        const std::size_t at = kFirstBatch + place;
                        Sensor s(sized(place, 6 * kDepth, spacing), spacing);
                        s.shift(at + 3 * kDepth, jump);
                        s.jitter(at, at + 6 * kDepth, window, seed);
                        cases.push_back(s.make(
                            "jitter",
                            "windows of " + std::to_string(window) +
                                (seed == 0 ? " reversed" : " shuffled " + std::to_string(seed)) +
                                " from place " + std::to_string(place) +
                                (jump == 0 ? "" : ", a jump " + ms(jump) + " amid") + apart,
                            s.size() - 2 * kDepth));
                    }
                }
            }
        }
        // Three batches of the sensor's packets arrive twice, each copy this
        // many packets after the first, with or without a jump amid them.
        for (const std::size_t delay : g.duplicateDelays) {
            for (const std::int64_t jump : g.duplicateJumps) {
                for (const std::size_t place : g.duplicatePlaces) {
                    const std::size_t at = kFirstBatch + place;
                    Sensor s(sized(place, 3 * kDepth + delay, spacing), spacing);
                    s.shift(at + 3 * kDepth / 2, jump);
                    s.copy(at, 3 * kDepth, delay);
                    cases.push_back(s.make("duplicates",
                                           "copies " + std::to_string(delay) +
                                               " later from place " + std::to_string(place) +
                                               (jump == 0 ? "" : ", a jump " + ms(jump) + " amid") +
                                               apart,
                                           s.size() - 2 * kDepth));
                }
            }
        }
        // One packet in every so many carries a key far from the sensor's (a
        // wild key), all along, while the sensor's own keys jump once.
        for (const std::size_t every : g.wildEvery) {
            for (const std::int64_t offset : g.wildOffsets) {
                for (const std::int64_t jump : g.wildJumps) {
                    for (const std::size_t place : g.wildPlaces) {
                        const std::size_t at = kFirstBatch + place;
                        Sensor s(sized(place, 3 * kDepth, spacing), spacing);
                        s.shift(at, jump);
                        for (std::size_t p = every - 1; p < s.size(); p += every) {
                            s.add(p, s.key(p) + offset + spacing / 2, Sender::Stray, 0);
                        }
                        cases.push_back(s.make("wild keys",
                                               "a key " + ms(offset) + " off every " +
                                                   std::to_string(every) + ", a jump " + ms(jump) +
                                                   " at place " + std::to_string(place) + apart,
                                               s.size() - 2 * kDepth));
                    }
                }
            }
        }
        // The keys go back to near where they started every so many packets,
        // five times (a sensor restarting over and over), then run on.
        for (const std::size_t every : g.restartEvery) {
            for (const std::int64_t back : g.restartBacks) {
                for (const std::size_t place : g.restartPlaces) {
                    const std::size_t at = kFirstBatch + place;
                    Sensor s(sized(place, 5 * every, spacing), spacing);
                    for (std::size_t k = 1; k <= 5; ++k) {
                        s.shift(at + k * every, back - static_cast<std::int64_t>(every) * spacing);
                    }
                    cases.push_back(s.make("restarts",
                                           "back to " + ms(back) + " from the start every " +
                                               std::to_string(every) + " packets, five times, " +
                                               "from place " + std::to_string(place) + apart,
                                           s.size() - 2 * kDepth));
                }
            }
        }
    }
    // At each spacing, a jump of the keys, in order or its first new packet
    // overtaking the last old one, and keys that leave for 45 packets and come
    // back where the old ones have got to, the first back overtaking the last
    // away, or received all at once.
    for (const std::int64_t spacing : g.spacings) {
        for (const std::int64_t jump : g.spacingJumps) {
            for (const std::size_t place : g.spacingPlaces) {
                for (const int event : {0, 1, 2, 3}) {
                    constexpr std::size_t kLength = 45;
                    const std::size_t at = kFirstBatch + place;
                    Sensor s(sized(place, kLength, spacing), spacing);
                    if (event < 2) {
                        s.shift(at, jump);
                    } else {
                        s.shift(at, jump, at + kLength);
                    }
                    if (event == 1) {
                        s.overtake(at, 1);
                    }
                    if (event == 2) {
                        s.overtake(at + kLength, 1);
                    }
                    if (event == 3) {
                        s.stall(at - kDepth, at + kLength + kDepth);
                    }
                    const char* what[] = {"", ", overtaking",
                                          ", for 45 packets, the first back overtaking",
                                          ", for 45 packets, received at once"};
                    cases.push_back(s.make("spacing",
                                           "jump " + ms(jump) + " at place " +
                                               std::to_string(place) + ", " + ms(spacing) +
                                               " apart" + what[event],
                                           s.size() - 2 * kDepth));
                }
            }
        }
    }
    return cases;
}

// The second clock's packets from the sensor's packet `from` on, until `until`.
inline void addSecondClock(Sensor& s, const SecondClock& clock, std::size_t from, std::int64_t jump,
                           std::size_t until)
{
    for (std::size_t p = from; p < until; ++p) {
        if ((p - from) % clock.every != 0) {
            continue;
        }
        // Its keys run on with the time of its sending, never one of the sensor's.
        const std::int64_t first =
            kBase + static_cast<std::int64_t>(p) * kMs + jump + clock.apart + kMs / 20;
        for (std::size_t j = 0; j < clock.burst; ++j) {
            s.add(p, first + static_cast<std::int64_t>(j) * kMs / 10, Sender::Other, 0);
        }
    }
}

// A second clock's packets after the sensor's packet `from` on, until `until`:
// `burst` of them after every `every` of the sensor's, on a line `offset` from
// the sensor's first keys, which it follows at the sensor's pace.
inline void addClock(Sensor& s, std::size_t from, std::size_t until, std::size_t every,
                     std::size_t burst, std::int64_t offset)
{
    const std::int64_t spacing = s.spacing();
    for (std::size_t p = from; p < until; p += every) {
        // A twentieth of a spacing off, so that it is never one of the sensor's keys.
        const std::int64_t first =
            kBase + static_cast<std::int64_t>(p) * spacing + offset + spacing / 20;
        for (std::size_t j = 0; j < burst; ++j) {
            s.add(p, first + static_cast<std::int64_t>(j) * spacing / 10, Sender::Other, 0);
        }
    }
}

// A second clock on the sensor's address: beside it all along, beside it as
// its keys jump, or starting at its jump. Beside it, it starts inside a batch:
// a first sight that fills a batch alone is a jump of the sensor's own keys
// as much as another clock.
inline std::vector<Case> secondClockCases(const Grid& g)
{
    constexpr std::size_t kCount = 480;
    constexpr std::size_t kCounted = kCount - 2 * kDepth;
    constexpr std::size_t kFirstBatch = 6 * kDepth;
    // The sensor's last packets alone, so that nothing of the second clock waits at the end.
    constexpr std::size_t kUntil = kCount - 4 * kDepth;
    std::vector<Case> cases;
    for (const std::int64_t apart : g.aparts) {
        for (SecondClock clock : g.beside) {
            clock.apart = apart;
            Sensor s(kCount);
            addSecondClock(s, clock, 97, 0, kUntil);
            cases.push_back(s.make(
                "second clock", std::string("a second clock ") + ms(apart) + ", " + clock.pattern,
                kCounted, apart));
        }
    }
    // The sensor's keys jump while a second clock sends beside it, or as one
    // starts, this far from the new keys. Left out: a clock on the keys the
    // sensor jumps to, or on the old ones when it starts at the jump: its keys
    // interleave with the sensor's and tell nothing apart.
    const std::vector<SecondClock> besideAJump{g.beside[0], g.beside[2]};
    for (const bool starting : {false, true}) {
        for (const std::int64_t jump : g.clockJumps) {
            for (const std::int64_t apart : g.aparts) {
                for (SecondClock clock : starting ? g.starting : besideAJump) {
                    for (const std::size_t place : g.places) {
                        if (apart == (starting ? -jump : jump)) {
                            continue;
                        }
                        clock.apart = apart;
                        const std::size_t at = kFirstBatch + place;
                        Sensor s(kCount);
                        s.shift(at, jump);
                        s.overtake(at, 1);
                        if (!starting) {
                            addSecondClock(s, clock, 97, 0, kUntil);
                        } else if (clock.pattern[0] == '5') {
                            addSecondClock(s, SecondClock{apart, "", 1, 5}, at - 2, jump, at - 1);
                            addSecondClock(s, clock, at + 1, jump, kUntil);
                        } else {
                            addSecondClock(s, clock, at, jump, kUntil);
                        }
                        cases.push_back(s.make(
                            starting ? "second clock from the jump" : "jump beside a second clock",
                            "jump " + ms(jump) + " at place " + std::to_string(place) +
                                ", overtaking, a second clock " + ms(apart) +
                                (starting ? " from the new keys, " : ", ") + clock.pattern,
                            kCounted, apart));
                    }
                }
            }
        }
    }
    for (const std::int64_t spacing : g.clockSpacings) {
        const std::string apart = apartText(spacing);
        // A second clock a packet per sensor packet, from 60 packets before the
        // sensor jumps, on a line this close to the sensor's new keys.
        for (const std::int64_t line : g.nearLines) {
            for (const std::int64_t jump : g.nearJumps) {
                for (const std::size_t place : g.nearPlaces) {
                    for (const bool overtaking : {false, true}) {
                        const std::size_t at = kFirstBatch + place;
                        Sensor s(kCount, spacing);
                        s.shift(at, jump);
                        if (overtaking) {
                            s.overtake(at, 1);
                        }
                        addClock(s, at - 60, kUntil, 1, 1, jump + line);
                        cases.push_back(
                            s.make("second clock near the new keys",
                                   "jump " + ms(jump) + " at place " + std::to_string(place) +
                                       (overtaking ? ", overtaking" : "") + ", a second clock " +
                                       ms(line) + " from the new keys, from 60 before" + apart,
                                   kCounted, jump + line));
                    }
                }
            }
        }
        // The sensor's keys leave for a while and come back where they got to,
        // beside a second clock a packet per sensor packet on a line this close
        // to them, all along.
        for (const std::int64_t line : g.returnLines) {
            for (const std::size_t length : g.returnLengths) {
                for (const std::int64_t offset : g.returnOffsets) {
                    for (const std::size_t place : g.returnPlaces) {
                        const std::size_t at = kFirstBatch + place;
                        // As long again after the keys are back as before they left.
                        const std::size_t count = at + length + kFirstBatch;
                        Sensor s(count, spacing);
                        s.shift(at, offset, at + length);
                        addClock(s, at - 60, count - 4 * kDepth, 1, 1, line);
                        cases.push_back(s.make("second clock near the returning keys",
                                               "keys " + ms(offset) + " for " +
                                                   std::to_string(length) + " packets at place " +
                                                   std::to_string(place) + ", a second clock " +
                                                   ms(line) + " from the returning keys" + apart,
                                               count - 2 * kDepth, line));
                    }
                }
            }
        }
        // A second clock in bursts on a line this close to the sensor's old
        // keys, going on with them after the sensor jumped.
        for (const std::int64_t line : g.burstLines) {
            for (const SecondClock& clock : g.burstPatterns) {
                for (const std::int64_t jump : g.burstJumps) {
                    for (const std::size_t place : g.burstPlaces) {
                        const std::size_t at = kFirstBatch + place;
                        Sensor s(kCount, spacing);
                        s.shift(at, jump);
                        addClock(s, 97, kUntil, clock.every, clock.burst, line);
                        cases.push_back(s.make("second clock on the old keys",
                                               "jump " + ms(jump) + " at place " +
                                                   std::to_string(place) + ", a second clock " +
                                                   ms(line) + " from the old keys, " +
                                                   clock.pattern + apart,
                                               kCounted, line));
                    }
                }
            }
        }
        // A second clock sending a packet in every so many of the sensor's,
        // this far from its keys, as they jump once.
        for (const std::size_t every : g.sparseEvery) {
            for (const std::int64_t away : g.sparseAparts) {
                for (const std::int64_t jump : g.sparseJumps) {
                    for (const std::size_t place : g.sparsePlaces) {
                        const std::size_t at = kFirstBatch + place;
                        Sensor s(kCount, spacing);
                        s.shift(at, jump);
                        addClock(s, 97, kUntil, every, 1, away);
                        cases.push_back(s.make("sparse second clock",
                                               "jump " + ms(jump) + " at place " +
                                                   std::to_string(place) + ", a second clock " +
                                                   ms(away) + ", one every " +
                                                   std::to_string(every) + apart,
                                               kCounted, away));
                    }
                }
            }
        }
    }
    return cases;
}

} // namespace time_order_cases
