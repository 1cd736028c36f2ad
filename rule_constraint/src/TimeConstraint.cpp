/*
 * Decides whether a moment falls into a weekly window and moves that window to and from JSON.
 * to_json goes through serialize into a property tree and on to text, and to_json_string cuts its
 * member out of that text; from_json parses into a tree and leaves the fields to deserialize. Both
 * directions share the static names, so changing one breaks the reading of text written earlier.
 * insert and erase check the day when called, while the public interval fields are checked by
 * validate, which deserialize runs once the days are read.
 */
#include "rule_constraint/TimeConstraint.h"

#include <settings_manager/JsonText.h>

#include <settings_manager/SettingsNestingCheck.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <stdexcept>

namespace korvanta {

namespace {

constexpr std::uint32_t MINUTES_PER_DAY = 1440;
constexpr std::uint32_t DAYS_PER_WEEK = 7;

const char* boolText(bool value) { return value ? "true" : "false"; }

// The names are quoted in the messages, as they appear in the JSON form.
std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The property tree's stream reading of unsigned numbers, written out here
// because GCC 12 warns inside Boost's own translator for them.
struct MinuteTranslator
{
    using internal_type = std::string;
    using external_type = std::uint32_t;

    // An empty result makes the tree's get throw ptree_bad_data. "60" and " 60 " give 60, while
    // "ten", "60x" and an empty text give nothing.
    boost::optional<std::uint32_t> get_value(const std::string& text) const
    {
        std::istringstream in(text);
        std::uint32_t value = 0;
        in >> value;
        // When the number ends with the text, skipping spaces would set the fail bit and refuse a
        // good value such as "60".
        if (!in.eof()) {
            in >> std::ws;
        }
        boost::optional<std::uint32_t> result;
        // fail() has to be asked first, because get() at the end of the text sets the fail bit
        // itself.
        if (!in.fail() && in.get() == std::char_traits<char>::eof()) {
            result = value;
        }
        return result;
    }
};

void checkMinute(const std::string& name, std::uint32_t minute)
{
    if (minute > MINUTES_PER_DAY) {
        std::ostringstream message;
        message << quoted(name) << "=" << minute << " does not belong to the interval:[0, "
                << MINUTES_PER_DAY << "]";
        throw std::runtime_error(message.str());
    }
}

} // namespace

const std::string TimeConstraint::timeConstraintName = "timeConstraint";
const std::string TimeConstraint::enabledName = "enabled";
const std::string TimeConstraint::intervalStartName = "intervalStart";
const std::string TimeConstraint::intervalEndName = "intervalEnd";
const std::string TimeConstraint::daysName = "days";
// The position is also the bit in days: serialize and deserialize use one index for both, so
// reordering the names would shift the days.
const std::array<std::string, 7> TimeConstraint::week_day_names = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

TimeConstraint::TimeConstraint() : enabled(false), days(), intervalStart(0), intervalEnd(0) {}

std::uint32_t TimeConstraint::checkedDayIndex(TimeConstraintDay day)
{
    // The unsigned cast lets one comparison catch both ends: -1 becomes 4294967295.
    const auto index = static_cast<std::uint32_t>(day);
    if (index >= DAYS_PER_WEEK) {
        std::ostringstream message;
        message << "A given day index:" << index << " does not belong to the interval:[0, "
                << DAYS_PER_WEEK << ")";
        throw std::runtime_error(message.str());
    }
    return index;
}

void TimeConstraint::insert(TimeConstraintDay day) { days.set(checkedDayIndex(day)); }

void TimeConstraint::erase(TimeConstraintDay day) { days.reset(checkedDayIndex(day)); }

void TimeConstraint::setAll() { days.set(); }

void TimeConstraint::unsetAll() { days.reset(); }

bool TimeConstraint::none() const { return days.none(); }

bool TimeConstraint::triggered(const std::tm* localTime) const
{
    if (!enabled) {
        return true;
    }
    if (localTime == nullptr) {
        throw std::runtime_error("ERROR - localtime failed");
    }
    const int day = localTime->tm_wday;
    if (day < 0 || day >= static_cast<int>(DAYS_PER_WEEK)) {
        throw std::runtime_error("day must be in [0..6], not equal to:" + std::to_string(day));
    }
    // A day that is not set answers false before the minute is looked at, so hour 25 throws only
    // on a chosen day.
    if (!days.test(static_cast<std::size_t>(day))) {
        return false;
    }
    // Unsigned arithmetic: a negative hour or minute shows up as a huge
    // minute and is refused below instead of overflowing.
    const std::uint32_t minute = static_cast<std::uint32_t>(localTime->tm_hour) * 60U +
                                 static_cast<std::uint32_t>(localTime->tm_min);
    if (minute > MINUTES_PER_DAY) {
        std::ostringstream message;
        message << "A day time in minutes"
                << "=" << minute << " does not belong to the interval:[0, " << MINUTES_PER_DAY
                << "]"
                << " tm_hour=" << localTime->tm_hour << " tm_min=" << localTime->tm_min;
        throw std::runtime_error(message.str());
    }
    // Seconds play no part, so a window ending at 1020 stays active through 17:00:59. With a start
    // after its end, say 1200 to 60, no minute meets both comparisons, so one window cannot run
    // across midnight.
    return intervalStart <= minute && minute <= intervalEnd;
}

// When localtime_r fails it returns null, which the other overload turns into its exception.
bool TimeConstraint::triggered() const
{
    if (!enabled) {
        return true;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r: the window may be tested from several threads at once.
    return triggered(localtime_r(&now, &local));
}

void TimeConstraint::validate() const
{
    if (!enabled) {
        return;
    }
    // Range comes before order, so 1441 to 10 is reported as a start out of range. Equal ends
    // pass, as a window of one minute.
    checkMinute(intervalStartName, intervalStart);
    checkMinute(intervalEndName, intervalEnd);
    if (intervalStart > intervalEnd) {
        std::ostringstream message;
        message << quoted(intervalStartName) << "=" << intervalStart << " is greater than "
                << quoted(intervalEndName) << "=" << intervalEnd;
        throw std::runtime_error(message.str());
    }
}

void TimeConstraint::serialize(boost::property_tree::ptree& tree) const
{
    boost::property_tree::ptree child;
    child.add(enabledName, boolText(enabled));
    // The interval and days of a disabled window are left out here, so they come back as zeros
    // after a round trip.
    if (enabled) {
        child.add(intervalStartName, std::to_string(intervalStart));
        child.add(intervalEndName, std::to_string(intervalEnd));
        boost::property_tree::ptree dayTree;
        for (std::size_t day = 0; day < DAYS_PER_WEEK; ++day) {
            dayTree.add(week_day_names[day], boolText(days.test(day)));
        }
        child.add_child(daysName, dayTree);
    }
    tree.add_child(timeConstraintName, child);
}

void TimeConstraint::deserialize(const boost::property_tree::ptree& tree)
{
    *this = TimeConstraint();
    const auto child = tree.get_child_optional(timeConstraintName);
    if (!child) {
        return;
    }
    // Here and below, a missing member throws ptree_bad_path and a value that does not convert
    // throws ptree_bad_data.
    enabled = child->get<bool>(enabledName);
    if (!enabled) {
        validate();
        return;
    }
    intervalStart = child->get<std::uint32_t>(intervalStartName, MinuteTranslator());
    intervalEnd = child->get<std::uint32_t>(intervalEndName, MinuteTranslator());
    const auto dayTree = child->get_child_optional(daysName);
    // Without "days" no day is set, so the enabled window does not trigger on any day; the
    // interval stays as read, unchecked.
    if (!dayTree) {
        return;
    }
    for (std::size_t day = 0; day < DAYS_PER_WEEK; ++day) {
        days.set(day, dayTree->get<bool>(week_day_names[day]));
    }
    validate();
}

std::stringstream TimeConstraint::to_json() const
{
    boost::property_tree::ptree tree;
    serialize(tree);
    std::stringstream json;
    json_text::writeCompact(json, tree);
    json << '\n';
    return json;
}

std::string TimeConstraint::to_json_string() const
{
    // For a new window the text has 39 characters, and the 36 from position 1 on are the member.
    const std::string json = to_json().str();
    // Drop the outer braces and the line end: what is left is one member.
    return "," + json.substr(1, json.size() - 3);
}

void TimeConstraint::from_json(const std::string& json)
{
    // Boost's reader recurses per nesting level: deep input would overflow
    // the stack before it reports anything.
    if (const std::size_t line =
            utils::findExcessiveNesting(json, utils::SettingsTextFormat::Json)) {
        throw boost::property_tree::json_parser_error(utils::nestingErrorReason(), std::string(),
                                                      static_cast<unsigned long>(line));
    }
    // Parsing fills a local tree first, so malformed text leaves the object as it was; the reset
    // comes only with deserialize.
    std::istringstream in(json);
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);
    deserialize(tree);
}

} // namespace korvanta
