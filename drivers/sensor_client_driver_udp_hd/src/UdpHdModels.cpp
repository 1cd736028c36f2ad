/*
 * Holds the fixed tables for the lidar models and finds one by the code byte a packet carries.
 * Each entry pairs a firing order with beam angles in degrees, both indexed by laser, and adds a
 * lens offset. The parser core copies these values when it selects a model and inverts the order
 * into a row-to-laser table.
 */
#include "sensor_client_driver_udp_hd/UdpHdModels.h"

namespace korvanta {
namespace client {
namespace udphd {

namespace {

// Entry n is the cloud row of laser n, so laser 1 goes to row 8. It must stay a permutation of 0
// to 31, or a row would have no laser of its own.
constexpr std::array<int, 32> kOrder1 = {0,  8,  16, 24, 1,  9,  17, 25, 2,  10, 18,
                                         26, 3,  11, 19, 27, 4,  12, 20, 28, 5,  13,
                                         21, 29, 6,  14, 22, 30, 7,  15, 23, 31};
constexpr std::array<int, 32> kOrder2 = {0,  16, 8,  24, 1,  17, 9,  25, 2,  18, 10,
                                         26, 3,  19, 11, 27, 4,  20, 12, 28, 5,  21,
                                         13, 29, 6,  22, 14, 30, 7,  23, 15, 31};

constexpr std::array<float, 32> kAnglesA = {
    -54.7f, -31.f, -9.f,  3.f,   -51.5f, -28.f, -7.5f,  4.5f,   -49.f, -25.f, -6.f,
    6.f,    -46.f, -22.f, -4.5f, 7.5f,   -43.f, -18.5f, -3.f,   9.f,   -40.f, -15.f,
    -1.5f,  11.f,  -37.f, -12.f, 0.f,    13.f,  -34.f,  -10.5f, 1.5f,  15.f};
constexpr std::array<float, 32> kAnglesB = {
    -2.487f,  -25.174f, -47.201f, -68.819f, -5.596f,  -27.811f, -49.999f, -71.525f,
    -8.591f,  -30.429f, -52.798f, -74.274f, -11.494f, -33.191f, -55.596f, -77.074f,
    -14.324f, -36.008f, -58.26f,  -79.938f, -17.096f, -38.808f, -60.87f,  -82.884f,
    -19.824f, -41.603f, -63.498f, -85.933f, -22.513f, -44.404f, -66.144f, -89.105f};
// kAnglesB with the second and third beam of each four swapped. kOrder2 has the same swap, so row
// 8 is at -25.174 degrees with either pair.
constexpr std::array<float, 32> kAnglesC = {
    -2.487f,  -47.201f, -25.174f, -68.819f, -5.596f,  -49.999f, -27.811f, -71.525f,
    -8.591f,  -52.798f, -30.429f, -74.274f, -11.494f, -55.596f, -33.191f, -77.074f,
    -14.324f, -58.26f,  -36.008f, -79.938f, -17.096f, -60.87f,  -38.808f, -82.884f,
    -19.824f, -63.498f, -41.603f, -85.933f, -22.513f, -66.144f, -44.404f, -89.105f};

const ModelTable kModels[] = {
    {'G', 0, "Morlin A", kOrder1, kAnglesA, 0.03416f},
    {'Z', 1, "Morlin B", kOrder1, kAnglesB, 0.0209f},
    {']', 2, "Morlin B", kOrder2, kAnglesC, 0.0209f},
};

} // namespace

// The pointer leads into a static table, so it stays valid; an unknown code gives null.
const ModelTable* findModel(std::uint8_t code)
{
    for (const ModelTable& model : kModels) {
        if (model.code == code) {
            return &model;
        }
    }
    return nullptr;
}

} // namespace udphd
} // namespace client
} // namespace korvanta
