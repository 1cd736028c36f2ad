#pragma once

#include "secure_vault/CipherSelectors.h"

#include <array>
#include <string>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace korvanta {
namespace crypto {

// Encrypts texts with the selector's cipher (PKCS#7 padding) into lowercase
// hexadecimal text. The object is keyed once; encode() does not restart the
// cipher, so encrypt each text with a fresh object. Not thread-safe: one
// object per thread. Instantiated for AES_128_CBC_Cipher and AES_256_CBC_Cipher.
template <typename Cipher>
class EncryptHelper : public Cipher
{
public:
    using Key = std::array<unsigned char, CipherKeyLength<Cipher>::value>;
    using IV = std::array<unsigned char, CIPHER_IV_LENGTH>;

    EncryptHelper(const Key& key, const IV& iv);
    // With true, keyed with the library's built-in key and IV for this
    // cipher; with false, unkeyed until setKeyAndIV (encode fails until then).
    explicit EncryptHelper(bool useBuiltInKey);
    ~EncryptHelper();

    EncryptHelper(const EncryptHelper&) = delete;
    EncryptHelper& operator=(const EncryptHelper&) = delete;

    void setKeyAndIV(const Key& key, const IV& iv);

    // The ciphertext as hexadecimal text; empty when encryption fails.
    std::string encode(const std::string& text);

private:
    EVP_CIPHER_CTX* context;
    bool keyed = false;
};

extern template class EncryptHelper<AES_128_CBC_Cipher>;
extern template class EncryptHelper<AES_256_CBC_Cipher>;

} // namespace crypto
} // namespace korvanta
