#pragma once

#include <array>
#include <cstdint>

namespace korvanta {
namespace client {
namespace udphd {

/// One sensor model of the family: its code in byte 1211 of a point-data
/// packet, the cloud row each laser feeds and each laser's beam angle.
struct ModelTable
{
    std::uint8_t code;
    int index;
    const char* name;
    std::array<int, 32> firingOrder;
    std::array<float, 32> beamAnglesDeg;
    /// Distance of the lens from the rotation axis, metres.
    float lensOffset;
};

/// The table of a model code, or null for a code of no known model.
const ModelTable* findModel(std::uint8_t code);

/// Azimuth at which a firing of azimuth `a` (0.01 degree) points, in the
/// sensor frame, and the azimuth of the lens position; both in 0..35999.
inline int turnedAzimuth(int modelIndex, int a)
{
    return modelIndex == 0 ? (53999 - a) % 36000 : (a + 18000) % 36000;
}

inline int lensAzimuth(int modelIndex, int a)
{
    return modelIndex == 0 ? (a + 2025) % 36000 : (a + 36000 - 2776) % 36000;
}

} // namespace udphd
} // namespace client
} // namespace korvanta
