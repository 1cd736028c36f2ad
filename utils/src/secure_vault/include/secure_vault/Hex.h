#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvanta {
namespace util {

// Each byte as two lowercase hexadecimal digits, no separators.
template <typename Byte>
std::string hexBytes(const Byte* data, std::uint64_t length);

// hexBytes over the first length bytes; a length of 0 means the whole vector.
template <typename Byte>
std::string hex(const std::vector<Byte>& data, std::uint64_t length = 0);

// The bytes of a hexadecimal text, the first digit of each pair the high
// nibble; upper and lower case are accepted. An odd-length text gives an empty
// result. Characters that are not hexadecimal digits are not reported: they
// count as 0, so callers that need to know must validate first.
template <typename Buffer = std::vector<char>>
Buffer unhex(const std::string& text);

} // namespace util
} // namespace korvanta
