#pragma once

#include "stream/TrackableRecord.h"

#include <tavrix_types/TrackableID.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// One decoded set of tracked objects: five maps keyed by track id (coordinate
// frame, time stamp, state, classification, camera id) holding the same keys,
// and the list's header (time stamp, source).
//
// Each map is held by a shared handle and guarded, handle and map, by a mutex
// of its own. insert and the move assignment lock the levels in the order 1 to
// 5, keeping the earlier ones locked; the move assignment takes the source's
// mutex before the target's at each level; the move constructor locks one
// source level at a time, 5 to 1. Iteration takes no level lock: readers
// iterate under their own lock while nobody inserts.
class Trackables
{
public:
    using TrackableID = korvanta::tavrix::TrackableID;
    using FrameMap = std::map<TrackableID, korvanta::tavrix::CoordinateFrame>;
    using TimeMap = std::map<TrackableID, korvanta::kcl::TimeStamp>;
    using StateMap = std::map<TrackableID, TrackableState>;
    using ClassificationMap = std::map<TrackableID, korvanta::tavrix::Classification>;
    using CameraMap = std::map<TrackableID, korvanta::kcl::CameraID>;

    // One object as the iteration shows it: a view into the five maps.
    struct Entry
    {
        TrackableID id;
        const korvanta::tavrix::CoordinateFrame& frame;
        const korvanta::kcl::TimeStamp& timestamp;
        const TrackableState& state;
        const korvanta::tavrix::Classification& classification;
        const korvanta::kcl::CameraID& camera;
    };

    class const_iterator
    {
    public:
        Entry operator*() const;
        const_iterator& operator++();
        bool operator==(const const_iterator& other) const { return frame_ == other.frame_; }
        bool operator!=(const const_iterator& other) const { return frame_ != other.frame_; }

    private:
        friend class Trackables;
        FrameMap::const_iterator frame_;
        TimeMap::const_iterator time_;
        StateMap::const_iterator state_;
        ClassificationMap::const_iterator class_;
        CameraMap::const_iterator camera_;
    };

    Trackables();
    // Takes the maps by the rule of the move constructor and copies the header.
    Trackables(std::int64_t timestamp, std::string source, std::shared_ptr<FrameMap>&& frames,
               std::shared_ptr<TimeMap>&& times, std::shared_ptr<StateMap>&& states,
               std::shared_ptr<ClassificationMap>&& classifications,
               std::shared_ptr<CameraMap>&& cameras);
    // Per level: a map held by nobody else is taken (the source gets a new empty
    // one); a map shared with another holder is copied and stays with the source.
    Trackables(Trackables&& other);
    Trackables& operator=(Trackables&& other);
    Trackables(const Trackables&) = delete;
    Trackables& operator=(const Trackables&) = delete;

    // Inserts the record's five values under id; an existing entry for id stays
    // in every map. True when all five inserts added a new entry.
    bool insert(TrackableID id, const TrackableRecord& record);

    const_iterator begin() const;
    const_iterator end() const;
    std::size_t size() const;
    bool empty() const { return size() == 0; }

    std::int64_t timestamp() const { return timestamp_; }
    const std::string& source() const { return source_; }

    // The maps' handles, for readers that keep a map beyond the set.
    std::shared_ptr<const FrameMap> frames() const;
    std::shared_ptr<const TimeMap> timestamps() const;
    std::shared_ptr<const StateMap> states() const;
    std::shared_ptr<const ClassificationMap> classifications() const;
    std::shared_ptr<const CameraMap> cameras() const;

private:
    template <typename Map>
    struct Level
    {
        mutable std::mutex mutex;
        std::shared_ptr<Map> map = std::make_shared<Map>();
    };

    template <typename Map>
    static std::shared_ptr<Map> takeOrCopy(std::shared_ptr<Map>& source);
    template <typename Map>
    static std::shared_ptr<const Map> handle(const Level<Map>& level);

    Level<FrameMap> frames_;
    Level<TimeMap> times_;
    Level<StateMap> states_;
    Level<ClassificationMap> classifications_;
    Level<CameraMap> cameras_;
    std::int64_t timestamp_ = 0;
    std::string source_;
};
