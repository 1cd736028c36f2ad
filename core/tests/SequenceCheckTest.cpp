/*
 * Checks how SequenceCheck sorts 64-bit sequence numbers into in order, gap, duplicate and late,
 * and what discarded() and previous() report afterwards. The object keeps state between calls, so
 * the steps of a test build on one another and cannot be reordered. Edge cases are zero as first
 * number, a reset midway and the top of the number range.
 */
#include "core/SequenceCheck.h"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using korvanta::core::SequenceCheck;

namespace {

// What discarded() gives before the first number and also right after it, when there is no earlier
// number to measure a gap from.
constexpr std::uint64_t NONE_ACCEPTED = std::numeric_limits<std::uint64_t>::max();

// Exposes the protected text table.
class TextedCheck : public SequenceCheck
{
public:
    // at() throws for a result without a text, so a missing entry fails the test.
    static const std::string& text(Result r) { return map_result_to_string_.at(r); }
};

TEST(SequenceCheckTest, ClassifiesEachNumber)
{
    struct Step
    {
        std::uint64_t number;
        SequenceCheck::Result result;
        std::uint64_t discarded;
        std::uint64_t previous;
    };
    // 8 after 6 skips one number, and previous becomes 6. The repeated 8 and the late 7 change
    // nothing, so 9 is in order. From 9 to 20 the numbers 10 to 19 are missing, ten in all.
    const std::vector<Step> steps = {
        {5, SequenceCheck::OK, NONE_ACCEPTED, 5}, {6, SequenceCheck::OK, 0, 5},
        {8, SequenceCheck::MISSING_DATA, 1, 6},   {8, SequenceCheck::DUPLICATE, 1, 6},
        {7, SequenceCheck::OUT_OF_ORDER, 1, 6},   {9, SequenceCheck::OK, 0, 8},
        {20, SequenceCheck::MISSING_DATA, 10, 9},
    };
    SequenceCheck check;
    EXPECT_EQ(check.discarded(), NONE_ACCEPTED);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.number);
        EXPECT_EQ(check.check(step.number), step.result);
        EXPECT_EQ(check.discarded(), step.discarded);
        EXPECT_EQ(check.previous(), step.previous);
    }
}

TEST(SequenceCheckTest, ZeroIsAValidFirstNumber)
{
    SequenceCheck check;
    EXPECT_EQ(check.check(0), SequenceCheck::OK);
    // Zero must count as accepted and not as a mark for an empty state.
    EXPECT_EQ(check.check(0), SequenceCheck::DUPLICATE);
    EXPECT_EQ(check.check(1), SequenceCheck::OK);
}

TEST(SequenceCheckTest, ResetAcceptsAnyNumberAsFirst)
{
    SequenceCheck check;
    check.check(100);
    check.check(101);
    check.reset();
    EXPECT_EQ(check.discarded(), NONE_ACCEPTED);
    EXPECT_EQ(check.check(3), SequenceCheck::OK);
    EXPECT_EQ(check.previous(), 3u);
    EXPECT_EQ(check.check(4), SequenceCheck::OK);
}

TEST(SequenceCheckTest, NumbersNearTheTopOfTheRange)
{
    SequenceCheck check;
    EXPECT_EQ(check.check(NONE_ACCEPTED - 1), SequenceCheck::OK);
    // This number equals NONE_ACCEPTED and is still accepted in order. The zero after it is late:
    // the sequence does not wrap around.
    EXPECT_EQ(check.check(NONE_ACCEPTED), SequenceCheck::OK);
    EXPECT_EQ(check.check(0), SequenceCheck::OUT_OF_ORDER);
}

TEST(SequenceCheckTest, ResultTexts)
{
    EXPECT_EQ(TextedCheck::text(SequenceCheck::OK), "OK");
    EXPECT_EQ(TextedCheck::text(SequenceCheck::MISSING_DATA), "Missing data");
    EXPECT_EQ(TextedCheck::text(SequenceCheck::DUPLICATE), "Duplicate");
    EXPECT_EQ(TextedCheck::text(SequenceCheck::OUT_OF_ORDER), "Out of order");
}

} // namespace
