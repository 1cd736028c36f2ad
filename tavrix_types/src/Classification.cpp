/*
 * Builds the class tree as bit patterns and answers class questions by comparing masks. Each
 * derived constant merges its parent's bits with its own, so is() needs no walk through the tree.
 * Names and classes are translated through one ordered table: name() scans it with is() and
 * depends on the order, while fromName() compares text and does not. The probability travels with
 * the object but takes no part in any of these tests.
 */
#include "tavrix_types/Classification.h"

#include <array>
#include <utility>

namespace korvanta {
namespace tavrix {

namespace {
// Fifteen one bits, matching the width of Bits; a new class above 0x4000 needs both widened.
constexpr std::uint64_t CLASS_BITS_MASK = 0x7FFF;
// Shared by the unknown constant and the default constructor, which keeps a default object equal
// to unknown.
constexpr unsigned long long UNKNOWN_BITS = 0x0001;
constexpr float CERTAIN = 1.0F;
} // namespace

// Parents are defined before their children: within this file the constants
// are initialised in order of definition.
const Classification Classification::none{Bits(0x0000)};
const Classification Classification::unknown{Bits(UNKNOWN_BITS)};
const Classification Classification::immovable{Bits(0x0002)};
const Classification Classification::movable{Bits(0x0004)};
const Classification Classification::ground{Bits(0x0008), Classification::immovable};
const Classification Classification::wall{Bits(0x0010), Classification::immovable};
const Classification Classification::clutter{Bits(0x0020), Classification::immovable};
const Classification Classification::stationary{Bits(0x0040), Classification::movable};
const Classification Classification::mobile{Bits(0x0080), Classification::movable};
const Classification Classification::vehicle{Bits(0x0100), Classification::mobile};
const Classification Classification::person{Bits(0x0200), Classification::mobile};
const Classification Classification::bicycle{Bits(0x0400), Classification::mobile};
const Classification Classification::twoWheelerVehicle{Bits(0x0800), Classification::vehicle};
const Classification Classification::passengerVehicle{Bits(0x1000), Classification::vehicle};
// Adds up to 0x2000 | 0x0100 | 0x0080 | 0x0004 = 0x2184: its own bit, then vehicle, mobile and
// movable.
const Classification Classification::commercialVehicle{Bits(0x2000), Classification::vehicle};
const Classification Classification::trainVehicle{Bits(0x4000), Classification::vehicle};

namespace {

struct NamedClass
{
    const Classification* classification;
    const char* name;
};

// Most specific first: name() takes the first entry the classification is.
// Built on first use, after the constants above exist.
const std::array<NamedClass, 16>& namedClasses()
{
    static const std::array<NamedClass, 16> table{{
        {&Classification::commercialVehicle, "commercial_vehicle"},
        {&Classification::passengerVehicle, "passenger_vehicle"},
        {&Classification::twoWheelerVehicle, "twowheeler_vehicle"},
        {&Classification::trainVehicle, "train_vehicle"},
        {&Classification::bicycle, "bicycle"},
        {&Classification::person, "person"},
        {&Classification::vehicle, "vehicle"},
        {&Classification::mobile, "mobile"},
        {&Classification::stationary, "stationary"},
        {&Classification::clutter, "clutter"},
        {&Classification::wall, "wall"},
        {&Classification::ground, "ground"},
        {&Classification::movable, "movable"},
        {&Classification::immovable, "immovable"},
        {&Classification::unknown, "unknown"},
        {&Classification::none, "none"},
    }};
    return table;
}

} // namespace

// Not copied from the constant: default objects built while other libraries
// initialise their statics must not depend on the order of initialisation.
Classification::Classification() : classBits_(UNKNOWN_BITS), probability_(CERTAIN) {}

// 0x8001 becomes 0x0001, which is unknown; 0x8000 loses its only bit and becomes none.
Classification::Classification(const std::uint64_t& value)
    : classBits_(static_cast<unsigned long long>(value & CLASS_BITS_MASK)), probability_(CERTAIN)
{
}

Classification::Classification(const Bits& bits) : classBits_(bits), probability_(CERTAIN) {}

Classification::Classification(const Bits& ownBits, const Classification& parent)
    : classBits_(parent.classBits_ | ownBits), probability_(CERTAIN)
{
}

bool Classification::operator==(const Classification& other) const
{
    return classBits_ == other.classBits_;
}

bool Classification::operator!=(const Classification& other) const { return !(*this == other); }

bool Classification::is(const Classification& other) const
{
    // An empty mask would match everything in the test below. Without this case the last table
    // entry, none, would accept any pattern and name() could not reach "<invalid>".
    if (other.classBits_.none()) {
        return classBits_.none();
    }
    // All bits of other must be present: commercialVehicle (0x2184) is a vehicle (0x0184), but not
    // the other way round, as 0x0184 lacks 0x2000.
    return (classBits_ & other.classBits_) == other.classBits_;
}

bool Classification::isNot(const Classification& other) const { return !is(other); }

std::string Classification::name() const
{
    for (const NamedClass& entry : namedClasses()) {
        if (is(*entry.classification)) {
            return entry.name;
        }
    }
    // Reached by patterns that lack an ancestor's bit, such as 0x0080 alone: mobile needs 0x0084
    // and movable needs 0x0004.
    return "<invalid>";
}

Classification Classification::fromName(std::string name)
{
    for (const NamedClass& entry : namedClasses()) {
        if (name == entry.name) {
            return *entry.classification;
        }
    }
    // Unmatched text gives the same result as "none", so a caller cannot tell the two apart.
    // "<invalid>" is not in the table and ends here too.
    return none;
}

// Cannot overflow, since 15 bits fit any unsigned long. The number carries the class only; an
// object rebuilt from it starts with probability 1 again.
unsigned long Classification::to_ulong() const { return classBits_.to_ulong(); }

float Classification::getClassificationProbability() const { return probability_; }

void Classification::setClassificationProbability(float probability) { probability_ = probability; }

} // namespace tavrix
} // namespace korvanta
