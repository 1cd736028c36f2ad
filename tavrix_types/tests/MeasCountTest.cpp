/*
 * Exercises a counter of measurements and misses through its fields, operators and streamed text.
 * The first test drives one counter through a chain of changes, so each expectation depends on the
 * steps before it; the second shows that comparison looks at the measured number alone.
 */
#include <tavrix_types/MeasCount.h>

#include <gtest/gtest.h>

#include <sstream>

namespace korvanta {
namespace tavrix {
namespace {

std::string text(const MeasCount& count)
{
    std::ostringstream out;
    out << count;
    return out.str();
}

TEST(MeasCountTest, CountsMeasurementsAndMisses)
{
    MeasCount count;
    // A default counter already stands at one measurement, which is why the first increment below
    // gives 2.
    EXPECT_EQ("1 measured, 0 missed", text(count));
    EXPECT_FALSE(count.missedFlag);

    count.increaseMissedCount(2);
    EXPECT_EQ(2U, count.missed);
    EXPECT_TRUE(count.missedFlag);

    // A measurement clears the flag but keeps the misses.
    ++count;
    EXPECT_EQ(2U, count.measured);
    EXPECT_EQ(2U, count.missed);
    EXPECT_FALSE(count.missedFlag);

    count.increaseMissedCount(1);
    // The postfix form hands back the state from before the step, flag included.
    const MeasCount before = count++;
    EXPECT_EQ(2U, before.measured);
    EXPECT_TRUE(before.missedFlag);
    EXPECT_EQ(3U, count.measured);
    EXPECT_FALSE(count.missedFlag);
    EXPECT_EQ("3 measured, 3 missed", text(count));

    // Raises the flag again, so that the reset has both a number (now 4) and a flag to clear.
    count.increaseMissedCount(1);
    count.resetMissedCount();
    EXPECT_EQ(0U, count.missed);
    EXPECT_FALSE(count.missedFlag);
}

TEST(MeasCountTest, ComparesMeasuredOnly)
{
    MeasCount a(5);
    MeasCount b(5);
    b.increaseMissedCount(4);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(a >= b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(a > b);

    const MeasCount c(6);
    EXPECT_TRUE(a < c);
    EXPECT_TRUE(c > a);
    EXPECT_TRUE(a != c);
    EXPECT_EQ(0U, MeasCount(6).missed);
}

} // namespace
} // namespace tavrix
} // namespace korvanta
