#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace korvanta {
namespace kcl {

/// An aggregate of field types laid out one after another, in list order: the
/// header of a cloud or the element of an array of structs. A field is reached
/// by its type (get<SensorID>()) or by its index (get<0>()); each type appears
/// at most once in a list that is read by type.
template <typename... Fields>
struct Compound;

template <>
struct Compound<>
{
};

template <typename First>
struct Compound<First>
{
    First first{};

    Compound() = default;
    explicit Compound(First f) : first(std::move(f)) {}

    template <typename T>
    static constexpr bool has()
    {
        return std::is_same<T, First>::value;
    }

    template <typename T>
    T& get()
    {
        static_assert(has<T>(), "field type not in this compound");
        return first;
    }
    template <typename T>
    const T& get() const
    {
        static_assert(has<T>(), "field type not in this compound");
        return first;
    }
    template <std::size_t I>
    auto& get()
    {
        static_assert(I == 0, "field index out of range");
        return first;
    }
    template <std::size_t I>
    const auto& get() const
    {
        static_assert(I == 0, "field index out of range");
        return first;
    }
};

template <typename First, typename Second, typename... Rest>
struct Compound<First, Second, Rest...>
{
    First first{};
    Compound<Second, Rest...> rest{};

    Compound() = default;
    Compound(First f, Second s, Rest... r)
        : first(std::move(f)), rest(std::move(s), std::move(r)...)
    {
    }

    template <typename T>
    static constexpr bool has()
    {
        return std::is_same<T, First>::value || Compound<Second, Rest...>::template has<T>();
    }

    template <typename T>
    T& get()
    {
        if constexpr (std::is_same<T, First>::value) {
            return first;
        } else {
            return rest.template get<T>();
        }
    }
    template <typename T>
    const T& get() const
    {
        if constexpr (std::is_same<T, First>::value) {
            return first;
        } else {
            return rest.template get<T>();
        }
    }
    template <std::size_t I>
    auto& get()
    {
        if constexpr (I == 0) {
            return first;
        } else {
            return rest.template get<I - 1>();
        }
    }
    template <std::size_t I>
    const auto& get() const
    {
        if constexpr (I == 0) {
            return first;
        } else {
            return rest.template get<I - 1>();
        }
    }
};

} // namespace kcl
} // namespace korvanta
