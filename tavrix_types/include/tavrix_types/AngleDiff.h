#pragma once

#include <cmath>

namespace korvanta {
namespace kcl {

// a - b wrapped into [-pi, pi). The wrap runs in double precision so that
// differences close to +-pi land on the right side for float inputs.
template <typename T>
T angleDiff(T a, T b)
{
    constexpr double PI = 3.141592653589793;
    constexpr double TWO_PI = 6.283185307179586;
    const T difference = a - b;
    T wrapped = static_cast<T>(std::fmod(static_cast<double>(difference) + PI, TWO_PI));
    if (wrapped < 0) {
        wrapped = static_cast<T>(static_cast<double>(wrapped) + TWO_PI);
    }
    return static_cast<T>(static_cast<double>(wrapped) - PI);
}

} // namespace kcl
} // namespace korvanta
