#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "core/Compound.h"
#include "core/Dim.h"
#include "core/InvalidOrganized.h"

namespace korvanta {
namespace kcl {

namespace detail {
// The first Dim among a header's fields, or void when the header has none.
template <typename Header>
struct FirstDim
{
    using type = void;
};
template <typename First, typename... Rest>
struct FirstDim<Compound<First, Rest...>>
{
    using type =
        std::conditional_t<IsDim<First>::value, First, typename FirstDim<Compound<Rest...>>::type>;
};
} // namespace detail

/// An organised point cloud: a header and, for every field type of the list,
/// one value per point, kept by the storage kind (for instance SoA). When the
/// header holds a Dim, the product of its extents is the point count.
///
/// Clouds are moved, never copied: a copy would share its columns. Not
/// synchronised; a cloud is built on one thread and then handed on.
template <typename Header, typename Storage, typename... Fields>
class Cloud
{
public:
    using header_type = Header;
    using storage_type = typename Storage::template Columns<Fields...>;
    using dim_type = typename detail::FirstDim<Header>::type;

    /// An empty cloud: zero extents, empty columns.
    Cloud() = default;

    /// Throws MismatchedSlices when the columns differ in length and
    /// InvalidOrganized when the header's extents (negative, or too large to
    /// multiply) do not give the point count.
    Cloud(Header&& header, storage_type&& storage)
        : header_(std::move(header)), storage_(std::move(storage))
    {
        checkOrganisation();
    }

    /// Takes the columns and leaves other a valid empty cloud with fresh
    /// columns; the header is moved (its texts move, its numbers are copied).
    Cloud(Cloud&& other) noexcept
        : header_(std::move(other.header_)), storage_(std::move(other.storage_))
    {
    }
    Cloud& operator=(Cloud&& other) noexcept
    {
        if (this != &other) {
            header_ = std::move(other.header_);
            storage_ = std::move(other.storage_);
        }
        return *this;
    }
    Cloud(const Cloud&) = delete;
    Cloud& operator=(const Cloud&) = delete;

    /// The common length of the columns (throws MismatchedSlices when they differ).
    std::size_t size() const { return storage_.size(); }

    Header& header() { return header_; }
    const Header& header() const { return header_; }
    storage_type& storage() { return storage_; }
    const storage_type& storage() const { return storage_; }

    /// The contiguous elements of field F's column.
    template <typename F>
    auto& get()
    {
        return storage_.template get<F>();
    }
    template <typename F>
    const auto& get() const
    {
        return storage_.template get<F>();
    }

private:
    void checkOrganisation() const
    {
        const std::size_t points = storage_.size();
        if constexpr (!std::is_void<dim_type>::value) {
            std::size_t expected = 0;
            if (!header_.template get<dim_type>().elementCount(expected) || expected != points) {
                throw InvalidOrganized();
            }
        }
    }

    Header header_;
    storage_type storage_;
};

} // namespace kcl
} // namespace korvanta
