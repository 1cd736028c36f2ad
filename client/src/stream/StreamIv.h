#pragma once

#include <array>
#include <cstdint>

namespace korvanta {
namespace crypto {

// The IV of an encrypted stream payload of n ciphertext bytes: the MD5 digest
// of n × n (unsigned, wrapping) written as 8 little-endian bytes. Throws
// std::runtime_error when the digest cannot be computed.
std::array<unsigned char, 16> streamIvForLength(std::uint64_t n);

} // namespace crypto
} // namespace korvanta
