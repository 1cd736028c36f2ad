#pragma once

#include <cstdint>
#include <string>

namespace korvanta {
namespace tavrix {

// Hashes a classification by its name, so every bit pattern that reads as the
// same class lands in the same bucket; equality still decides on the bits.
template <typename T>
struct ClassificationHash
{
    std::uint64_t operator()(const T& classification) const
    {
        // 64-bit FNV-1a
        constexpr std::uint64_t OFFSET_BASIS = 14695981039346656037ULL;
        constexpr std::uint64_t PRIME = 1099511628211ULL;
        std::uint64_t hash = OFFSET_BASIS;
        for (const char c : classification.name()) {
            hash ^= static_cast<std::uint64_t>(static_cast<unsigned char>(c));
            hash *= PRIME;
        }
        return hash;
    }
};

} // namespace tavrix
} // namespace korvanta
