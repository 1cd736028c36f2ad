/*
 * Checks the conversion between probability and log odds, the limits on both, and how updates and
 * decay treat those limits. A helper turns an expected std::out_of_range into its text, so that
 * rejected input is checked by message. Exact comparisons are used where the result must be a
 * bound or an unrounded sum, and tolerances where a logarithm or exponential is involved.
 */
#include <tavrix_types/LogOdds.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace korvanta {
namespace tavrix {
namespace {

// The bounds pass through a stream at its default six digits, so 13.802318 appears as 13.8023.
const char* const RANGE_MESSAGE = "Log odds must be in range -13.8023 - 13.8023";
const char* const PROBABILITY_MESSAGE =
    "Probability must be in range 0.0 - 1.0 to be converted to log odds";

template <typename Action>
std::string outOfRangeMessage(Action action)
{
    try {
        action();
    } catch (const std::out_of_range& error) {
        return error.what();
    }
    // Differs from both messages, so an action that does not throw fails the comparison. Other
    // exception types are not caught here.
    return "<no exception>";
}

TEST(LogOddsTest, BoundsAreTheClampedProbabilities)
{
    EXPECT_NEAR(-13.802318, LogOdds::min(), 1e-5);
    EXPECT_NEAR(13.802318, LogOdds::max(), 1e-5);
    EXPECT_EQ(LogOdds::min(), LogOdds::probabilityToLogOdds(0.0F));
    EXPECT_EQ(LogOdds::max(), LogOdds::probabilityToLogOdds(1.0F));
    // Probabilities beyond 1e-6 of the ends are clamped like the ends.
    EXPECT_EQ(LogOdds::max(), LogOdds::probabilityToLogOdds(0.9999999F));
    EXPECT_EQ(LogOdds::min(), LogOdds::probabilityToLogOdds(1e-7F));
    // 0.99999 lies inside the clamp and converts to about 11.51, so clamping must not start this
    // early.
    EXPECT_LT(LogOdds::probabilityToLogOdds(0.99999F), LogOdds::max());
}

TEST(LogOddsTest, FromProbability)
{
    const LogOdds even = LogOdds::fromProbability(0.5F);
    EXPECT_EQ(0.0F, even.get());
    EXPECT_FLOAT_EQ(0.5F, even.probability());
    EXPECT_EQ(LogOdds::max(), LogOdds::fromProbability(1.0F).get());
    EXPECT_EQ(LogOdds::min(), LogOdds::fromProbability(0.0F).get());
    // 0.75 / 0.25 is 3, hence log(3).
    EXPECT_NEAR(std::log(3.0F), LogOdds::fromProbability(0.75F).get(), 1e-6);
    EXPECT_NEAR(0.75F, LogOdds::fromProbability(0.75F).probability(), 1e-6);
}

TEST(LogOddsTest, OutOfRangeTexts)
{
    // NaN belongs here because it compares false with both bounds and has to be rejected all the
    // same.
    for (const float value : {20.0F, -20.0F, 13.9F, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(RANGE_MESSAGE, outOfRangeMessage([value] { LogOdds odds(value); })) << value;
    }
    EXPECT_NO_THROW(LogOdds(13.8F));
    EXPECT_NO_THROW(LogOdds(-13.8F));
    // The bounds themselves are valid values.
    EXPECT_NO_THROW(LogOdds{LogOdds::max()});

    // 1.0000001F is the next float above 1, which shows that the upper limit has no tolerance.
    for (const float p : {1.5F, -0.1F, 1.0000001F}) {
        EXPECT_EQ(PROBABILITY_MESSAGE, outOfRangeMessage([p] { LogOdds::fromProbability(p); }))
            << p;
        EXPECT_EQ(PROBABILITY_MESSAGE, outOfRangeMessage([p] { LogOdds::probabilityToLogOdds(p); }))
            << p;
        LogOdds odds(1.0F);
        EXPECT_EQ(PROBABILITY_MESSAGE,
                  outOfRangeMessage([&odds, p] { odds.updateWithProbability(p); }))
            << p;
        // The conversion throws before update() is entered, so the old value survives.
        EXPECT_EQ(1.0F, odds.get());
    }
}

TEST(LogOddsTest, UpdatesClampIntoRange)
{
    const float max = LogOdds::max();
    const float min = LogOdds::min();
    const struct
    {
        float start;
        float delta;
        float expected;
    } cases[] = {
        {0.0F, 1.5F, 1.5F},  {max, 5.0F, max},       {max, -1.0F, max - 1.0F},
        {min, -5.0F, min},   {10.0F, 10.0F, max},    {-10.0F, -10.0F, min},
        {1.0F, -1.0F, 0.0F}, {min, 2.0F * max, max},
    };
    for (const auto& c : cases) {
        LogOdds byValue(c.start);
        EXPECT_EQ(c.expected, byValue.update(c.delta).get()) << c.start << " + " << c.delta;
        LogOdds byOdds(c.start);
        // A LogOdds cannot hold a delta outside the bounds. The last case adds 2 * max, about
        // 27.6, so it is tried through the float overload alone.
        if (c.delta >= min && c.delta <= max) {
            EXPECT_EQ(c.expected, byOdds.update(LogOdds(c.delta)).get())
                << c.start << " + " << c.delta;
        }
    }

    LogOdds odds(0.0F);
    // Each probability of 1 adds max, so the second step would reach about 27.6 without the clamp.
    odds.updateWithProbability(1.0F).updateWithProbability(1.0F);
    EXPECT_EQ(max, odds.get());
    // Even odds add log(1), which is 0, and leave the value where it was.
    odds.updateWithProbability(0.5F);
    EXPECT_EQ(max, odds.get());
}

TEST(LogOddsTest, DecayDoesNotClamp)
{
    LogOdds odds(10.0F);
    // Were 20 cut to 13.8023 here, halving it would give about 6.9 instead of the 10 expected
    // below.
    odds.decay(2.0F);
    EXPECT_EQ(20.0F, odds.get());
    odds.decay(0.5F);
    EXPECT_EQ(10.0F, odds.get());
}

TEST(LogOddsTest, Ordering)
{
    EXPECT_TRUE(LogOdds(-1.0F) < LogOdds(1.0F));
    EXPECT_TRUE(LogOdds(1.0F) > LogOdds(-1.0F));
    // Equal values are ordered neither way.
    EXPECT_FALSE(LogOdds(1.0F) < LogOdds(1.0F));
    EXPECT_FALSE(LogOdds(1.0F) > LogOdds(1.0F));
}

} // namespace
} // namespace tavrix
} // namespace korvanta
