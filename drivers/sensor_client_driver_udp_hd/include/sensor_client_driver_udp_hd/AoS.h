#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include <core/Compound.h>
#include <core/Vector.h>

namespace korvanta {
namespace kcl {

/// Array-of-structs storage: a handle to one kcl::vector of compound
/// elements. Copies of a handle share the vector; `clear` never empties a
/// vector another handle still sees. Not synchronised: a handle, and every
/// handle sharing its vector, belongs to one thread at a time.
template <typename... Fields>
class __attribute__((visibility("default"))) AoS
{
public:
    using element_type = Compound<Fields...>;
    using vector_type = vector<element_type>;

    AoS();
    AoS(const AoS& other);
    AoS& operator=(const AoS& other);
    ~AoS();

    const element_type& operator[](std::size_t index) const;
    /// Empties the vector in place when this handle is its only sharer (the
    /// capacity stays); otherwise moves this handle to a new empty vector.
    void clear();
    /// Grows the capacity to exactly `count` when it is smaller.
    void reserve(std::size_t count);
    std::size_t size() const;
    std::size_t capacity() const;
    bool unique() const;

    /// Appends one element; the vector grows as kcl::vector does.
    template <typename... Args>
    element_type& emplace_back(Args&&... args)
    {
        return points_->emplace_back(std::forward<Args>(args)...);
    }
    const element_type* data() const { return points_->data(); }

private:
    std::shared_ptr<vector_type> points_;
};

template <typename... Fields>
AoS<Fields...>::AoS() : points_(std::make_shared<vector_type>())
{
}

template <typename... Fields>
AoS<Fields...>::AoS(const AoS& other) = default;

template <typename... Fields>
AoS<Fields...>& AoS<Fields...>::operator=(const AoS& other) = default;

template <typename... Fields>
AoS<Fields...>::~AoS() = default;

template <typename... Fields>
const typename AoS<Fields...>::element_type& AoS<Fields...>::operator[](std::size_t index) const
{
    return (*points_)[index];
}

template <typename... Fields>
void AoS<Fields...>::clear()
{
    if (points_.use_count() == 1) {
        points_->clear();
    } else {
        points_ = std::make_shared<vector_type>();
    }
}

template <typename... Fields>
void AoS<Fields...>::reserve(std::size_t count)
{
    points_->reserve(count);
}

template <typename... Fields>
std::size_t AoS<Fields...>::size() const
{
    return points_->size();
}

template <typename... Fields>
std::size_t AoS<Fields...>::capacity() const
{
    return points_->capacity();
}

template <typename... Fields>
bool AoS<Fields...>::unique() const
{
    return points_ && points_.use_count() == 1;
}

} // namespace kcl
} // namespace korvanta
