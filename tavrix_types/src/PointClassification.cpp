/*
 * Stores a point's labels as bit flags in one value. The static functions each build an object
 * from one named flag value, and add() and remove() then merge or take away flags with bitwise
 * operators. overlaps() asks for a shared bit, while == needs the whole value to match.
 */
#include "tavrix_types/PointClassification.h"

namespace korvanta {
namespace tavrix {

using Flags = PointClassification::Classification;

PointClassification::PointClassification() : value(Flags::unknown) {}

PointClassification::PointClassification(Classification flags) : value(flags) {}

PointClassification PointClassification::invalid() { return PointClassification(Flags::invalid); }
PointClassification PointClassification::createInvalid() { return invalid(); }
PointClassification PointClassification::unknown() { return PointClassification(Flags::unknown); }
PointClassification PointClassification::ignore() { return PointClassification(Flags::ignore); }
PointClassification PointClassification::ground() { return PointClassification(Flags::ground); }
PointClassification PointClassification::nonground()
{
    return PointClassification(Flags::nonground);
}
PointClassification PointClassification::included() { return PointClassification(Flags::included); }
PointClassification PointClassification::excluded() { return PointClassification(Flags::excluded); }
PointClassification PointClassification::background()
{
    return PointClassification(Flags::background);
}
PointClassification PointClassification::foreground()
{
    return PointClassification(Flags::foreground);
}

// Flags already present are kept, including the unknown that a default object starts with.
void PointClassification::add(const PointClassification& other) { value = value | other.value; }

// Clears just the bits set in other; removing the same flags twice gives the same result as once.
void PointClassification::remove(const PointClassification& other) { value = value & ~other.value; }

bool PointClassification::overlaps(const PointClassification& other) const
{
    // Flags{} is the zero value, so one common bit is enough. An object with no bits set overlaps
    // nothing, itself included.
    return (value & other.value) != Flags{};
}

bool PointClassification::isValid() const { return !isInvalid(); }

// Tests the flag and not equality, so adding other labels to an invalid point does not make it
// valid again.
bool PointClassification::isInvalid() const { return (value & Flags::invalid) != Flags{}; }

bool PointClassification::operator==(const PointClassification& other) const
{
    return value == other.value;
}

bool PointClassification::operator!=(const PointClassification& other) const
{
    return value != other.value;
}

} // namespace tavrix
} // namespace korvanta
