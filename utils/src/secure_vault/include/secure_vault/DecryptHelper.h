#pragma once

#include "secure_vault/CipherSelectors.h"

#include <array>
#include <string>
#include <vector>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace korvanta {
namespace crypto {

// Decrypts the hexadecimal texts that EncryptHelper writes. Keyed once, like
// EncryptHelper: decode each text with a fresh object. Not thread-safe.
// Instantiated for both selectors with a vector of unsigned bytes as Buffer,
// the working buffer of decode().
template <typename Cipher, typename Buffer = std::vector<unsigned char>>
class DecryptHelper : public Cipher
{
public:
    using Key = std::array<unsigned char, CipherKeyLength<Cipher>::value>;
    using IV = std::array<unsigned char, CIPHER_IV_LENGTH>;

    DecryptHelper(const Key& key, const IV& iv);
    // Keyed with the built-in key and IV of this cipher, the pair that
    // EncryptHelper(true) uses.
    DecryptHelper();
    ~DecryptHelper();

    DecryptHelper(const DecryptHelper&) = delete;
    DecryptHelper& operator=(const DecryptHelper&) = delete;

    // The plaintext up to its first NUL byte; empty when the text is not
    // whole hexadecimal blocks or the padding does not check (as with
    // another key). An empty plaintext cannot be told from a failure.
    std::string decode(const std::string& hexText);

private:
    void init(const Key& key, const IV& iv);

    EVP_CIPHER_CTX* context;
    bool keyed = false;
};

extern template class DecryptHelper<AES_128_CBC_Cipher, std::vector<unsigned char>>;
extern template class DecryptHelper<AES_256_CBC_Cipher, std::vector<unsigned char>>;

} // namespace crypto
} // namespace korvanta
