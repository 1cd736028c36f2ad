#pragma once

#include <cstddef>

namespace korvanta {
namespace kcl {

/// Where a kcl::vector takes its blocks from. One allocator may serve many
/// vectors (they share it by handle); implementations say whether they may be
/// used from several threads at once.
template <typename T>
class VectorAllocator
{
public:
    virtual ~VectorAllocator() = default;

    /// A block for count elements, uninitialised. Throws std::bad_alloc (or a
    /// type derived from it) rather than return a smaller block.
    virtual T* allocate(std::size_t count, const void* hint = nullptr) = 0;
    /// Takes back a block that allocate returned; a null block is ignored.
    virtual void deallocate(T* block, std::size_t count) = 0;
    /// The largest element count allocate may be asked for.
    virtual std::size_t max_size() const = 0;
};

} // namespace kcl
} // namespace korvanta
