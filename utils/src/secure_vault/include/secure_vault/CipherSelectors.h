#pragma once

#include <cstddef>

// Declared as libcrypto declares it, so that users of these headers need no
// OpenSSL headers of their own.
typedef struct evp_cipher_st EVP_CIPHER;

namespace korvanta {
namespace crypto {

// Cipher selectors for EncryptHelper and DecryptHelper: each names one
// libcrypto cipher and nothing else.
struct AES_128_CBC_Cipher
{
    const EVP_CIPHER* cipher() const;
};

struct AES_256_CBC_Cipher
{
    const EVP_CIPHER* cipher() const;
};

// Key length in bytes of a selector's cipher; every selector uses a 16-byte IV.
template <typename Cipher>
struct CipherKeyLength;

template <>
struct CipherKeyLength<AES_128_CBC_Cipher>
{
    static constexpr std::size_t value = 16;
};

template <>
struct CipherKeyLength<AES_256_CBC_Cipher>
{
    static constexpr std::size_t value = 32;
};

constexpr std::size_t CIPHER_IV_LENGTH = 16;

} // namespace crypto
} // namespace korvanta
