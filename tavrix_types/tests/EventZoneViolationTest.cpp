/*
 * Checks the trigger state texts in both directions, the stored fields of an event, and the order
 * and printed form of TrackableID. The text tests run a table of cases through the static
 * functions. The field test builds one event, reads it, replaces what the setters cover and reads
 * it again, then builds a second one without a position.
 */
#include <tavrix_types/EventZoneViolation.h>

#include <gtest/gtest.h>

#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/string_generator.hpp>

#include <map>
#include <sstream>

namespace korvanta {
namespace tavrix {
namespace {

using State = EventZoneViolation::EventZoneTriggerState;

TEST(EventZoneViolationTest, TriggerStateTexts)
{
    struct Case
    {
        State state;
        const char* written;
        // Lower case form, the one the parser compares with after folding case.
        const char* accepted;
    };
    const Case cases[] = {
        {EventZoneViolation::ENTERED, "Entered", "entered"},
        {EventZoneViolation::EXITED, "Exited", "exited"},
        {EventZoneViolation::APPEARANCE, "Appearance", "appearance"},
        {EventZoneViolation::DISAPPEARANCE, "Disappearance", "disappearance"},
        {EventZoneViolation::OCCUPIED, "Occupied", "occupied"},
        {EventZoneViolation::UNOCCUPIED, "Unoccupied", "unoccupied"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.written, EventZoneViolation::triggerStateEnumToString(c.state));
        EXPECT_EQ(c.state, EventZoneViolation::getTriggerStateFromString(c.accepted));
        // What is written reads back.
        EXPECT_EQ(c.state, EventZoneViolation::getTriggerStateFromString(c.written));
    }
    EXPECT_EQ("Invalid", EventZoneViolation::triggerStateEnumToString(EventZoneViolation::INVALID));
    // Numbers that match none of the valid states must still yield a text; they end at the same
    // return as INVALID.
    EXPECT_EQ("Invalid", EventZoneViolation::triggerStateEnumToString(static_cast<State>(7)));
    EXPECT_EQ("Invalid", EventZoneViolation::triggerStateEnumToString(static_cast<State>(-1)));
}

TEST(EventZoneViolationTest, TriggerStateParsingIgnoresCaseOnly)
{
    // The entry with a trailing blank shows that nothing is trimmed, "enter" that a prefix is not
    // enough, and "invalid" reaches INVALID by matching no state.
    const std::map<std::string, State> cases{
        {"ENTERED", EventZoneViolation::ENTERED},   {"Entered", EventZoneViolation::ENTERED},
        {"oCcUpIeD", EventZoneViolation::OCCUPIED}, {"entered ", EventZoneViolation::INVALID},
        {"", EventZoneViolation::INVALID},          {"invalid", EventZoneViolation::INVALID},
        {"enter", EventZoneViolation::INVALID},
    };
    for (const auto& c : cases) {
        // The quotes in the message make an empty text or a trailing blank visible.
        EXPECT_EQ(c.second, EventZoneViolation::getTriggerStateFromString(c.first))
            << '"' << c.first << '"';
    }
}

TEST(EventZoneViolationTest, FieldsAndSetters)
{
    // Any id other than nil will do, so that the later change to the nil id can be seen.
    const boost::uuids::uuid zone =
        boost::uuids::string_generator()("0f8fad5b-d9cb-469f-a165-70867728950e");
    EventZoneViolation event(zone, TrackableID(42), EventZoneViolation::ENTERED,
                             kcl::TimeStamp{1234}, Eigen::Vector3f(1.0F, 2.0F, 3.0F),
                             Classification::person);
    EXPECT_EQ(zone, event.getViolatedZoneId());
    EXPECT_EQ(TrackableID(42), event.getViolatingTrackId());
    EXPECT_EQ(EventZoneViolation::ENTERED, event.getZoneTriggerState());
    EXPECT_EQ(1234, event.getTimeStamp().value);
    // ASSERT rather than EXPECT, because the next check dereferences the optional.
    ASSERT_TRUE(event.getViolatingTrackablePosition());
    EXPECT_EQ(Eigen::Vector3f(1.0F, 2.0F, 3.0F), *event.getViolatingTrackablePosition());
    EXPECT_EQ(Classification::person, event.classification());

    // The new values all differ from those given to the constructor, so a setter that did nothing
    // would be caught.
    event.setViolatedZoneId(boost::uuids::nil_uuid());
    event.setViolatingTrackId(TrackableID(7));
    event.setZoneTriggerState(EventZoneViolation::EXITED);
    // A negative time is stored as given.
    event.setTimeStamp(kcl::TimeStamp{-5});
    event.setClassification(Classification::vehicle);
    EXPECT_TRUE(event.getViolatedZoneId().is_nil());
    EXPECT_EQ(TrackableID(7), event.getViolatingTrackId());
    EXPECT_EQ(EventZoneViolation::EXITED, event.getZoneTriggerState());
    EXPECT_EQ(-5, event.getTimeStamp().value);
    EXPECT_EQ(Classification::vehicle, event.classification());

    // Needs a second event, since the setters used above do not touch the position.
    const EventZoneViolation withoutPosition(zone, TrackableID(1), EventZoneViolation::OCCUPIED,
                                             kcl::TimeStamp{}, boost::none,
                                             Classification::unknown);
    EXPECT_FALSE(withoutPosition.getViolatingTrackablePosition());
}

TEST(TrackableIdTest, OrderedByNumberAndWrittenAsNumber)
{
    std::map<TrackableID, int> tracks;
    // The largest 64-bit value goes in first, so the ascending output must come from the key's
    // ordering. Compared as text, it would stand before 5.
    tracks[TrackableID(18446744073709551615ULL)] = 3;
    tracks[TrackableID(5)] = 2;
    tracks[TrackableID(0)] = 1;
    std::ostringstream keys;
    for (const auto& entry : tracks) {
        keys << entry.first << ' ';
    }
    EXPECT_EQ("0 5 18446744073709551615 ", keys.str());
}

} // namespace
} // namespace tavrix
} // namespace korvanta
