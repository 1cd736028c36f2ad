#pragma once

// Cuts a fuzz input into the pieces a stream reader receives. The first byte
// chooses the cut pattern, so that the fuzzer explores splits as well as
// content, and the same input always gives the same pieces.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvanta {
namespace fuzz {

struct SplitInput
{
    std::vector<std::uint8_t> whole;
    std::vector<std::vector<std::uint8_t>> pieces; // never empty pieces
};

inline SplitInput splitInput(const std::uint8_t* data, std::size_t size)
{
    SplitInput out;
    if (size == 0) {
        return out;
    }
    std::uint32_t state = 0x9E3779B9u ^ data[0];
    const std::size_t longest = 1 + (data[0] & 0x3F);
    out.whole.assign(data + 1, data + size);
    std::size_t at = 0;
    while (at < out.whole.size()) {
        state = state * 1664525u + 1013904223u;
        std::size_t length = 1 + (state >> 8) % longest;
        if (length > out.whole.size() - at) {
            length = out.whole.size() - at;
        }
        out.pieces.emplace_back(out.whole.begin() + static_cast<std::ptrdiff_t>(at),
                                out.whole.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return out;
}

} // namespace fuzz
} // namespace korvanta
