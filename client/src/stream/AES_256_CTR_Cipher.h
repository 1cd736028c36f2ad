#pragma once

#include <openssl/evp.h>

namespace korvanta {
namespace crypto {

// Cipher policy of the stream decryptor: AES-256 in counter mode.
struct AES_256_CTR_Cipher
{
    const EVP_CIPHER* operator()() const { return EVP_aes_256_ctr(); }
};

} // namespace crypto
} // namespace korvanta
