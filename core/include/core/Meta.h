#pragma once

#include <utility>

namespace korvanta {
namespace kcl {

/// A value of type T with meta data attached (for instance a state with the
/// id of the sensor that measured it). It is a T, so code that reads a T reads
/// a Meta unchanged.
template <typename MetaData, typename T>
struct Meta : public T
{
    MetaData meta{};

    Meta() = default;
    Meta(T value, MetaData metaData) : T(std::move(value)), meta(std::move(metaData)) {}

    T& value() { return *this; }
    const T& value() const { return *this; }
};

} // namespace kcl
} // namespace korvanta
