/*
 * Maps each selector to libcrypto's matching CBC cipher, a shared constant object that callers
 * must not free.
 */
#include "secure_vault/CipherSelectors.h"

#include <openssl/evp.h>

namespace korvanta {
namespace crypto {

const EVP_CIPHER* AES_128_CBC_Cipher::cipher() const { return EVP_aes_128_cbc(); }

const EVP_CIPHER* AES_256_CBC_Cipher::cipher() const { return EVP_aes_256_cbc(); }

} // namespace crypto
} // namespace korvanta
