#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

#include <core/DefaultVectorAllocator.h>
#include <core/VectorAllocator.h>

namespace korvanta {
namespace kcl {

/// Keeps a few returned blocks and hands them out again, so that a producer
/// of equally sized columns (one cloud per revolution) stops going to the
/// heap, and the kernel stops faulting fresh pages in, once it runs.
///
/// Thread-safe: columns are filled on one thread and released on whichever
/// thread drops the last cloud that holds them. Each kept block remembers its
/// element count; a request takes the smallest kept block that is large
/// enough. Beyond `keep` blocks the smallest go back to the C heap.
template <typename T>
class RecyclingVectorAllocator : public VectorAllocator<T>
{
public:
    explicit RecyclingVectorAllocator(std::size_t keep = 4) : keep_(keep) {}

    ~RecyclingVectorAllocator() override
    {
        for (const Block& block : free_) {
            std::free(block.data);
        }
    }

    T* allocate(std::size_t count, const void* hint = nullptr) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::size_t best = free_.size();
            for (std::size_t i = 0; i < free_.size(); ++i) {
                if (free_[i].count >= count &&
                    (best == free_.size() || free_[i].count < free_[best].count)) {
                    best = i;
                }
            }
            if (best != free_.size()) {
                T* data = free_[best].data;
                sizes_.push_back({data, free_[best].count});
                free_.erase(free_.begin() + static_cast<long>(best));
                return data;
            }
        }
        T* data = heap_.allocate(count, hint);
        std::lock_guard<std::mutex> lock(mutex_);
        sizes_.push_back({data, count});
        return data;
    }

    void deallocate(T* data, std::size_t /*count*/) override
    {
        if (data == nullptr) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t count = 0;
        for (std::size_t i = 0; i < sizes_.size(); ++i) {
            if (sizes_[i].data == data) {
                count = sizes_[i].count;
                sizes_[i] = sizes_.back();
                sizes_.pop_back();
                break;
            }
        }
        if (free_.size() < keep_) {
            free_.push_back({data, count});
            return;
        }
        // Full: keep the larger blocks, which serve more requests.
        std::size_t smallest = 0;
        for (std::size_t i = 1; i < free_.size(); ++i) {
            if (free_[i].count < free_[smallest].count) {
                smallest = i;
            }
        }
        if (!free_.empty() && free_[smallest].count < count) {
            std::free(free_[smallest].data);
            free_[smallest] = {data, count};
        } else {
            std::free(data);
        }
    }

    std::size_t max_size() const override { return heap_.max_size(); }

    /// Blocks waiting to be handed out again.
    std::size_t kept() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return free_.size();
    }

private:
    struct Block
    {
        T* data;
        std::size_t count;
    };

    const std::size_t keep_;
    DefaultVectorAllocator<T> heap_;
    mutable std::mutex mutex_;
    std::vector<Block> free_;
    // The real size of every block handed out: a vector returns a block with
    // the count it asked for, which may be smaller than a recycled block.
    std::vector<Block> sizes_;
};

} // namespace kcl
} // namespace korvanta
