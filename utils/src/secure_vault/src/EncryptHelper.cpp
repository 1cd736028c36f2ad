/*
 * Encrypts a text and returns it as hexadecimal digits, using one libcrypto context owned by the
 * object. setKeyAndIV(), called by a constructor or later by the user, starts the operation and
 * sets keyed. encode() finishes that operation, and gives an empty string if keying has not
 * succeeded.
 */
#include "secure_vault/EncryptHelper.h"

#include "BuiltInSecrets.h"
#include "secure_vault/Hex.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <new>
#include <vector>

namespace korvanta {
namespace crypto {

template <typename Cipher>
EncryptHelper<Cipher>::EncryptHelper(const Key& key, const IV& iv) : context(EVP_CIPHER_CTX_new())
{
    if (context == nullptr) {
        throw std::bad_alloc();
    }
    setKeyAndIV(key, iv);
}

template <typename Cipher>
EncryptHelper<Cipher>::EncryptHelper(bool useBuiltInKey) : context(EVP_CIPHER_CTX_new())
{
    if (context == nullptr) {
        throw std::bad_alloc();
    }
    if (useBuiltInKey) {
        auto pair = vault::secrets::builtInPair<Cipher>();
        setKeyAndIV(pair.key, pair.iv);
        // The context holds its own expanded key, so wiping this stack copy does not affect
        // encode().
        OPENSSL_cleanse(&pair, sizeof(pair));
    }
}

template <typename Cipher>
EncryptHelper<Cipher>::~EncryptHelper()
{
    EVP_CIPHER_CTX_free(context);
}

template <typename Cipher>
void EncryptHelper<Cipher>::setKeyAndIV(const Key& key, const IV& iv)
{
    keyed = EVP_EncryptInit_ex(context, this->cipher(), nullptr, key.data(), iv.data()) == 1;
    if (!keyed) {
        ERR_clear_error();
    }
}

template <typename Cipher>
std::string EncryptHelper<Cipher>::encode(const std::string& text)
{
    const int blockSize = EVP_CIPHER_get_block_size(this->cipher());
    // libcrypto counts lengths in int.
    if (!keyed || text.size() > static_cast<std::size_t>(INT_MAX - blockSize)) {
        return std::string();
    }
    std::vector<unsigned char> out(text.size() + static_cast<std::size_t>(blockSize));
    int updateLength = 0;
    int finalLength = 0;
    const bool ok = EVP_EncryptUpdate(context, out.data(), &updateLength,
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size())) == 1 &&
                    EVP_EncryptFinal_ex(context, out.data() + updateLength, &finalLength) == 1;
    if (!ok) {
        // The error queue belongs to the thread; an entry left in it could be taken for the
        // failure of a later, unrelated call.
        ERR_clear_error();
        return std::string();
    }
    // Padding adds 1 to 16 bytes, so the length is never 0, which hex() would take as the whole
    // vector. A 5-byte text gives 16 bytes and 32 digits, a 16-byte text 32 bytes and 64 digits.
    return util::hex(out, static_cast<std::uint64_t>(updateLength + finalLength));
}

template class EncryptHelper<AES_128_CBC_Cipher>;
template class EncryptHelper<AES_256_CBC_Cipher>;

} // namespace crypto
} // namespace korvanta
