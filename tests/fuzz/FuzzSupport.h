#pragma once

// Small helpers shared by the fuzz targets. Header-only and free of project
// libraries, so that every target can use it whatever it links.

#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// A broken invariant ends the run the way a crash does, so that libFuzzer
// keeps the input and the replay test fails on it. Active in every build.
#define KORVANTA_FUZZ_CHECK(condition)                                                             \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__,             \
                         #condition);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace korvanta {
namespace fuzz {

inline std::string text(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The input cut at its first NUL byte into two texts; without one, the whole
// input is both.
inline std::pair<std::string, std::string> twoTexts(const std::uint8_t* data, std::size_t size)
{
    const std::string all = text(data, size);
    const std::size_t cut = all.find('\0');
    if (cut == std::string::npos) {
        return {all, all};
    }
    return {all.substr(0, cut), all.substr(cut + 1)};
}

// The number of levels below the top node; measured without recursion, as
// the trees measured here may be the deep ones.
inline std::size_t treeDepth(const boost::property_tree::ptree& top)
{
    std::size_t deepest = 0;
    std::vector<std::pair<const boost::property_tree::ptree*, std::size_t>> pending{{&top, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = depth > deepest ? depth : deepest;
        for (const auto& child : *node) {
            pending.emplace_back(&child.second, depth + 1);
        }
    }
    return deepest;
}

} // namespace fuzz
} // namespace korvanta
