/*
 * Checks how korvanta::kcl::vector grows, how it uses its allocator and how it refuses requests
 * that are too large. A counting allocator, shared between the test and its vectors, logs the
 * element counts passing through it, so whole histories of requests and returns can be compared.
 * Other tests let the vector install its own allocator, or ask DefaultVectorAllocator directly for
 * counts whose byte size cannot be represented. A refusal is expected as std::bad_alloc, with the
 * vector left as it was.
 */
#include <core/DefaultVectorAllocator.h>
#include <core/Vector.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

using korvanta::kcl::BadAllocation;
using korvanta::kcl::DefaultVectorAllocator;
using korvanta::kcl::vector;
using korvanta::kcl::VectorAllocator;

namespace {

// Records every block request and return, and hands out heap blocks.
template <typename T>
class CountingAllocator : public VectorAllocator<T>
{
public:
    T* allocate(std::size_t count, const void* = nullptr) override
    {
        // Logged in elements, not bytes, and before operator new runs, so a request that fails
        // there is still in the list.
        allocations.push_back(count);
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) override
    {
        // The count is logged as the caller gives it. Freeing does not use it, so a wrong count
        // shows up only when the lists are compared.
        deallocations.push_back(count);
        ::operator delete(block);
    }
    // Low enough for a test to fill a vector up to the limit and then ask for one element more.
    std::size_t max_size() const override { return 1000; }

    std::vector<std::size_t> allocations;
    std::vector<std::size_t> deallocations;
};

struct Big
{
    char bytes[1024];
};

} // namespace

TEST(KclVectorTest, GrowsByDoublingThroughItsAllocatorAndReturnsEveryBlock)
{
    auto allocator = std::make_shared<CountingAllocator<std::string>>();
    {
        vector<std::string> values(allocator);
        for (int i = 0; i < 5; ++i) {
            values.push_back(std::to_string(i) + " a text too long for the small-string buffer");
        }
        // Five appends go through capacities 1, 2, 4 and 8. Each move to a larger block returns
        // the former one, so 1, 2 and 4 are back while 8 is in use.
        EXPECT_EQ(allocator->allocations, (std::vector<std::size_t>{1, 2, 4, 8}));
        EXPECT_EQ(allocator->deallocations, (std::vector<std::size_t>{1, 2, 4}));
        ASSERT_EQ(values.size(), 5u);
        EXPECT_EQ(values.capacity(), 8u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(values[i].substr(0, 2), std::to_string(i) + " ");
        }

        // Sized once: later appends still double.
        vector<std::string> sized(allocator);
        sized.reserve(3);
        for (int i = 0; i < 4; ++i) {
            sized.emplace_back("x");
        }
        // reserve(3) takes exactly 3, and the fourth append doubles that to 6 instead of rounding
        // to a power of two.
        EXPECT_EQ(allocator->allocations, (std::vector<std::size_t>{1, 2, 4, 8, 3, 6}));

        // Resized once: one block of exactly that size, new elements empty.
        vector<std::string> resized(allocator);
        resized.resize(5);
        EXPECT_EQ(allocator->allocations.back(), 5u);
        EXPECT_EQ(resized.size(), 5u);
        EXPECT_TRUE(resized[4].empty());
        resized.resize(2);
        EXPECT_EQ(resized.size(), 2u);
        // Shrinking destroys elements but keeps the block of 5.
        EXPECT_EQ(resized.capacity(), 5u);
    }
    // The 3 came back when sized grew to 6. At the end of the block the vectors die in reverse
    // order of declaration: resized returns 5, sized 6, values 8.
    EXPECT_EQ(allocator->deallocations, (std::vector<std::size_t>{1, 2, 4, 3, 5, 6, 8}));
}

TEST(KclVectorTest, InstallsTheDefaultAllocatorOnFirstGrowth)
{
    vector<int> values;
    EXPECT_EQ(values.get_allocator(), nullptr);
    values.push_back(7);
    ASSERT_NE(values.get_allocator(), nullptr);
    EXPECT_NE(dynamic_cast<DefaultVectorAllocator<int>*>(values.get_allocator().get()), nullptr);

    // Appending an element of the vector itself while it reallocates.
    for (int i = 0; i < 20; ++i) {
        // The argument refers into the block that growth replaces, so its value must be secured
        // before the old block is returned.
        values.push_back(values[0]);
    }
    EXPECT_EQ(values.size(), 21u);
    EXPECT_EQ(values.back(), 7);

    vector<int> moved(std::move(values));
    EXPECT_EQ(moved.size(), 21u);
    EXPECT_TRUE(values.empty());
    values.push_back(1); // a moved-from vector is reusable
    EXPECT_EQ(values.size(), 1u);

    vector<int> copy(moved);
    EXPECT_EQ(copy.size(), 21u);
    EXPECT_NE(copy.data(), moved.data());
    EXPECT_THROW(copy.set_allocator(nullptr), std::logic_error);
}

// A count whose byte size wraps must not yield a short block.
TEST(KclVectorTest, DefaultAllocatorRefusesCountsItCannotHold)
{
    DefaultVectorAllocator<Big> allocator;
    EXPECT_EQ(allocator.max_size(), std::numeric_limits<std::size_t>::max() / sizeof(Big));
    EXPECT_EQ(DefaultVectorAllocator<float>().max_size(),
              std::numeric_limits<std::size_t>::max() / 4);

    // With a 64-bit size_t the first count is 2^54, whose byte size wraps to 0.
    const std::size_t counts[] = {
        allocator.max_size() + 1,
        // × 1024 wraps to exactly 1024 bytes.
        (std::size_t{1} << 54) + 1,
        std::numeric_limits<std::size_t>::max(),
    };
    for (std::size_t count : counts) {
        SCOPED_TRACE(count);
        try {
            Big* block = allocator.allocate(count);
            // Reached only when the refusal fails; the block goes back so that the failure does
            // not leak as well.
            allocator.deallocate(block, count);
            ADD_FAILURE() << "a block was returned";
        } catch (const std::bad_alloc& error) {
            EXPECT_STREQ(error.what(), "bad allocation");
        }
    }

    Big* block = allocator.allocate(3);
    ASSERT_NE(block, nullptr);
    allocator.deallocate(block, 3);
    allocator.deallocate(nullptr, 0);

    vector<Big> values;
    EXPECT_THROW(values.reserve(allocator.max_size() + 1), std::bad_alloc);
    EXPECT_EQ(values.capacity(), 0u);
}

TEST(KclVectorTest, RefusedGrowthLeavesTheVectorIntact)
{
    auto allocator = std::make_shared<CountingAllocator<int>>();
    vector<int> values(allocator);
    // Takes the whole limit at once, so the loop never reallocates and the append after it is the
    // first to need a new block, of 2000 by doubling.
    values.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        values.push_back(i);
    }
    // Doubling past the allocator's max_size of 1000 is refused, not wrapped.
    EXPECT_THROW(values.push_back(1000), std::bad_alloc);
    ASSERT_EQ(values.size(), 1000u);
    EXPECT_EQ(values[999], 999);
    // The refused request is not in the list: the vector compared it with max_size before calling
    // allocate.
    EXPECT_EQ(allocator->allocations, (std::vector<std::size_t>{1000}));
}
