#pragma once

namespace korvanta {
namespace kcl {

/// Return strength of one point; exactly sizeof(T) bytes, so a column of them
/// is a plain array of T.
template <typename T>
struct Intensity
{
    using value_type = T;
    T value{};
};

template <typename T>
bool operator==(const Intensity<T>& a, const Intensity<T>& b)
{
    return a.value == b.value;
}
template <typename T>
bool operator!=(const Intensity<T>& a, const Intensity<T>& b)
{
    return a.value != b.value;
}

} // namespace kcl
} // namespace korvanta
