/*
 * Checks a set of classification flags kept in one 32-bit value. A table ties each factory to its
 * exact bit, then one point is changed step by step to show how adding, removing and overlapping
 * work, and last the operators are tried on the bare flags.
 */
#include <tavrix_types/PointClassification.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace korvanta {
namespace tavrix {
namespace {

using Flags = PointClassification::Classification;

TEST(PointClassificationTest, FactoriesHoldTheirSingleFlag)
{
    struct Case
    {
        PointClassification point;
        std::uint32_t flag;
    };
    // The numbers are written out so that a renumbered flag fails here. Both invalid factories
    // must give the same bit, 0x001.
    const Case cases[] = {
        {PointClassification::invalid(), 0x001},    {PointClassification::createInvalid(), 0x001},
        {PointClassification::unknown(), 0x002},    {PointClassification::ignore(), 0x004},
        {PointClassification::ground(), 0x008},     {PointClassification::nonground(), 0x010},
        {PointClassification::included(), 0x020},   {PointClassification::excluded(), 0x040},
        {PointClassification::background(), 0x080}, {PointClassification::foreground(), 0x100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.flag, static_cast<std::uint32_t>(c.point.value));
        EXPECT_EQ(c.flag == 0x001, c.point.isInvalid()) << c.flag;
    }
}

TEST(PointClassificationTest, AddRemoveAndOverlap)
{
    // A default point equals unknown, so it starts as 0x002 and not as an empty set.
    PointClassification point;
    EXPECT_EQ(PointClassification::unknown(), point);
    EXPECT_TRUE(point.isValid());

    // Adding keeps the earlier flag: 0x002 becomes 0x003, which overlaps both invalid and unknown
    // but equals neither.
    point.add(PointClassification::invalid());
    EXPECT_TRUE(point.isInvalid());
    EXPECT_FALSE(point.isValid());
    EXPECT_TRUE(point.overlaps(PointClassification::invalid()));
    EXPECT_TRUE(point.overlaps(PointClassification::unknown()));
    EXPECT_FALSE(point.overlaps(PointClassification::ground()));
    EXPECT_NE(PointClassification::unknown(), point);

    point.remove(PointClassification::invalid());
    EXPECT_TRUE(point.isValid());
    EXPECT_EQ(PointClassification::unknown(), point);
    // Removing a flag that is not there changes nothing.
    point.remove(PointClassification::foreground());
    EXPECT_EQ(PointClassification::unknown(), point);
}

TEST(PointClassificationTest, FlagOperators)
{
    const Flags both = Flags::ground | Flags::foreground;
    EXPECT_EQ(0x108U, static_cast<std::uint32_t>(both));
    EXPECT_EQ(Flags::ground, both & Flags::ground);
    // The complement covers all 32 bits, not just the named flags: 0x108 inverted is 0xFFFFFEF7.
    EXPECT_EQ(0xFFFFFEF7U, static_cast<std::uint32_t>(~both));
    EXPECT_TRUE(PointClassification(both).overlaps(Flags::foreground));
}

} // namespace
} // namespace tavrix
} // namespace korvanta
