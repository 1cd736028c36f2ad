#pragma once

namespace korvanta {
namespace tavrix {

// A log-odds value kept within the log odds of the clamped probabilities
// 1e-6 and 1 - 1e-6, so that repeated evidence never saturates to infinity.
class LogOdds
{
public:
    // Throws std::out_of_range when value lies outside [min(), max()].
    explicit LogOdds(float value);

    // Throws std::out_of_range when p lies outside [0, 1].
    static float probabilityToLogOdds(float p);
    static LogOdds fromProbability(float p);

    static float min();
    static float max();

    float get() const;
    float probability() const;

    LogOdds& update(const LogOdds& other);
    LogOdds& update(float value);
    LogOdds& updateWithProbability(float p);
    // Deliberately unclamped: a decayed value may leave [min(), max()].
    void decay(float factor);

    bool operator<(const LogOdds& other) const;
    bool operator>(const LogOdds& other) const;

private:
    void clamp();

    float value_;
};

} // namespace tavrix
} // namespace korvanta
