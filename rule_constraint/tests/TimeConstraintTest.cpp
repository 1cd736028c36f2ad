/*
 * Checks the day and minute rules of the window, without any JSON. The helpers build windows and
 * times from plain numbers and turn a thrown error into its text, so that refusals are compared by
 * their exact wording. The tables walk along the borders of day, minute and interval. Where the
 * real clock is read, the windows are chosen so that the answer does not depend on the time of the
 * run.
 */
#include <rule_constraint/TimeConstraint.h>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>

namespace korvanta {
namespace {

using Day = TimeConstraintDay;

// The ends are stored unchecked. With no days listed the window is enabled but not active at any
// time.
TimeConstraint window(std::uint32_t start, std::uint32_t end, std::initializer_list<Day> activeDays)
{
    TimeConstraint constraint;
    constraint.enabled = true;
    constraint.intervalStart = start;
    constraint.intervalEnd = end;
    for (const Day day : activeDays) {
        constraint.insert(day);
    }
    return constraint;
}

// Nothing is normalised, so weekday 9 or hour 24 reaches triggered as given.
std::tm at(int weekDay, int hour, int minute, int second = 0)
{
    std::tm time{};
    time.tm_wday = weekDay;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// Other exception types pass through to the test framework. "<no exception>" also serves
// ValidateTable as the expected text of its valid rows.
std::string runtimeErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "<no exception>";
}

TEST(TimeConstraintTest, NewWindowIsDisabledWithoutDaysAndEmptyInterval)
{
    const TimeConstraint constraint;
    EXPECT_FALSE(constraint.enabled);
    EXPECT_TRUE(constraint.none());
    EXPECT_EQ(0U, constraint.intervalStart);
    EXPECT_EQ(0U, constraint.intervalEnd);
}

TEST(TimeConstraintTest, DayEditing)
{
    TimeConstraint constraint;
    constraint.insert(Day::SUNDAY);
    constraint.insert(Day::SATURDAY);
    // Sunday and Saturday are bits 0 and 6: 1 + 64 = 65, or 0x41. Erasing Sunday leaves 64, or
    // 0x40.
    EXPECT_EQ(0x41UL, constraint.days.to_ulong());
    EXPECT_FALSE(constraint.none());
    constraint.erase(Day::SUNDAY);
    EXPECT_EQ(0x40UL, constraint.days.to_ulong());
    constraint.setAll();
    EXPECT_EQ(0x7FUL, constraint.days.to_ulong());
    constraint.unsetAll();
    EXPECT_TRUE(constraint.none());
}

TEST(TimeConstraintTest, DayOutsideTheWeekIsRefused)
{
    TimeConstraint constraint;
    EXPECT_EQ("A given day index:7 does not belong to the interval:[0, 7)",
              runtimeErrorOf([&] { constraint.insert(static_cast<Day>(7)); }));
    // The enum has a signed 32-bit base, so it can hold -1; the unsigned index in the message then
    // reads 4294967295.
    EXPECT_EQ("A given day index:4294967295 does not belong to the interval:[0, 7)",
              runtimeErrorOf([&] { constraint.insert(static_cast<Day>(-1)); }));
    EXPECT_EQ("A given day index:7 does not belong to the interval:[0, 7)",
              runtimeErrorOf([&] { constraint.erase(static_cast<Day>(7)); }));
    // checkedDayIndex throws before the bits are touched, so the refused calls leave no day set.
    EXPECT_TRUE(constraint.none());
}

struct TriggeredCase
{
    const char* what;
    TimeConstraint constraint;
    std::tm time;
    bool expected;
};

TEST(TimeConstraintTest, TriggeredTable)
{
    const TimeConstraint disabled;
    // 480 is 8:00 and 1020 is 17:00, so the rows at 7:59 and 17:01 lie one minute outside.
    const TimeConstraint mondayWorkHours = window(480, 1020, {Day::MONDAY});
    // Equal ends leave one active minute, 600 or 10:00.
    const TimeConstraint oneMinute = window(600, 600, {Day::MONDAY});
    // Hour 24, minute 0 of Monday is minute 1440 and still inside, while Tuesday's midnight is
    // weekday 2, minute 0, and outside.
    const TimeConstraint wholeMonday = window(0, 1440, {Day::MONDAY});
    const TimeConstraint wholeSunday = window(0, 1440, {Day::SUNDAY});
    const TimeConstraint noDay = window(0, 1440, {});

    // The impossible times show the order of the checks: weekday 9 passes in a disabled window,
    // and 25:00, minute 1500, answers false on Tuesday because the unset day is decided first.
    const TriggeredCase cases[] = {
        {"disabled, Monday noon", disabled, at(1, 12, 0), true},
        {"disabled ignores an impossible time", disabled, at(9, 30, 99), true},
        {"start minute is inclusive", mondayWorkHours, at(1, 8, 0), true},
        {"end minute is inclusive", mondayWorkHours, at(1, 17, 0), true},
        {"seconds are ignored at the end", mondayWorkHours, at(1, 17, 0, 59), true},
        {"one minute before the start", mondayWorkHours, at(1, 7, 59), false},
        {"one minute after the end", mondayWorkHours, at(1, 17, 1), false},
        {"other day inside the interval", mondayWorkHours, at(2, 12, 0), false},
        {"single-minute window, its minute", oneMinute, at(1, 10, 0), true},
        {"single-minute window, minute before", oneMinute, at(1, 9, 59), false},
        {"single-minute window, minute after", oneMinute, at(1, 10, 1), false},
        {"Sunday just before midnight", wholeMonday, at(0, 23, 59), false},
        {"Monday at midnight", wholeMonday, at(1, 0, 0), true},
        {"Monday just before midnight", wholeMonday, at(1, 23, 59), true},
        {"Tuesday at midnight", wholeMonday, at(2, 0, 0), false},
        {"Saturday just before the week wraps", wholeSunday, at(6, 23, 59), false},
        {"Sunday as the week starts", wholeSunday, at(0, 0, 0), true},
        {"minute 1440 is still the day", wholeMonday, at(1, 24, 0), true},
        {"no day set", noDay, at(3, 12, 0), false},
        {"day not set is decided before the minute", mondayWorkHours, at(2, 25, 0), false},
    };
    for (const TriggeredCase& c : cases) {
        EXPECT_EQ(c.expected, c.constraint.triggered(&c.time)) << c.what;
    }
}

TEST(TimeConstraintTest, TriggeredRefusesBadTimes)
{
    // Monday is set, so the bad minutes below reach the minute check and are not cut short by an
    // unset day.
    const TimeConstraint monday = window(0, 1440, {Day::MONDAY});

    // A disabled window answers before it looks at the pointer.
    EXPECT_TRUE(TimeConstraint().triggered(nullptr));
    EXPECT_EQ("ERROR - localtime failed", runtimeErrorOf([&] { monday.triggered(nullptr); }));

    const std::tm dayTooLarge = at(7, 12, 0);
    EXPECT_EQ("day must be in [0..6], not equal to:7",
              runtimeErrorOf([&] { monday.triggered(&dayTooLarge); }));
    const std::tm dayNegative = at(-1, 12, 0);
    EXPECT_EQ("day must be in [0..6], not equal to:-1",
              runtimeErrorOf([&] { monday.triggered(&dayNegative); }));

    // 24 * 60 + 1 = 1441, the first minute that is refused.
    const std::tm pastMidnight = at(1, 24, 1);
    EXPECT_EQ(
        "A day time in minutes=1441 does not belong to the interval:[0, 1440] tm_hour=24 tm_min=1",
        runtimeErrorOf([&] { monday.triggered(&pastMidnight); }));
    // A negative hour wraps to a huge minute rather than slipping into the day.
    const std::tm negativeHour = at(1, -1, 0);
    // -60 in 32-bit unsigned arithmetic is 4294967296 - 60 = 4294967236.
    EXPECT_EQ(
        "A day time in minutes=4294967236 does not belong to the interval:[0, 1440] tm_hour=-1 tm_min=0",
        runtimeErrorOf([&] { monday.triggered(&negativeHour); }));
}

TEST(TimeConstraintTest, TriggeredNowFollowsTheWindow)
{
    // All seven days from 0 to 1440 cover any moment the clock can give, and no days at all cover
    // none, so both answers hold whenever the test runs.
    TimeConstraint always = window(0, 1440, {});
    always.setAll();
    EXPECT_TRUE(always.triggered());
    EXPECT_FALSE(window(0, 1440, {}).triggered());
    EXPECT_TRUE(TimeConstraint().triggered());
}

TEST(TimeConstraintTest, ValidateTable)
{
    struct Case
    {
        bool enabled;
        std::uint32_t start;
        std::uint32_t end;
        const char* error; // nullptr: valid
    };
    // Rows that break two rules fix which one is named: 1500 to 1500 reports the start, and 1441
    // to 10 reports the range, not the order. The disabled row passes with 5000 to 1, as validate
    // returns at once.
    const Case cases[] = {
        {false, 5000, 1, nullptr},
        {true, 0, 0, nullptr},
        {true, 600, 600, nullptr},
        {true, 0, 1440, nullptr},
        {true, 1440, 1440, nullptr},
        {true, 1500, 1500, "\"intervalStart\"=1500 does not belong to the interval:[0, 1440]"},
        {true, 0, 1441, "\"intervalEnd\"=1441 does not belong to the interval:[0, 1440]"},
        {true, 1441, 10, "\"intervalStart\"=1441 does not belong to the interval:[0, 1440]"},
        {true, 601, 600, "\"intervalStart\"=601 is greater than \"intervalEnd\"=600"},
    };
    for (const Case& c : cases) {
        TimeConstraint constraint;
        constraint.enabled = c.enabled;
        constraint.intervalStart = c.start;
        constraint.intervalEnd = c.end;
        const std::string expected = c.error ? c.error : "<no exception>";
        EXPECT_EQ(expected, runtimeErrorOf([&] { constraint.validate(); }))
            << c.enabled << " " << c.start << " " << c.end;
    }
}

} // namespace
} // namespace korvanta
