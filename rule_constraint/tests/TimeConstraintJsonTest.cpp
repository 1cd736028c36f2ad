/*
 * Pins the JSON form of the window in both directions: the exact text written, the fields after
 * reading, and the error each kind of bad input raises. Several tests use workingDays as a window
 * whose fields all differ from a new one, and compare through expectSameWindow. Two of the refusal
 * tests also look at the object afterwards, because an error before deserialize leaves it
 * untouched while one from validate comes after the new fields are stored.
 */
#include <rule_constraint/TimeConstraint.h>

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <string>

namespace korvanta {
namespace {

using Day = TimeConstraintDay;
namespace pt = boost::property_tree;

// Monday to Friday from 8:00 (480) to 17:00 (1020).
TimeConstraint workingDays()
{
    TimeConstraint constraint;
    constraint.enabled = true;
    constraint.intervalStart = 480;
    constraint.intervalEnd = 1020;
    for (const Day day : {Day::MONDAY, Day::TUESDAY, Day::WEDNESDAY, Day::THURSDAY, Day::FRIDAY}) {
        constraint.insert(day);
    }
    return constraint;
}

// Numbers and booleans are quoted because the property tree holds its values as text. The closing
// line end belongs to the expected output.
const char* const WORKING_DAYS_JSON =
    "{\"timeConstraint\":{\"enabled\":\"true\",\"intervalStart\":\"480\",\"intervalEnd\":\"1020\","
    "\"days\":{\"Sunday\":\"false\",\"Monday\":\"true\",\"Tuesday\":\"true\",\"Wednesday\":\"true\","
    "\"Thursday\":\"true\",\"Friday\":\"true\",\"Saturday\":\"false\"}}}\n";

void expectSameWindow(const TimeConstraint& expected, const TimeConstraint& actual)
{
    EXPECT_EQ(expected.enabled, actual.enabled);
    EXPECT_EQ(expected.days, actual.days);
    EXPECT_EQ(expected.intervalStart, actual.intervalStart);
    EXPECT_EQ(expected.intervalEnd, actual.intervalEnd);
}

TEST(TimeConstraintJsonTest, ExactText)
{
    EXPECT_EQ("{\"timeConstraint\":{\"enabled\":\"false\"}}\n", TimeConstraint().to_json().str());
    EXPECT_EQ(WORKING_DAYS_JSON, workingDays().to_json().str());

    // A disabled window writes "enabled" alone, whatever else it holds.
    TimeConstraint disabled = workingDays();
    disabled.enabled = false;
    EXPECT_EQ("{\"timeConstraint\":{\"enabled\":\"false\"}}\n", disabled.to_json().str());
}

// The leading comma means the text needs a member before it, as "name" is in the document below.
TEST(TimeConstraintJsonTest, MemberTextForAnEnclosingObject)
{
    EXPECT_EQ(",\"timeConstraint\":{\"enabled\":\"false\"}", TimeConstraint().to_json_string());

    const std::string json = WORKING_DAYS_JSON;
    EXPECT_EQ("," + json.substr(1, json.size() - 3), workingDays().to_json_string());

    // Appended inside another object, the member reads back.
    const std::string document = "{\"name\":\"rule\"" + workingDays().to_json_string() + "}";
    TimeConstraint readBack;
    readBack.from_json(document);
    expectSameWindow(workingDays(), readBack);
}

TEST(TimeConstraintJsonTest, ReadBackTable)
{
    // The windows sit at the edges: 1440 as the highest end, 0 to 0 as a single minute, and Sunday
    // and Saturday as the first and last bit.
    TimeConstraint allWeek;
    allWeek.enabled = true;
    allWeek.intervalEnd = 1440;
    allWeek.setAll();
    TimeConstraint sundayMinute;
    sundayMinute.enabled = true;
    sundayMinute.intervalStart = 0;
    sundayMinute.intervalEnd = 0;
    sundayMinute.insert(Day::SUNDAY);
    TimeConstraint saturdayEvening;
    saturdayEvening.enabled = true;
    saturdayEvening.intervalStart = 1200;
    saturdayEvening.intervalEnd = 1439;
    saturdayEvening.insert(Day::SATURDAY);

    for (const TimeConstraint& original :
         {TimeConstraint(), workingDays(), allWeek, sundayMinute, saturdayEvening}) {
        // Starting from a filled window proves that old values go: a disabled original writes no
        // interval or days, so only the reset can clear 480, 1020 and the five days.
        TimeConstraint readBack = workingDays();
        readBack.from_json(original.to_json().str());
        expectSameWindow(original, readBack);
    }
}

TEST(TimeConstraintJsonTest, SerializeAddsBesideAnExistingChild)
{
    pt::ptree tree;
    // The enabled window goes in first and the disabled one second, so reading the wrong child
    // would give a disabled result.
    workingDays().serialize(tree);
    TimeConstraint().serialize(tree);
    EXPECT_EQ(2U, tree.count("timeConstraint"));
    // Reading takes the first.
    TimeConstraint readBack;
    readBack.deserialize(tree);
    expectSameWindow(workingDays(), readBack);
}

TEST(TimeConstraintJsonTest, DeserializeAcceptsBooleanDigits)
{
    TimeConstraint constraint;
    constraint.from_json(
        "{\"timeConstraint\":{\"enabled\":\"1\",\"intervalStart\":\"60\",\"intervalEnd\":\"120\","
        "\"days\":{\"Sunday\":\"1\",\"Monday\":\"0\",\"Tuesday\":\"false\",\"Wednesday\":\"0\","
        "\"Thursday\":\"0\",\"Friday\":\"0\",\"Saturday\":\"true\"}}}");
    EXPECT_TRUE(constraint.enabled);
    EXPECT_EQ(60U, constraint.intervalStart);
    EXPECT_EQ(120U, constraint.intervalEnd);
    // Sunday is bit 0 and Saturday bit 6: 1 + 64 = 65, or 0x41.
    EXPECT_EQ(0x41UL, constraint.days.to_ulong());
}

TEST(TimeConstraintJsonTest, MissingWindowResetsToDisabled)
{
    TimeConstraint constraint = workingDays();
    // Valid JSON without "timeConstraint" is no error: deserialize returns right after its reset.
    constraint.from_json("{\"other\":\"x\"}");
    expectSameWindow(TimeConstraint(), constraint);
}

TEST(TimeConstraintJsonTest, WindowWithoutDaysIsNotValidated)
{
    TimeConstraint constraint;
    // 2000 is past 1440 and also after 10, so validate would refuse this window; deserialize
    // returns before that call when it finds no "days".
    EXPECT_NO_THROW(constraint.from_json(
        "{\"timeConstraint\":{\"enabled\":\"true\",\"intervalStart\":\"2000\",\"intervalEnd\":\"10\"}}"));
    EXPECT_TRUE(constraint.enabled);
    EXPECT_TRUE(constraint.none());
    EXPECT_EQ(2000U, constraint.intervalStart);
    EXPECT_EQ(10U, constraint.intervalEnd);
}

TEST(TimeConstraintJsonTest, InvalidWindowsAreRefused)
{
    // Each case needs the full set of days, since validate does not run without them.
    const std::string allDays =
        "\"days\":{\"Sunday\":\"true\",\"Monday\":\"true\",\"Tuesday\":\"true\",\"Wednesday\":\"true\","
        "\"Thursday\":\"true\",\"Friday\":\"true\",\"Saturday\":\"true\"}";
    struct Case
    {
        std::string json;
        std::string error;
    };
    // The first window breaks both range and order and has to be reported by its start's range,
    // the check that comes first. The last one has both ends in range, so only their order is left
    // to refuse it.
    const Case cases[] = {
        {"{\"timeConstraint\":{\"enabled\":\"true\",\"intervalStart\":\"2000\",\"intervalEnd\":\"10\"," +
             allDays + "}}",
         "\"intervalStart\"=2000 does not belong to the interval:[0, 1440]"},
        {"{\"timeConstraint\":{\"enabled\":\"true\",\"intervalStart\":\"0\",\"intervalEnd\":\"1441\"," +
             allDays + "}}",
         "\"intervalEnd\"=1441 does not belong to the interval:[0, 1440]"},
        {"{\"timeConstraint\":{\"enabled\":\"true\",\"intervalStart\":\"700\",\"intervalEnd\":\"600\"," +
             allDays + "}}",
         "\"intervalStart\"=700 is greater than \"intervalEnd\"=600"},
    };
    for (const Case& c : cases) {
        TimeConstraint constraint;
        try {
            constraint.from_json(c.json);
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const std::runtime_error& error) {
            // The property tree's errors are runtime errors too, so comparing the text tells a
            // refusal by validate from a failed read.
            EXPECT_EQ(c.error, error.what());
        }
        // What was read before the refusal stays.
        EXPECT_TRUE(constraint.enabled);
        EXPECT_EQ(0x7FUL, constraint.days.to_ulong());
    }
}

TEST(TimeConstraintJsonTest, MalformedInputThrowsTheTreeErrors)
{
    TimeConstraint constraint;
    // The exception type tells the stage: a missing member is a bad path, a value that does not
    // convert is bad data.
    EXPECT_THROW(constraint.from_json("{\"timeConstraint\":{}}"), pt::ptree_bad_path);
    EXPECT_THROW(constraint.from_json("{\"timeConstraint\":{\"enabled\":\"yes\"}}"),
                 pt::ptree_bad_data);
    EXPECT_THROW(
        constraint.from_json("{\"timeConstraint\":{\"enabled\":\"true\",\"intervalStart\":\"ten\","
                             "\"intervalEnd\":\"20\"}}"),
        pt::ptree_bad_data);
    // Sunday is read, then the lookup of Monday fails.
    EXPECT_THROW(
        constraint.from_json("{\"timeConstraint\":{\"enabled\":\"true\",\"intervalStart\":\"10\","
                             "\"intervalEnd\":\"20\",\"days\":{\"Sunday\":\"true\"}}}"),
        pt::ptree_bad_path);
    // The cut-off text already fails in read_json, so deserialize is not reached.
    EXPECT_THROW(constraint.from_json("{\"timeConstraint\":"), pt::json_parser_error);
}

TEST(TimeConstraintJsonTest, DeepNestingIsRefusedBeforeParsing)
{
    TimeConstraint constraint;
    constraint.enabled = true;
    for (std::size_t depth : {257UL, 200000UL}) {
        const std::string json = "{\"x\":\n" + std::string(depth - 1, '[');
        try {
            constraint.from_json(json);
            ADD_FAILURE() << depth << " levels were accepted";
        } catch (const pt::json_parser_error& e) {
            EXPECT_EQ("<unspecified file>(2): nesting deeper than 256 levels",
                      std::string(e.what()));
        }
        EXPECT_TRUE(constraint.enabled); // untouched
    }
    // One brace and 255 brackets make exactly 256 levels, the deepest nesting accepted. enabled is
    // still true from above, so finding it false proves that the text was read.
    const std::string levels256 =
        "{\"timeConstraint\":{\"enabled\":\"false\"},\"x\":" + std::string(255, '[') +
        std::string(255, ']') + "}";
    EXPECT_NO_THROW(constraint.from_json(levels256));
    EXPECT_FALSE(constraint.enabled);
}

} // namespace
} // namespace korvanta
