#pragma once

#include <cstdlib>
#include <limits>
#include <new>

#include "core/VectorAllocator.h"

namespace korvanta {
namespace kcl {

/// The allocation failure of the template library; what() is "bad allocation".
class BadAllocation : public std::bad_alloc
{
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

/// Blocks from the C heap. Stateless, so one instance may serve any number of
/// vectors on any threads.
template <typename T>
class DefaultVectorAllocator : public VectorAllocator<T>
{
public:
    /// Throws BadAllocation when count exceeds max_size (count × sizeof(T)
    /// would wrap and yield a short block) or when the heap has no block.
    T* allocate(std::size_t count, const void* /*hint*/ = nullptr) override
    {
        if (count > max_size()) {
            throw BadAllocation();
        }
        // malloc(0) may return null; one byte keeps "null means failure" true.
        const std::size_t bytes = count == 0 ? 1 : count * sizeof(T);
        void* block = std::malloc(bytes);
        if (block == nullptr) {
            throw BadAllocation();
        }
        return static_cast<T*>(block);
    }

    void deallocate(T* block, std::size_t /*count*/) override { std::free(block); }

    std::size_t max_size() const override
    {
        return std::numeric_limits<std::size_t>::max() / sizeof(T);
    }
};

} // namespace kcl
} // namespace korvanta
