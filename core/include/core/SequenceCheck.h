#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace korvanta {
namespace core {

/// Classifies each number of a stream of sequence numbers (frame or packet
/// counters) as in order, after a gap, repeated or late.
class SequenceCheck
{
public:
    enum Result { OK = 0, MISSING_DATA = 1, DUPLICATE = 2, OUT_OF_ORDER = 3 };

    SequenceCheck() = default;
    virtual ~SequenceCheck() = default;

    /// Repeated and late numbers change nothing; the first number after
    /// construction or reset is always in order.
    Result check(std::uint64_t number);
    /// Numbers skipped by the last accepted step, with unsigned wrap-around:
    /// 2^64 - 1 before a second number was accepted.
    std::uint64_t discarded() const;
    std::uint64_t previous() const;
    void reset();

protected:
    static const std::map<Result, const std::string> map_result_to_string_;

private:
    bool initialised_ = false;
    std::uint64_t current_ = 0;
    std::uint64_t previous_ = 0;
};

} // namespace core
} // namespace korvanta
