/*
 * Pins down how SettingsManager turns typed values into stored text and back. The tests write with
 * set and add, look at the raw text with get<std::string>, and compare typed reads with the value,
 * a default or the exact property tree error. Further tests cover repeated names, access by index
 * and the log records of reads and writes. Each test or table case makes its own manager, so no
 * values carry over.
 */
#include "PtreeErrors.h"
#include "TestText.h"
#include <test_support/RecordingSink.h>

#include <settings_manager/SettingsManager.h>

#include <gtest/gtest.h>

#include <boost/property_tree/exceptions.hpp>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using korvanta::SettingsManager;
using korvanta::test_support::ScopedLogCapture;
namespace pt = boost::property_tree;

namespace {

// Compares the bytes, not the values, so a difference that == would hide, such as 0.0 against
// -0.0, still counts.
template <typename T>
bool sameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Preferred over the template for strings. Their object bytes include a pointer or a buffer
// layout, so comparing bytes could tell equal texts apart.
bool sameBits(const std::string& a, const std::string& b) { return a == b; }

// Writes a value, checks its stored text and reads it back bit for bit.
template <typename T>
void expectRoundTrip(const T& value, const std::string& text)
{
    SettingsManager settings;
    settings.set<T>("v", value);
    EXPECT_EQ(text, settings.get<std::string>("v"));
    const T back = settings.get<T>("v");
    EXPECT_TRUE(sameBits(value, back)) << text;
    // The overload with a default has to find the stored value and not fall back on T{}.
    EXPECT_TRUE(sameBits(value, settings.get<T>("v", T{}))) << text;
}

using korvanta::test::errorOf;

} // namespace

TEST(SettingsAccessors, ValuesRoundTripWithTheirExactText)
{
    // Nine significant digits are enough to restore any float exactly, hence 0.100000001 for 0.1F,
    // and trailing zeros are dropped, hence "1". The smallest denormal is included because some
    // number parsers report such values as underflow.
    expectRoundTrip<float>(0.1F, "0.100000001");
    expectRoundTrip<float>(1.0F, "1");
    expectRoundTrip<float>(1e10F, "1e+10");
    expectRoundTrip<float>(-0.5F, "-0.5");
    expectRoundTrip<float>(FLT_MAX, "3.40282347e+38");
    expectRoundTrip<float>(-FLT_MIN, "-1.17549435e-38");
    expectRoundTrip<float>(std::numeric_limits<float>::denorm_min(), "1.40129846e-45");
    expectRoundTrip<float>(57.2957802F, "57.2957802");

    // A double needs seventeen significant digits, so 0.1 is stored as 0.10000000000000001.
    expectRoundTrip<double>(0.1, "0.10000000000000001");
    expectRoundTrip<double>(1.0, "1");
    expectRoundTrip<double>(DBL_MAX, "1.7976931348623157e+308");
    expectRoundTrip<double>(-DBL_MIN, "-2.2250738585072014e-308");
    expectRoundTrip<double>(std::numeric_limits<double>::denorm_min(), "4.9406564584124654e-324");

    expectRoundTrip<int>(0, "0");
    expectRoundTrip<int>(INT_MAX, "2147483647");
    expectRoundTrip<int>(INT_MIN, "-2147483648");

    // Booleans are stored as words, although reading accepts "1" and "0" as well.
    expectRoundTrip<bool>(true, "true");
    expectRoundTrip<bool>(false, "false");

    // Strings must come back untouched: spaces at the ends and in the middle, quotes, slashes and
    // UTF-8 bytes.
    expectRoundTrip<std::string>("", "");
    expectRoundTrip<std::string>(" spaced  text ", " spaced  text ");
    expectRoundTrip<std::string>("a/b \"q\" \xC3\xA9", "a/b \"q\" \xC3\xA9");
}

