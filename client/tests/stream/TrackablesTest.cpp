/*
 * Checks a set that keeps tracked objects in five parallel maps under shared ids. The tests build
 * each record from one number, so a value read back tells which record it came from, and compare
 * the keys of the maps after inserts and moves. They cover a repeated id, the choice between
 * moving and copying a map, and a thread that inserts while the test thread keeps taking the
 * contents away.
 */
#include "stream/Trackables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace kcl = korvanta::kcl;

namespace {

// The number serves as frame, timestamp and position alike, cut to an integer for the first two:
// 3.f gives frame 3 and time 3. Ids up to 3000 fit a float exactly.
TrackableRecord record(float value, const std::string& sensor, std::uint64_t classBits,
                       const std::string& camera)
{
    korvanta::core::StateValues values(value, value, value, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0,
                                       0, 0, value, 0);
    return TrackableRecord{
        korvanta::tavrix::CoordinateFrame(static_cast<std::int32_t>(value)),
        kcl::TimeStamp{static_cast<std::int64_t>(value)},
        TrackableState(values, kcl::Compound<kcl::SensorID>(kcl::SensorID{sensor})),
        korvanta::tavrix::Classification(classBits), kcl::CameraID{camera}};
}

// Takes the frame map's keys as the reference for the other four maps. A mismatch is recorded as a
// test failure but does not stop the function, so the caller gets the frame keys either way.
std::set<std::uint64_t> keysIfConsistent(const Trackables& set)
{
    std::set<std::uint64_t> frames, others;
    for (const auto& entry : *set.frames()) {
        frames.insert(entry.first.id);
    }
    const auto collect = [](const auto& map) {
        std::set<std::uint64_t> keys;
        for (const auto& entry : map) {
            keys.insert(entry.first.id);
        }
        return keys;
    };
    EXPECT_EQ(collect(*set.timestamps()), frames);
    EXPECT_EQ(collect(*set.states()), frames);
    EXPECT_EQ(collect(*set.classifications()), frames);
    EXPECT_EQ(collect(*set.cameras()), frames);
    return frames;
}

} // namespace

TEST(TrackablesTest, InsertKeepsTheFirstRecordAndIteratesByAscendingId)
{
    Trackables set;
    EXPECT_EQ(set.timestamp(), 0);
    EXPECT_TRUE(set.source().empty());
    EXPECT_TRUE(set.insert(9, record(1.f, "a", 0x100, "cam")));
    EXPECT_TRUE(set.insert(2, record(2.f, "b", 0, "")));
    // The repeat of id 9 must change nothing: the loop below still expects the values of record 1,
    // not 3.
    EXPECT_FALSE(set.insert(9, record(3.f, "c", 0x200, "other")));
    ASSERT_EQ(set.size(), 2u);

    std::vector<std::uint64_t> order;
    for (const auto& entry : set) {
        order.push_back(entry.id.id);
        if (entry.id.id == 9) {
            EXPECT_EQ(entry.frame.value, 1);
            EXPECT_EQ(entry.timestamp.value, 1);
            EXPECT_EQ(entry.state.position.x(), 1.f);
            EXPECT_EQ(entry.state.meta.get<kcl::SensorID>().value, "a");
            EXPECT_EQ(entry.classification.to_ulong(), 0x100u);
            EXPECT_EQ(entry.camera.value, "cam");
        }
    }
    EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 9}));
}

// A map held by nobody else moves; a map shared with another holder is copied
// and stays with the source.
TEST(TrackablesTest, MoveTakesUnsharedMapsAndCopiesSharedOnes)
{
    for (const bool assign : {false, true}) {
        SCOPED_TRACE(assign ? "move assignment" : "move construction");
        Trackables source(17, "tracker", std::make_shared<Trackables::FrameMap>(),
                          std::make_shared<Trackables::TimeMap>(),
                          std::make_shared<Trackables::StateMap>(),
                          std::make_shared<Trackables::ClassificationMap>(),
                          std::make_shared<Trackables::CameraMap>());
        source.insert(1, record(1.f, "a", 0x100, "cam"));
        source.insert(2, record(2.f, "b", 0x200, ""));
        const auto heldStates = source.states(); // a second holder
        // A raw pointer, since a copy of the shared pointer would be another holder and the frame
        // map would no longer count as unshared.
        const auto frames = source.frames().get();

        std::optional<Trackables> made;
        if (assign) {
            made.emplace();
            // Gives the target an entry that the assignment must replace: id 5 may not turn up
            // beside 1 and 2.
            made->insert(5, record(5.f, "old", 0, ""));
            *made = std::move(source);
        } else {
            made.emplace(std::move(source));
        }
        Trackables& target = *made;
        EXPECT_EQ(target.timestamp(), 17);
        EXPECT_EQ(target.source(), "tracker");
        EXPECT_EQ(keysIfConsistent(target), (std::set<std::uint64_t>{1, 2}));
        EXPECT_EQ(target.frames().get(), frames) << "an unshared map is moved, not copied";
        EXPECT_NE(target.states(), heldStates) << "a shared map is copied";
        EXPECT_EQ(heldStates->size(), 2u);
        EXPECT_EQ(source.states(), heldStates) << "the source keeps its shared map";
        EXPECT_TRUE(source.frames()->empty());
        EXPECT_TRUE(source.insert(3, record(3.f, "c", 0, ""))) << "a moved-from set is usable";
    }
}

// insert and the move assignment on separate threads: every object ends in
// exactly one set, whole in all five maps.
TEST(TrackablesTest, InsertAndMoveAssignmentOnSeparateThreads)
{
    constexpr std::uint64_t OBJECTS = 3000;
    Trackables live;
    std::atomic<bool> done{false};
    std::thread inserter([&] {
        for (std::uint64_t id = 1; id <= OBJECTS; ++id) {
            EXPECT_TRUE(live.insert(id, record(float(id), "s", 0x100, "c")));
        }
        done = true;
    });

    // A multiset, so that an id taken twice counts twice. If one id were lost and another doubled,
    // its size would still be 3000, but the plain set at the end would hold 2999.
    std::multiset<std::uint64_t> seen;
    Trackables taken;
    while (!done.load()) {
        taken = std::move(live);
        for (std::uint64_t id : keysIfConsistent(taken)) {
            seen.insert(id);
        }
    }
    inserter.join();
    // The last inserts can land after the loop's final take and before done is seen, so the
    // remainder is fetched once the thread has ended.
    taken = std::move(live);
    for (std::uint64_t id : keysIfConsistent(taken)) {
        seen.insert(id);
    }
    ASSERT_EQ(seen.size(), OBJECTS);
    EXPECT_EQ(std::set<std::uint64_t>(seen.begin(), seen.end()).size(), OBJECTS);
}
