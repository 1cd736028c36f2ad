/*
 * Turns a payload's ciphertext length into its 16-byte IV, with no other input and no state kept
 * between calls.
 */
#include "stream/StreamIv.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace korvanta {
namespace crypto {

std::array<unsigned char, 16> streamIvForLength(std::uint64_t n)
{
    const std::uint64_t square = n * n;
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) {
        // Low byte first on any host: n = 300 squares to 90000 (0x15F90), stored as 90 5F 01 and
        // five zeros.
        bytes[i] = static_cast<unsigned char>(square >> (8 * i));
    }
    std::array<unsigned char, 16> iv{};
    unsigned int length = 0;
    if (EVP_Digest(bytes, sizeof(bytes), iv.data(), &length, EVP_md5(), nullptr) != 1 ||
        length != iv.size()) {
        throw std::runtime_error("MD5 digest of the stream IV failed");
    }
    return iv;
}

} // namespace crypto
} // namespace korvanta