TEST(SettingsAccessors, TextsConvertOrFailByType)
{
    struct Case
    {
        const char* text;
        // Receives a manager whose "v" already holds the text of the case.
        std::function<void(SettingsManager&)> check;
    };
    const auto readsBool = [](bool expected) {
        // Captures by value, because the returned check runs long after readsBool has returned.
        return [expected](SettingsManager& s) { EXPECT_EQ(expected, s.get<bool>("v")); };
    };
    // Wraps a read that must throw. The expected message contains the type as "b", "i", "f" or
    // "d", which is what typeid gives with GCC and Clang, so these texts depend on the compiler.
    const auto failsAs = [](const char* typeName,
                            const std::function<void(SettingsManager&)>& read) {
        return [typeName, read](SettingsManager& s) {
            EXPECT_EQ(std::string("conversion of data to type \"") + typeName + "\" failed",
                      errorOf([&] { read(s); }));
        };
    };
    const auto getBool = [](SettingsManager& s) { s.get<bool>("v"); };
    const auto getInt = [](SettingsManager& s) { s.get<int>("v"); };
    const auto getFloat = [](SettingsManager& s) { s.get<float>("v"); };
    const auto getDouble = [](SettingsManager& s) { s.get<double>("v"); };

    // White space around a value is skipped, but nothing may be left over: " 42 " is 42, while
    // "42x" and "1.5" are no int. Range counts too: 2147483648 is one more than INT_MAX, and 1e39
    // is above FLT_MAX, about 3.4e38. Words for booleans must be in lower case, and a comma is no
    // decimal point.
    const std::vector<Case> cases = {
        {"1", readsBool(true)},
        {"0", readsBool(false)},
        {"true", readsBool(true)},
        {"false", readsBool(false)},
        {" true ", readsBool(true)},
        {"\t0\n", readsBool(false)},
        {"TRUE", failsAs("b", getBool)},
        {"2", failsAs("b", getBool)},
        {"-1", failsAs("b", getBool)},
        {"yes", failsAs("b", getBool)},
        {"1x", failsAs("b", getBool)},
        {"", failsAs("b", getBool)},
        {" 42 ", [](SettingsManager& s) { EXPECT_EQ(42, s.get<int>("v")); }},
        {"-7", [](SettingsManager& s) { EXPECT_EQ(-7, s.get<int>("v")); }},
        {"42x", failsAs("i", getInt)},
        {"1.5", failsAs("i", getInt)},
        {"abc", failsAs("i", getInt)},
        {"2147483648", failsAs("i", getInt)},
        {"", failsAs("i", getInt)},
        {" 2.5 ", [](SettingsManager& s) { EXPECT_EQ(2.5F, s.get<float>("v")); }},
        {"1e3", [](SettingsManager& s) { EXPECT_EQ(1000.0F, s.get<float>("v")); }},
        {"-3", [](SettingsManager& s) { EXPECT_EQ(-3.0, s.get<double>("v")); }},
        {"1e", failsAs("f", getFloat)},
        {"1.5f", failsAs("f", getFloat)},
        {"1e39", failsAs("f", getFloat)},
        {"x", failsAs("d", getDouble)},
        {"1,5", failsAs("d", getDouble)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        SettingsManager settings;
        settings.set<std::string>("v", c.text);
        c.check(settings);
    }
}

TEST(SettingsAccessors, DefaultsReplaceMissingOrBadValues)
{
    SettingsManager settings;
    settings.set<std::string>("bad", "42x");
    settings.set<std::string>("good", "7");
    // A value that is there but does not convert is treated like one that is absent: "42x" is no
    // int, so the default 5 comes back.
    EXPECT_EQ(5, settings.get<int>("bad", 5));
    EXPECT_EQ(5, settings.get<int>("missing.path", 5));
    EXPECT_EQ(7, settings.get<int>("good", 5));
    EXPECT_TRUE(settings.get<bool>("bad", true));
    EXPECT_EQ("dflt", settings.get<std::string>("missing", "dflt"));
    // As a string the same text is valid, so here the default is not used.
    EXPECT_EQ("42x", settings.get<std::string>("bad", "dflt"));

    EXPECT_EQ("No such node (missing.path)", errorOf([&] { settings.get<int>("missing.path"); }));
    // Failed reads are reported by the default or the exception alone and leave the last error
    // empty.
    EXPECT_EQ("", settings.getLastError());
}

TEST(SettingsAccessors, SetReplacesTheFirstAndAddAppends)
{
    SettingsManager settings;
    settings.add<std::string>("a.b", "1");
    settings.add<std::string>("a.b", "2");
    // At this point "a.b" exists twice, as 1 and 2. Setting changes only the first, and the next
    // add goes to the end, which gives x, 2, 3.
    settings.set<std::string>("a.b", "x");
    settings.add<std::string>("a.b", "3");
    EXPECT_EQ("{\"Settings\":{\"a\":{\"b\":\"x\",\"b\":\"2\",\"b\":\"3\"}}}", jsonOf(settings));

    // A node with children keeps them when its own text is set.
    settings.set<std::string>("a", "own");
    EXPECT_EQ("own", settings.get<std::string>("a"));
    // The lambda pops before the count is compared, so the cursor is back at the root for the
    // steps that follow.
    EXPECT_EQ(3, [&] {
        settings.pathPush("a");
        const int count = settings.getChildCount("b");
        settings.pathPop();
        return count;
    }());

    // The empty path is the current node itself.
    settings.pathPush("c");
    // The value lands on the pushed node "c" itself, which is why it can be read as "c" from the
    // root after the pop.
    settings.set<double>("", 0.25);
    EXPECT_EQ(0.25, settings.get<double>(""));
    settings.pathPop();
    EXPECT_EQ("0.25", settings.get<std::string>("c"));
    EXPECT_EQ("", settings.get<std::string>(""));
}

TEST(SettingsAccessors, GetAtIndexCountsChildrenOfOneName)
{
    SettingsManager settings;
    settings.add<std::string>("Point", "p0");
    settings.add<std::string>("Other", "o");
    settings.add<std::string>("Point", "p1");
    EXPECT_EQ("p0", settings.getAtIndex<std::string>("Point", 0));
    // The index counts only children called "Point". "Other" lies between them, so the third child
    // of the node is still index 1.
    EXPECT_EQ("p1", settings.getAtIndex<std::string>("Point", 1));
    // An index past the end, a negative one and a name without children raise the same kind of
    // error, naming the index and the name asked for.
    EXPECT_EQ("Cannot access 2 with node named Point",
              errorOf([&] { settings.getAtIndex<std::string>("Point", 2); }));
    EXPECT_EQ("Cannot access -1 with node named Point",
              errorOf([&] { settings.getAtIndex<std::string>("Point", -1); }));
    EXPECT_EQ("Cannot access 0 with node named None",
              errorOf([&] { settings.getAtIndex<std::string>("None", 0); }));
}

TEST(SettingsAccessors, AccessesAreLoggedWithPathAndValue)
{
    ScopedLogCapture log;
    SettingsManager settings;
    settings.pathPush("p");
    settings.set<float>("x", 0.1F);
    settings.get<float>("x");
    settings.get<float>("y", 1.5F);
    settings.add<bool>("b", true);
    settings.get<bool>("b");
    // Logged values are not the stored text: 0.1F is stored as 0.100000001 but logged as 0.1, and
    // true is stored as "true" but logged as 1.
    EXPECT_EQ(1U, log.count("debug", "SettingsManager: set Settings.p.x to: 0.1"));
    EXPECT_EQ(1U, log.count("trace", "SettingsManager: got Settings.p.x, value: 0.1"));
    // "y" was never set, so the record shows the default and, as the value returned, the same 1.5.
    EXPECT_EQ(1U,
              log.count("trace", "SettingsManager: got Settings.p.y, default: 1.5, value  : 1.5"));
    EXPECT_EQ(1U, log.count("debug", "SettingsManager: add Settings.p.b to: 1"));
    EXPECT_EQ(1U, log.count("trace", "SettingsManager: got Settings.p.b, value: 1"));
}
