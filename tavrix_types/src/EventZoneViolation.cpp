/*
 * Holds one zone event: which track triggered which zone, how, when, optionally where, and the
 * track's classification. The constructor fills the record, and the getters and setters then read
 * or replace single values with no checks and no link between them. Two static functions turn
 * trigger states into text and back; they use no object state, and the text written for a named
 * state is parsed back to that state.
 */
#include "tavrix_types/EventZoneViolation.h"

#include <locale>
#include <utility>

namespace korvanta {
namespace tavrix {

// The position is passed by value and moved into place; boost::none stands for an event without
// one. The setters below leave it as built.
EventZoneViolation::EventZoneViolation(boost::uuids::uuid violatedZoneId,
                                       TrackableID violatingTrackId,
                                       EventZoneTriggerState zoneTriggerState,
                                       kcl::TimeStamp timeStamp,
                                       boost::optional<Eigen::Vector3f> violatingTrackablePosition,
                                       const Classification& classification)
    : violatedZoneId_(violatedZoneId)
    , violatingTrackId_(violatingTrackId)
    , zoneTriggerState_(zoneTriggerState)
    , timeStamp_(timeStamp)
    , violatingTrackablePosition_(std::move(violatingTrackablePosition))
    , classification_(classification)
{
}

EventZoneViolation::~EventZoneViolation() = default;

boost::uuids::uuid EventZoneViolation::getViolatedZoneId() const { return violatedZoneId_; }
TrackableID EventZoneViolation::getViolatingTrackId() const { return violatingTrackId_; }

EventZoneViolation::EventZoneTriggerState EventZoneViolation::getZoneTriggerState() const
{
    return zoneTriggerState_;
}

kcl::TimeStamp EventZoneViolation::getTimeStamp() const { return timeStamp_; }

boost::optional<Eigen::Vector3f> EventZoneViolation::getViolatingTrackablePosition() const
{
    return violatingTrackablePosition_;
}

const Classification& EventZoneViolation::classification() const { return classification_; }

void EventZoneViolation::setViolatedZoneId(const boost::uuids::uuid& violatedZoneId)
{
    violatedZoneId_ = violatedZoneId;
}

void EventZoneViolation::setViolatingTrackId(const TrackableID& violatingTrackId)
{
    violatingTrackId_ = violatingTrackId;
}

void EventZoneViolation::setZoneTriggerState(EventZoneTriggerState zoneTriggerState)
{
    zoneTriggerState_ = zoneTriggerState;
}

void EventZoneViolation::setTimeStamp(const kcl::TimeStamp& timeStamp) { timeStamp_ = timeStamp; }

void EventZoneViolation::setClassification(const Classification& classification)
{
    classification_ = classification;
}

// Matches the whole text regardless of case: "oCcUpIeD" becomes OCCUPIED, but "entered " with its
// trailing blank becomes INVALID, since nothing is trimmed.
EventZoneViolation::EventZoneTriggerState
EventZoneViolation::getTriggerStateFromString(const std::string& text)
{
    std::string lower = text;
    // A default-constructed locale copies the global one in force at this moment, so case folding
    // follows the program's global locale.
    const std::locale locale;
    for (char& c : lower) {
        c = std::tolower(c, locale);
    }
    if (lower == "entered") {
        return ENTERED;
    }
    if (lower == "exited") {
        return EXITED;
    }
    if (lower == "appearance") {
        return APPEARANCE;
    }
    if (lower == "disappearance") {
        return DISAPPEARANCE;
    }
    if (lower == "occupied") {
        return OCCUPIED;
    }
    if (lower == "unoccupied") {
        return UNOCCUPIED;
    }
    // Both unknown text and the word "invalid" itself end here, so a caller cannot tell the two
    // apart.
    return INVALID;
}

std::string EventZoneViolation::triggerStateEnumToString(EventZoneTriggerState state)
{
    switch (state) {
    case ENTERED: return "Entered";
    case EXITED: return "Exited";
    case APPEARANCE: return "Appearance";
    case DISAPPEARANCE: return "Disappearance";
    case OCCUPIED: return "Occupied";
    case UNOCCUPIED: return "Unoccupied";
    // Leaves the switch to share the final return with numbers that match no enumerator, so those
    // get a text as well.
    case INVALID: break;
    }
    return "Invalid";
}

} // namespace tavrix
} // namespace korvanta
