/*
 * Keeps a set of tracked objects as five parallel maps under one id, each map with its own mutex.
 * An insert writes one object's parts to all five, which is what lets an iterator walk them in
 * step and put the parts together again. Maps are held by shared pointer: the getters hand out the
 * live map without copying it, and a move takes a map over only if nobody else holds it. Code that
 * locks several levels does so from frames to cameras.
 */
#include "stream/Trackables.h"

#include <utility>

// Gives the caller a map that nobody else holds. A sole owner's map is taken and replaced by an
// empty one, so the source stays usable. If a handle from frames() is still out, the count is 2
// and the map is copied, leaving the source full. A null source gives an empty map and stays null.
template <typename Map>
std::shared_ptr<Map> Trackables::takeOrCopy(std::shared_ptr<Map>& source)
{
    if (!source) {
        return std::make_shared<Map>();
    }
    if (source.use_count() == 1) {
        return std::exchange(source, std::make_shared<Map>());
    }
    return std::make_shared<Map>(*source);
}

// The lock covers copying the pointer, not later reads through it. The handle counts as an owner,
// so a move made while it lives copies the map.
template <typename Map>
std::shared_ptr<const Map> Trackables::handle(const Level<Map>& level)
{
    std::lock_guard<std::mutex> lock(level.mutex);
    return level.map;
}

Trackables::Trackables() = default;

// Accepts null maps as empty ones, and copies a map that the caller still shares elsewhere. The
// maps should hold the same ids, as nothing here compares them.
Trackables::Trackables(std::int64_t timestamp, std::string source,
                       std::shared_ptr<FrameMap>&& frames, std::shared_ptr<TimeMap>&& times,
                       std::shared_ptr<StateMap>&& states,
                       std::shared_ptr<ClassificationMap>&& classifications,
                       std::shared_ptr<CameraMap>&& cameras)
    : timestamp_(timestamp), source_(std::move(source))
{
    cameras_.map = takeOrCopy(cameras);
    classifications_.map = takeOrCopy(classifications);
    states_.map = takeOrCopy(states);
    times_.map = takeOrCopy(times);
    frames_.map = takeOrCopy(frames);
}

// Holds one level's lock at a time, so it cannot deadlock with insert although it visits the
// levels in the opposite order.
Trackables::Trackables(Trackables&& other)
{
    {
        std::lock_guard<std::mutex> lock(other.cameras_.mutex);
        cameras_.map = takeOrCopy(other.cameras_.map);
    }
    {
        std::lock_guard<std::mutex> lock(other.classifications_.mutex);
        classifications_.map = takeOrCopy(other.classifications_.map);
    }
    {
        std::lock_guard<std::mutex> lock(other.states_.mutex);
        states_.map = takeOrCopy(other.states_.map);
    }
    {
        std::lock_guard<std::mutex> lock(other.times_.mutex);
        times_.map = takeOrCopy(other.times_.map);
    }
    {
        std::lock_guard<std::mutex> lock(other.frames_.mutex);
        frames_.map = takeOrCopy(other.frames_.map);
    }
    // Copied, so the source keeps its time stamp and name even when its maps have been emptied.
    timestamp_ = other.timestamp_;
    source_ = other.source_;
}

Trackables& Trackables::operator=(Trackables&& other)
{
    // Without this check, self-assignment would lock the same non-recursive mutex twice.
    if (this == &other) {
        return *this;
    }
    // Every level stays locked until all five have moved, so an insert into
    // either set lands wholly before or wholly after the move.
    std::lock_guard<std::mutex> frameSource(other.frames_.mutex);
    std::lock_guard<std::mutex> frameTarget(frames_.mutex);
    frames_.map = takeOrCopy(other.frames_.map);
    std::lock_guard<std::mutex> timeSource(other.times_.mutex);
    std::lock_guard<std::mutex> timeTarget(times_.mutex);
    times_.map = takeOrCopy(other.times_.map);
    std::lock_guard<std::mutex> stateSource(other.states_.mutex);
    std::lock_guard<std::mutex> stateTarget(states_.mutex);
    states_.map = takeOrCopy(other.states_.map);
    std::lock_guard<std::mutex> classSource(other.classifications_.mutex);
    std::lock_guard<std::mutex> classTarget(classifications_.mutex);
    classifications_.map = takeOrCopy(other.classifications_.map);
    std::lock_guard<std::mutex> cameraSource(other.cameras_.mutex);
    std::lock_guard<std::mutex> cameraTarget(cameras_.mutex);
    cameras_.map = takeOrCopy(other.cameras_.map);
    timestamp_ = other.timestamp_;
    source_ = other.source_;
    return *this;
}

// Returns true only if the id was new in all five maps. Each emplace runs before the results are
// combined, so one failure does not skip the rest: an id present only in frames is still added to
// the other four, and the call returns false. The locks add up and are released together on
// return.
bool Trackables::insert(TrackableID id, const TrackableRecord& record)
{
    std::lock_guard<std::mutex> frameLock(frames_.mutex);
    const bool frameAdded = frames_.map->emplace(id, record.frame).second;
    std::lock_guard<std::mutex> timeLock(times_.mutex);
    const bool timeAdded = times_.map->emplace(id, record.timestamp).second;
    std::lock_guard<std::mutex> stateLock(states_.mutex);
    const bool stateAdded = states_.map->emplace(id, record.state).second;
    std::lock_guard<std::mutex> classLock(classifications_.mutex);
    const bool classAdded = classifications_.map->emplace(id, record.classification).second;
    std::lock_guard<std::mutex> cameraLock(cameras_.mutex);
    const bool cameraAdded = cameras_.map->emplace(id, record.camera).second;
    return frameAdded && timeAdded && stateAdded && classAdded && cameraAdded;
}

// Pairs the entries by position and takes the id from frames alone, so the five maps must list the
// same ids in the same order.
Trackables::Entry Trackables::const_iterator::operator*() const
{
    return Entry{frame_->first,  frame_->second, time_->second,
                 state_->second, class_->second, camera_->second};
}

Trackables::const_iterator& Trackables::const_iterator::operator++()
{
    ++frame_;
    ++time_;
    ++state_;
    ++class_;
    ++camera_;
    return *this;
}

// Takes no lock: the set must not be changed or moved from while it is being iterated.
Trackables::const_iterator Trackables::begin() const
{
    const_iterator it;
    it.frame_ = frames_.map->cbegin();
    it.time_ = times_.map->cbegin();
    it.state_ = states_.map->cbegin();
    it.class_ = classifications_.map->cbegin();
    it.camera_ = cameras_.map->cbegin();
    return it;
}

Trackables::const_iterator Trackables::end() const
{
    const_iterator it;
    it.frame_ = frames_.map->cend();
    it.time_ = times_.map->cend();
    it.state_ = states_.map->cend();
    it.class_ = classifications_.map->cend();
    it.camera_ = cameras_.map->cend();
    return it;
}

// Frames stands for all five maps, which insert keeps at equal length when they start with the
// same ids.
std::size_t Trackables::size() const { return frames_.map->size(); }

std::shared_ptr<const Trackables::FrameMap> Trackables::frames() const { return handle(frames_); }
std::shared_ptr<const Trackables::TimeMap> Trackables::timestamps() const { return handle(times_); }
std::shared_ptr<const Trackables::StateMap> Trackables::states() const { return handle(states_); }
std::shared_ptr<const Trackables::ClassificationMap> Trackables::classifications() const
{
    return handle(classifications_);
}
std::shared_ptr<const Trackables::CameraMap> Trackables::cameras() const
{
    return handle(cameras_);
}
