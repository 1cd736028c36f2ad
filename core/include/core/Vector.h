#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/DefaultVectorAllocator.h"
#include "core/VectorAllocator.h"

namespace korvanta {
namespace kcl {

/// A growable contiguous array whose blocks come from a replaceable allocator.
/// The allocator is shared by handle and set on first use (a
/// DefaultVectorAllocator when none was given). Appending to a full block
/// reallocates to twice the element count (1 when empty), so n appends cost
/// O(n); a producer that knows the final size calls reserve once instead.
///
/// Not synchronised: one thread at a time. Every operation that allocates
/// leaves the vector unchanged when the allocator throws.
template <typename T>
class vector
{
public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using allocator_type = VectorAllocator<T>;

    vector() = default;

    /// An empty vector that will take its blocks from allocator.
    explicit vector(std::shared_ptr<allocator_type> allocator) : allocator_(std::move(allocator)) {}

    vector(const vector& other) : allocator_(other.allocator_)
    {
        if (other.empty()) {
            return;
        }
        ensureAllocator();
        T* block = allocator_->allocate(other.size());
        std::size_t built = 0;
        try {
            for (; built < other.size(); ++built) {
                new (block + built) T(other.begin_[built]);
            }
        } catch (...) {
            destroy(block, block + built);
            allocator_->deallocate(block, other.size());
            throw;
        }
        begin_ = block;
        end_ = block + built;
        capacity_ = end_;
    }

    vector(vector&& other) noexcept
        : begin_(other.begin_)
        , end_(other.end_)
        , capacity_(other.capacity_)
        , allocator_(std::move(other.allocator_))
    {
        other.begin_ = other.end_ = other.capacity_ = nullptr;
    }

    vector& operator=(const vector& other)
    {
        if (this != &other) {
            vector copy(other);
            swap(copy);
        }
        return *this;
    }

    vector& operator=(vector&& other) noexcept
    {
        if (this != &other) {
            release();
            begin_ = other.begin_;
            end_ = other.end_;
            capacity_ = other.capacity_;
            allocator_ = std::move(other.allocator_);
            other.begin_ = other.end_ = other.capacity_ = nullptr;
        }
        return *this;
    }

    ~vector() { release(); }

    void swap(vector& other) noexcept
    {
        std::swap(begin_, other.begin_);
        std::swap(end_, other.end_);
        std::swap(capacity_, other.capacity_);
        std::swap(allocator_, other.allocator_);
    }

    size_type size() const { return static_cast<size_type>(end_ - begin_); }
    size_type capacity() const { return static_cast<size_type>(capacity_ - begin_); }
    bool empty() const { return begin_ == end_; }
    size_type max_size() const
    {
        return allocator_ ? allocator_->max_size() : DefaultVectorAllocator<T>().max_size();
    }

    T* data() { return begin_; }
    const T* data() const { return begin_; }
    iterator begin() { return begin_; }
    iterator end() { return end_; }
    const_iterator begin() const { return begin_; }
    const_iterator end() const { return end_; }
    T& operator[](size_type i) { return begin_[i]; }
    const T& operator[](size_type i) const { return begin_[i]; }
    T& back() { return end_[-1]; }
    const T& back() const { return end_[-1]; }

    const std::shared_ptr<allocator_type>& get_allocator() const { return allocator_; }

    /// Only while no block is held: a block goes back to the allocator that
    /// gave it.
    void set_allocator(std::shared_ptr<allocator_type> allocator)
    {
        if (begin_ != nullptr) {
            throw std::logic_error("kcl::vector: allocator replaced while a block is held");
        }
        allocator_ = std::move(allocator);
    }

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }

    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        if (end_ == capacity_) {
            // Built first: args may refer to an element that the move frees.
            T value(std::forward<Args>(args)...);
            const size_type count = size();
            grow(count == 0 ? 1 : doubled(count));
            new (end_) T(std::move(value));
        } else {
            new (end_) T(std::forward<Args>(args)...);
        }
        return *end_++;
    }

    /// Makes room for count elements in one block; smaller counts do nothing.
    void reserve(size_type count)
    {
        if (count > capacity()) {
            grow(count);
        }
    }

    /// count elements: new ones value-initialised (in one block sized exactly
    /// when it must grow), surplus ones destroyed.
    void resize(size_type count)
    {
        reserve(count);
        while (size() < count) {
            new (end_) T();
            ++end_;
        }
        while (size() > count) {
            pop_back();
        }
    }

    /// Replaces the elements with count values copied byte for byte from
    /// data, in one block sized exactly when it must grow. For trivially
    /// copyable T whose values arrive as they lie in memory (an array of a
    /// message): no element is value-initialised only to be overwritten.
    void assign_bytes(const void* data, size_type count)
    {
        static_assert(std::is_trivially_copyable<T>::value, "values copied as bytes");
        clear();
        reserve(count);
        if (count != 0) {
            std::memcpy(static_cast<void*>(begin_), data, count * sizeof(T));
        }
        end_ = begin_ + count;
    }

    void pop_back()
    {
        --end_;
        end_->~T();
    }

    /// Destroys the elements and keeps the block.
    void clear()
    {
        destroy(begin_, end_);
        end_ = begin_;
    }

private:
    size_type doubled(size_type count) const
    {
        // Past half the address space doubling would wrap: ask for the most
        // the allocator can give, which then refuses cleanly.
        return count > max_size() / 2 ? max_size() : count * 2;
    }

    void ensureAllocator()
    {
        if (!allocator_) {
            allocator_ = std::make_shared<DefaultVectorAllocator<T>>();
        }
    }

    void grow(size_type count)
    {
        if (count <= size()) {
            // Growing a full block of max_size elements: there is no larger one.
            throw BadAllocation();
        }
        ensureAllocator();
        T* block = allocator_->allocate(count);
        T* out = block;
        try {
            for (T* in = begin_; in != end_; ++in, ++out) {
                new (out) T(std::move_if_noexcept(*in));
            }
        } catch (...) {
            destroy(block, out);
            allocator_->deallocate(block, count);
            throw;
        }
        const size_type oldCapacity = capacity();
        destroy(begin_, end_);
        if (begin_ != nullptr) {
            allocator_->deallocate(begin_, oldCapacity);
        }
        begin_ = block;
        end_ = out;
        capacity_ = block + count;
    }

    static void destroy(T* first, T* last)
    {
        if (!std::is_trivially_destructible<T>::value) {
            for (; first != last; ++first) {
                first->~T();
            }
        }
    }

    void release() noexcept
    {
        destroy(begin_, end_);
        if (begin_ != nullptr && allocator_) {
            allocator_->deallocate(begin_, capacity());
        }
        begin_ = end_ = capacity_ = nullptr;
        allocator_.reset();
    }

    T* begin_ = nullptr;
    T* end_ = nullptr;
    T* capacity_ = nullptr;
    std::shared_ptr<allocator_type> allocator_;
};

} // namespace kcl
} // namespace korvanta
