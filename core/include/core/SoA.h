#pragma once

#include <cstddef>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/MismatchedSlices.h"
#include "core/Vector.h"

namespace korvanta {
namespace kcl {

/// Structure-of-arrays storage of a cloud: one column per point field, in the
/// order of the field list.
struct SoA
{
    /// One column: a shared handle to its elements and an optional second
    /// handle of the same type that travels with the first (moved and released
    /// together).
    template <typename T>
    struct Column
    {
        std::shared_ptr<vector<T>> data = std::make_shared<vector<T>>();
        std::shared_ptr<vector<T>> extra;

        Column() = default;
        explicit Column(std::shared_ptr<vector<T>> values, std::shared_ptr<vector<T>> second = {})
            : data(std::move(values)), extra(std::move(second))
        {
        }
        /// Takes both handles and leaves other with a fresh empty column, so a
        /// moved-from column is never one without elements to point at.
        Column(Column&& other) noexcept
            : data(std::exchange(other.data, std::make_shared<vector<T>>()))
            , extra(std::move(other.extra))
        {
        }
        Column& operator=(Column&& other) noexcept
        {
            if (this != &other) {
                data = std::exchange(other.data, std::make_shared<vector<T>>());
                extra = std::move(other.extra);
            }
            return *this;
        }
        Column(const Column&) = delete;
        Column& operator=(const Column&) = delete;

        std::size_t size() const { return data ? data->size() : 0; }
    };

    /// The columns of one cloud. Not synchronised.
    template <typename... Fields>
    class Columns
    {
    public:
        static_assert(sizeof...(Fields) > 0, "a cloud has at least one point field");

        Columns() = default;
        explicit Columns(Column<Fields>... columns) : columns_(std::move(columns)...) {}
        Columns(Columns&&) noexcept = default;
        Columns& operator=(Columns&&) noexcept = default;

        /// The common length of the columns; throws MismatchedSlices when they differ.
        std::size_t size() const
        {
            const std::size_t first = std::get<0>(columns_).size();
            const bool same = std::apply(
                [first](const auto&... column) { return ((column.size() == first) && ...); },
                columns_);
            if (!same) {
                throw MismatchedSlices();
            }
            return first;
        }

        template <typename F>
        Column<F>& column()
        {
            return std::get<Column<F>>(columns_);
        }
        template <typename F>
        const Column<F>& column() const
        {
            return std::get<Column<F>>(columns_);
        }

        template <typename F>
        vector<F>& get()
        {
            return *column<F>().data;
        }
        template <typename F>
        const vector<F>& get() const
        {
            return *column<F>().data;
        }

    private:
        std::tuple<Column<Fields>...> columns_;
    };
};

} // namespace kcl
} // namespace korvanta
