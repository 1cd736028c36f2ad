/*
 * Keeps a probability as its log odds, log(p / (1 - p)), so that evidence is combined by addition.
 * Probabilities are clamped before conversion, which fixes the finite bounds used by the
 * constructor and by update().
 */
#include "tavrix_types/LogOdds.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace korvanta {
namespace tavrix {

namespace {
// Keeps p / (1 - p) finite at 0 and 1. In float, 1 - 0.999999 is about 1.0133e-6, so the bounds
// are about -13.8023 and 13.8023.
constexpr float MAX_PROBABILITY = 0.999999F;
constexpr float MIN_PROBABILITY = 1.0F - MAX_PROBABILITY;
} // namespace

LogOdds::LogOdds(float value) : value_(value)
{
    // Written as a negation so that NaN, which fails both comparisons, is rejected too.
    if (!(value >= min() && value <= max())) {
        std::ostringstream message;
        message << "Log odds must be in range " << min() << " - " << max();
        throw std::out_of_range(message.str());
    }
}

float LogOdds::probabilityToLogOdds(float p)
{
    if (p < 0.0F || p > 1.0F) {
        throw std::out_of_range(
            "Probability must be in range 0.0 - 1.0 to be converted to log odds");
    }
    if (p > MAX_PROBABILITY) {
        p = MAX_PROBABILITY;
    } else if (p < MIN_PROBABILITY) {
        p = MIN_PROBABILITY;
    }
    return std::log(p / (1.0F - p));
}

LogOdds LogOdds::fromProbability(float p) { return LogOdds(probabilityToLogOdds(p)); }

float LogOdds::min()
{
    // Computed once, on the first call. The conversion must not call min() or max() itself, or
    // this initialisation would re-enter.
    static const float minimum = probabilityToLogOdds(0.0F);
    return minimum;
}

float LogOdds::max()
{
    static const float maximum = probabilityToLogOdds(1.0F);
    return maximum;
}

float LogOdds::get() const { return value_; }

float LogOdds::probability() const
{
    const float odds = std::exp(value_);
    return odds / (odds + 1.0F);
}

LogOdds& LogOdds::update(const LogOdds& other) { return update(other.value_); }

LogOdds& LogOdds::update(float value)
{
    value_ += value;
    clamp();
    return *this;
}

LogOdds& LogOdds::updateWithProbability(float p) { return update(probabilityToLogOdds(p)); }

// Does not clamp: 10 decayed by 2 is stored as 20, and the next update() brings it back into
// range.
void LogOdds::decay(float factor) { value_ *= factor; }

bool LogOdds::operator<(const LogOdds& other) const { return value_ < other.value_; }

bool LogOdds::operator>(const LogOdds& other) const { return value_ > other.value_; }

void LogOdds::clamp()
{
    if (value_ < min()) {
        value_ = min();
    } else if (value_ > max()) {
        value_ = max();
    }
}

} // namespace tavrix
} // namespace korvanta
