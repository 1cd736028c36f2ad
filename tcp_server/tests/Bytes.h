/*
 * Turns a string into a byte vector for tests, one byte per char.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvanta::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

} // namespace korvanta::test
