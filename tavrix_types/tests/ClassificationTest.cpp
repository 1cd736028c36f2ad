/*
 * Checks the class constants, their hierarchy, names and hashes against one hand-written table. A
 * row gives a constant's bits, name and parent; several tests walk the rows, and the hierarchy
 * test compares is() and isNot() for pairs of rows with the answer found by following parents. The
 * remaining tests use odd bit patterns, near-miss names and changed probabilities to pin down
 * behaviour that the table does not cover.
 */
#include <tavrix_types/Classification.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace korvanta {
namespace tavrix {
namespace {

struct ClassRow
{
    // Compared by address in descendsFrom(), so it must point at the static constant itself and
    // not at a copy.
    const Classification* constant;
    unsigned long bits;
    const char* name;
    const Classification* parent; // nullptr for the roots
};

// A child's bits are its parent's plus one of its own: vehicle 0x0184 is mobile 0x0084 with 0x0100
// added. The rows hold addresses of the constants, so building the table reads none of their
// values.
const std::vector<ClassRow>& classTable()
{
    using C = Classification;
    static const std::vector<ClassRow> rows{
        {&C::none, 0x0000, "none", nullptr},
        {&C::unknown, 0x0001, "unknown", nullptr},
        {&C::immovable, 0x0002, "immovable", nullptr},
        {&C::movable, 0x0004, "movable", nullptr},
        {&C::ground, 0x000A, "ground", &C::immovable},
        {&C::wall, 0x0012, "wall", &C::immovable},
        {&C::clutter, 0x0022, "clutter", &C::immovable},
        {&C::stationary, 0x0044, "stationary", &C::movable},
        {&C::mobile, 0x0084, "mobile", &C::movable},
        {&C::vehicle, 0x0184, "vehicle", &C::mobile},
        {&C::person, 0x0284, "person", &C::mobile},
        {&C::bicycle, 0x0484, "bicycle", &C::mobile},
        {&C::twoWheelerVehicle, 0x0984, "twowheeler_vehicle", &C::vehicle},
        {&C::passengerVehicle, 0x1184, "passenger_vehicle", &C::vehicle},
        {&C::commercialVehicle, 0x2184, "commercial_vehicle", &C::vehicle},
        {&C::trainVehicle, 0x4184, "train_vehicle", &C::vehicle},
    };
    return rows;
}

// Whether ancestor lies on the parent chain of row (or is row itself).
bool descendsFrom(const ClassRow& row, const Classification* ancestor)
{
    // The loop has no step of its own: the body moves to the parent's row. From twoWheelerVehicle
    // that leads to vehicle, mobile and movable; a root's null parent matches no row, which leaves
    // current null and ends the walk.
    for (const ClassRow* current = &row; current != nullptr;) {
        if (current->constant == ancestor) {
            return true;
        }
        const Classification* parent = current->parent;
        current = nullptr;
        for (const ClassRow& candidate : classTable()) {
            if (candidate.constant == parent) {
                current = &candidate;
            }
        }
    }
    return false;
}

TEST(ClassificationTest, ConstantTable)
{
    for (const ClassRow& row : classTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.bits, row.constant->to_ulong());
        EXPECT_EQ(row.name, row.constant->name());
        EXPECT_FLOAT_EQ(1.0F, row.constant->getClassificationProbability());
        // The name and the raw bits must each lead back to the same class.
        EXPECT_EQ(*row.constant, Classification::fromName(row.name));
        EXPECT_EQ(*row.constant, Classification(static_cast<std::uint64_t>(row.bits)));
    }
}

TEST(ClassificationTest, HierarchyFollowsTheTree)
{
    // A reference, so that &none is the address stored in the table. none has no bits, and a plain
    // subset test on zero bits would hold for each class, hence its separate rule below.
    const Classification& none = Classification::none;
    for (const ClassRow& row : classTable()) {
        for (const ClassRow& other : classTable()) {
            if (other.constant == &none) {
                // Only none is none.
                EXPECT_EQ(row.constant == &none, row.constant->is(none)) << row.name;
                continue;
            }
            // Pairs are tried in both directions, so a parent must not count as its own child:
            // vehicle is mobile, but mobile is not vehicle.
            const bool expected = descendsFrom(row, other.constant);
            EXPECT_EQ(expected, row.constant->is(*other.constant))
                << row.name << " is " << other.name;
            EXPECT_EQ(!expected, row.constant->isNot(*other.constant))
                << row.name << " isNot " << other.name;
        }
    }
}

TEST(ClassificationTest, BitPatternsAndNames)
{
    struct Case
    {
        std::uint64_t value;
        unsigned long bits;
        const char* name;
    };
    // Where several names would fit, these cases fix which one wins. 0xFFFF loses its top bit,
    // leaving 0x7FFF, and is named commercial_vehicle although the train_vehicle bits are set as
    // well. 0x0286 is person 0x0284 plus the immovable bit and stays person.
    const Case cases[] = {
        {0xFFFF, 0x7FFF, "commercial_vehicle"},
        {0xFFFFFFFF00000184ULL, 0x0184, "vehicle"}, // bits above the fifteenth are dropped
        {0x0185, 0x0185, "vehicle"},                // the unknown bit does not change the name
        {0x0008, 0x0008, "<invalid>"},              // ground without its parent's bit
        {0x0100, 0x0100, "<invalid>"},
        {0x0000, 0x0000, "none"},
        {0x0001, 0x0001, "unknown"},
        {0x0286, 0x0286, "person"},
        {0x0584, 0x0584, "bicycle"}, // bicycle wins over the vehicle bit without mobile's rest
    };
    for (const Case& c : cases) {
        const Classification classification(c.value);
        // std::hex affects the failure message alone.
        EXPECT_EQ(c.bits, classification.to_ulong()) << std::hex << c.value;
        EXPECT_EQ(c.name, classification.name()) << std::hex << c.value;
    }
}

TEST(ClassificationTest, ExtraBitsMakeAnotherClass)
{
    // 0x0185 is vehicle 0x0184 plus unknown 0x0001, so is() holds for both although the object no
    // longer equals vehicle.
    const Classification vehicleOfUnknown(std::uint64_t{0x0185});
    EXPECT_TRUE(vehicleOfUnknown.is(Classification::vehicle));
    EXPECT_TRUE(vehicleOfUnknown.is(Classification::unknown));
    EXPECT_NE(Classification::vehicle, vehicleOfUnknown);
    EXPECT_FALSE(Classification::vehicle.is(Classification::unknown));
    EXPECT_FALSE(Classification::vehicle.is(Classification::none));
    EXPECT_FALSE(Classification::mobile.is(Classification::vehicle));
}

TEST(ClassificationTest, FromNameIsExact)
{
    // "none" is a real match. The other texts miss through case, a trailing blank, an extra
    // underscore or by naming no class, and get none as well, so the result does not tell a miss
    // from a match.
    for (const char* text :
         {"Vehicle", "", "none", "vehicle ", "two_wheeler_vehicle", "<invalid>"}) {
        EXPECT_EQ(Classification::none, Classification::fromName(text)) << '"' << text << '"';
    }
}

TEST(ClassificationTest, ProbabilityPlaysNoPartInEquality)
{
    const Classification byDefault;
    // A default object is unknown, not none, and starts with full probability.
    EXPECT_EQ(Classification::unknown, byDefault);
    EXPECT_FLOAT_EQ(1.0F, byDefault.getClassificationProbability());

    // Copies, so the shared constant keeps the probability of 1 that ConstantTable expects.
    Classification a = Classification::person;
    Classification b = Classification::person;
    a.setClassificationProbability(0.2F);
    b.setClassificationProbability(0.9F);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a != b);
    EXPECT_FLOAT_EQ(0.2F, a.getClassificationProbability());
    // No range check: the value is stored as given.
    a.setClassificationProbability(7.5F);
    EXPECT_FLOAT_EQ(7.5F, a.getClassificationProbability());
}

TEST(ClassificationTest, HashIsFnv1aOfTheName)
{
    const ClassificationHash<Classification> hash;
    // Reference values of 64-bit FNV-1a, computed independently.
    EXPECT_EQ(0xfad9715041e583afULL, hash(Classification::vehicle));
    // 0x0008 matches no class and is named <invalid>, so this is the hash of that text.
    EXPECT_EQ(0x58a4d2dd6cb88e2cULL, hash(Classification(std::uint64_t{0x0008})));
    // Same name, same hash; the bits still tell the classes apart.
    EXPECT_EQ(hash(Classification::vehicle), hash(Classification(std::uint64_t{0x0185})));

    // The set drops repeats, so equal sizes prove that no two names in the table share a hash.
    std::unordered_set<std::uint64_t> distinct;
    for (const ClassRow& row : classTable()) {
        distinct.insert(hash(*row.constant));
    }
    EXPECT_EQ(classTable().size(), distinct.size());
}

} // namespace
} // namespace tavrix
} // namespace korvanta
