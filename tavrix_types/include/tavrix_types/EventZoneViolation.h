#pragma once

#include "tavrix_types/Classification.h"
#include "tavrix_types/TrackableID.h"

#include <core/TimeStamp.h>

#include <cstdint>
#include <string>

#include <Eigen/Core>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

namespace korvanta {
namespace tavrix {

// A tracked object entering, leaving or occupying a zone.
class EventZoneViolation
{
public:
    // Numbered as the trigger state of the wire schema.
    enum EventZoneTriggerState : std::int32_t {
        INVALID = 0,
        ENTERED = 1,
        EXITED = 2,
        APPEARANCE = 3,
        DISAPPEARANCE = 4,
        OCCUPIED = 5,
        UNOCCUPIED = 6,
    };

    EventZoneViolation(boost::uuids::uuid violatedZoneId, TrackableID violatingTrackId,
                       EventZoneTriggerState zoneTriggerState, kcl::TimeStamp timeStamp,
                       boost::optional<Eigen::Vector3f> violatingTrackablePosition,
                       const Classification& classification);
    virtual ~EventZoneViolation();

    boost::uuids::uuid getViolatedZoneId() const;
    TrackableID getViolatingTrackId() const;
    EventZoneTriggerState getZoneTriggerState() const;
    kcl::TimeStamp getTimeStamp() const;
    boost::optional<Eigen::Vector3f> getViolatingTrackablePosition() const;
    const Classification& classification() const;

    void setViolatedZoneId(const boost::uuids::uuid& violatedZoneId);
    void setViolatingTrackId(const TrackableID& violatingTrackId);
    void setZoneTriggerState(EventZoneTriggerState zoneTriggerState);
    void setTimeStamp(const kcl::TimeStamp& timeStamp);
    void setClassification(const Classification& classification);

    // Case-insensitive; any text that names no state gives INVALID.
    static EventZoneTriggerState getTriggerStateFromString(const std::string& text);
    // "Entered", "Exited", ...; any value that is no state gives "Invalid".
    static std::string triggerStateEnumToString(EventZoneTriggerState state);

private:
    boost::uuids::uuid violatedZoneId_;
    TrackableID violatingTrackId_;
    EventZoneTriggerState zoneTriggerState_;
    kcl::TimeStamp timeStamp_;
    boost::optional<Eigen::Vector3f> violatingTrackablePosition_;
    Classification classification_;
};

} // namespace tavrix
} // namespace korvanta
