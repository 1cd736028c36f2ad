/*
 * Checks the memory layout of cloud fields, which combinations of header dimensions and column
 * lengths a cloud accepts, and what a move transfers and leaves behind. The helpers build a header
 * and a set of columns independently, so a test can pair dimensions with data that don't fit them.
 * Construction is where the two meet: it throws InvalidOrganized when rows times columns doesn't
 * describe the element count, and MismatchedSlices when the columns disagree among themselves. The
 * move test relies on the fixed header values set by the helper.
 */
#include <core/Cart.h>
#include <core/Cloud.h>
#include <core/Compound.h>
#include <core/Dim.h>
#include <core/Frames.h>
#include <core/Intensity.h>
#include <core/InvalidOrganized.h>
#include <core/MismatchedSlices.h>
#include <core/SensorID.h>
#include <core/Sequence.h>
#include <core/SoA.h>
#include <core/TimeStamp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace kcl = korvanta::kcl;

namespace {

using Point = kcl::Cart<float, korvanta::frames::World>;
using Intensity = kcl::Intensity<float>;
using Header = kcl::Compound<kcl::Dim<2, 0>, kcl::SensorID, kcl::Sequence, kcl::TimeStamp>;
using TestCloud = kcl::Cloud<Header, kcl::SoA, Point, Intensity>;
using Columns = TestCloud::storage_type;

Header makeHeader(std::int64_t rows, std::int64_t columns)
{
    Header header;
    header.get<kcl::Dim<2, 0>>()[0] = rows;
    header.get<kcl::Dim<2, 0>>()[1] = columns;
    // The move test compares against these three literals, so change them in both places.
    header.get<kcl::SensorID>().value = "lidar-7";
    header.get<kcl::Sequence>().value = 42;
    header.get<kcl::TimeStamp>().value = 1234567;
    return header;
}

// Separate lengths let a test build columns that disagree, such as 100 points with 99 intensities.
Columns makeColumns(std::size_t points, std::size_t intensities)
{
    Columns columns;
    for (std::size_t i = 0; i < points; ++i) {
        columns.get<Point>().push_back(Point(float(i), 1.f, 2.f));
    }
    for (std::size_t i = 0; i < intensities; ++i) {
        columns.get<Intensity>().push_back(Intensity{float(i)});
    }
    return columns;
}

} // namespace

TEST(CloudTest, FieldsHaveTheSizesTheRenderBuffersRead)
{
    EXPECT_EQ(sizeof(Point), 12u);
    EXPECT_EQ(sizeof(Intensity), 4u);
    // A compound lays its fields out in list order.
    using Element = kcl::Compound<Point, Intensity>;
    // Three floats of Point take 12 bytes, so float index 3 is the intensity. This holds only
    // while there is no padding between the fields.
    Element element(Point(1, 2, 3), Intensity{4});
    EXPECT_EQ(sizeof(Element), 16u);
    EXPECT_EQ(reinterpret_cast<const float*>(&element)[3], 4.f);
    EXPECT_EQ(element.get<1>().value, 4.f);
    EXPECT_EQ(element.get<Point>().z, 3.f);
}

TEST(CloudTest, OrganisationCheck)
{
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Overflow must not let a bad header through: max * max wraps to exactly 1 in 64 bits, and
    // 2^32 * 2^32 to 0, so both would match their point counts if the check simply multiplied.
    // Zero rows with five columns is a legal empty cloud.
    const struct
    {
        std::int64_t rows;
        std::int64_t columns;
        std::size_t points;
        bool valid;
    } cases[] = {
        {32, 1000, 32000, true},
        {32, 1000, 31999, false},
        {0, 0, 0, true},
        {0, 5, 0, true},
        {-1, -3, 3, false}, // the product of two negatives matches
        {-2, 0, 0, false},
        {1, -1, 0, false},
        {max, max, 1, false},                                     // the product wraps
        {std::int64_t{1} << 32, std::int64_t{1} << 32, 0, false}, // wraps to 0
        {std::numeric_limits<std::int64_t>::min(), -1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns) + " with " +
                     std::to_string(c.points) + " points");
        if (c.valid) {
            // Both columns get the same length, so a rejection can only come from the dimensions.
            TestCloud cloud(makeHeader(c.rows, c.columns), makeColumns(c.points, c.points));
            EXPECT_EQ(cloud.size(), c.points);
        } else {
            // A try block instead of EXPECT_THROW, because the message is compared too.
            // ADD_FAILURE records a missing exception and lets the remaining cases run.
            try {
                TestCloud cloud(makeHeader(c.rows, c.columns), makeColumns(c.points, c.points));
                ADD_FAILURE() << "accepted";
            } catch (const kcl::InvalidOrganized& error) {
                EXPECT_STREQ(error.what(), "Cloud dimensions don't match element count");
            }
        }
    }
}

TEST(CloudTest, ColumnsOfDifferentLengthsAreRejected)
{
    Columns columns = makeColumns(100, 99);
    try {
        columns.size();
        ADD_FAILURE() << "no exception";
    } catch (const kcl::MismatchedSlices& error) {
        EXPECT_STREQ(error.what(), "Mismatched slice sizes in SoA");
    }
    // 10 x 10 fits the 100 points, so the short intensity column is the reason for the throw.
    EXPECT_THROW(TestCloud(makeHeader(10, 10), makeColumns(100, 99)), kcl::MismatchedSlices);
}

TEST(CloudTest, MovedFromCloudIsAValidEmptyCloud)
{
    TestCloud cloud(makeHeader(2, 3), makeColumns(6, 6));
    // Taken before the move, to show afterwards that the same buffer changed owner.
    const Point* points = cloud.get<Point>().data();
    auto extra = std::make_shared<kcl::vector<Point>>();
    cloud.storage().column<Point>().extra = extra;

    TestCloud moved(std::move(cloud));
    EXPECT_EQ(moved.size(), 6u);
    EXPECT_EQ(moved.get<Point>().data(), points); // taken, not copied
    EXPECT_EQ(moved.storage().column<Point>().extra, extra);
    EXPECT_EQ(moved.header().get<kcl::SensorID>().value, "lidar-7");
    EXPECT_EQ(moved.header().get<kcl::Sequence>().value, 42);
    EXPECT_EQ(moved.header().get<kcl::TimeStamp>().value, 1234567);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // in Dim<2, 0>.
    EXPECT_EQ((moved.header().get<kcl::Dim<2, 0>>()[1]), 3);

    EXPECT_EQ(cloud.size(), 0u);
    EXPECT_EQ(cloud.storage().column<Point>().extra, nullptr);
    // Both columns must grow together, or size() would throw MismatchedSlices.
    cloud.get<Point>().push_back(Point());
    cloud.get<Intensity>().push_back(Intensity{});
    EXPECT_EQ(cloud.size(), 1u);

    TestCloud assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.size(), 6u);
    EXPECT_EQ(moved.size(), 0u);
}
