/*
 * Finds gaps, repeats and late arrivals in a rising series by comparing each number with the last
 * accepted one. The first number after a reset is the starting point. From then on only a higher
 * number changes the state.
 */
#include "core/SequenceCheck.h"

namespace korvanta {
namespace core {

const std::map<SequenceCheck::Result, const std::string> SequenceCheck::map_result_to_string_ = {
    {SequenceCheck::OK, "OK"},
    {SequenceCheck::MISSING_DATA, "Missing data"},
    {SequenceCheck::DUPLICATE, "Duplicate"},
    {SequenceCheck::OUT_OF_ORDER, "Out of order"},
};

SequenceCheck::Result SequenceCheck::check(std::uint64_t number)
{
    if (!initialised_) {
        current_ = number;
        previous_ = number;
        initialised_ = true;
        return OK;
    }
    if (number == current_) {
        return DUPLICATE;
    }
    if (number < current_) {
        return OUT_OF_ORDER;
    }
    previous_ = current_;
    current_ = number;
    return number == previous_ + 1 ? OK : MISSING_DATA;
}

// After 5 then 9, previous_ is 5 and current_ is 9, which gives 9 - 5 - 1 = 3 skipped numbers.
std::uint64_t SequenceCheck::discarded() const { return current_ - previous_ - 1; }

std::uint64_t SequenceCheck::previous() const { return previous_; }

void SequenceCheck::reset()
{
    initialised_ = false;
    current_ = 0;
    previous_ = 0;
}

} // namespace core
} // namespace korvanta
